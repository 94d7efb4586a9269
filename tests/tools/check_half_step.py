#!/usr/bin/env python3
"""The half-step rule of docs/kaven.md, through gauge_to_deck.py and kaven as a user runs them.

  check_half_step.py KAVEN GAUGE_TO_DECK

A stage that cycles once a day (1 m about 100 m, read every 10 minutes for three weeks) beside
a confined aquifer of diffusivity K/Ss = 1.559 / 1e-5 m^2/h, well 1 km from the bank. The closed
form of a sinusoidal stage (Ferris 1951) puts the head's cycle x sqrt(S/(2 T w)) = 3.500 h behind
the stage, damped by exp(-w lag) = 0.400. The hourly deck of the stage at the hours lags it by
half a step less, 3.0 h; the deck of hourly means (--step-means) by the closed form's 3.5 h. The
lag and the amplitude are fitted over the last ten days of twenty (the first ten let the start
die away). Exit 0 when both decks are where the rule says, 1 when not.
"""

import math
import os
import subprocess
import sys
import tempfile

import numpy as np

TEMPLATE = """Diurnal stage cycle, confined aquifer, well 1 km from the bank
Metres and hours
0  1.0  0           ISTRESS DELT IPRINT
0  0  0             IXL IAQ IXA
5.0  0.0  0.0  1000.0         XZERO XLL XAA XSTREAM
1.559  1.0E-5  20.0           AK AS AB
0.0  0.0  0.0  0.0            AKT AST ABT ASYT
1005.0  0.0  0.0              X HINIT TINIT
16                            NS
"""
OMEGA = 2 * math.pi / 24  # per hour
DISTANCE = 1000.0  # from the bank, m
DIFFUSIVITY = 1.559 / 1.0e-5  # m^2/h
LIMIT = 0.05  # h: the Stehfest inversion and the hourly steps leave 0.01 h


def fitted(csv_path):
    table = np.loadtxt(csv_path, delimiter=",", skiprows=1)
    t, head = table[:, 0], table[:, 1]
    late = t >= 240
    design = np.column_stack([np.ones(late.sum()), np.cos(OMEGA * t[late]),
                              np.sin(OMEGA * t[late])])
    _, c, s = np.linalg.lstsq(design, head[late], rcond=None)[0]
    # head = a sin(w t - phi) + const: the sine's coefficient a cos phi, the cosine's -a sin phi
    return math.atan2(-c, s) / OMEGA, math.hypot(c, s)


def main(kaven, gauge_to_deck):
    closed_lag = DISTANCE / math.sqrt(2 * DIFFUSIVITY * OMEGA)
    closed_amplitude = math.exp(-OMEGA * closed_lag)
    failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        os.chdir(scratch)
        with open("readings.csv", "w") as f:
            f.write("time,stage_m\n")
            for i in range(21 * 24 * 6 + 1):
                day, minute = divmod(10 * i, 1440)
                f.write("2025-06-%02dT%02d:%02d,%.6f\n" % (1 + day, minute // 60, minute % 60,
                                                           100 + math.sin(OMEGA * i / 6)))
        with open("template.deck", "w") as f:
            f.write(TEMPLATE)
        print("closed form: lag %.3f h, amplitude %.3f" % (closed_lag, closed_amplitude))
        for extra, want in (([], closed_lag - 0.5), (["--step-means"], closed_lag)):
            subprocess.run([sys.executable, gauge_to_deck, "readings.csv", "template.deck",
                            "d.deck", "--hours", "480", "--hours-per-unit", "1"] + extra,
                           check=True, stdout=subprocess.DEVNULL)
            subprocess.run([kaven, "--csv", "d.csv", "d.deck", "d.out"], check=True)
            lag, amplitude = fitted("d.csv")
            ok = abs(lag - want) <= LIMIT and abs(amplitude - closed_amplitude) <= 0.01
            failed += not ok
            print("%-14s lag %.3f h (expected %.2f), amplitude %.3f %s" %
                  (" ".join(extra) or "stage at hours", lag, want, amplitude,
                   "ok" if ok else "FAIL"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
