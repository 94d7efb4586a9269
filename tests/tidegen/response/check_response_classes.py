#!/usr/bin/env python3
"""tidegen response's barometric response function and its class on records made by the
independent model (tools/validation/independent_model.py), run as a user runs the command.

    check_response_classes.py TIDEGEN [--seeds N]

Sixty days of hourly level at a well near Parkfield (the open well's earth tide, a drift, 2 mm
of white noise) respond to a wandering air pressure in three ways: at once (a confined aquifer),
through a first-order lag of 4 h (the casing filling through the aquifer or a skin), and rising
within an hour then fading to a third over 8 h (air reaching the water table through the
unsaturated zone). Each record must get its class, and B at the longest lag must hold the
filters' own step response there (one fixed seed each; --seeds N runs N seeds of each and
prints the share of records classed right). Then B's errors: 40 records of the confined well
with AR(1) noise of 0.9 an hour and 6 h of lags, whose B is 0.6 at every lag; each lag's 95 %
interval must hold it in 70 to 100 % of them (with the white errors B at the longest lag is held
in about 29 %: the slow sum needs the residual's autocorrelation), and at most 4 of them may be
classed unconfined or semi-confined (B's fall from its peak weighed against the error of that
fall; about 4 % of such records are, the peak being the highest of seven B's that wander).

    check_response_classes.py TIDEGEN --confined-rate DAYS N

prints instead how N confined records of DAYS days with that AR(1) noise (BIC choosing the
reach, and on 25 lags given) are classed. Exit 77 without numpy and scipy.
"""

import json
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "validation"))
try:
    import numpy as np
    import independent_model as model
except ImportError as e:  # pragma: no cover - the test suite skips
    print("skipped: " + str(e))
    sys.exit(77)

STATION = (35.9, -120.43, 450.0)
RADIUS = 0.07
DAYS = 60
PAD_HOURS = 48
EFFICIENCY = 0.6


def step_response(tau_hours, hours):
    """The step response after `hours` of independent_model.delayed with tau_hours: the filter
    out += a (in - out) reaches 1 - (1 - a)^(k + 1) k steps after the step."""
    if tau_hours <= 0:
        return 1.0
    a = 1.0 - math.exp(-1.0 / tau_hours)
    return 1.0 - (1.0 - a) ** (round(hours) + 1)


# Each case: the filters of the pressure (a weight and a lag in hours) whose sum the level
# falls by, and the class.
CASES = [
    ("confined", [(EFFICIENCY, 0.0)]),
    ("well-bore storage or skin", [(EFFICIENCY, 4.0)]),
    ("unconfined or semi-confined", [(EFFICIENCY, 1.0), (-0.4, 8.0)]),
]


def run(tidegen, folder, name, level, pressure, *options):
    """The JSON of tidegen response on this hourly record from 2024-01-01."""
    lat, lon, height = STATION
    path = os.path.join(folder, name + ".csv")
    base = np.datetime64("2024-01-01T00:00")
    with open(path, "w") as f:
        f.write("time,level,pressure\n")
        for i in range(len(level)):
            f.write("%sZ,%.6f,%.6f\n" % (base + np.timedelta64(i, "h"), level[i], pressure[i]))
    out = os.path.join(folder, name + ".json")
    subprocess.run([tidegen, "response", "--lat", str(lat), "--lon", str(lon), "--height",
                    str(height), "--casing-radius", str(RADIUS), "--screen-radius", str(RADIUS),
                    "--thickness", "50", *options, "--report",
                    os.path.join(folder, name + ".txt"), "--json", out, path], check=True)
    with open(out) as f:
        return json.load(f)


def coverage(tidegen, tidal, folder):
    """The share of 40 records whose 95 % interval of B holds 0.6 at each lag; 1 when one is
    outside 70-100 %."""
    hours = len(tidal)
    held = np.zeros(7)
    records = 40
    unconfined = 0
    for seed in range(2001, 2001 + records):
        j = run(tidegen, folder, "ar1", *confined_ar1(tidal, seed), "--pressure-lags", "6")
        b, e = np.array(j["brf"]["cumulative"]), np.array(j["brf"]["std_error"])
        held += np.abs(b - EFFICIENCY) < 1.959963984540054 * e
        unconfined += j["classification"]["class"] == "unconfined or semi-confined"
    share = held / records
    print("B's 95 %% intervals with AR(1) noise of 0.9 hold 0.6 in %s of %d records; %d "
          "classed unconfined or semi-confined" %
          (", ".join("%.0f %%" % (100 * s) for s in share), records, unconfined))
    if ((share < 0.7) | (share > 1.0)).any() or unconfined > 4:
        print("  FAILED")
        return 1
    return 0


