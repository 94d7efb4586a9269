"""docs/python.md runs as it stands: its Python blocks in order, in one namespace, in a scratch
directory beside the repository's examples, each printed line matching the "# " line under its
print ("..." standing for any text), and the figures it draws written."""

import contextlib
import io
import os
import re

import pytest

pytest.importorskip("matplotlib")
pytest.importorskip("pandas")


def blocks(text):
    return re.findall(r"```python\n(.*?)```", text, flags=re.S)


def test_the_python_manual_runs_as_written(source, tmp_path, monkeypatch):
    (tmp_path / "examples").symlink_to(source / "examples")
    monkeypatch.chdir(tmp_path)
    namespace = {}
    for k, block in enumerate(blocks((source / "docs" / "python.md").read_text())):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            exec(compile(block, f"docs/python.md block {k + 1}", "exec"), namespace)
        expected = [line[2:] for line in block.splitlines() if line.startswith("# ")]
        printed = out.getvalue().splitlines()
        assert len(printed) == len(expected), f"block {k + 1}: {printed}"
        for got, want in zip(printed, expected):
            assert re.fullmatch(re.escape(want).replace(r"\.\.\.", ".*"), got), (k + 1, got, want)
    for figure in ("python_dilatation_month.png", "python_year_of_stage.png"):
        assert (tmp_path / figure).stat().st_size > 10000
