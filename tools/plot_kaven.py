#!/usr/bin/python3
"""Plot a kaven plot file: head, seepage, total seepage, bank storage and bank-storage volume
against time, one panel each, written to a PNG file (or shown in a window with --show).

The plot file is the one kaven writes when a plot-file name is given: one heading line, then one
line per time step with T (E13.6), H (E11.5), SEEP, SEEPT, BANK and BANKV (E10.4 each), separated
by blank columns, every line ending in CR LF.

Exit status: 0 when the picture was written, 2 when the command line is wrong or a file cannot
be read or is not a kaven plot file (one line on standard error names the file, the line and
what was expected), 1 when matplotlib is missing or the picture cannot be written.
"""

import argparse
import math
import os
import re
import sys

PROG = os.path.basename(sys.argv[0]) if sys.argv and sys.argv[0] else "plot_kaven"

# The heading: 8X, "T", 12X, "H", 10X, "SEEP", 8X, "SEEPT", 7X, "BANK", 8X, "BANKV".
HEADING = ("        T" + " " * 12 + "H" + " " * 10 + "SEEP" + " " * 8 + "SEEPT" + " " * 7 + "BANK" +
           " " * 8 + "BANKV")

# One row: 1X, E13.6, 2X, E11.5, 2X, E10.4, 2X, E10.4, 2X, E10.4, 2X, E10.4.
# (name, first column counted from 1, width, digits)
ROW_FIELDS = (
    ("T", 2, 13, 6),
    ("H", 17, 11, 5),
    ("SEEP", 30, 10, 4),
    ("SEEPT", 42, 10, 4),
    ("BANK", 54, 10, 4),
    ("BANKV", 66, 10, 4),
)
ROW_WIDTH = 75


class LayoutError(Exception):
    """A line that does not have the layout of a kaven plot file."""

    def __init__(self, line_number, expected):
        super().__init__(expected)
        self.line_number = line_number
        self.expected = expected


def exponent_field_pattern(digits):
    # Ew.d as kaven writes it: an optional minus, an optional 0, the point, d digits, then
    # E and a signed two-digit exponent, or (for |exponent| of 100 to 999) the signed three
    # digits without the letter.
    return re.compile(r" *(-?)0?\.(\d{%d})(?:E([+-]\d\d)|([+-]\d\d\d))" % digits)


_PATTERNS = {d: exponent_field_pattern(d) for d in (4, 5, 6)}
# A value that is not a finite number: the writer shows it as a word in its field.
_NOT_FINITE = re.compile(r" *[+-]?(nan|inf|infinity)", re.IGNORECASE)


def parse_exponent_field(text, digits):
    """Value of one Ew.d field, or None when the text is not such a field. A field of
    asterisks and the not-a-number and infinity words give NaN (a gap in the curve)."""
    m = _PATTERNS[digits].fullmatch(text)
    if m:
        sign, mantissa, exp2, exp3 = m.groups()
        exponent = int(exp2 if exp2 is not None else exp3)
        # float() of the decimal text rounds once, to nearest: the printed value exactly.
        return float("%s0.%se%d" % (sign, mantissa, exponent))
    if text and set(text) == {"*"}:
        return math.nan
    if _NOT_FINITE.fullmatch(text):
        return math.nan
    return None


def decode_lines(data):
    """The lines of the file without their CR LF (a bare LF is accepted too)."""
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [line[:-1] if line.endswith(b"\r") else line for line in lines]


def parse_plot_file(data):
    """Columns of a kaven plot file given as bytes: a dict of six lists of floats."""
    lines = decode_lines(data)
    if not lines:
        raise LayoutError(1, "the heading line of a kaven plot file, found an empty file")
    try:
        heading = lines[0].decode("ascii")
    except UnicodeDecodeError:
        heading = None
    if heading != HEADING:
        raise LayoutError(1, "the heading of a kaven plot file (T, H, SEEP, SEEPT, BANK, BANKV "
                          "ending in columns 9, 22, 36, 49, 60, 73)")
    columns = {name: [] for name, _, _, _ in ROW_FIELDS}
    for number, raw in enumerate(lines[1:], start=2):
        try:
            line = raw.decode("ascii")
        except UnicodeDecodeError:
            raise LayoutError(number, "a row of six numbers in plain text, found other bytes")
        if len(line) != ROW_WIDTH:
            raise LayoutError(number, "a row of %d columns (1X, E13.6, 2X, E11.5, 4 x (2X, E10.4)),"
                              " found %d" % (ROW_WIDTH, len(line)))
        previous_end = 0
        for name, first, width, digits in ROW_FIELDS:
            gap = line[previous_end:first - 1]
            if gap.strip():
                raise LayoutError(number, "blanks in columns %d-%d, found '%s'" %
                                  (previous_end + 1, first - 1, gap))
            text = line[first - 1:first - 1 + width]
            value = parse_exponent_field(text, digits)
            if value is None:
                raise LayoutError(number, "%s as E%d.%d in columns %d-%d, found '%s'" %
                                  (name, width, digits, first, first + width - 1, text))
            columns[name].append(value)
            previous_end = first - 1 + width
    return columns


