#!/usr/bin/env bash
# Runs one kaven example in a directory of its own and says where its results went.
#   run.sh [EXAMPLE [DIR]]
# EXAMPLE is flood_wave (the default), silted_bank or spring_runoff. The deck, the results
# file and the plot file go into DIR/EXAMPLE (DIR: the current directory unless named). The
# program is the repository's build (BUILD_DIR, default build/) when the script lies in the
# repository and kaven is built there, otherwise the kaven on PATH.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
name=${1:-flood_wave}
if [ ! -f "$here/$name.deck" ]; then
  echo "run.sh: no example named $name; the examples are:" $(cd "$here" && ls *.deck | sed 's/\.deck$//') >&2
  exit 2
fi
exe=$(example_program kaven)
out=$(example_directory "${2:-.}" "$name")

cp "$here/$name.deck" "$out/"
status=0
(cd "$out" && "$exe" <"$here/$name.answers") || status=$?
echo
echo "kaven ($exe) exited with status $status. The files of $name are in $out:"
for f in "$out"/*; do
  echo "  $(basename "$f")"
done
exit "$status"
