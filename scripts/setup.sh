#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, where it is missing.
# Needs root (or sudo) only when something is missing.
set -euo pipefail
need=()
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
# Both programs' command lines are parsed by CLI11 (header only, with its CMake config).
[ -f /usr/share/cmake/CLI11/CLI11Config.cmake ] || need+=(libcli11-dev)
# tidegen's zones by name: the date/tz library over the system's time-zone database.
[ -f /usr/include/date/tz.h ] || need+=(libhowardhinnant-date-dev)
[ -d /usr/share/zoneinfo ] || need+=(tzdata)
# kaven fit: least squares with Ceres Solver (with Eigen and glog), FFT convolution with FFTW.
[ -f /usr/include/ceres/ceres.h ] || need+=(libceres-dev)
[ -f /usr/include/fftw3.h ] || need+=(libfftw3-dev)
[ -x /usr/bin/pkg-config ] || command -v pkg-config >/dev/null || need+=(pkg-config)
# WITH_BENCH=1: building and running the benchmarks (bench/run-benchmarks); WITH_BENCH=build:
# building them only (CI compiles them with clang++ and checks them with clang-tidy).
if [ "${WITH_BENCH:-0}" != 0 ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
fi
if [ "${WITH_BENCH:-0}" = 1 ]; then
  command -v hyperfine >/dev/null || need+=(hyperfine)
fi
if [ "${WITH_FUZZ:-0}" = 1 ]; then
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    need+=(libclang-rt-dev)
fi
# tidegen response: its harmonic least squares and their covariance with Eigen (header only).
[ -f /usr/include/eigen3/Eigen/Dense ] || need+=(libeigen3-dev)
# WITH_STYLE=1: the style checks (scripts/check-style.sh) and the second compiler of CI
# (scripts/ci-clang.sh), over 160 MB that building and running the examples do not need.
if [ "${WITH_STYLE:-0}" = 1 ]; then
  command -v clang++ >/dev/null || need+=(clang)
  command -v clang-format >/dev/null || need+=(clang-format)
  command -v clang-tidy >/dev/null || need+=(clang-tidy)
fi
# The Debian package: Debian's build flags and lintian (scripts/build-package).
if [ "${WITH_PACKAGE:-0}" = 1 ]; then
  command -v dpkg-buildflags >/dev/null || need+=(dpkg-dev)
  command -v lintian >/dev/null || need+=(lintian)
fi
# The Python package (python/): pybind11 and the interpreter's headers to build it, numpy to use
# it, pandas for its frames, pytest for its tests, dask.distributed for the basin example; venv,
# pip, setuptools and wheel for its pip install into a virtual environment (scripts/ci-python.sh).
[ -f /usr/include/pybind11/pybind11.h ] || need+=(pybind11-dev)
/usr/bin/python3 -c 'import pybind11' 2>/dev/null || need+=(python3-pybind11)
[ -n "$(ls /usr/include/python3*/Python.h 2>/dev/null)" ] || need+=(python3-dev)
/usr/bin/python3 -c 'import numpy' 2>/dev/null || need+=(python3-numpy)
/usr/bin/python3 -c 'import pandas' 2>/dev/null || need+=(python3-pandas)
/usr/bin/python3 -c 'import pytest' 2>/dev/null || need+=(python3-pytest)
/usr/bin/python3 -c 'import distributed' 2>/dev/null || need+=(python3-distributed)
/usr/bin/python3 -c 'import ensurepip' 2>/dev/null || need+=(python3-venv)
/usr/bin/python3 -m pip --version >/dev/null 2>&1 || need+=(python3-pip)
/usr/bin/python3 -c 'import setuptools, wheel' 2>/dev/null || need+=(python3-setuptools python3-wheel)
# The plot tools and their tests use Debian's matplotlib.
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || need+=(python3-matplotlib)
# The elastic earth's independent check takes the Sun and the Moon from ERFA.
/usr/bin/python3 -c 'import erfa' 2>/dev/null || need+=(python3-erfa)
# The response models' and the validation's independent checks use scipy.
/usr/bin/python3 -c 'import scipy' 2>/dev/null || need+=(python3-scipy)
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi
