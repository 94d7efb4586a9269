#!/usr/bin/env python3
"""Runs a shipped example as a user does and draws its output with the plot tool.

  plot_example.py BUILD_DIR kaven NAME OUTPUT.png     examples/kaven/NAME.answers (and .deck)
  plot_example.py BUILD_DIR tidegen NAME OUTPUT.png   examples/tidegen/NAME.answers

The program runs in a scratch directory with the example's answers on standard input; the
kaven plot file (the third answer) or every tide file the tidegen run wrote is then drawn into
OUTPUT.png. Used by the test suite and to make the pictures of the docs (docs/images/).
Exit status: that of the plot tool, 3 when the program or the example fails, 77 when the
kaven example names no plot file.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    build, program, name, output = argv[:4]
    extra = argv[4:]
    examples = os.path.join(ROOT, "examples", program)
    answers = os.path.join(examples, name + ".answers")
    exe = os.path.join(os.path.abspath(build), program, program)
    if not os.path.isfile(answers) or not os.access(exe, os.X_OK):
        print("plot_example.py: need %s and %s" % (answers, exe), file=sys.stderr)
        return 3
    output = os.path.abspath(output)
    with tempfile.TemporaryDirectory() as scratch:
        for f in os.listdir(examples):
            if f.startswith(name + ".") and not f.endswith(".answers"):
                shutil.copy(os.path.join(examples, f), scratch)
        before = set(os.listdir(scratch))
        with open(answers, "rb") as stdin:
            run = subprocess.run([exe], stdin=stdin, cwd=scratch, capture_output=True)
        if run.returncode != 0:
            print("plot_example.py: %s %s ended with status %d: %s" %
                  (program, name, run.returncode, run.stderr.decode(errors="replace")),
                  file=sys.stderr)
            return 3
        if program == "kaven":
            with open(answers, encoding="ascii") as f:
                lines = f.read().splitlines()
            if len(lines) < 3 or not lines[2].strip():
                print("plot_example.py: kaven example %s names no plot file" % name)
                return 77
            files = [lines[2].strip()]
            tool = [os.path.join(HERE, "plot_kaven.py")]
        else:
            files = sorted(set(os.listdir(scratch)) - before)
            tool = [os.path.join(HERE, "plot_tide.py")]
        plot = subprocess.run([sys.executable] + tool + files + ["-o", output] + extra,
                              cwd=scratch)
        return plot.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
