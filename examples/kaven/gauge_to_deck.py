#!/usr/bin/python3
"""Make a kaven deck of stage from a CSV of stream-gauge readings.

  gauge_to_deck.py READINGS.csv TEMPLATE.deck OUTPUT.deck [--start T] [--steps N] [--step S]
                   [--hours-per-unit H] [--step-means] [--zone Z] [--title1 TEXT] [--title2 TEXT]

READINGS.csv is text (UTF-8 or ASCII) with a header line and then one reading per line: the time
(ISO 8601, such as 2025-03-01T06:00, seconds and an offset such as +01:00 or Z allowed) and the
stage, a finite decimal number, separated by a comma (a line of at most 65,536 characters):

    time,stage_ft
    2025-01-01T00:00,612.00
    2025-01-01T06:00,612.01

The readings may come at any times, in increasing order; either every time has an offset or none
has (then they are UTC, or civil times of --zone); blank lines may only end the file. Between two
readings the stage is taken to change linearly (no step may lie before the first reading or
after the last). TEMPLATE.deck gives lines 1 to 9 of the new deck (its two titles, codes,
aquifer, aquitard, well, NS), its bytes as they are; its time-step size DELT is replaced by the
step (--step: 15min, 1h (the default), 1d, any whole number of s, min, h or d) in the template's
unit of time (--hours-per-unit: 24 for a deck in days, the default; 1 for one in hours). The new
deck holds NT = --steps steps (default: a year of them; --hours N, kept for older scripts, is
--steps N) from --start (default: the first reading), with ISTRESS as the template has it and no
recharge.

Readings in another layout (semicolons, decimal commas, metadata lines, other column names, day/
month dates, spreadsheet or Unix times, a missing-value mark, a stage in cm, mm, ft or in) are
read by the record reader with its options, named as in tidegen response and kaven fit:
--time-column, --stage-column (default: stage), --delimiter, --decimal, --header-line,
--skip-lines, --date-order, --time-format, --missing, --stage-unit. Given any of them, the
reader alone reads the file and readings without a stage are left out.

The stage of each step is, by default, the stage at the step's time. With --step-means it is the
mean stage over the step that ends at it, the form kaven takes a stage in: kaven applies the
change between steps m-1 and m from the time of step m-1 on, so stages read at the steps make
the computed head lead the real one by half a step. (The first step is the stage at the start in
both forms: the level the aquifer starts from.) groundwater_tools.kaven.step_means gives the
same means in Python.

The stage enters kaven through its changes from step to step; HINIT is added to the head, so the
stage may stay in the gauge's own datum: a constant offset changes nothing. The deck's step 1 is
at --start; `kaven --csv FILE --origin START --time-unit d` (h for a deck in hours) dates the
CSV table's steps, and this script prints that command's origin.

The deck is written whole beside OUTPUT.deck and then put in its place (an old deck keeps its
mode); an output that is one of the inputs is refused. The readings' values are read by the
record reader of the groundwater_tools package, imported only then (--help needs nothing). Exit 0:
written; 1: the deck could not be written (the old one is left as it was) or the package cannot be
imported; 2: the command line or an input refused, nothing written.
"""

import argparse
import bisect
import datetime
import math
import os
import re
import sys
import tempfile

PROGRAM = "kaven-gauge-to-deck"
TITLE_COLUMNS = 70
MAX_STEPS = 100000
MAX_LINE = 16 * 1024 * 1024  # the longest deck line read, as kaven's deck reader takes
READING_LINE = 65536  # the longest line of readings, as the record reader takes
READ_CHUNK = 1 << 16


class Refused(Exception):
    """An input or option that the deck cannot be made from: one line, exit 2."""


