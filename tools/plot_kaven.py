#!/usr/bin/python3
"""Plot a kaven run: head, seepage, total seepage, bank storage and bank-storage volume against
time, one panel each, written to a PNG file (or shown in a window with --show); with the stage
that drove them on the head's axis (and the recharge, when the run has any, in a panel above).
--fit draws kaven fit's CSV instead: the observed and fitted heads (over the deck's stage with
--deck, against dates with --origin), the residuals below.

The input is either kaven's CSV table (kaven --csv FILE: a header line, then one line per step
with time, head, seepage, total seepage, bank storage, bank storage volume, stage and recharge),
which holds the stage itself (and, written with kaven --origin, the calendar instant of every
step in a column utc after the time: the picture is then drawn against the dates), or the plot
file kaven writes when a plot-file name is given (one heading line, then one line per time step
with T (E13.6), H (E11.5), SEEP, SEEPT, BANK and BANKV (E10.4 each), separated by blank columns,
every line ending in CR LF), to which --deck DECK adds the stage and recharge of the deck's
stress lines. The deck's first title, when --deck names it, heads the picture (with a CSV table
only the title is taken from it).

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

# The CSV table's header line, as kaven --csv writes it.
CSV_HEADER = "time,head,seepage,total_seepage,bank_storage,bank_storage_volume,stage,recharge"
CSV_COLUMNS = ("T", "H", "SEEP", "SEEPT", "BANK", "BANKV", "STAGE", "RECH")
# With kaven --origin: the step's instant in ISO 8601 UTC after the time.
CSV_DATED_HEADER = CSV_HEADER.replace("time,", "time,utc,", 1)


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


def parse_utc(text):
    """An instant of the utc column as a datetime in UTC, or None for an empty field."""
    import datetime
    if not text:
        return None
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))


def parse_csv_table(data):
    """Columns of kaven's CSV table given as bytes: a dict of eight lists of floats, and UTC
    (datetimes, None where the field is empty) when the table is dated."""
    lines = decode_lines(data)
    dated = bool(lines) and lines[0] == CSV_DATED_HEADER.encode()
    if not lines or not (dated or lines[0] == CSV_HEADER.encode()):
        raise LayoutError(1, "the header of kaven's CSV table (%s)" % CSV_HEADER)
    columns = {name: [] for name in CSV_COLUMNS}
    if dated:
        columns["UTC"] = []
    for number, raw in enumerate(lines[1:], start=2):
        fields = raw.split(b",")
        values = None
        try:
            if dated and len(fields) == len(CSV_COLUMNS) + 1:
                columns["UTC"].append(parse_utc(fields.pop(1).decode("ascii")))
            values = [float(f) for f in fields]
        except (ValueError, UnicodeDecodeError):
            values = None
        if values is None or len(values) != len(CSV_COLUMNS):
            raise LayoutError(number, "%s separated by commas, found '%s'" %
                              ("a number, an ISO 8601 time and seven numbers" if dated else
                               "eight numbers", raw.decode("ascii", "replace")))
        for name, value in zip(CSV_COLUMNS, values):
            columns[name].append(value)
    return columns


# A deck value as the free-form reader takes it: E, D or Q before the exponent, or a sign alone.
_DECK_EXPONENT = re.compile(r"([0-9.])([+-]\d+)$")


def deck_number(text):
    t = text.replace("D", "E").replace("d", "e").replace("Q", "E").replace("q", "e")
    t = _DECK_EXPONENT.sub(r"\1e\2", t)
    return float(t)


def deck_values(line):
    """The values of a free-form deck line, up to its first word or slash."""
    values = []
    for token in re.split(r"[ \t,]+", line.split("/")[0].strip()):
        if not token:
            continue
        try:
            values.append(deck_number(token))
        except ValueError:
            break
    return values


def deck_title(data):
    """The first title of an input deck given as bytes (columns 1 to 70), without its blanks."""
    lines = decode_lines(data)
    return lines[0].decode("latin-1")[:70].strip() if lines else ""


def parse_deck_stresses(data):
    """STAGE and RECH of an input deck given as bytes: line 10 holds NT, lines 11 on the steps."""
    lines = [line.decode("latin-1")[:80] for line in decode_lines(data)]
    if len(lines) < 10:
        raise LayoutError(len(lines) + 1, "a kaven input deck of at least 10 lines (NT on line 10)")
    counts = deck_values(lines[9])
    if not counts or counts[0] < 0:
        raise LayoutError(10, "NT, the number of time steps")
    nt = int(counts[0])
    stage, recharge = [], []
    for number in range(11, 11 + nt):
        values = deck_values(lines[number - 1]) if number <= len(lines) else []
        if len(values) < 3:
            raise LayoutError(number, "the stress line of step %d (TIME STAGE RECH)" % (number - 10))
        stage.append(values[1])
        recharge.append(values[2])
    return stage, recharge


def parse_deck_stage_times(data):
    """The stress lines' TIME and STAGE of an input deck given as bytes."""
    lines = [line.decode("latin-1")[:80] for line in decode_lines(data)]
    stage, _ = parse_deck_stresses(data)
    times = [deck_values(lines[n])[0] for n in range(10, 10 + len(stage))]
    return times, stage


