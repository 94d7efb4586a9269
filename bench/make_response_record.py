#!/usr/bin/python3
"""A year of 15-minute level and air pressure at a confined well, for the response benchmarks:
the pressure a random walk with the S2 air tide; the level rising 0.4 mm per nanostrain of areal
compression of the earth tide, 2 degrees late at M2, falling by 0.45 of the pressure, with a
drift and 1 mm of noise.

    make_response_record.py OUT.csv   (needs groundwater_tools on PYTHONPATH)
"""

import sys

import numpy as np

from groundwater_tools import tidegen

STEPS = 365 * 96
rng = np.random.default_rng(29)
start = np.datetime64("2023-01-01T00:00")
times = start + np.arange(STEPS) * np.timedelta64(15, "m")
hours = np.arange(STEPS) * 0.25
strain = tidegen.series("2023-01-01T00:00", STEPS, interval="15min", lat=36.25, lon=-116.75,
                        type="dilatation", earth="elastic").values
lagged = np.interp(hours - 2.0 / 28.984, hours, strain)
pressure = np.cumsum(rng.normal(0.0, 0.002, STEPS)) + 0.01 * np.cos(np.radians(30.0) * hours)
level = -4e-4 * lagged - 0.45 * pressure + 1e-6 * hours + rng.normal(0.0, 1e-3, STEPS)
with open(sys.argv[1], "w") as out:
    out.write("time,level,pressure\n")
    for t, l, p in zip(np.datetime_as_string(times, unit="m"), level, pressure):
        out.write(f"{t}Z,{l:.5f},{p:.5f}\n")