def physical_lines(f, buffer, path):
    """Each line of the open file, as its bytes up to the LF (a CR before it kept), read through
    a buffer of a chunk and a line: a line longer than READING_LINE characters is refused as soon
    as it is met, so that a file with no line ends (/dev/zero) is not read on and on. `buffer`
    holds the bytes already read from the start of the file."""
    start, number = 0, 0
    while True:
        end = buffer.find(b"\n", start)
        if end < 0:
            if len(buffer) - start > READING_LINE + 1:
                raise Refused(f"{path}: line {number + 1}: longer than {READING_LINE} characters; "
                              "expected one reading a line")
            chunk = f.read(READ_CHUNK)
            if chunk:
                buffer, start = buffer[start:] + chunk, 0
                continue
            if start >= len(buffer):
                return
            end = len(buffer)
        number += 1
        line = buffer[start:end]
        if len(line) > READING_LINE + (line.endswith(b"\r")):
            raise Refused(f"{path}: line {number}: longer than {READING_LINE} characters; "
                          "expected one reading a line")
        yield line
        start = end + 1


def text_lines(f, path, what):
    """The file's lines as text: UTF-8 (a byte-order mark allowed) or ASCII, split as
    str.splitlines splits them, each with its number; UTF-16 and other encodings are refused
    with what to do. The file is read a line at a time."""
    head = b""
    while len(head) < 4096:
        chunk = f.read(4096 - len(head))
        if not chunk:
            break
        head += chunk
    utf16 = f"{path}: the {what} are UTF-16 text; expected UTF-8 (save the file as UTF-8 or CSV)"
    if head.startswith((b"\xff\xfe", b"\xfe\xff")):
        raise Refused(utf16)
    number = 0
    for physical, data in enumerate(physical_lines(f, head, path), 1):
        # The first line is known to be within the bound before NULs are taken for UTF-16: a
        # file of NULs alone (/dev/zero) is refused as the line too long that it is.
        if physical == 1:
            if b"\x00" in head:
                raise Refused(utf16)
            if data.startswith(b"\xef\xbb\xbf"):
                data = data[3:]
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError as e:
            raise Refused(f"{path}: line {physical}: the {what} are not UTF-8 text (byte "
                          f"0x{data[e.start]:02x}); expected UTF-8 (save the file as "
                          "UTF-8)") from None
        for line in text.splitlines() or [""]:
            number += 1
            yield number, line


def zone_of(name):
    """The tzinfo of --zone: UTC, an offset +HH:MM or -HH:MM, or an IANA name."""
    if name is None or name in ("UTC", "Z"):
        return datetime.timezone.utc
    found = re.fullmatch(r"([+-])(\d\d):(\d\d)", name)
    if found:
        minutes = int(found.group(2)) * 60 + int(found.group(3))
        if int(found.group(3)) < 60 and minutes < 24 * 60:
            sign = -1 if found.group(1) == "-" else 1
            return datetime.timezone(datetime.timedelta(minutes=sign * minutes))
    import zoneinfo

    try:
        if ".." in name or name.startswith("/"):
            raise ValueError(name)
        return zoneinfo.ZoneInfo(name)
    except (ValueError, zoneinfo.ZoneInfoNotFoundError):
        raise Refused(f'--zone: "{name}" is not a time zone of the IANA database; expected UTC, '
                      "an offset +HH:MM or -HH:MM, or an IANA name such as Europe/Vienna") from None


def utc_of(naive, zone, after, where):
    """A civil time of the zone in UTC. The repeated hour of a change to winter time is read in
    the order of the file: its second pass where the first would step back; an hour that does not
    exist (the change to summer time) is refused."""
    first = naive.replace(tzinfo=zone, fold=0).astimezone(datetime.timezone.utc)
    second = naive.replace(tzinfo=zone, fold=1).astimezone(datetime.timezone.utc)
    if first.astimezone(zone).replace(tzinfo=None) != naive:
        raise Refused(f"{where}: {naive.isoformat()} does not exist in {zone} (the clocks skip "
                      "it)")
    if first != second and after is not None and first <= after < second:
        return second
    return first


class PackageMissing(Exception):
    """The groundwater_tools package, whose reader reads the readings, cannot be imported."""