def squared(unit):
    return "%s$^2$" % unit


def cubed(unit):
    return "%s$^3$" % unit


def stress_labels(length, time, with_recharge):
    """The stress panels above the results: the recharge, where the run has any (the stage
    shares the head's panel)."""
    return [("RECH", "Recharge/leakage RECH (%s)" % length)] if with_recharge else []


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


FIT_HEADER = "time,x,observed,fitted,residual"


def parse_fit_csv(data):
    """The rows of kaven fit's CSV, grouped by well distance in the order met."""
    try:
        lines = [line.decode("ascii") for line in decode_lines(data)]
    except UnicodeDecodeError:
        raise LayoutError(1, "the header %s (kaven fit --csv)" % FIT_HEADER)
    if not lines or lines[0].strip() != FIT_HEADER:
        raise LayoutError(1, "the header %s (kaven fit --csv)" % FIT_HEADER)
    wells = {}
    for number, line in enumerate(lines[1:], start=2):
        if not line.strip():
            continue
        fields = line.split(",")
        try:
            t, x, observed, fitted, residual = (float(v) for v in fields)
        except ValueError:
            raise LayoutError(number, "five numbers: time, x, observed, fitted, residual")
        well = wells.setdefault(x, {"T": [], "OBS": [], "FIT": [], "RES": []})
        for name, v in (("T", t), ("OBS", observed), ("FIT", fitted), ("RES", residual)):
            well[name].append(v)
    return wells


def pyplot(args):
    """matplotlib's pyplot (off screen unless --show), or None after the message that it is
    missing."""
    try:
        import matplotlib
        if not args.show:
            matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("%s: needs matplotlib, which the interpreter %s lacks (the Debian package "
              "python3-matplotlib provides it for /usr/bin/python3)" %
              (PROG, sys.executable or sys.version.split()[0]), file=sys.stderr)
        return None
    return plt


def finish(fig, plt, args, source):
    """Writes the picture (-o, or the source's name with .png) and shows it with --show: the
    exit status."""
    output = args.output
    if output is None and not args.show:
        output = default_output(source)
    if output is not None:
        try:
            fig.savefig(output, dpi=args.dpi, format="png")
        except OSError as e:
            print("%s: %s: cannot write: %s" % (PROG, output, e.strerror or e), file=sys.stderr)
            return 1
    if args.show:
        plt.show()
    return 0


# Seconds in each unit of time that --origin can date (the deck's time unit for kaven fit).
TIME_UNIT_SECONDS = {"s": 1.0, "min": 60.0, "h": 3600.0, "d": 86400.0}


