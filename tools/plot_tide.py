#!/usr/bin/python3
"""Plot one or more tidegen output files: tide value against day of year, one line per file,
the legend made of the file names, written to a PNG file (or shown in a window with --show).

A tidegen output file has one line per time step and nothing else: the day of the year with its
fraction (F10.6, columns 1-10) and the tide value (F12.4, columns 11-22), every line ending in
CR LF. A field of asterisks (a value too wide for its field) leaves a gap in the line. The CSV
layout of tidegen --format csv is read too: a header "time,day,QUANTITY_UNIT", then the ISO 8601
time, the day column and the tide value of each step; its day column is plotted, and its header
labels the axis when --type is not given.

Exit status: 0 when the picture was written, 2 when the command line is wrong or a file cannot
be read or is not a tidegen output file (one line on standard error names the file, the line and
what was expected), 1 when matplotlib is missing or the picture cannot be written.
"""

import argparse
import math
import os
import re
import sys

PROG = os.path.basename(sys.argv[0]) if sys.argv and sys.argv[0] else "plot_tide"

# One line: F10.6, F12.4.
LINE_WIDTH = 22
TIME_FIELD = (0, 10, 6)  # start (0-based), width, digits
VALUE_FIELD = (10, 12, 4)

# The units of the nine tide types, as the dialog names them.
TIDE_TYPES = {
    1: "Gravity tide, towards earth centre (microgal)",
    2: "Tilt tide, ref. earth centre (nanoradian)",
    3: "Horizontal strain along the azimuth (nanostrain)",
    4: "Second horizontal strain component (nanostrain)",
    5: "Tidal potential (cm$^2$/s$^2$)",
    6: "Gravity tide, ref. earth ellipsoid (microgal)",
    7: "Tilt tide, ref. earth ellipsoid (nanoradian)",
    8: "Dry tidal dilatation (ppb)",
    9: "Shear strain, n-s and e-w (nanostrain)",
}


class LayoutError(Exception):
    """A line that does not have the layout of a tidegen output file."""

    def __init__(self, line_number, expected):
        super().__init__(expected)
        self.line_number = line_number
        self.expected = expected


def fixed_field_pattern(digits):
    # Fw.d as tidegen writes it: an optional minus, the integer digits (none, or a single 0,
    # below 1), the point and exactly d digits, right-justified.
    return re.compile(r" *-?\d*\.\d{%d}" % digits)


_PATTERNS = {d: fixed_field_pattern(d) for d in (4, 6)}
_NOT_FINITE = re.compile(r" *[+-]?(nan|inf|infinity)", re.IGNORECASE)


def parse_fixed_field(text, digits):
    """Value of one Fw.d field, or None when the text is not such a field. Asterisks (too
    wide for the field) and the not-a-number and infinity words give NaN."""
    if _PATTERNS[digits].fullmatch(text):
        return float(text)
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


def parse_tide_file(data):
    """Times and values of a tidegen output file given as bytes: two lists of floats."""
    times, values = [], []
    for number, raw in enumerate(decode_lines(data), start=1):
        try:
            line = raw.decode("ascii")
        except UnicodeDecodeError:
            raise LayoutError(number, "a line of two numbers in plain text, found other bytes")
        if len(line) != LINE_WIDTH:
            raise LayoutError(number, "a line of %d columns (F10.6, F12.4), found %d" %
                              (LINE_WIDTH, len(line)))
        fields = []
        for (start, width, digits), what in ((TIME_FIELD, "the day of year"),
                                             (VALUE_FIELD, "the tide value")):
            text = line[start:start + width]
            value = parse_fixed_field(text, digits)
            if value is None:
                raise LayoutError(number, "%s as F%d.%d in columns %d-%d, found '%s'" %
                                  (what, width, digits, start + 1, start + width, text))
            fields.append(value)
        times.append(fields[0])
        values.append(fields[1])
    return times, values


