#!/usr/bin/python3
"""Plot one or more tidegen output files: tide value against day of year, one line per file,
the legend made of the file names, written to a PNG file (or shown in a window with --show).

A tidegen output file has one line per time step and nothing else: the day of the year with its
fraction (F10.6, columns 1-10) and the tide value (F12.4, columns 11-22), every line ending in
CR LF. A field of asterisks (a value too wide for its field) leaves a gap in the line. The CSV
layout of tidegen --format csv is read too: a header "time,day,QUANTITY_UNIT", then the ISO 8601
time, the day column and the tide value of each step; its header labels the axis when --type is
not given (with the azimuth, where it ends in _azDEG), and files that are all CSV are drawn
against their dates and times, in the zone of the first file's first step. --azimuth labels
tilt and strain with the azimuth of their measurement, --station names each file's station in
the legend (and, for one file, the title).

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


_AZIMUTH_SUFFIX = re.compile(r"(.*)_az(-?\d+(?:\.\d+)?)$")


def is_csv(data):
    return data.startswith(b"time,day,")


def csv_quantity(name):
    """The tide type code and the azimuth (None where the name carries none) of a header name."""
    m = _AZIMUTH_SUFFIX.fullmatch(name)
    if m and m.group(1) in CSV_QUANTITIES:
        return CSV_QUANTITIES[m.group(1)], float(m.group(2))
    if name in CSV_QUANTITIES:
        return CSV_QUANTITIES[name], None
    return None, None


def parse_csv_table(data):
    """Times (the day column), the instants (aware datetimes) and the columns of tidegen's CSV
    layout: one column, or one per type of a list; each column (name, code, azimuth, values)."""
    import datetime
    lines = decode_lines(data)
    header = lines[0].decode("ascii", "replace").split(",")
    names = header[2:]
    quantities = [csv_quantity(name) for name in names]
    if header[:2] != ["time", "day"] or not names or any(c is None for c, _ in quantities):
        raise LayoutError(1, "the header time,day,QUANTITY_UNIT of tidegen's CSV layout")
    times, instants = [], []
    values = [[] for _ in names]
    for number, raw in enumerate(lines[1:], start=2):
        fields = raw.decode("ascii", "replace").split(",")
        if len(fields) != len(header):
            raise LayoutError(number, "%d fields (time, day, %s), found %d" %
                              (len(header), "value" if len(names) == 1 else "values",
                               len(fields)))
        try:
            times.append(float(fields[1]))
            for column, text in zip(values, fields[2:]):
                column.append(float(text))
        except ValueError:
            raise LayoutError(number, "the day and the value as numbers, found '%s'" %
                              raw.decode("ascii", "replace"))
        try:
            instants.append(datetime.datetime.fromisoformat(fields[0].replace("Z", "+00:00")))
        except ValueError:
            raise LayoutError(number, "an ISO 8601 time with its offset, found '%s'" % fields[0])
    columns = [(name, code, azimuth, column)
               for name, (code, azimuth), column in zip(names, quantities, values)]
    return times, instants, columns


def parse_csv_file(data):
    """Times (the day column), values, the tide type code, the azimuth and the instants
    (aware datetimes) of tidegen's CSV layout of one type."""
    times, instants, columns = parse_csv_table(data)
    if len(columns) != 1:
        raise LayoutError(1, "the header time,day,QUANTITY_UNIT of one tide type")
    _, code, azimuth, values = columns[0]
    return times, values, code, azimuth, instants


def read_series(data):
    """Times, values, the tide type code and azimuth (None for the legacy layout) and the
    instants (None for the legacy layout) of either layout, one type."""
    if is_csv(data):
        return parse_csv_file(data)
    times, values = parse_tide_file(data)
    return times, values, None, None, None


def read_table(data):
    """Times, instants (None for the legacy layout) and columns (name, code, azimuth, values;
    the legacy layout's one column has neither name nor code) of either layout."""
    if is_csv(data):
        return parse_csv_table(data)
    times, values = parse_tide_file(data)
    return times, None, [(None, None, None, values)]


# Type 8 of an elastic earth is the areal strain of the deformed ground, not the rigid earth's
# dilatation of the forcing alone.
ELASTIC_AREAL_STRAIN = "Areal strain, elastic earth (ppb)"


def type_label(code, azimuth, earth="rigid"):
    """The axis label of a tide type, with the azimuth of a tilt or strain measurement."""
    label = ELASTIC_AREAL_STRAIN if code == 8 and earth == "elastic" else TIDE_TYPES[code]
    if azimuth is not None and code in (2, 3, 7):
        # Tilt is toward its azimuth north through east; the first strain component runs along
        # its azimuth counted north through west.
        sense = "N to W" if code == 3 else "N to E"
        head, unit = label.rsplit(" (", 1)
        label = "%s, az. %g° %s (%s" % (head, azimuth, sense, unit)
    return label


def per_file(values, count, option):
    """One value per file: none, one for all, or one each."""
    if not values:
        return [None] * count
    if len(values) == 1:
        return values * count
    if len(values) != count:
        raise ValueError("%s: given %d times for %d files; expected once, or once per file" %
                         (option, len(values), count))
    return values