def parse_origin(text):
    """The instant of time zero given to --origin (ISO 8601, UTC unless it carries an offset)
    as an aware datetime, or None when the text is not one."""
    import datetime
    try:
        origin = datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
    except ValueError:
        return None
    if origin.tzinfo is None:
        origin = origin.replace(tzinfo=datetime.timezone.utc)
    return origin


def date_axis(ax):
    import matplotlib.dates as mdates
    locator = mdates.AutoDateLocator()
    ax.xaxis.set_major_locator(locator)
    ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
    ax.set_xlabel("Date and time (UTC)")


def fit_title(wells, length_unit):
    """The wells of a fit, for the default title: their distances from the stream."""
    distances = ["%g" % x for x in wells]
    if len(distances) > 1:
        distances = [", ".join(distances[:-1]) + " and " + distances[-1]]
    return "kaven fit: observed and fitted heads, %s at x = %s %s" % (
        "wells" if len(wells) > 1 else "well", distances[0] if distances else "-", length_unit)


def dated_time_unit(columns):
    """The unit of time (s, min, h or d) of a table dated by kaven --origin, from its first and
    last dated steps, or None when the table is not dated or its dates fit none of them."""
    dated = [(t, u) for t, u in zip(columns["T"], columns.get("UTC", [])) if u is not None]
    if len(dated) < 2 or dated[-1][0] == dated[0][0]:
        return None
    per_unit = (dated[-1][1] - dated[0][1]).total_seconds() / (dated[-1][0] - dated[0][0])
    for unit, seconds in TIME_UNIT_SECONDS.items():
        # The dates are written to the second or finer: well within a thousandth of a unit.
        if abs(per_unit - seconds) <= 1e-3 * seconds:
            return unit
    return None


def stage_on_head_panel(ax, x, stage, length_unit):
    """The stage on the head's panel, on an axis of its own at the right: the head is measured
    from the aquifer's initial level and the stage from the gauge's datum, so they share the time
    axis but not the scale."""
    right = ax.twinx()
    right.plot(x, stage, color="0.5", linewidth=1.0, label="stream stage STAGE")
    right.set_ylabel("Stream stage STAGE (%s)" % length_unit, fontsize=9, color="0.4")
    lines = [line for line in ax.get_lines() + right.get_lines()
             if not line.get_label().startswith("_")]
    ax.legend(lines, [line.get_label() for line in lines], fontsize=8)
    return right


def fit_autocorrelation(residuals, max_lag):
    """The sample autocorrelation of one well's residuals at lags 0 to MAX_LAG rows."""
    import numpy as np
    x = np.asarray(residuals, dtype=np.float64)
    x = x[np.isfinite(x)]
    x = x - x.mean() if x.size else x
    denominator = float(x @ x) if x.size else 0.0
    max_lag = min(max_lag, x.size - 1)
    if denominator <= 0.0 or max_lag < 1:
        return None
    return np.array([float(x[:x.size - k] @ x[k:]) / denominator for k in range(max_lag + 1)])


def read_fit_json(path):
    """The estimates of kaven fit --json, or a LayoutError-like refusal as (None, message)."""
    import json
    try:
        with open(path) as f:
            report = json.load(f)
    except OSError as e:
        return None, "%s: cannot read: %s" % (path, e.strerror or e)
    except ValueError as e:
        return None, "%s: not a kaven fit JSON: %s" % (path, e)
    if not isinstance(report, dict) or not isinstance(report.get("estimates"), list):
        return None, "%s: not a kaven fit JSON: expected its estimates" % path
    return report, None


def number(value, digits=6):
    return "-" if value is None else "%.*g" % (digits, value)


