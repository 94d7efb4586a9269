#!/usr/bin/python3
"""Make a kaven deck of hourly stage from a CSV of stream-gauge readings.

  gauge_to_deck.py READINGS.csv TEMPLATE.deck OUTPUT.deck [--start T] [--hours N]
                   [--hours-per-unit H]

READINGS.csv has a header line and two columns, the time of a reading (ISO 8601, such as
2025-03-01T06:00) and the stage. The readings may come at any times, in order; the stage of each
hour is interpolated linearly between the readings around it (no hour may lie before the first
reading or after the last). TEMPLATE.deck gives lines 1 to 9 of the new deck (titles, codes,
aquifer, aquitard, well, NS); its time-step size DELT is replaced by one hour in the template's
unit of time (--hours-per-unit: 24 for a deck in days, the default; 1 for one in hours). The new
deck holds NT = --hours steps (default: 8760, a year) from --start (default: the first reading),
with ISTRESS as the template has it and no recharge.

The stage enters kaven through its changes from step to step; HINIT is added to the head, so the
stage may stay in the gauge's own datum: a constant offset changes nothing.
"""

import argparse
import csv
import datetime
import os
import sys


def read_readings(path):
    times, stages = [], []
    with open(path, newline="") as f:
        rows = csv.reader(f)
        next(rows, None)  # the header
        for number, row in enumerate(rows, start=2):
            if not row:
                continue
            t = datetime.datetime.fromisoformat(row[0].strip())
            if times and t <= times[-1]:
                sys.exit("%s: line %d: readings must come in order of time" % (path, number))
            times.append(t)
            stages.append(float(row[1]))
    if len(times) < 2:
        sys.exit("%s: expected at least two readings" % path)
    return times, stages


def hourly_stage(times, stages, start, hours):
    out, k = [], 0
    for h in range(hours):
        t = start + datetime.timedelta(hours=h)
        if t < times[0] or t > times[-1]:
            sys.exit("hour %d (%s) lies outside the readings (%s to %s)" %
                     (h + 1, t.isoformat(), times[0].isoformat(), times[-1].isoformat()))
        while times[k + 1] < t:
            k += 1
        span = (times[k + 1] - times[k]).total_seconds()
        w = (t - times[k]).total_seconds() / span
        out.append(stages[k] + w * (stages[k + 1] - stages[k]))
    return out


def main(argv):
    p = argparse.ArgumentParser(description="A kaven deck of hourly stage from gauge readings.")
    p.add_argument("readings")
    p.add_argument("template")
    p.add_argument("output")
    p.add_argument("--start", help="the first hour, ISO 8601 (default: the first reading)")
    p.add_argument("--hours", type=int, default=8760, help="number of hourly steps (8760)")
    p.add_argument("--hours-per-unit", type=float, default=24.0,
                   help="hours in the template's unit of time (24: days)")
    a = p.parse_args(argv)
    if not 1 <= a.hours <= 100000:
        sys.exit("--hours: expected 1 to 100000 steps (kaven's capacity)")
    times, stages = read_readings(a.readings)
    start = datetime.datetime.fromisoformat(a.start) if a.start else times[0]
    stage = hourly_stage(times, stages, start, a.hours)

    with open(a.template) as f:
        template = f.read().splitlines()[:9]
    delt = 1.0 / a.hours_per_unit
    # Line 3: ISTRESS DELT IPRINT; the step becomes one hour, the stress data are not printed.
    istress = template[2].split()[0]
    template[2] = "%s  %r  0          ISTRESS DELT IPRINT" % (istress, delt)
    template[1] = ("Hourly stage from %s, %d steps from %s" %
                   (os.path.basename(a.readings), a.hours, start.isoformat()))[:70]
    with open(a.output, "w", newline="\n") as out:
        for line in template:
            out.write(line + "\n")
        out.write("%d                             NT\n" % a.hours)
        for h, s in enumerate(stage):
            out.write("%r %.4f 0.0\n" % (h * delt, s))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
