#!/usr/bin/env bash
# The Python package as pip installs it: a virtual environment made with Debian's
# /usr/bin/python3 and its packages (--system-site-packages: numpy, pandas, setuptools), the
# package installed into it from the source tree (pyproject.toml; setup.py runs the CMake
# build), then imported outside the source tree and used.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
venv=${PYTHON_VENV_DIR:-$root/build-python/venv}
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --no-build-isolation --no-index --quiet "$root"
cd "$(mktemp -d)"
"$venv/bin/python" - "$root" "$venv" <<'PY'
import pathlib, sys
import groundwater_tools
from groundwater_tools import kaven, tidegen
root, venv = (pathlib.Path(p).resolve() for p in sys.argv[1:])
where = pathlib.Path(groundwater_tools.__file__).resolve()
assert venv in where.parents, f"imported from {where}, not from the environment"
model = kaven.read_deck(root / "examples" / "kaven" / "flood_wave.deck")
assert kaven.simulate(model).head.size == model.NT == 31
assert tidegen.series("2024-03-01T00:00", 744, lat=-33.87, lon=151.21, type="dilatation").values.size == 744
print(f"ci-python: groundwater_tools {groundwater_tools.__version__} from {where.parent}")
PY
