#!/usr/bin/env python3
"""Runs one row of an options-mode case table as an end-to-end case.

    run_table_case.py BINDIR TABLE NAME    run the row NAME of TABLE (tables/PROG.toml)
    run_table_case.py --list TABLE         print "NAME STATUS STDERR" per row, STDERR 1 when the
                                           row expects something on standard error

The row is laid out as a case directory (args, stdin, status, stdout, stderr, setup/, setup.sh,
files/, about) in a scratch directory and handed to run_case.sh, which runs the built program
there and compares every byte. A row's keys:

    name         the case's name (its ctest is e2e.PROG.NAME)
    comment      what the case shows or which fault it pins
    args         the command-line arguments
    stdin        the text on standard input (absent: none)
    status       the expected exit status (absent: 0)
    stdout       the expected standard output (absent: must be empty); stdout_file names a file
                 under tables/PROG/ that holds it instead
    stdout_before  what standard output's file holds before the run, which appends to it (>>)
    stdout_pipe  true: standard output is a pipe, not a file
    stderr       the expected standard error (absent: must be empty)
    setup        {file name = text} put into the scratch directory before the run; setup_files
                 {file name = file under tables/PROG/} copied there
    setup_sh     shell commands run in the scratch directory before the run
    files        {file name = text} every file the run must leave besides setup's (a setup file
                 named again must have been changed to this text); files_from {file name = file
                 under tables/PROG/}
"""
import os
import shutil
import subprocess
import sys
import tempfile
import tomllib


def load(table):
    with open(table, "rb") as f:
        rows = tomllib.load(f).get("case", [])
    names = [r["name"] for r in rows]
    duplicates = {n for n in names if names.count(n) > 1}
    if duplicates:
        sys.exit(f"{table}: names given twice: {sorted(duplicates)}")
    return rows


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.encode("utf-8", "surrogateescape"))


def lay_out(row, data, casedir):
    os.makedirs(casedir)
    write(os.path.join(casedir, "about"), row.get("comment", "") + "\n")
    write(os.path.join(casedir, "args"), "".join(a + "\n" for a in row.get("args", [])))
    if "stdin" in row:
        write(os.path.join(casedir, "stdin"), row["stdin"])
    if "status" in row:
        write(os.path.join(casedir, "status"), f"{row['status']}\n")
    if "stdout" in row:
        write(os.path.join(casedir, "stdout"), row["stdout"])
    if "stdout_before" in row:
        write(os.path.join(casedir, "stdout_before"), row["stdout_before"])
    if row.get("stdout_pipe"):
        write(os.path.join(casedir, "stdout_pipe"), "")
    if "stdout_file" in row:
        shutil.copyfile(os.path.join(data, row["stdout_file"]), os.path.join(casedir, "stdout"))
    if "stderr" in row:
        write(os.path.join(casedir, "stderr"), row["stderr"])
    for key, sub in (("setup", "setup"), ("files", "files")):
        for name, text in row.get(key, {}).items():
            write(os.path.join(casedir, sub, name), text)
    for key, sub in (("setup_files", "setup"), ("files_from", "files")):
        for name, source in row.get(key, {}).items():
            target = os.path.join(casedir, sub, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(data, source), target)
    if "setup_sh" in row:
        write(os.path.join(casedir, "setup.sh"), row["setup_sh"])


def main(argv):
    if len(argv) == 3 and argv[1] == "--list":
        for row in load(argv[2]):
            print(row["name"], row.get("status", 0), 1 if row.get("stderr") else 0)
        return 0
    if len(argv) != 4:
        sys.exit(__doc__)
    bindir, table, name = argv[1:]
    prog = os.path.splitext(os.path.basename(table))[0]
    data = os.path.join(os.path.dirname(os.path.abspath(table)), prog)
    rows = [r for r in load(table) if r["name"] == name]
    if not rows:
        sys.exit(f"{table}: no case {name}")
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as scratch:
        casedir = os.path.join(scratch, prog, name)
        lay_out(rows[0], data, casedir)
        return subprocess.call(["bash", os.path.join(here, "run_case.sh"), bindir, casedir])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
