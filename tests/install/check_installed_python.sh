#!/usr/bin/env bash
# The Python package where each prefix's Debian Python looks for it: installed (DESTDIR) under
# /usr it must be in the directory of Debian's own packages (/usr/lib/python3/dist-packages),
# under /usr/local in the interpreter's site directory for it (lib/python3.X/dist-packages), as
# /usr/bin/python3's own configuration names them; then imported from there, outside the source
# tree, and used. The package's files are readable by all and not executable.
#
#   check_installed_python.sh BUILD_DIR [TREE]
#
# With TREE (a Debian package unpacked) nothing is installed: the package is taken from
# TREE/lib/python3/dist-packages.
set -u
build_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python=/usr/bin/python3
fail=0

use() {  # DIR: import the package from DIR alone and compute with both modules
  (cd "$scratch" && PYTHONPATH=$1 PYTHONDONTWRITEBYTECODE=1 "$python" - "$1" <<'PY'
import pathlib, sys
import groundwater_tools
from groundwater_tools import kaven, tidegen
where = pathlib.Path(groundwater_tools.__file__).resolve().parent
assert where == pathlib.Path(sys.argv[1]).resolve() / "groundwater_tools", where
assert tidegen.series("2024-03-01T00:00", 3, lat=36.25, lon=-116.75).values.size == 3
assert kaven.simulate(kaven.Model(STAGE=[0.0, 1.0, 1.0])).head.size == 3
PY
  ) || { echo "check_installed_python: cannot use the package in $1"; fail=1; }
  local odd
  odd=$(find "$1/groundwater_tools" \( -type f -perm /111 \) -o \( -type f ! -perm -444 \))
  [ -z "$odd" ] || { echo "check_installed_python: modes of $odd"; fail=1; }
}

if [ $# -ge 2 ]; then
  use "$2/lib/python3/dist-packages"
  exit $fail
fi

for prefix in /usr /usr/local; do
  stage=$scratch/stage$(echo "$prefix" | tr / _)
  DESTDIR=$stage cmake --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; exit 1; }
  if [ "$prefix" = /usr ]; then
    dir=$("$python" -c "import sysconfig; print(sysconfig.get_path('platlib', 'deb_system', {'platbase': '/usr'}))")
  else
    dir=$("$python" -c "import sysconfig; print(sysconfig.get_path('platlib', 'posix_local', {'platbase': '/usr'}))")
  fi
  found=$(cd "$stage" && find . -name __init__.py -path '*groundwater_tools*' | sed 's|^\.||; s|/groundwater_tools/__init__.py$||')
  if [ "$found" != "$dir" ]; then
    echo "check_installed_python: under $prefix the package is in '$found', expected $dir"
    fail=1
    continue
  fi
  use "$stage$dir"
done
exit $fail