def interval_rows(report):
    """The table of the estimates: value, start, estimate, standard error, 95 % interval (and
    the profile-likelihood one where the fit gave it)."""
    rows = []
    for e in report["estimates"]:
        interval = "%s to %s" % (number(e.get("lower95")), number(e.get("upper95")))
        if e.get("profile_lower95") is not None or e.get("profile_upper95") is not None:
            profile = "%s to %s" % (number(e.get("profile_lower95")),
                                    number(e.get("profile_upper95")))
        else:
            profile = "-"
        rows.append([e["name"], number(e.get("start")), number(e.get("estimate")),
                     number(e.get("standard_error")), interval, profile])
    for name in report.get("not_determined") or []:
        rows.append([name, "-", "-", "-", "not determined", "-"])
    return rows


def plot_fit(args):
    try:
        with open(args.fit, "rb") as f:
            data = f.read()
    except OSError as e:
        print("%s: %s: cannot read: %s" % (PROG, args.fit, e.strerror or e), file=sys.stderr)
        return 2
    try:
        wells = parse_fit_csv(data)
    except LayoutError as e:
        print("%s: %s: line %d: expected %s" % (PROG, args.fit, e.line_number, e.expected),
              file=sys.stderr)
        return 2
    length_unit = args.length_unit or "L"
    time_unit = args.time_unit or "T"
    origin = None
    if args.origin is not None:
        origin = parse_origin(args.origin)
        if origin is None:
            print("%s: --origin: \"%s\" is not an ISO 8601 date and time (2025-01-01 or "
                  "2025-01-01T06:00)" % (PROG, args.origin), file=sys.stderr)
            return 2
        if args.time_unit not in TIME_UNIT_SECONDS:
            print("%s: --origin needs the deck's unit of time as --time-unit s, min, h or d" %
                  PROG, file=sys.stderr)
            return 2
    report = None
    if args.json is not None:
        report, message = read_fit_json(args.json)
        if report is None:
            print("%s: %s" % (PROG, message), file=sys.stderr)
            return 2
    stage = None
    title = None
    if args.deck is not None:
        try:
            with open(args.deck, "rb") as f:
                deck = f.read()
            stage = parse_deck_stage_times(deck)
        except OSError as e:
            print("%s: %s: cannot read: %s" % (PROG, args.deck, e.strerror or e), file=sys.stderr)
            return 2
        except LayoutError as e:
            print("%s: %s: line %d: expected %s" % (PROG, args.deck, e.line_number, e.expected),
                  file=sys.stderr)
            return 2
        title = deck_title(deck) or None
    plt = pyplot(args)
    if plt is None:
        return 1
    fig = fit_figure(plt, args, wells, stage, report, origin, length_unit, time_unit)
    if args.title is not None:
        title = args.title
    fig.suptitle(title if title is not None else fit_title(wells, length_unit))
    return finish(fig, plt, args, args.fit)


FIT_COLOURS = ["tab:blue", "tab:orange", "tab:green", "tab:red", "tab:purple", "tab:brown"]


