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


Z95 = 1.959964  # the normal distribution's two-sided 95 % point


class PageError(Exception):
    """A refusal of the response page: the exit status and one line for standard error."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


def parse_instant(text):
    """A time as the record wrote it: aware where it carries Z or an offset, naive otherwise."""
    import datetime
    return datetime.datetime.fromisoformat(text.strip().replace("Z", "+00:00"))


def read_csv_columns(path, columns, what):
    """The rows of a CSV whose header holds COLUMNS: the times and a float array per other
    column (NaN where a field is empty: the rows outside the fits)."""
    import csv
    import numpy as np
    try:
        with open(path, newline="") as f:
            rows = list(csv.reader(f))
    except OSError as e:
        raise PageError(2, "%s: cannot read: %s" % (path, e.strerror or e))
    except (UnicodeDecodeError, csv.Error):
        rows = []
    header = [name.strip() for name in rows[0]] if rows else []
    if not rows or any(c not in header for c in columns):
        raise PageError(2, "%s: line 1: expected the header %s (%s)" %
                        (path, ",".join(columns), what))
    where = [header.index(c) for c in columns]
    times, values = [], [[] for _ in columns[1:]]
    for number, row in enumerate(rows[1:], start=2):
        if not row:
            continue
        try:
            times.append(parse_instant(row[where[0]]))
            for column, index in zip(values, where[1:]):
                text = row[index].strip()
                column.append(float(text) if text else float("nan"))
        except (ValueError, IndexError):
            raise PageError(2, "%s: line %d: expected an ISO 8601 time and numbers" %
                            (path, number))
    if not times:
        raise PageError(2, "%s: no rows after the header" % path)
    return times, {c: np.array(v, dtype=np.float64) for c, v in zip(columns[1:], values)}


def epoch_seconds(times):
    """Seconds of each time from the first, naive times taken as they are written."""
    import numpy as np
    first = times[0]
    return np.array([(t - first).total_seconds() for t in times], dtype=np.float64)


def regular_interval(seconds):
    """The record's interval in seconds when every step is the same, else None."""
    import numpy as np
    if seconds.size < 2:
        return None
    steps = np.diff(seconds)
    median = float(np.median(steps))
    return median if median > 0 and np.all(np.abs(steps - median) <= 1e-3 * median) else None