# The CSV header's quantities, by the tide type code they belong to.
CSV_QUANTITIES = {
    "gravity_microgal": 1, "tilt_nanoradian": 2, "strain_nanostrain": 3,
    "strain2_nanostrain": 4, "potential_cm2_per_s2": 5, "gravity_ellipsoid_microgal": 6,
    "tilt_ellipsoid_nanoradian": 7, "dilatation_ppb": 8, "shear_nanostrain": 9,
}


def is_csv(data):
    return data.startswith(b"time,day,")


def parse_csv_file(data):
    """Times (the day column), values and the tide type code of tidegen's CSV layout."""
    lines = decode_lines(data)
    header = lines[0].decode("ascii", "replace").split(",")
    if len(header) != 3 or header[2] not in CSV_QUANTITIES:
        raise LayoutError(1, "the header time,day,QUANTITY_UNIT of tidegen's CSV layout")
    times, values = [], []
    for number, raw in enumerate(lines[1:], start=2):
        fields = raw.decode("ascii", "replace").split(",")
        if len(fields) != 3:
            raise LayoutError(number, "three fields (time, day, value), found %d" % len(fields))
        try:
            times.append(float(fields[1]))
            values.append(float(fields[2]))
        except ValueError:
            raise LayoutError(number, "the day and the value as numbers, found '%s'" %
                              raw.decode("ascii", "replace"))
    return times, values, CSV_QUANTITIES[header[2]]


def read_series(data):
    """Times, values and the tide type code (None for the legacy layout) of either layout."""
    if is_csv(data):
        return parse_csv_file(data)
    times, values = parse_tide_file(data)
    return times, values, None


def legend_names(paths):
    """The file names for the legend; the paths as given where two names would be alike."""
    names = [os.path.basename(p) for p in paths]
    if len(set(names)) != len(names):
        return list(paths)
    return names


def main(argv):
    parser = argparse.ArgumentParser(
        prog=PROG,
        description="Plot tidegen output files: tide value against day of year, one line per "
        "file.")
    parser.add_argument("files", nargs="+", help="tide output files that tidegen wrote (legacy "
                        "or CSV layout)")
    parser.add_argument("-o", "--output", help="PNG file to write (default: the first file's "
                        "name with .png in place of its extension)")
    parser.add_argument("--show", action="store_true",
                        help="show the picture in a window instead of writing a PNG (with -o, "
                        "write it as well)")
    parser.add_argument("--type", type=int, choices=sorted(TIDE_TYPES), metavar="CODE",
                        help="tide type code 1-9 the files hold, for the axis label")
    parser.add_argument("--title", help="title above the plot")
    parser.add_argument("--dpi", type=int, default=100, help="resolution (default: 100)")
    args = parser.parse_args(argv)

    series = []
    csv_type = None
    for path in args.files:
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            print("%s: %s: cannot read: %s" % (PROG, path, e.strerror or e), file=sys.stderr)
            return 2
        try:
            times, values, code = read_series(data)
        except LayoutError as e:
            print("%s: %s: line %d: expected %s" % (PROG, path, e.line_number, e.expected),
                  file=sys.stderr)
            return 2
        if not times:
            print("%s: %s: the file holds no time steps" % (PROG, path), file=sys.stderr)
        if code is not None and csv_type is None:
            csv_type = code
        series.append((times, values))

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

    fig, ax = plt.subplots(figsize=(10, 5))
    for (times, values), name in zip(series, legend_names(args.files)):
        ax.plot(times, values, linewidth=1.0, label=name)
    ax.set_xlabel("Day of year (with fraction of the day)")
    label_type = args.type or csv_type
    ax.set_ylabel(TIDE_TYPES[label_type] if label_type else "Tide value (unit of the tide type)")
    ax.grid(True, linewidth=0.3)
    ax.legend(fontsize=9)
    if args.title:
        ax.set_title(args.title)
    fig.tight_layout()

    output = args.output
    if output is None and not args.show:
        root, _ = os.path.splitext(args.files[0])
        output = root + ".png"
        if os.path.abspath(output) == os.path.abspath(args.files[0]):
            output = args.files[0] + ".png"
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