def legend_names(paths):
    """The file names for the legend; the paths as given where two names would be alike."""
    names = [os.path.basename(p) for p in paths]
    if len(set(names)) != len(names):
        return list(paths)
    return names


def plot_response(argv):
    """plot_tide --response FIT.csv --json REPORT.json: the picture of a tidegen response
    analysis: the level with its fit, the residual, and the response's amplitude and phase
    shift at each wave with their 95 % error bars."""
    import csv
    import datetime
    import json
    parser = argparse.ArgumentParser(
        prog=PROG + " --response",
        description="Plot a tidegen response analysis from its CSV (--csv) and JSON (--json).")
    parser.add_argument("--response", metavar="CSV", required=True,
                        help="the CSV that tidegen response --csv wrote")
    parser.add_argument("--json", required=True, help="the JSON that tidegen response --json "
                        "wrote")
    parser.add_argument("-o", "--output", help="PNG file to write (default: the CSV's name with "
                        ".png)")
    parser.add_argument("--title", help="title above the plot (default: the record's name)")
    parser.add_argument("--dpi", type=int, default=100, help="resolution (default: 100)")
    args = parser.parse_args(argv)
    try:
        with open(args.response, newline="") as f:
            rows = list(csv.DictReader(f))
        with open(args.json) as f:
            report = json.load(f)
    except OSError as e:
        print("%s: %s: cannot read: %s" % (PROG, e.filename, e.strerror or e), file=sys.stderr)
        return 2
    except ValueError as e:
        print("%s: %s: not a tidegen response JSON: %s" % (PROG, args.json, e), file=sys.stderr)
        return 2
    columns = ("time", "level", "tidal", "pressure", "drift", "residual")
    if not rows or any(c not in rows[0] for c in columns):
        print("%s: %s: line 1: expected the header %s" % (PROG, args.response, ",".join(columns)),
              file=sys.stderr)
        return 2
    times, level, fit, residual, pressure = [], [], [], [], []
    for number, row in enumerate(rows, start=2):
        try:
            t = datetime.datetime.fromisoformat(row["time"].replace("Z", "+00:00"))
            times.append(t)
            level.append(float(row["level"]))
            if row["tidal"] == "":
                fit.append(math.nan)
                residual.append(math.nan)
                pressure.append(math.nan)
            else:
                fit.append(float(row["tidal"]) + float(row["pressure"]) + float(row["drift"]))
                residual.append(float(row["residual"]))
                pressure.append(float(row["pressure"]))
        except ValueError:
            print("%s: %s: line %d: expected an ISO 8601 time and numbers" %
                  (PROG, args.response, number), file=sys.stderr)
            return 2
    waves = [w for w in report.get("waves", []) if w.get("fitted")]
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("%s: needs matplotlib, which the interpreter %s lacks (the Debian package "
              "python3-matplotlib provides it for /usr/bin/python3)" %
              (PROG, sys.executable or sys.version.split()[0]), file=sys.stderr)
        return 1
    fig = plt.figure(figsize=(10, 9))
    grid = fig.add_gridspec(3, 2, height_ratios=(2, 1, 1.6))
    top = fig.add_subplot(grid[0, :])
    top.plot(times, [v * 1000.0 for v in level], linewidth=1.0, label="level")
    top.plot(times, [v * 1000.0 for v in fit], linewidth=1.0,
             label="fit: tide + pressure + drift")
    top.set_ylabel("Level (mm)")
    top.legend(fontsize=9)
    top.grid(True, linewidth=0.3)
    middle = fig.add_subplot(grid[1, :], sharex=top)
    # The level's answer to the air pressure, with the barometric efficiency that scales it.
    efficiency = (report.get("barometric_efficiency") or {}).get("regression")
    pressure_label = "pressure part of the fit"
    if efficiency:
        pressure_label += ", BE %.3f ± %.3f" % (efficiency["value"],
                                                1.959964 * efficiency["std_error"])
    middle.plot(times, [v * 1000.0 for v in pressure], linewidth=0.8, color="tab:green",
                label=pressure_label)
    middle.plot(times, [v * 1000.0 for v in residual], linewidth=0.5, color="0.3",
                label="residual")
    middle.set_ylabel("Pressure part, residual (mm)")
    middle.legend(fontsize=9)
    middle.grid(True, linewidth=0.3)
    names = [w["name"] for w in waves]
    positions = list(range(len(waves)))
    amplitude = fig.add_subplot(grid[2, 0])
    amplitude.errorbar(positions, [w["amplitude_m_per_nanostrain"]["value"] * 1000.0
                                   for w in waves],
                       yerr=[1.959964 * w["amplitude_m_per_nanostrain"]["std_error"] * 1000.0
                             for w in waves], fmt="o", capsize=4)
    amplitude.set_ylabel("Response (mm per nanostrain)")
    phase = fig.add_subplot(grid[2, 1])
    phase.errorbar(positions, [w["phase_deg"]["value"] for w in waves],
                   yerr=[1.959964 * w["phase_deg"]["std_error"] for w in waves], fmt="o",
                   capsize=4)
    phase.axhline(0.0, linewidth=0.5, color="0.5")
    phase.set_ylabel("Phase shift (degrees)")
    for ax in (amplitude, phase):
        ax.set_xticks(positions)
        ax.set_xticklabels(names)
        ax.set_xlim(-0.5, len(waves) - 0.5)
        ax.grid(True, linewidth=0.3)
    aquifer = report.get("aquifer", {})
    T = aquifer.get("transmissivity_m2_per_s")
    S = aquifer.get("storativity")
    title = args.title or os.path.basename(report.get("observed", args.response))
    if T:
        title += ": T %.3g m$^2$/s" % T["value"]
    if S:
        title += ", S %.3g" % S["value"]
    if efficiency:
        title += ", BE %.2f" % efficiency["value"]
    fig.suptitle(title)
    fig.tight_layout()
    output = args.output or os.path.splitext(args.response)[0] + ".png"
    try:
        fig.savefig(output, dpi=args.dpi, format="png")
    except OSError as e:
        print("%s: %s: cannot write: %s" % (PROG, output, e.strerror or e), file=sys.stderr)
        return 1
    return 0