def confined_ar1(tidal, seed):
    """The level and the pressure of the confined well (B 0.6 at every lag) with AR(1) noise of
    0.9 an hour and 3 mm."""
    rng = np.random.default_rng(seed)
    pressure = model.air_pressure(rng, len(tidal), 0.01, 0.012)
    return tidal - EFFICIENCY * pressure + model.ar1(rng, len(tidal), 0.9, 0.003), pressure


def tidal_part(tidegen, hours):
    """The well's tidal level over the hours from 2024-01-01."""
    lat, lon, height = STATION
    strain = model.areal_strain(tidegen, "2023-12-30T00:00", hours + 2 * PAD_HOURS, lat, lon,
                                height)
    return model.tidal_level(strain, PAD_HOURS, 1e-4, 1e-5, RADIUS, RADIUS, 50.0, 0.25)


def confined_rate(tidegen, days, records):
    """How the confined records with AR(1) noise are classed, the reach chosen and given."""
    tidal = tidal_part(tidegen, days * 24)
    with tempfile.TemporaryDirectory() as folder:
        for options in ([], ["--pressure-lags", "24"]):
            classes, lagged = {}, 0
            for seed in range(5001, 5001 + records):
                j = run(tidegen, folder, "rate", *confined_ar1(tidal, seed), *options)
                name = j["classification"]["class"]
                classes[name] = classes.get(name, 0) + 1
                lagged += len(j["brf"]["lags_hours"]) > 1
            print("%d days, %s: %s; %d with more than lag 0" %
                  (days, " ".join(options) or "the reach chosen", ", ".join(
                      "%s %d" % kv for kv in sorted(classes.items())), lagged))
    return 0


def main():
    tidegen = sys.argv[1]
    if len(sys.argv) > 4 and sys.argv[2] == "--confined-rate":
        return confined_rate(tidegen, int(sys.argv[3]), int(sys.argv[4]))
    seeds = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == "--seeds" else 1
    hours = DAYS * 24
    tidal = tidal_part(tidegen, hours)
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        runs = [(c * 1000 + s + 1, case) for c, case in enumerate(CASES) for s in range(seeds)]
        right = {name: 0 for name, _ in CASES}
        for seed, (name, filters) in runs:
            rng = np.random.default_rng(seed)
            pressure = model.air_pressure(rng, hours, 0.01, 0.012)
            level = tidal + 0.001 * np.arange(hours) / 24.0 + 0.002 * rng.standard_normal(hours)
            for weight, tau in filters:
                level -= weight * model.delayed(pressure, tau)
            j = run(tidegen, folder, "record-%d" % seed, level, pressure)
            brf, got = j["brf"], j["classification"]
            reach = brf["lags_hours"][-1]
            # The longest lag's coefficient takes the response beyond it too (the pressure
            # then moves little from lag to lag): B there lies between the step response at
            # that lag and the whole response.
            at_reach = sum(w * step_response(tau, reach) for w, tau in filters)
            whole = sum(w for w, _ in filters)
            low, high = min(at_reach, whole), max(at_reach, whole)
            last, error = brf["cumulative"][-1], brf["std_error"][-1]
            shown = "%s: class %r (%s); B at %.3g h %.4g +- %.2g, truth %.4g to %.4g" % (
                name, got["class"], "; ".join(got["reasons"]), reach, last, error, low, high)
            good = got["class"] == name and low - 4.0 * error < last < high + 4.0 * error
            right[name] += good
            if seeds == 1 or not good:
                print(shown + ("" if good else "\n  FAILED"))
            failures += not good
        failures += coverage(tidegen, tidal, folder)
    if seeds > 1:
        for name, count in right.items():
            print("%s: %d of %d records classed right, B at the longest lag within its bounds"
                  % (name, count, seeds))
        return 0
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