# The record reader's options, named as in tidegen response and kaven fit. Given any of them,
# the reader alone reads the readings (another delimiter, other columns, other time formats).
READER_OPTIONS = (
    ("--time-column", "the time's column: a name, a number from 1, or Date+Time"),
    ("--stage-column", "the stage's column: a name or a number from 1 (default: stage)"),
    ("--delimiter", "comma, semicolon, tab or blanks (default: found from the header)"),
    ("--decimal", "point or comma (default: a comma in a semicolon file reads as one)"),
    ("--header-line", "the header's line number (default: the first holding the columns)"),
    ("--skip-lines", "lines to skip before the header is looked for"),
    ("--date-order", "dmy, mdy or ymd for day/month dates"),
    ("--time-format", "iso (the default), unix or spreadsheet"),
    ("--missing", "a value that marks a missing reading, such as -9999"),
    ("--stage-unit", "m (the default), cm, mm, ft or in"),
)


def reader_options(a):
    """The reader options given, as read_record's keywords."""
    options = {}
    for flag, _ in READER_OPTIONS:
        value = getattr(a, flag[2:].replace("-", "_"))
        if value is not None:
            options[flag[2:].replace("-", "_")] = value
    for name in ("header_line", "skip_lines"):
        if name in options:
            try:
                options[name] = int(options[name])
            except ValueError:
                raise Refused(f"--{name.replace('_', '-')}: {options[name]!r} is not a whole "
                              "number") from None
    return options


def read_with_reader(path, zone_name, options):
    """The readings' UTC times and stages as the record reader reads them with the options."""
    try:
        from groundwater_tools import read_record
    except ImportError as e:
        raise PackageMissing(f"needs the Python package groundwater_tools, which the interpreter "
                             f"{sys.executable} cannot import ({e})") from None
    options = dict(options)
    options.setdefault("stage_column", "stage")
    if zone_name is not None:
        options["zone"] = "UTC" if zone_name == "Z" else zone_name
    try:
        record = read_record(path, as_frame=False, **options)
    except (ValueError, TypeError) as e:
        raise Refused(str(e)) from None
    epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
    times, stages = [], []
    for us, v in zip(record["time"].astype("datetime64[us]").astype("int64"), record["stage"]):
        if math.isfinite(float(v)):
            times.append(epoch + datetime.timedelta(microseconds=int(us)))
            stages.append(float(v))
    if len(times) < 2:
        raise Refused(f"{path}: expected at least two readings")
    return times, stages


def reading_of(path, number, line):
    """A reading's time (naive or with its offset), its stage and whether the time has an
    offset."""
    fields = line.split(",")
    if len(fields) != 2:
        raise Refused(f"{path}: line {number}: expected a time and a stage, found {line!r}")
    try:
        t = datetime.datetime.fromisoformat(fields[0].strip().replace("Z", "+00:00"))
        stage = float(fields[1])
    except ValueError:
        raise Refused(f"{path}: line {number}: expected an ISO 8601 time and a stage, found "
                      f"{line!r}") from None
    if not math.isfinite(stage):
        raise Refused(f"{path}: line {number}: the stage {fields[1].strip()!r} is not a finite "
                      "number")
    return t, stage, t.utcoffset() is not None


