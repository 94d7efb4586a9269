#!/usr/bin/python3
"""Make a kaven deck of hourly stage from a CSV of stream-gauge readings.

  gauge_to_deck.py READINGS.csv TEMPLATE.deck OUTPUT.deck [--start T] [--hours N]
                   [--hours-per-unit H] [--step-means] [--title1 TEXT] [--title2 TEXT]

READINGS.csv has a header line and two columns, the time of a reading (ISO 8601, such as
2025-03-01T06:00) and the stage. The readings may come at any times, in order; between two
readings the stage is taken to change linearly (no hour may lie before the first reading or
after the last). TEMPLATE.deck gives lines 1 to 9 of the new deck (its two titles, codes,
aquifer, aquitard, well, NS); its time-step size DELT is replaced by one hour in the template's
unit of time (--hours-per-unit: 24 for a deck in days, the default; 1 for one in hours). The new
deck holds NT = --hours steps (default: 8760, a year) from --start (default: the first reading),
with ISTRESS as the template has it and no recharge.

The stage of each step is, by default, the stage at the step's hour. With --step-means it is the
mean stage over the hour that ends at the step, the form kaven takes a stage in: kaven applies
the change between steps m-1 and m from the time of step m-1 on, so stages read at the hours
make the computed head lead the real one by half a step. (The first step is the stage at the
start in both forms: the level the aquifer starts from.)

The stage enters kaven through its changes from step to step; HINIT is added to the head, so the
stage may stay in the gauge's own datum: a constant offset changes nothing. The deck's step 1 is
at --start; `kaven --csv FILE --origin START --time-unit d` (h for a deck in hours) dates the
CSV table's steps, and this script prints that command's origin.
"""

import argparse
import bisect
import csv
import datetime
import sys


def read_readings(path):
    times, stages = [], []
    with open(path, newline="") as f:
        rows = csv.reader(f)
        next(rows, None)  # the header
        for number, row in enumerate(rows, start=2):
            if not row:
                continue
            try:
                t = datetime.datetime.fromisoformat(row[0].strip())
                stage = float(row[1])
            except (ValueError, IndexError):
                sys.exit("%s: line %d: expected an ISO 8601 time and a stage, found %r" %
                         (path, number, ",".join(row)))
            if times and t <= times[-1]:
                sys.exit("%s: line %d: readings must come in order of time" % (path, number))
            times.append(t)
            stages.append(stage)
    if len(times) < 2:
        sys.exit("%s: expected at least two readings" % path)
    return times, stages


class Gauge:
    """The stage between the readings, linear from one to the next."""

    def __init__(self, times, stages):
        self.times, self.stages = times, stages

    def check(self, t, what):
        if t < self.times[0] or t > self.times[-1]:
            sys.exit("%s (%s) lies outside the readings (%s to %s)" %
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


def hourly_stage(times, stages, start, hours, step_means=False):
    gauge = Gauge(times, stages)
    hour = datetime.timedelta(hours=1)
    out = []
    for h in range(hours):
        t = start + h * hour
        gauge.check(t, "hour %d" % (h + 1))
        out.append(gauge.mean(t - hour, t) if step_means and h > 0 else gauge.at(t))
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
    p.add_argument("--step-means", action="store_true",
                   help="the stage of a step as the mean over the hour that ends at it (the "
                        "form kaven takes), not the stage at the hour")
    p.add_argument("--title1", help="the deck's first title (default: the template's)")
    p.add_argument("--title2", help="the deck's second title (default: the template's)")
    a = p.parse_args(argv)
    if not 1 <= a.hours <= 100000:
        sys.exit("--hours: expected 1 to 100000 steps (kaven's capacity)")
    if not a.hours_per_unit > 0:
        sys.exit("--hours-per-unit: expected the hours in the deck's unit of time, above 0")
    times, stages = read_readings(a.readings)
    try:
        start = datetime.datetime.fromisoformat(a.start) if a.start else times[0]
    except ValueError:
        sys.exit("--start: %r is not an ISO 8601 time" % a.start)
    stage = hourly_stage(times, stages, start, a.hours, a.step_means)

    with open(a.template) as f:
        template = f.read().splitlines()[:9]
    if len(template) < 9:
        sys.exit("%s: expected the nine lines of a deck before NT" % a.template)
    for number, title in ((0, a.title1), (1, a.title2)):
        if title is not None:
            template[number] = title[:70]
    delt = 1.0 / a.hours_per_unit
    # Line 3: ISTRESS DELT IPRINT; the step becomes one hour, the stress data are not printed.
    istress = template[2].split()[0]
    template[2] = "%s  %r  0          ISTRESS DELT IPRINT" % (istress, delt)
    with open(a.output, "w", newline="\n") as out:
        for line in template:
            out.write(line + "\n")
        out.write("%d                             NT\n" % a.hours)
        for h, s in enumerate(stage):
            out.write("%r %.4f 0.0\n" % (h * delt, s))
    unit = {24.0: "d", 1.0: "h", 1.0 / 60: "min", 1.0 / 3600: "s"}.get(a.hours_per_unit)
    origin = start.isoformat(timespec="minutes")
    print("%s: %d hourly steps from %s%s" %
          (a.output, a.hours, origin,
           " (kaven --origin %s --time-unit %s dates them)" % (origin, unit) if unit else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
