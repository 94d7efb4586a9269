#!/usr/bin/env bash
# Runs tidegen on the example answers file in a directory of its own and says where the files
# went.
#   run.sh [DIR]
# The tide files and the console dialog (console.txt) go into DIR/two_stations (DIR: the
# current directory unless named). The program is the repository's build (BUILD_DIR, default
# build/) when the script lies in the repository and tidegen is built there, otherwise the
# tidegen on PATH.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
exe=$(example_program tidegen)
out=$(example_directory "${1:-.}" two_stations)

status=0
(cd "$out" && "$exe" <"$here/two_stations.answers" >console.txt) || status=$?
echo "tidegen ($exe) exited with status $status. The dialog is in $out/console.txt; the tide" \
  "files are:"
for f in gravity_gmt.txt tilt_pst.txt; do
  [ -f "$out/$f" ] && echo "  $out/$f ($(wc -l <"$out/$f") lines)"
done
exit "$status"