def read_readings(path, zone, zone_name):
    """The readings' UTC times and stages. The lines are checked here first, for messages in the
    readings' own terms; the values are then read by the package's record reader, the one the
    programs and the Python package read every record with. The file is read a line at a time:
    only the readings are kept."""
    times, stages = [], []
    header = None
    blank = None  # the first of the blank lines since the last reading: they may only end the file
    with_offset = None
    with open(path, "rb") as f:
        for number, line in text_lines(f, path, "readings"):
            if header is None:
                if not line.strip():
                    break
                header = line
                continue
            if not line.strip():
                blank = blank or number
                continue
            if blank is not None:
                raise Refused(f"{path}: line {blank}: a blank line between readings; expected one "
                              "reading a line (blank lines may only end the file)")
            t, stage, offset = reading_of(path, number, line)
            if with_offset is None:
                with_offset = (offset, number)
            elif offset != with_offset[0]:
                raise Refused(f"{path}: line {number}: a time {'with' if offset else 'without'} "
                              f"an offset, line {with_offset[1]} {'without' if offset else 'with'}"
                              " one; expected an offset on every time or on none")
            if offset:
                if zone is not None:
                    raise Refused(f"{path}: line {number}: the times have offsets; --zone is for "
                                  "times without one")
                t = t.astimezone(datetime.timezone.utc)
            else:
                t = utc_of(t, zone or datetime.timezone.utc, times[-1] if times else None,
                           f"{path}: line {number}")
            if times and t <= times[-1]:
                raise Refused(f"{path}: line {number}: readings must come in increasing order of "
                              "time")
            times.append(t)
            stages.append(stage)
    if header is None:
        raise Refused(f"{path}: line 1: expected a header line (time,stage) before the readings")
    if len(times) < 2:
        raise Refused(f"{path}: expected at least two readings")
    try:
        from groundwater_tools import read_record
    except ImportError as e:
        raise PackageMissing(f"needs the Python package groundwater_tools, which the interpreter "
                             f"{sys.executable} cannot import ({e})") from None
    stage_column = header.split(",")[1].strip() if "," in header else None
    options = {"stage_column": stage_column} if stage_column else {}
    if not with_offset[0] and zone_name is not None:
        options["zone"] = "UTC" if zone_name == "Z" else zone_name
    try:
        record = read_record(path, as_frame=False, **options)
    except ValueError as e:
        raise Refused(str(e)) from None
    epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
    read_times = [epoch + datetime.timedelta(microseconds=int(us))
                  for us in record["time"].astype("datetime64[us]").astype("int64")]
    read_stages = [float(v) for v in record["stage"]]
    if read_times != times or len(read_stages) != len(stages):
        raise Refused(f"{path}: the record reader reads other times than the readings' lines "
                      "give; expected one ISO 8601 time and one stage a line")
    return read_times, read_stages


def step_of(text):
    """--step: a whole number of s, min, h or d, as a timedelta."""
    found = re.fullmatch(r"(\d+)(s|min|h|d)", text)
    units = {"s": "seconds", "min": "minutes", "h": "hours", "d": "days"}
    if not found or int(found.group(1)) == 0:
        raise Refused(f'--step: "{text}" is not a step; expected a whole number above 0 of s, min, '
                      "h or d (15min, 1h, 1d)")
    return datetime.timedelta(**{units[found.group(2)]: int(found.group(1))})


class Gauge:
    """The stage between the readings, linear from one to the next."""

    def __init__(self, times, stages):
        self.times, self.stages = times, stages

    def check(self, t, what):
        if t < self.times[0] or t > self.times[-1]:
            raise Refused("%s (%s) lies outside the readings (%s to %s)" %
                          (what, t.isoformat(), self.times[0].isoformat(),
                           self.times[-1].isoformat()))

    def at(self, t):
        k = min(max(bisect.bisect_right(self.times, t) - 1, 0), len(self.times) - 2)
        t0, t1 = self.times[k], self.times[k + 1]
        w = (t - t0).total_seconds() / (t1 - t0).total_seconds()
        return self.stages[k] + w * (self.stages[k + 1] - self.stages[k])

    def mean(self, a, b):
        """The mean stage over [a, b]: the exact integral of the linear pieces, over b - a."""
        inside = self.times[bisect.bisect_right(self.times, a):bisect.bisect_left(self.times, b)]
        points = [a] + inside + [b]
        total = 0.0
        for t0, t1 in zip(points, points[1:]):
            total += (t1 - t0).total_seconds() * (self.at(t0) + self.at(t1)) / 2
        return total / (b - a).total_seconds()


def stage_at(times, stages, start, step, steps, step_means):
    """The stage of each step: at the step's time, or (step_means) the mean over the step that
    ends at it (as groundwater_tools.kaven.step_means gives it)."""
    gauge = Gauge(times, stages)
    out = []
    for k in range(steps):
        t = start + k * step
        gauge.check(t, "step %d" % (k + 1))
        out.append(gauge.mean(t - step, t) if step_means and k > 0 else gauge.at(t))
    return out


