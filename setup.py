"""setuptools build of groundwater_tools: the project's CMake build makes the package (its Python
files and the compiled modules _tidegen and _kaven, from the programs' own sources) in
BUILD/python/groundwater_tools, which is then what is installed. pyproject.toml holds the
metadata."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    """Configures and builds the package target with CMake for this interpreter."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        jobs = os.environ.get("JOBS", "6")
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DGWT_BUILD_TESTS=OFF", f"-DGWT_PYTHON={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "groundwater_tools"],
                       check=True)
        made = build / "python" / "groundwater_tools"
        module = pathlib.Path(self.get_ext_fullpath(ext.name))
        # Every compiled module and Python file of the built package into the wheel's tree.
        target = module.parent
        target.mkdir(parents=True, exist_ok=True)
        for path in made.iterdir():
            if path.is_file():
                shutil.copy2(path, target / path.name)


# setuptools' own trees go beside the CMake builds, not into build/ or the sources.
BUILD_BASE = ROOT / "build-python"
BUILD_BASE.mkdir(exist_ok=True)

setup(options={"build": {"build_base": str(BUILD_BASE)}, "egg_info": {"egg_base": str(BUILD_BASE)}},
      ext_modules=[Extension("groundwater_tools._tidegen", sources=[]),
                   Extension("groundwater_tools._kaven", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
