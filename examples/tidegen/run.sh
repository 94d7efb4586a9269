#!/usr/bin/env bash
# Runs tidegen on the example answers file in a fresh directory and says where the files went.
#   examples/tidegen/run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
exe="$build/tidegen/tidegen"
[ -x "$exe" ] || { echo "run.sh: no program at $exe (build the tidegen target first)" >&2; exit 2; }
out="$root/out/tidegen"
rm -rf "$out"
mkdir -p "$out"
cd "$out"
"$exe" <"$here/two_stations.answers" >console.txt
echo "tidegen: the dialog is in $out/console.txt; the tide files are:"
for f in gravity_gmt.txt tilt_pst.txt; do
  echo "  $out/$f ($(wc -l <"$f") lines)"
done