def template_lines(path):
    """Lines 1 to 9 of the template, each as its bytes (as Latin-1, which maps byte for byte).
    Only as much of the file is read as holds them; a line of more than MAX_LINE characters (a
    file that is no text, /dev/zero) is refused as soon as it is met, as kaven refuses it."""
    data = b""
    with open(path, "rb") as f:
        while True:
            chunk = f.read(MAX_LINE)
            data += chunk
            # The text is split whole each time: a CR LF may straddle two chunks.
            lines = data.decode("latin-1").splitlines()
            for number, line in enumerate(lines[:9], 1):
                if len(line) > MAX_LINE:
                    raise Refused(f"{path}: line {number}: longer than {MAX_LINE} characters; "
                                  "expected a deck line of 80 columns")
            # The last line may go on in the next chunk; nine before it are enough.
            if not chunk or len(lines) > 9:
                break
    lines = lines[:9]
    if len(lines) < 9:
        raise Refused(f"{path}: expected the nine lines of a deck before NT, found {len(lines)}")
    if not lines[2].split():
        raise Refused(f"{path}: line 3: expected ISTRESS DELT IPRINT, found a blank line")
    return lines


def replace_whole(path, text):
    """The deck written as a temporary beside the output and renamed over it, the old mode kept."""
    folder = os.path.dirname(os.path.abspath(path))
    try:
        mode = os.stat(path).st_mode & 0o7777
    except FileNotFoundError:
        mode = None
    handle, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".part",
                                         dir=folder)
    try:
        with os.fdopen(handle, "wb") as out:
            out.write(text.encode("latin-1"))
            out.flush()
            os.fsync(out.fileno())
        if mode is None:
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise


def main(argv):
    p = argparse.ArgumentParser(
        prog=PROGRAM, formatter_class=argparse.RawDescriptionHelpFormatter,
        description="A kaven deck of stage from stream-gauge readings.",
        epilog="READINGS.csv: a header line, then one reading a line, an ISO 8601 time and the "
               "stage,\nin increasing order of time, UTF-8 text:\n\n    time,stage_ft\n"
               "    2025-01-01T00:00,612.00\n    2025-01-01T06:00,612.01\n\n"
               "Times carry an offset (+01:00, Z) on every line or on none (then UTC, or\n"
               "civil times of --zone). Exit 0 written, 1 not written (the old deck kept),\n"
               "2 the command line or an input refused.")
    p.add_argument("readings", help="the gauge readings (CSV: time,stage)")
    p.add_argument("template", help="a deck whose lines 1 to 9 the new deck takes")
    p.add_argument("output", help="the deck written")
    p.add_argument("--start", help="the first step, ISO 8601 (default: the first reading)")
    p.add_argument("--steps", type=int, help="number of steps, 1 to 100000 (default: a year)")
    p.add_argument("--hours", type=int, help="the same as --steps (older scripts)")
    p.add_argument("--step", default="1h", help="the step: 15min, 1h (the default), 1d, ...")
    p.add_argument("--hours-per-unit", type=float, default=24.0,
                   help="hours in the template's unit of time (24: days)")
    p.add_argument("--step-means", action="store_true",
                   help="the stage of a step as the mean over the step that ends at it (the "
                        "form kaven takes), not the stage at its time")
    p.add_argument("--zone", help="the zone of times without an offset: UTC (the default), "
                                  "+HH:MM or an IANA name")
    for flag, text in READER_OPTIONS:
        p.add_argument(flag, help=text)
    p.add_argument("--title1", help="the deck's first title, at most 70 characters (default: "
                                    "the template's)")
    p.add_argument("--title2", help="the deck's second title, at most 70 characters (default: "
                                    "the template's)")
    a = p.parse_args(argv)
    try:
        return make_deck(a)
    except Refused as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return 2
    except PackageMissing as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return 1


