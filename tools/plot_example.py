#!/usr/bin/env python3
"""Runs a shipped example as a user does and draws its output with the plot tool.

  plot_example.py BUILD_DIR kaven NAME OUTPUT.png     examples/kaven/NAME.answers (and .deck)
  plot_example.py BUILD_DIR tidegen NAME OUTPUT.png   examples/tidegen/NAME.answers

The program runs in a scratch directory with the example's answers on standard input; the
kaven plot file (the third answer) with the deck's stage and title (the first answer), or every
tide file the tidegen run wrote, is then drawn into OUTPUT.png. Used by the test suite and to make the pictures of the docs (docs/images/).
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


def dialog_degrees(field):
    """Degrees of a DDDMMSS answer (I3, 2I2), the parts added as the dialog adds them."""
    field = field.rstrip().rjust(7)
    part = lambda text: int(text.replace(" ", "") or 0)
    return part(field[0:3]) + (part(field[3:5]) + part(field[5:7]) / 60.0) / 60.0


def tide_passes(answers):
    """The file of every pass of a tidegen answers file, in order, and the plot tool's options
    that name each file's station and azimuth."""
    with open(answers, encoding="ascii") as f:
        lines = f.read().splitlines()
    files, stations, azimuths = [], [], []
    at = 2
    while at + 6 < len(lines) + 1 and at + 5 < len(lines):
        height, lat, lon, kind, _, name = lines[at:at + 6]
        latitude, longitude = dialog_degrees(lat), dialog_degrees(lon)
        stations.append("%.4g° %s, %.4g° E, %s m" % (abs(latitude), "N" if latitude >= 0 else "S",
                                                     longitude, height.strip()))
        azimuths.append(kind[1:].strip() or "0")
        files.append(name.strip())
        at += 7
        if at - 1 < len(lines) and lines[at - 1].strip() in ("STOP", "stop"):
            break
    options = []
    for station, azimuth in zip(stations, azimuths):
        options += ["--station", station, "--azimuth", azimuth]
    return files, options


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
            # With the deck: the stage on the head's panel, the deck's title above the panels.
            files = [lines[2].strip(), "--deck", lines[0].strip()]
            tool = [os.path.join(HERE, "plot_kaven.py")]
        else:
            files, labels = tide_passes(answers)
            if sorted(files) != sorted(set(os.listdir(scratch)) - before):
                files, labels = sorted(set(os.listdir(scratch)) - before), []
            files += labels
            tool = [os.path.join(HERE, "plot_tide.py")]
        plot = subprocess.run([sys.executable] + tool + files + ["-o", output] + extra,
                              cwd=scratch)
        return plot.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