def squared(unit):
    return "%s$^2$" % unit


def cubed(unit):
    return "%s$^3$" % unit


def panel_labels(length, time):
    return (
        ("H", "Head H (%s)" % length),
        ("SEEP", "Seepage SEEP (%s/%s)" % (squared(length), time)),
        ("SEEPT", "Total seepage SEEPT (%s/%s)" % (cubed(length), time)),
        ("BANK", "Bank storage BANK (%s)" % squared(length)),
        ("BANKV", "Bank-storage volume BANKV (%s)" % cubed(length)),
    )


def default_output(path):
    root, ext = os.path.splitext(path)
    out = root + ".png"
    if os.path.abspath(out) == os.path.abspath(path):
        out = path + ".png"
    return out


def main(argv):
    parser = argparse.ArgumentParser(
        prog=PROG,
        description="Plot a kaven plot file: head, seepage, total seepage, bank storage and "
        "bank-storage volume against time.")
    parser.add_argument("plotfile", help="the plot file that kaven wrote")
    parser.add_argument("-o", "--output", help="PNG file to write (default: the plot file's "
                        "name with .png in place of its extension)")
    parser.add_argument("--show", action="store_true",
                        help="show the picture in a window instead of writing a PNG (with -o, "
                        "write it as well)")
    parser.add_argument("--title", help="title above the panels (default: the file name)")
    parser.add_argument("--length-unit", default="L",
                        help="unit of length of the run, for the axis labels (default: L)")
    parser.add_argument("--time-unit", default="T",
                        help="unit of time of the run, for the axis labels (default: T)")
    parser.add_argument("--dpi", type=int, default=100, help="resolution (default: 100)")
    args = parser.parse_args(argv)

    try:
        with open(args.plotfile, "rb") as f:
            data = f.read()
    except OSError as e:
        print("%s: %s: cannot read: %s" % (PROG, args.plotfile, e.strerror or e), file=sys.stderr)
        return 2
    try:
        columns = parse_plot_file(data)
    except LayoutError as e:
        print("%s: %s: line %d: expected %s" % (PROG, args.plotfile, e.line_number, e.expected),
              file=sys.stderr)
        return 2
    if not columns["T"]:
        print("%s: %s: no time steps after the heading; the panels are empty" %
              (PROG, args.plotfile), file=sys.stderr)

    try:
        import matplotlib
        if not args.show:
            matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("%s: needs matplotlib, which the interpreter %s lacks (the Debian package "
              "python3-matplotlib provides it for /usr/bin/python3)" %
              (PROG, sys.executable or sys.version.split()[0]), file=sys.stderr)
        return 1

    labels = panel_labels(args.length_unit, args.time_unit)
    fig, axes = plt.subplots(len(labels), 1, sharex=True, figsize=(8, 11))
    for ax, (name, label) in zip(axes, labels):
        ax.plot(columns["T"], columns[name], color="tab:blue", linewidth=1.2)
        if name != "H":
            # Seepage below zero is flow from the stream into the aquifer.
            ax.axhline(0.0, color="0.6", linewidth=0.6)
        ax.set_ylabel(label, fontsize=9)
        ax.grid(True, linewidth=0.3)
    axes[-1].set_xlabel("Time T (%s)" % args.time_unit)
    fig.suptitle(args.title if args.title is not None else os.path.basename(args.plotfile))
    fig.align_ylabels(axes)
    fig.tight_layout()

    output = args.output
    if output is None and not args.show:
        output = default_output(args.plotfile)
    if output is not None:
        try:
            fig.savefig(output, dpi=args.dpi, format="png")
        except OSError as e:
            print("%s: %s: cannot write: %s" % (PROG, output, e.strerror or e), file=sys.stderr)
            return 1
    if args.show:
        plt.show()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