def make_deck(a):
    step = step_of(a.step)
    if a.steps is not None and a.hours is not None:
        raise Refused("--steps and --hours: give one of them")
    steps = a.steps if a.steps is not None else a.hours
    if steps is None:
        steps = max(1, min(MAX_STEPS, datetime.timedelta(days=365) // step))
    if not 1 <= steps <= MAX_STEPS:
        raise Refused("--steps: expected 1 to 100000 steps (kaven's capacity)")
    if not (math.isfinite(a.hours_per_unit) and a.hours_per_unit > 0):
        raise Refused("--hours-per-unit: expected the hours in the deck's unit of time, a finite "
                      "number above 0")
    delt = (step / datetime.timedelta(hours=1)) / a.hours_per_unit
    if not (math.isfinite(delt) and delt >= sys.float_info.min and
            math.isfinite((steps - 1) * delt)):
        raise Refused("--hours-per-unit: the step in the deck's unit of time would not be a "
                      "finite number above 0")
    for name, title in (("--title1", a.title1), ("--title2", a.title2)):
        if title is not None:
            try:
                columns = len(title.encode("latin-1"))
            except UnicodeEncodeError:
                raise Refused(f"{name}: expected Latin-1 characters (a deck's bytes)") from None
            if columns > TITLE_COLUMNS:
                raise Refused(f"{name}: {columns} characters; the deck's title holds "
                              f"{TITLE_COLUMNS}")
    for name in (a.readings, a.template):
        try:
            if os.path.exists(a.output) and os.path.samefile(name, a.output):
                raise Refused(f'"{a.output}" is an input ({name}); expected another name for the '
                              "deck")
        except FileNotFoundError:
            pass
    zone = zone_of(a.zone) if a.zone is not None else None
    try:
        options = reader_options(a)
        if options:
            times, stages = read_with_reader(a.readings, a.zone, options)
        else:
            times, stages = read_readings(a.readings, zone, a.zone)
        template = template_lines(a.template)
    except OSError as e:
        raise Refused(f"{e.filename}: {e.strerror}") from None
    if a.start:
        try:
            start = datetime.datetime.fromisoformat(a.start.replace("Z", "+00:00"))
        except ValueError:
            raise Refused(f"--start: {a.start!r} is not an ISO 8601 time") from None
        if start.utcoffset() is None:
            start = utc_of(start, zone or datetime.timezone.utc, None, "--start")
        else:
            start = start.astimezone(datetime.timezone.utc)
    else:
        start = times[0]
    stage = stage_at(times, stages, start, step, steps, a.step_means)
    bad = [k for k, s in enumerate(stage) if not math.isfinite(s)]
    if bad:
        raise Refused(f"step {bad[0] + 1}: the stage is not a finite number (readings too large "
                      "to interpolate)")

    for number, title in ((0, a.title1), (1, a.title2)):
        if title is not None:
            template[number] = title
    # Line 3: ISTRESS DELT IPRINT; the step becomes DELT, the stress data are not printed.
    istress = template[2].split()[0]
    template[2] = "%s  %r  0          ISTRESS DELT IPRINT" % (istress, delt)
    lines = template + ["%d                             NT" % steps]
    lines += ["%r %.4f 0.0" % (k * delt, s) for k, s in enumerate(stage)]
    try:
        replace_whole(a.output, "\n".join(lines) + "\n")
    except OSError as e:
        print(f"{PROGRAM}: {a.output}: not written ({e.strerror}); an old deck is left as it was",
              file=sys.stderr)
        return 1
    hours = step / datetime.timedelta(hours=1)
    unit = {24.0: "d", 1.0: "h", 1.0 / 60: "min", 1.0 / 3600: "s"}.get(a.hours_per_unit)
    local = start if zone is None else start.astimezone(zone)
    origin = (local.replace(tzinfo=None) if zone is None else local).isoformat(timespec="minutes")
    what = "hourly steps" if hours == 1 else "steps of %s" % a.step
    print("%s: %d %s from %s%s" %
          (a.output, steps, what, origin,
           " (kaven --origin %s --time-unit %s dates them)" % (origin, unit) if unit else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
