#!/usr/bin/env bash
# Runs one kaven example in a fresh directory and says where its results went.
#   examples/kaven/run.sh BUILD_DIR [EXAMPLE]
# EXAMPLE is flood_wave (the default), silted_bank or spring_runoff.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: run.sh BUILD_DIR [flood_wave|silted_bank|spring_runoff]}
name=${2:-flood_wave}
build=$(cd "$build" && pwd)
exe="$build/kaven/kaven"
[ -x "$exe" ] || { echo "run.sh: no program at $exe (build the kaven target first)" >&2; exit 2; }
[ -f "$here/$name.deck" ] || { echo "run.sh: no example named $name" >&2; exit 2; }

out="$root/out/kaven/$name"
rm -rf "$out"
mkdir -p "$out"
cp "$here/$name.deck" "$out/"
status=0
(cd "$out" && "$exe" <"$here/$name.answers") || status=$?
echo
echo "kaven exited with status $status. Results are in $out:"
for f in "$out"/*; do
  [ "$(basename "$f")" = "$name.deck" ] && continue
  echo "  $f"
done
exit "$status"