def amplitude_spectrum(days, values, top_cpd=3.0):
    """The amplitude spectrum of a series at its own times (days), its mean and linear trend
    taken out: 2/N |sum x e^(-2 pi i f t)| on a grid of half the record's resolution, from the
    lowest frequency the record resolves to TOP_CPD. A pure cosine of amplitude a at a grid
    frequency shows as a; gaps are taken as they are (no interpolation)."""
    import numpy as np
    kept = np.isfinite(values)
    t, x = days[kept], values[kept]
    if x.size < 8 or t[-1] <= t[0]:
        return None
    design = np.column_stack([np.ones_like(t), t - t.mean()])
    x = x - design @ np.linalg.lstsq(design, x, rcond=None)[0]
    step = 0.5 / (t[-1] - t[0])
    frequencies = np.arange(1, int(top_cpd / step) + 1) * step
    amplitude = np.empty(frequencies.size)
    block = max(1, 2_000_000 // x.size)  # a few tens of megabytes of exponentials at a time
    for start in range(0, frequencies.size, block):
        f = frequencies[start:start + block]
        amplitude[start:start + block] = np.abs(np.exp(-2j * np.pi * np.outer(f, t)) @ x)
    return frequencies, amplitude * 2.0 / x.size


def autocorrelation(values, max_lag):
    """The sample autocorrelation of the finite values at lags 0 to MAX_LAG (in rows)."""
    import numpy as np
    x = values[np.isfinite(values)]
    x = x - x.mean()
    denominator = float(x @ x)
    max_lag = min(max_lag, x.size - 1)
    if denominator <= 0 or max_lag < 1:
        return None, x.size
    return np.array([float(x[:x.size - k] @ x[k:]) / denominator
                     for k in range(max_lag + 1)]), x.size


def record_pressure(report, args):
    """The barometric pressure of the record (times, metres of water), read with the package's
    record reader; or None and why not."""
    path = args.record or report.get("observed")
    if not path:
        return None, "no record named"
    if not os.path.isabs(path) and not os.path.exists(path) and not args.record:
        beside = os.path.join(os.path.dirname(os.path.abspath(args.response)), path)
        path = beside if os.path.exists(beside) else path
    try:
        from groundwater_tools import read_record
    except ImportError:
        return None, "no groundwater_tools to read the record"
    try:
        record = read_record(path, as_frame=False)
    except (OSError, ValueError):
        return None, "%s not read" % os.path.basename(path)
    if "pressure" not in record:
        return None, "no pressure in the record"
    return (record["time"], record["pressure"]), None


def synthesised_strain(report, times, seconds):
    """The elastic earth's areal strain at the station (nanostrain) over the record's span at its
    median interval, by the package's tide synthesis (the strain the analysis fits); or None and
    why not."""
    import datetime
    import numpy as np
    station = report.get("station") or {}
    if "latitude" not in station or "longitude" not in station:
        return None, "no station in the JSON"
    try:
        from groundwater_tools import tidegen
    except ImportError:
        return None, "no groundwater_tools for the synthesis"
    interval = max(60, int(round(float(np.median(np.diff(seconds))))))
    steps = min(int(seconds[-1] // interval) + 1, 400_000)
    first = times[0]
    if first.tzinfo is not None:
        first = first.astimezone(datetime.timezone.utc).replace(tzinfo=None)
    first = first.replace(second=0, microsecond=0)
    try:
        series = tidegen.series(first.strftime("%Y-%m-%dT%H:%M"), steps,
                                interval="%ds" % interval, lat=station["latitude"],
                                lon=station["longitude"], height=station.get("height", 0.0),
                                type="dilatation", earth="elastic")
    except ValueError:
        return None, "the synthesis refused the station or span"
    days = np.arange(steps, dtype=np.float64) * interval / 86400.0
    return (days, np.asarray(series.values, dtype=np.float64)), None


def date_axis(ax, zone, label):
    import matplotlib.dates as mdates
    locator = mdates.AutoDateLocator(tz=zone)
    ax.xaxis.set_major_locator(locator)
    ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator, tz=zone))
    ax.set_xlabel(label)


def time_label(first):
    """The time axis' label: the zone of the record's own times."""
    if first.tzinfo is None:
        return "Date and time (as the record writes them)"
    offset = first.strftime("%z")
    return ("Date and time (UTC%s:%s)" % (offset[:3], offset[3:]) if first.utcoffset()
            else "Date and time (UTC)")


def not_in_json(ax, what, report=None):
    """A panel whose fields the JSON lacks (a JSON of an earlier release), or holds as null or
    empty (not determined for this record: no pressure, too short): a note in its middle."""
    present = report is not None and what in report
    ax.text(0.5, 0.5, "%s: %s" % (what, "not determined for this record" if present
                                  else "not in this JSON"),
            ha="center", va="center", transform=ax.transAxes, fontsize=10, color="0.35",
            gid="missing")


def wave_frequency_cpd(wave):
    return wave["speed_deg_per_hour"] * 24.0 / 360.0


def estimate(section, name):
    value = (section or {}).get(name)
    return value if isinstance(value, dict) and value.get("value") is not None else None


def draw_spectra(axes, report, data, args):
    """Level, pressure and strain, each in its unit, the waves marked on every panel."""
    import numpy as np
    days = data["seconds"] / 86400.0
    level_ax, pressure_ax, strain_ax = axes
    spectra = [(level_ax, (days, data["level"] * 1000.0), "level, trend taken out",
                "Level (mm)", "tab:blue")]
    pressure, why = record_pressure(report, args)
    if pressure is not None:
        ptimes = np.asarray(pressure[0]).astype("datetime64[ns]").astype(np.int64) / 86400e9
        spectra.append((pressure_ax, (ptimes - ptimes[0], np.asarray(pressure[1]) * 1000.0),
                        "barometric pressure of the record", "Pressure (mm of water)",
                        "tab:green"))
    else:
        spectra.append((pressure_ax, (days, data["pressure"] * 1000.0),
                        "pressure part of the fit (%s)" % why, "Pressure part (mm)",
                        "tab:green"))
    strain, why = synthesised_strain(report, data["times"], data["seconds"])
    if strain is not None:
        spectra.append((strain_ax, strain, "areal strain, elastic earth, by tidegen's synthesis",
                        "Strain (nanostrain)", "tab:red"))
    else:
        spectra.append((strain_ax, (days, data["tidal"] * 1000.0),
                        "tidal part of the fit, in place of the strain (%s)" % why,
                        "Tidal part (mm)", "tab:red"))
    waves = report.get("waves") or []
    for ax, (t, x), label, ylabel, colour in spectra:
        spectrum = amplitude_spectrum(t, x)
        if spectrum is not None:
            ax.semilogy(spectrum[0], spectrum[1], linewidth=0.7, color=colour, label=label)
        # Three panels share the spectra's height: the quantity above its unit.
        ax.set_ylabel(ylabel.replace(" (", "\n("), fontsize=7)
        for wave in waves:
            ax.axvline(wave_frequency_cpd(wave), color="0.6" if wave.get("fitted") else "0.85",
                       linewidth=0.6, linestyle="--", zorder=0)
        ax.legend(fontsize=7, loc="upper right")
        ax.grid(True, linewidth=0.3)
        ax.set_xlim(0.0, 3.0)
    # Neighbouring waves (N2, M2, S2) are labelled at two heights so that their names do not
    # run into each other.
    for n, wave in enumerate(sorted(waves, key=wave_frequency_cpd)):
        level_ax.text(wave_frequency_cpd(wave), 1.02 + 0.13 * (n % 2), wave["name"],
                      ha="center", va="bottom", fontsize=7,
                      transform=level_ax.get_xaxis_transform())
    level_ax.set_title("Amplitude spectra, the waves marked", fontsize=10, pad=20)
    strain_ax.set_xlabel("Frequency (cycles per day)")


def draw_brf(ax, report):
    """B(lag), the cumulative barometric response, with its 95 % band, the regression's BE and
    the class of its shape."""
    import numpy as np
    ax.set_title("Barometric response function", fontsize=10)
    ax.set_xlabel("Lag (hours)")
    ax.set_ylabel("Cumulative response B (m per m of water)", fontsize=8)
    ax.grid(True, linewidth=0.3)
    brf = report.get("brf")
    if not brf or not brf.get("lags_hours"):
        not_in_json(ax, "brf", report)
        return
    lags = np.array(brf["lags_hours"], dtype=np.float64)
    b = np.array([np.nan if v is None else v for v in brf["cumulative"]], dtype=np.float64)
    se = np.array([np.nan if v is None else v for v in brf.get("std_error") or
                   [None] * b.size], dtype=np.float64)
    ax.fill_between(lags, b - Z95 * se, b + Z95 * se, color="tab:blue", alpha=0.25,
                    linewidth=0, label="95 % band")
    ax.plot(lags, b, "o-", color="tab:blue", markersize=3, linewidth=1.0,
            label="B(lag), lag coefficients summed")
    efficiency = estimate(report.get("barometric_efficiency"), "regression")
    if efficiency:
        ax.axhline(efficiency["value"], color="0.4", linewidth=0.8, linestyle="--",
                   label="BE of the regression, %.3f" % efficiency["value"])
    ax.legend(fontsize=7, loc="lower right")
    classification = report.get("classification")
    if classification and classification.get("class"):
        ax.text(0.03, 0.95, classification["class"], transform=ax.transAxes, ha="left",
                va="top", fontsize=10, fontweight="bold", gid="class",
                bbox={"facecolor": "white", "edgecolor": "0.7", "pad": 3})


def draw_bode(amplitude_ax, phase_ax, report):
    """Each fitted wave's response with its 95 % error bar over frequency, and each model's
    fitted curve."""
    import numpy as np
    waves = [w for w in report.get("waves") or [] if w.get("fitted")]
    f = [wave_frequency_cpd(w) for w in waves]
    amplitude_ax.errorbar(f, [w["amplitude_m_per_nanostrain"]["value"] * 1000.0 for w in waves],
                          yerr=[Z95 * (w["amplitude_m_per_nanostrain"]["std_error"] or 0.0) *
                                1000.0 for w in waves],
                          fmt="o", color="black", markersize=4, capsize=3,
                          label="the waves, 95 % error bars", zorder=3)
    phase_ax.errorbar(f, [w["phase_deg"]["value"] for w in waves],
                      yerr=[Z95 * (w["phase_deg"]["std_error"] or 0.0) for w in waves],
                      fmt="o", color="black", markersize=4, capsize=3,
                      label="the waves, 95 % error bars", zorder=3)
    for w, x in zip(waves, f):
        amplitude_ax.annotate(w["name"], (x, w["amplitude_m_per_nanostrain"]["value"] * 1000.0),
                              textcoords="offset points", xytext=(4, 4), fontsize=7)
    models = report.get("models")
    for model in models or []:
        curve = model.get("curve")
        if not curve or not curve.get("frequency_cpd"):
            continue
        label = model["name"]
        if model.get("rank") is not None:
            label += " (rank %d" % model["rank"]
            if model.get("delta_aicc") is not None:
                label += ", $\\Delta$AICc %.1f" % model["delta_aicc"]
            label += ")"
        # The best-ranked model's curve is drawn widest, above the others.
        width = 1.6 if model.get("rank") == 1 else 0.9
        cf = np.array(curve["frequency_cpd"], dtype=np.float64)
        line = amplitude_ax.plot(cf, np.array(curve["amplitude_m_per_nanostrain"],
                                              dtype=np.float64) * 1000.0,
                                 linewidth=width, label=label,
                                 zorder=2.5 if model.get("rank") == 1 else 2)[0]
        phase_ax.plot(cf, curve["phase_deg"], linewidth=width, color=line.get_color(),
                      label=label, zorder=line.get_zorder())
    amplitude_ax.set_ylabel("Response (mm per nanostrain)", fontsize=8)
    phase_ax.set_ylabel("Phase shift (degrees)", fontsize=8)
    phase_ax.axhline(0.0, linewidth=0.5, color="0.5")
    for ax, what in ((amplitude_ax, "amplitude"), (phase_ax, "phase")):
        ax.set_xscale("log")
        ax.set_xlim(0.5, 2.5)
        ax.set_xticks([0.5, 0.75, 1.0, 1.5, 2.0, 2.5])
        ax.set_xticklabels(["0.5", "0.75", "1", "1.5", "2", "2.5"])
        ax.minorticks_off()
        ax.set_xlabel("Frequency (cycles per day)")
        # Without the models the waves fill the panel: the note goes with the title.
        ax.set_title("Response to the strain: %s%s" % (
            what, "" if models is not None else " (models: not in this JSON)"), fontsize=10)
        ax.grid(True, linewidth=0.3)
        ax.legend(fontsize=7)


def draw_autocorrelation(ax, data):
    import numpy as np
    interval = regular_interval(data["seconds"])
    hours = (interval if interval else float(np.median(np.diff(data["seconds"])))) / 3600.0
    max_lag = max(1, int(round(72.0 / hours)))
    acf, n = autocorrelation(data["residual"], max_lag)
    ax.set_title("Residual's autocorrelation", fontsize=10)
    if acf is not None:
        lags = np.arange(acf.size) * hours
        ax.vlines(lags, 0.0, acf, color="tab:blue", linewidth=0.8)
        ax.plot(lags, acf, ".", color="tab:blue", markersize=3, label="autocorrelation")
        bound = Z95 / np.sqrt(n)
        ax.axhspan(-bound, bound, color="0.8", alpha=0.6, linewidth=0,
                   label="95 %% band of white noise (±%.3f)" % bound)
        ax.legend(fontsize=7)
    ax.axhline(0.0, color="0.5", linewidth=0.5)
    ax.set_xlabel("Lag (hours)" if interval else
                  "Lag (rows of the record, about %.3g hours each)" % hours)
    ax.set_ylabel("Autocorrelation (dimensionless)", fontsize=8)
    ax.grid(True, linewidth=0.3)


def parameter_interval(model, name):
    for p in model.get("parameters") or []:
        if p.get("name") == name and p.get("value") is not None:
            if p.get("fixed"):
                return "%.3g (held)" % p["value"]
            if p.get("low95") is not None and p.get("high95") is not None:
                return "%.3g (%.3g–%.3g)" % (p["value"], p["low95"], p["high95"])
            return "%.3g" % p["value"]
    return "-"


def draw_diagnosis(ax, report):
    """The class's reasons, the models' ranking and their summary, as text and a table."""
    import textwrap
    ax.axis("off")
    ax.set_title("Diagnosis", fontsize=10)
    lines = []
    classification = report.get("classification")
    if classification:
        for reason in classification.get("reasons") or []:
            lines += textwrap.wrap(reason, 78, initial_indent="- ", subsequent_indent="  ")
    else:
        ax.text(0.0, 0.85, "classification: %s" % ("not determined for this record"
                                                   if "classification" in report
                                                   else "not in this JSON"),
                transform=ax.transAxes, ha="left", fontsize=9, color="0.35", gid="missing")
    summary = report.get("models_summary")
    if summary:
        lines += textwrap.wrap(summary[0].upper() + summary[1:] + ".", 78)
    ax.text(0.0, 1.0, "\n".join(lines), transform=ax.transAxes, ha="left", va="top", fontsize=7)
    models = report.get("models")
    if models is None:
        ax.text(0.0, 0.35, "models: not in this JSON", transform=ax.transAxes, ha="left",
                fontsize=9, color="0.35", gid="missing")
        return
    if not models:
        ax.text(0.0, 0.35, "models: none fitted", transform=ax.transAxes, ha="left",
                fontsize=9, color="0.35", gid="missing")
        return
    rows = [["-" if m.get("rank") is None else str(m["rank"]), m["name"],
             "-" if m.get("delta_aicc") is None else "%.1f" % m["delta_aicc"],
             parameter_interval(m, "T"), parameter_interval(m, "S")] for m in models]
    if rows:
        table = ax.table(cellText=rows, colLabels=["rank", "model", "ΔAICc", "T (m²/s), 95 %",
                                                   "S, 95 %"],
                         bbox=[0.0, 0.0, 1.0, 0.12 * (len(rows) + 1)], cellLoc="left",
                         colLoc="left", colWidths=[0.06, 0.22, 0.08, 0.35, 0.29])
        table.auto_set_font_size(False)
        table.set_fontsize(6.5)
        table.set_gid("models")


def response_title(report, args, efficiency):
    """The page's title: the record, the station and the well, and the main estimates."""
    first = args.title or "tidegen response: %s" % os.path.basename(
        report.get("observed") or args.response)
    station = report.get("station") or {}
    well = report.get("well") or {}
    where = []
    if "latitude" in station and "longitude" in station:
        lat, lon = station["latitude"], station["longitude"]
        where.append("station %.2f° %s, %.2f° %s, %g m" % (
            abs(lat), "N" if lat >= 0 else "S", abs(lon), "E" if lon >= 0 else "W",
            station.get("height", 0.0)))
    if "casing_radius" in well:
        where.append("well: casing radius %g m, screen radius %g m" %
                     (well["casing_radius"], well.get("screen_radius", well["casing_radius"])))
    estimates = []
    aquifer = report.get("aquifer") or {}
    T = estimate(aquifer, "transmissivity_m2_per_s")
    S = estimate(aquifer, "storativity")
    if T:
        estimates.append("T %.3g m$^2$/s" % T["value"])
    if S:
        estimates.append("S %.3g" % S["value"])
    if efficiency:
        estimates.append("BE %.2f" % efficiency["value"])
    title = first
    if where:
        title += "\n" + "; ".join(where)
    if estimates:
        title += "\n" + ", ".join(estimates)
    return title


def response_figure(args):
    """The page of a response analysis as a matplotlib figure (off screen)."""
    import json
    import numpy as np
    try:
        with open(args.json) as f:
            report = json.load(f)
    except OSError as e:
        raise PageError(2, "%s: cannot read: %s" % (args.json, e.strerror or e))
    except ValueError as e:
        raise PageError(2, "%s: not a tidegen response JSON: %s" % (args.json, e))
    if not isinstance(report, dict):
        raise PageError(2, "%s: not a tidegen response JSON: expected an object" % args.json)
    times, columns = read_csv_columns(
        args.response, ("time", "level", "tidal", "pressure", "drift", "residual"),
        "tidegen response --csv")
    data = dict(columns, times=times, seconds=epoch_seconds(times))
    corrected = None
    if args.corrected:
        ctimes, ccolumns = read_csv_columns(args.corrected, ("time", "level", "corrected"),
                                            "tidegen response --corrected")
        corrected = (ctimes, ccolumns["corrected"])
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        raise PageError(1, "needs matplotlib, which the interpreter %s lacks (the Debian package "
                        "python3-matplotlib provides it for /usr/bin/python3)" %
                        (sys.executable or sys.version.split()[0]))

    fig = plt.figure(figsize=(11, 17))
    grid = fig.add_gridspec(6, 2, height_ratios=(2.0, 1.2, 1.0, 2.7, 1.7, 1.7), hspace=0.45,
                            wspace=0.22)
    zone = times[0].tzinfo
    record = fig.add_subplot(grid[0, :])
    parts = fig.add_subplot(grid[1, :], sharex=record)
    rest = fig.add_subplot(grid[2, :], sharex=record)
    fit = data["tidal"] + data["pressure"] + data["drift"]
    record.plot(times, data["level"], linewidth=0.8, color="tab:blue", label="level")
    record.plot(times, fit, linewidth=0.8, color="tab:orange",
                label="fit: tidal + pressure + drift")
    record.plot(times, data["drift"], linewidth=1.0, color="0.3", label="drift (and steps)")
    if corrected is not None:
        record.plot(corrected[0], corrected[1], linewidth=0.8, color="tab:purple",
                    label="corrected: tidal and pressure parts taken out")
    record.set_ylabel("Level (m)")
    efficiency = estimate(report.get("barometric_efficiency"), "regression")
    pressure_label = "pressure part of the fit"
    if efficiency:
        pressure_label += ", BE %.3f ± %.3f" % (efficiency["value"],
                                                Z95 * efficiency["std_error"])
    parts.plot(times, data["tidal"] * 1000.0, linewidth=0.9, color="tab:red",
               label="tidal part of the fit")
    parts.plot(times, data["pressure"] * 1000.0, linewidth=0.9, color="tab:green",
               label=pressure_label)
    parts.set_ylabel("Fitted part (mm)")
    rest.plot(times, data["residual"] * 1000.0, linewidth=0.5, color="0.3", label="residual")
    rest.axhline(0.0, linewidth=0.5, color="0.6")
    rest.set_ylabel("Residual (mm)")
    for ax in (record, parts, rest):
        # Above the panel, where it hides no part of the curves.
        ax.legend(fontsize=7, loc="lower left", bbox_to_anchor=(0.0, 1.0), ncol=4,
                  frameon=False, borderaxespad=0.1)
        ax.grid(True, linewidth=0.3)
        date_axis(ax, zone, time_label(times[0]))

    spectra = grid[3, 0].subgridspec(3, 1, hspace=0.12)
    level_ax = fig.add_subplot(spectra[0])
    spectra_axes = [level_ax, fig.add_subplot(spectra[1], sharex=level_ax),
                    fig.add_subplot(spectra[2], sharex=level_ax)]
    for ax in spectra_axes[:2]:
        ax.tick_params(labelbottom=False)
    draw_spectra(spectra_axes, report, data, args)
    draw_brf(fig.add_subplot(grid[3, 1]), report)
    draw_bode(fig.add_subplot(grid[4, 0]), fig.add_subplot(grid[4, 1]), report)
    draw_autocorrelation(fig.add_subplot(grid[5, 0]), data)
    draw_diagnosis(fig.add_subplot(grid[5, 1]), report)
    fig.suptitle(response_title(report, args, efficiency), fontsize=11)
    fig.subplots_adjust(left=0.07, right=0.98, top=0.93, bottom=0.03)
    return fig


def response_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROG + " --response",
        description="Draw the page of a tidegen response analysis from its CSV (--csv) and "
        "JSON (--json): the record and its fitted parts, the residual, the spectra of the "
        "level, pressure and strain, the barometric response function and its class, the "
        "waves' responses against the models' curves, the residual's autocorrelation.")
    parser.add_argument("--response", metavar="CSV", required=True,
                        help="the CSV that tidegen response --csv wrote")
    parser.add_argument("--json", required=True, help="the JSON that tidegen response --json "
                        "wrote")
    parser.add_argument("--corrected", metavar="CSV", help="the CSV that tidegen response "
                        "--corrected wrote: the corrected level is drawn over the record")
    parser.add_argument("--record", metavar="FILE", help="the record the analysis read, for the "
                        "pressure's spectrum (default: the file the JSON names, read as "
                        "groundwater_tools.read_record reads it without options)")
    parser.add_argument("-o", "--output", help="PNG file to write (default: the CSV's name with "
                        ".png)")
    parser.add_argument("--title", help="the title's first line (default: the record's name)")
    parser.add_argument("--dpi", type=int, default=100, help="resolution (default: 100)")
    return parser.parse_args(argv)


def plot_response(argv):
    """plot_tide --response FIT.csv --json REPORT.json: the page of a tidegen response
    analysis."""
    args = response_arguments(argv)
    try:
        fig = response_figure(args)
    except PageError as e:
        print("%s: %s" % (PROG, e.message), file=sys.stderr)
        return e.status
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
