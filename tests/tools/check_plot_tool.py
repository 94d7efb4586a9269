"""Runs one plot tool as a user does, in a scratch directory, and checks what it left behind.

  check_plot_tool.py TOOL ok PNG_NAME WIDTHxHEIGHT COLOURS [FIGURE...] -- TOOL_ARGS...
      The tool must exit 0 and write PNG_NAME (relative to the scratch directory) of exactly
      WIDTHxHEIGHT pixels, and every colour of COLOURS (comma-separated hex, or "-" for none)
      must cover at least 100 pixels: the curves were drawn, one colour per file.
      Each FIGURE is a claim about the figure's objects as the tool saved it: KIND~REGEX says
      that some text of that kind matches (KIND: title, the figure's or an axes' title; xlabel;
      ylabel, a left or right axis; legend, an entry), KIND!~REGEX that none does, and "dates"
      that a time axis is drawn in dates.
  check_plot_tool.py TOOL fail STDERR_REGEX -- TOOL_ARGS...
      The tool must exit 2 with exactly one line on standard error matching STDERR_REGEX, no
      traceback, and no PNG in the scratch directory.

Arguments naming files under the source tree are given as absolute paths; the scratch
directory is the working directory of the run, so a relative -o lands there.
"""

import os
import re
import subprocess
import sys
import tempfile

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Two short segments of a curve drawn 1 px wide cover well over a hundred pixels; axes, ticks
# and text are black or grey and never count.
MIN_CURVE_PIXELS = 100

# Run before the tool in its interpreter: every figure it saves is described (its texts by kind,
# and whether the lowest axes has a date axis) in the JSON file named by the environment.
FIGURE_PROBE = r"""
import json, os, runpy, sys
import matplotlib
matplotlib.use("Agg")
import matplotlib.dates
import matplotlib.figure
save = matplotlib.figure.Figure.savefig
def describe(fig):
    texts = {"title": [], "xlabel": [], "ylabel": [], "legend": []}
    if fig._suptitle is not None:
        texts["title"].append(fig._suptitle.get_text())
    dates = False
    for ax in fig.axes:
        texts["title"].append(ax.get_title())
        texts["xlabel"].append(ax.get_xlabel())
        texts["ylabel"].append(ax.get_ylabel())
        if ax.get_legend() is not None:
            texts["legend"] += [t.get_text() for t in ax.get_legend().get_texts()]
        dates = dates or isinstance(ax.xaxis.get_major_formatter(),
            (matplotlib.dates.ConciseDateFormatter, matplotlib.dates.AutoDateFormatter,
             matplotlib.dates.DateFormatter))
    return {"texts": texts, "dates": dates}
def probed(fig, *args, **kwargs):
    with open(os.environ["GWT_FIGURE_PROBE"], "w") as f:
        json.dump(describe(fig), f)
    return save(fig, *args, **kwargs)
matplotlib.figure.Figure.savefig = probed
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def figure_failures(probe_path, claims):
    import json
    if not claims:
        return []
    if not os.path.isfile(probe_path):
        return ["no figure was saved"]
    with open(probe_path) as f:
        figure = json.load(f)
    failures = []
    for claim in claims:
        if claim == "dates":
            if not figure["dates"]:
                failures.append("the time axis is not drawn in dates")
            continue
        negated = "!~" in claim
        kind, pattern = claim.split("!~" if negated else "~", 1)
        texts = figure["texts"][kind]
        found = any(re.search(pattern, t) for t in texts)
        if found == negated:
            failures.append("%s %s %r: the %s texts are %r" % (
                "a" if not negated else "no", kind, pattern, kind, texts))
    return failures


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != PNG_SIGNATURE or head[12:16] != b"IHDR":
        return None
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def colour_pixels(path, hex_colour):
    import matplotlib.image
    import numpy as np
    image = matplotlib.image.imread(path)[:, :, :3]
    rgb = np.array([int(hex_colour[i:i + 2], 16) for i in (0, 2, 4)]) / 255.0
    # Antialiased lines: count the pixels within a small distance of the line colour.
    return int((np.abs(image - rgb).max(axis=2) < 0.02).sum())


def main(argv):
    tool, mode = os.path.abspath(argv[0]), argv[1]
    sep = argv.index("--")
    expectation, tool_args = argv[2:sep], argv[sep + 1:]
    with tempfile.TemporaryDirectory() as scratch:
        probe = os.path.join(scratch, ".figure.json")
        run = subprocess.run([sys.executable, "-c", FIGURE_PROBE, tool] + tool_args,
                             cwd=scratch, capture_output=True, text=True,
                             env=dict(os.environ, GWT_FIGURE_PROBE=probe))
        if run.returncode == 77:  # the case does not apply (an example without a plot file)
            print(run.stdout + run.stderr)
            return 77
        pngs = sorted(f for f in os.listdir(scratch) if f.endswith(".png"))
        failures = []
        if "Traceback" in run.stderr:
            failures.append("a traceback on standard error")
        if mode == "ok":
            name, size, colours = expectation[:3]
            failures += figure_failures(probe, expectation[3:])
            if run.returncode != 0:
                failures.append("exit status %d, expected 0" % run.returncode)
            path = os.path.join(scratch, name)
            if not os.path.isfile(path):
                failures.append("no %s written (found %s)" % (name, pngs))
            else:
                want = tuple(int(v) for v in size.split("x"))
                got = png_size(path)
                if got != want:
                    failures.append("%s is %s, expected a PNG of %dx%d" % ((name, got) + want))
                for colour in ([] if colours == "-" else colours.split(",")):
                    n = colour_pixels(path, colour)
                    if n < MIN_CURVE_PIXELS:
                        failures.append("colour #%s covers %d pixels, expected a curve (at "
                                        "least %d)" % (colour, n, MIN_CURVE_PIXELS))
        else:
            (pattern,) = expectation
            if run.returncode != 2:
                failures.append("exit status %d, expected 2" % run.returncode)
            lines = run.stderr.splitlines()
            if len(lines) != 1 or not re.search(pattern, lines[0]):
                failures.append("standard error %r, expected one line matching %r" %
                                (run.stderr, pattern))
            if pngs:
                failures.append("a picture was written: %s" % pngs)
        if failures:
            print("stdout: %r\nstderr: %r" % (run.stdout, run.stderr))
            for f in failures:
                print("FAIL: " + f)
            return 1
        print("ok")
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