def fit_figure(plt, args, wells, stage, report, origin, length_unit, time_unit):
    """The page of a fit: the heads over the stage and the residuals on one time axis, observed
    against fitted, the residuals' autocorrelation, and the intervals as a table."""
    import numpy as np
    if origin is not None:
        import datetime
        seconds = TIME_UNIT_SECONDS[args.time_unit]

        def when(times):
            return [origin + datetime.timedelta(seconds=t * seconds) for t in times]
    else:
        def when(times):
            return times
    fig = plt.figure(figsize=(10, 12))
    grid = fig.add_gridspec(4, 2, height_ratios=(3.0, 1.3, 2.4, 1.3), hspace=0.42, wspace=0.25)
    top = fig.add_subplot(grid[0, :])
    bottom = fig.add_subplot(grid[1, :], sharex=top)
    scatter = fig.add_subplot(grid[2, 0])
    acf = fig.add_subplot(grid[2, 1])
    table_ax = fig.add_subplot(grid[3, :])
    low, high = math.inf, -math.inf
    for n, (x, well) in enumerate(wells.items()):
        c = FIT_COLOURS[n % len(FIT_COLOURS)]
        top.plot(when(well["T"]), well["OBS"], ".", color=c, markersize=3,
                 label="observed, x = %g %s" % (x, length_unit))
        top.plot(when(well["T"]), well["FIT"], "-", color="black", linewidth=0.8)
        bottom.plot(when(well["T"]), well["RES"], ".", color=c, markersize=3)
        scatter.plot(well["FIT"], well["OBS"], ".", color=c, markersize=3,
                     label="x = %g %s" % (x, length_unit))
        finite = [v for v in well["OBS"] + well["FIT"] if math.isfinite(v)]
        if finite:
            low, high = min(low, min(finite)), max(high, max(finite))
        # Lags up to a fifth of the well's rows (100 at most), in the deck's time between its
        # rows.
        steps = np.diff(np.asarray(well["T"], dtype=np.float64))
        step = float(np.median(steps)) if steps.size else 0.0
        r = fit_autocorrelation(well["RES"], min(100, max(1, len(well["RES"]) // 5)))
        if r is not None and step > 0.0:
            acf.plot(np.arange(r.size) * step, r, "-", color=c, linewidth=0.9,
                     label="x = %g %s" % (x, length_unit))
    top.plot([], [], "-", color="black", linewidth=0.8, label="fitted")
    top.set_ylabel("Head H (%s)" % length_unit, fontsize=9)
    if stage is not None:
        stage_on_head_panel(top, when(stage[0]), stage[1], length_unit)
    else:
        top.legend(fontsize=8)
    bottom.axhline(0.0, color="0.6", linewidth=0.6)
    bottom.set_ylabel("Observed - fitted (%s)" % length_unit, fontsize=9)
    for ax in (top, bottom):
        if origin is not None:
            date_axis(ax)
        else:
            ax.set_xlabel("Time T (%s)" % time_unit)
        ax.grid(True, linewidth=0.3)
    if math.isfinite(low):
        scatter.plot([low, high], [low, high], "-", color="0.5", linewidth=0.8,
                     label="observed = fitted")
    scatter.set_xlabel("Fitted head (%s)" % length_unit)
    scatter.set_ylabel("Observed head (%s)" % length_unit, fontsize=9)
    scatter.set_title("Observed against fitted", fontsize=10)
    scatter.legend(fontsize=8)
    scatter.grid(True, linewidth=0.3)
    rows = sum(len(w["RES"]) for w in wells.values())
    if rows:
        # The band of white residuals, for the well with the fewest rows.
        bound = 1.959964 / math.sqrt(min(len(w["RES"]) for w in wells.values()))
        acf.axhspan(-bound, bound, color="0.8", alpha=0.6, linewidth=0,
                    label="95 %% band of white noise (±%.3f)" % bound)
    acf.axhline(0.0, color="0.5", linewidth=0.5)
    acf.set_xlabel("Lag (%s)" % time_unit)
    acf.set_ylabel("Autocorrelation (dimensionless)", fontsize=9)
    acf.set_title("Residuals' autocorrelation", fontsize=10)
    acf.legend(fontsize=8)
    acf.grid(True, linewidth=0.3)
    table_ax.axis("off")
    table_ax.set_title("Estimates and their 95 % intervals", fontsize=10)
    if report is None:
        table_ax.text(0.5, 0.5, "intervals: give --json FIT.json (kaven fit --json)",
                      transform=table_ax.transAxes, ha="center", va="center", fontsize=9,
                      color="0.35", gid="missing")
    else:
        cells = interval_rows(report) or [["-"] * 6]
        height = min(1.0, 0.16 * (len(cells) + 1))
        table = table_ax.table(
            cellText=cells,
            colLabels=["value", "start", "estimate", "std. error", "95 % interval",
                       "profile 95 % interval"],
            bbox=[0.0, 1.0 - height, 1.0, height], cellLoc="left", colLoc="left",
            colWidths=[0.1, 0.13, 0.13, 0.13, 0.26, 0.25])
        table.auto_set_font_size(False)
        table.set_fontsize(8)
        table.set_gid("intervals")
        dof = report.get("degrees_of_freedom")
        rms = report.get("residual_rms")
        table_ax.text(0.0, 0.95 - height, "%s; %s observations, %s degrees of freedom; residual RMS "
                      "(over sigma) %s; intervals exp(ln estimate ± t s) for the values "
                      "estimated in their logarithms" % (
                          report.get("status", "-"), report.get("observations", "-"),
                          "-" if dof is None else dof, number(rms, 4)),
                      transform=table_ax.transAxes, fontsize=7, va="top")
    fig.subplots_adjust(left=0.08, right=0.92, top=0.94, bottom=0.03)
    return fig


def main(argv):
    parser = argparse.ArgumentParser(
        prog=PROG,
        description="Plot a kaven run: head, seepage, total seepage, bank storage and "
        "bank-storage volume against time, from kaven's CSV table (which adds the stage and "
        "recharge above the head) or from its plot file (add --deck DECK for the stage).")
    parser.add_argument("plotfile", nargs="?", help="the CSV table (kaven --csv) or the plot file "
                        "that kaven wrote")
    parser.add_argument("--fit", metavar="FIT.csv", help="instead of a run: the CSV of kaven fit "
                        "(--csv: time, x, observed, fitted, residual), drawn as the observed and "
                        "fitted heads of each well with the residuals below")
    parser.add_argument("--json", metavar="FIT.json", help="with --fit: the JSON of kaven fit "
                        "(--json), whose estimates and intervals are drawn as a table")
    parser.add_argument("--deck", help="the input deck of the run: its first title heads the "
                        "picture, and with a plot file its stage (and recharge) are drawn above "
                        "the head")
    parser.add_argument("-o", "--output", help="PNG file to write (default: the plot file's "
                        "name with .png in place of its extension)")
    parser.add_argument("--show", action="store_true",
                        help="show the picture in a window instead of writing a PNG (with -o, "
                        "write it as well)")
    parser.add_argument("--title", help="title above the panels (default: the deck's first title "
                        "with --deck, else the file name)")
    parser.add_argument("--length-unit",
                        help="unit of length of the run, for the axis labels (default: L); "
                        "a run's picture needs --time-unit with it, as the rates carry both")
    parser.add_argument("--time-unit",
                        help="unit of time of the run, for the axis labels (default: T); with "
                        "--fit and --origin, s, min, h or d")
    parser.add_argument("--origin", metavar="DATE", help="with --fit: the instant of time zero "
                        "(ISO 8601, UTC unless it carries an offset), as given to kaven fit "
                        "--origin; the time axis then shows the dates")
    parser.add_argument("--dpi", type=int, default=100, help="resolution (default: 100)")
    args = parser.parse_args(argv)
    if (args.fit is None) == (args.plotfile is None):
        print("%s: expected a plot file or CSV table, or --fit FIT.csv (one of them)" % PROG,
              file=sys.stderr)
        return 2
    if args.fit is not None:
        return plot_fit(args)
    if args.json is not None:
        print("%s: --json is the JSON of kaven fit, drawn with --fit" % PROG, file=sys.stderr)
        return 2
    if args.origin is not None:
        print("%s: --origin dates kaven fit's CSV (--fit); a run's CSV table written with kaven "
              "--origin carries its dates" % PROG, file=sys.stderr)
        return 2
    try:
        with open(args.plotfile, "rb") as f:
            data = f.read()
    except OSError as e:
        print("%s: %s: cannot read: %s" % (PROG, args.plotfile, e.strerror or e), file=sys.stderr)
        return 2
    is_csv = data.startswith(CSV_HEADER.encode()) or data.startswith(CSV_DATED_HEADER.encode())
    try:
        columns = parse_csv_table(data) if is_csv else parse_plot_file(data)
    except LayoutError as e:
        print("%s: %s: line %d: expected %s" % (PROG, args.plotfile, e.line_number, e.expected),
              file=sys.stderr)
        return 2
    length_unit = args.length_unit or "L"
    time_unit = args.time_unit or "T"
    if args.length_unit is not None and args.time_unit is None:
        # A dated table shows its unit of time: its dates advance by one unit per unit of T.
        time_unit = dated_time_unit(columns)
    if time_unit is None or (args.time_unit is not None and args.length_unit is None):
        # Seepage is a length squared per time: one unit alone would label it ft²/T.
        print("%s: %s without %s: the seepage and its total carry both units; give the run's "
              "unit of %s too" % ((PROG, "--length-unit", "--time-unit", "time")
                                  if args.time_unit is None else
                                  (PROG, "--time-unit", "--length-unit", "length")),
              file=sys.stderr)
        return 2
    title = os.path.basename(args.plotfile)
    if args.deck is not None:
        try:
            with open(args.deck, "rb") as f:
                deck = f.read()
        except OSError as e:
            print("%s: %s: cannot read: %s" % (PROG, args.deck, e.strerror or e), file=sys.stderr)
            return 2
        try:
            stage, recharge = parse_deck_stresses(deck)
        except LayoutError as e:
            print("%s: %s: line %d: expected %s" % (PROG, args.deck, e.line_number, e.expected),
                  file=sys.stderr)
            return 2
        if len(stage) != len(columns["T"]):
            print("%s: %s: %d time steps, but the %s %s has %d; expected the deck of that "
                  "run" % (PROG, args.deck, len(stage), "CSV table" if is_csv else "plot file",
                           args.plotfile, len(columns["T"])), file=sys.stderr)
            return 2
        if not is_csv:
            columns["STAGE"], columns["RECH"] = stage, recharge
        title = deck_title(deck) or title
    if not columns["T"]:
        print("%s: %s: no time steps after the heading; the panels are empty" %
              (PROG, args.plotfile), file=sys.stderr)

    plt = pyplot(args)
    if plt is None:
        return 1

    labels = list(panel_labels(length_unit, time_unit))
    with_stage = "STAGE" in columns
    if with_stage:
        # The stage shares the head's axis (both are levels above one datum); the recharge, in
        # a panel above, only when the run has any.
        with_recharge = any(v != 0.0 for v in columns["RECH"])
        labels = stress_labels(length_unit, time_unit, with_recharge) + labels

    # Each panel beyond the five of the results adds 1.5 inches to the picture.
    axes_count = len(labels)
    fig, axes = plt.subplots(axes_count, 1, sharex=True, squeeze=False,
                             figsize=(8, 11 + 1.5 * (axes_count - 5)))
    axes = list(axes[:, 0])
    # A dated table is drawn against its dates (UTC), where every step has one.
    dated = "UTC" in columns and columns["UTC"] and None not in columns["UTC"]
    x = columns["UTC"] if dated else columns["T"]
    for ax, (name, label) in zip(axes, labels):
        ax.plot(x, columns[name], color="tab:blue", linewidth=1.2, label="head H")
        if name == "H" and with_stage:
            stage_on_head_panel(ax, x, columns["STAGE"], length_unit)
        if name != "H":
            # Seepage below zero is flow from the stream into the aquifer.
            ax.axhline(0.0, color="0.6", linewidth=0.6)
        ax.set_ylabel(label, fontsize=9)
        ax.grid(True, linewidth=0.3)
    if dated:
        date_axis(axes[-1])
    else:
        axes[-1].set_xlabel("Time T (%s)" % time_unit)
    fig.suptitle(args.title if args.title is not None else title)
    fig.align_ylabels(axes)
    fig.tight_layout()

    return finish(fig, plt, args, args.plotfile)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