def main(argv):
    if any(a == "--response" or a.startswith("--response=") for a in argv):
        return plot_response(argv)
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
    parser.add_argument("--azimuth", type=float, action="append", metavar="DEG",
                        help="the azimuth of the tilt or strain, for the axis label: once for "
                        "all files or once per file (a CSV header's _azDEG is used otherwise)")
    parser.add_argument("--station", action="append", metavar="TEXT",
                        help="the station of the file, for the legend (and the title of one "
                        "file): once for all files or once per file")
    parser.add_argument("--earth", choices=("rigid", "elastic"), default="rigid",
                        help="the earth tidegen computed (its --earth), for the axis label: "
                        "type 8 of an elastic earth is its areal strain (default: rigid)")
    parser.add_argument("--title", help="title above the plot (default: the station, for one "
                        "file)")
    parser.add_argument("--dpi", type=int, default=100, help="resolution (default: 100)")
    args = parser.parse_args(argv)

    try:
        azimuths = per_file(args.azimuth, len(args.files), "--azimuth")
        stations = per_file(args.station, len(args.files), "--station")
    except ValueError as e:
        print("%s: %s" % (PROG, e), file=sys.stderr)
        return 2
    series = []  # (times, values, instants, label, code, azimuth) of every line
    for path, name, station, azimuth in zip(args.files, legend_names(args.files), stations,
                                            azimuths):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            print("%s: %s: cannot read: %s" % (PROG, path, e.strerror or e), file=sys.stderr)
            return 2
        try:
            times, instants, columns = read_table(data)
        except LayoutError as e:
            print("%s: %s: line %d: expected %s" % (PROG, path, e.line_number, e.expected),
                  file=sys.stderr)
            return 2
        if not times:
            print("%s: %s: the file holds no time steps" % (PROG, path), file=sys.stderr)
        for column, code, own_azimuth, values in columns:
            label = name if len(columns) == 1 else "%s: %s" % (name, column)
            if station:
                label = "%s (%s)" % (label, station) if len(columns) > 1 else \
                    "%s: %s" % (label, station)
            series.append((times, values, instants, label, code,
                           azimuth if azimuth is not None else own_azimuth))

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
    # Files that carry their instants are drawn against them, in the zone of the first step.
    dated = all(instants for _, _, instants, _, _, _ in series) and bool(series[0][2])
    zone = series[0][2][0].tzinfo if dated else None
    for times, values, instants, label, _, _ in series:
        ax.plot(instants if dated else times, values, linewidth=1.0, label=label)
    if dated:
        import matplotlib.dates as mdates
        locator = mdates.AutoDateLocator(tz=zone)
        ax.xaxis.set_major_locator(locator)
        ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator, tz=zone))
        offset = series[0][2][0].strftime("%z")  # +1000
        ax.set_xlabel("Date and time (UTC%s:%s)" % (offset[:3], offset[3:])
                      if series[0][2][0].utcoffset() else "Date and time (UTC)")
    else:
        ax.set_xlabel("Day of year (with fraction of the day)")
    # One quantity (and one azimuth) in every line: the axis names it.
    kinds = {(args.type or code, az) for _, _, _, _, code, az in series}
    label_type, label_azimuth = next(iter(kinds)) if len(kinds) == 1 else (None, None)
    if label_type is None and len({args.type or code for _, _, _, _, code, _ in series}) == 1:
        label_type = args.type or series[0][4]
    ax.set_ylabel(type_label(label_type, label_azimuth, args.earth) if label_type
                  else "Tide value (unit of each line's tide type)", fontsize=9)
    ax.grid(True, linewidth=0.3)
    ax.legend(fontsize=9)
    title = args.title
    if title is None and len(args.files) == 1 and stations[0]:
        title = stations[0]
    if title:
        ax.set_title(title)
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
