"""Fixtures of the package's tests: the programs built beside it, the source tree, a scratch
directory. ctest sets GWT_TIDEGEN, GWT_KAVEN and GWT_SOURCE (tests/python/CMakeLists.txt)."""

import os
import pathlib
import subprocess

import pytest


def _path(name):
    value = os.environ.get(name)
    if not value:
        pytest.skip(f"{name} is not set (ctest sets it)")
    return pathlib.Path(value)


@pytest.fixture(scope="session")
def tidegen_program():
    return _path("GWT_TIDEGEN")


@pytest.fixture(scope="session")
def kaven_program():
    return _path("GWT_KAVEN")


@pytest.fixture(scope="session")
def source():
    return _path("GWT_SOURCE")


@pytest.fixture()
def run_program():
    """Runs a program; returns (status, stdout bytes, stderr text)."""

    def run(*args, cwd=None):
        done = subprocess.run([str(a) for a in args], capture_output=True, cwd=cwd, check=False)
        return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")

    return run
