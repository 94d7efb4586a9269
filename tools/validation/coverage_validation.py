#!/usr/bin/env python3
"""Bias, spread of the z-scores and coverage of the 95 % intervals of `tidegen response` and
`kaven fit`, over seeded records made by an independent model (independent_model.py), each case
run through the built programs as a user runs them (a CSV in, the JSON out).

    coverage_validation.py --tidegen TIDEGEN --kaven KAVEN [--seeds N | --short] [--jobs J]
                           [--case NAME ...] [--markdown]

For each case and value it prints the records that gave an estimate, the mean error (of the
logarithm for a positive value), sd(z) with z = (estimate - truth) / standard error (in the
logarithm for a positive value, whose standard error is value x that of its logarithm), and the
share of records whose 95 % interval holds the truth (a record without the value counts as a
miss). A value a case enforces fails the run (exit 1) when its coverage leaves 70-100 %, or, if
it is marked for its spread, when its sd(z) leaves 0.6-1.5; the others are measured and shown.
--short runs the fixed seeds 1 to 40 of every case, the test suite's run. Exit 77 when numpy or
scipy is missing.
"""

import argparse
import concurrent.futures
import csv
import datetime
import json
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    import independent_model as model
except ImportError as e:  # pragma: no cover - the test suite skips
    print("skipped: " + str(e))
    sys.exit(77)

SHORT_SEEDS = list(range(1, 41))
COVERAGE_BOUNDS = (0.70, 1.00)
SPREAD_BOUNDS = (0.6, 1.5)

# The response cases: 180 days of hourly level near Parkfield, California, an open well of
# 7 cm radii in 50 m of aquifer (T 1e-5 m^2/s, S 1e-5: an M2 phase of -13.59 degrees), minus 0.6
# times the air pressure (a random walk of 3 mm of water an hour and an atmospheric S2 of 12 mm),
# a drift of 1 mm a day and 2 mm of white noise; each case changes one thing.
STATION = (35.9, -120.43, 450.0)
RADIUS = 0.07
THICKNESS = 50.0
POISSON = 0.25
EFFICIENCY = 0.6
DAYS = 180
PAD_HOURS = 48
START = "2024-01-01T00:00"
PADDED_START = "2023-12-30T00:00"
M2_SPEED = 28.9841042  # degrees an hour

RESPONSE_CASES = [
    {"name": "response.clean", "spread": ["T", "M2 phase", "BE regression"],
     "enforced": ["T", "S", "Ss", "M2 phase", "BE regression"],
     "values": ["T", "S", "Ss", "M2 phase", "BE regression", "BE S2"]},
    # 20 days with gaps and 6 h of lags: the waves' cosines and sines, and the lags' coefficients,
    # are correlated, so that the cross terms of the errors count.
    {"name": "response.short_gappy_lagged", "days": 20, "gaps": True, "lags": 6,
     "baro_tau_hours": 1.0, "spread": ["T", "M2 phase", "BE regression"],
     "enforced": ["T", "S", "M2 phase", "BE regression"],
     "values": ["T", "S", "M2 phase", "BE regression"]},
    {"name": "response.ar1_residual", "noise_phi": 0.9, "noise": 0.003,
     "enforced": ["T", "S", "M2 phase", "BE regression"],
     "values": ["T", "S", "M2 phase", "BE regression"]},
    {"name": "response.delayed_barometric", "baro_tau_hours": 2.0,
     "enforced": ["T", "S", "M2 phase", "BE regression"],
     "values": ["T", "S", "M2 phase", "BE regression"]},
    {"name": "response.logger_rehang", "step_m": 0.03, "step_day": 90,
     "enforced": ["T", "S", "M2 phase", "BE regression"],
     "values": ["T", "S", "M2 phase", "BE regression"]},
    {"name": "response.vented_pressure", "vented": True, "enforced": ["T", "S", "M2 phase"],
     "values": ["T", "S", "M2 phase"]},
    {"name": "response.high_T", "T": 1e-2, "enforced": ["S", "Ss"], "values": ["S", "Ss"]},
    {"name": "response.leaky",
     "enforced": ["K'/b'", "S", "M2 phase", "BE regression"], "T": 1e-4, "conductance": 2e-10,
     "hold_T": True, "values": ["K'/b'", "S", "M2 phase", "BE regression"]},
]

# The fit cases: 60 days of hourly stage (two flood waves and a daily swing) beside a confined
# aquifer behind a streambank (K 10 m/d, Ss 1e-4 / m over 20 m, XAA 20 m), the heads of two
# wells 100 and 200 m from the bank every second hour from kaven's forward run, 1 cm of noise.
FIT_CASES = [
    {"name": "fit.random_starts", "enforced": ["AK/AS", "XAA"], "random_start": True,
     "values": ["AK/AS", "XAA"]},
    {"name": "fit.white", "enforced": ["AK/AS", "XAA"], "values": ["AK/AS", "XAA"]},
    {"name": "fit.ar1_noise", "noise_phi": 0.95, "ar1_option": True,
     "enforced": ["AK/AS", "XAA"], "values": ["AK/AS", "XAA"]},
    {"name": "fit.tidal_river", "tidal_river": True, "enforced": ["AK/AS"], "values": ["AK/AS"]},
    # Huber's scale of an M-estimate in the covariance: the intervals as wide as the scatter
    # (with the plain residual variance, which the spikes inflate, sd(z) was 0.3).
    {"name": "fit.huber_without_sigma", "spikes": 0.03, "huber": 3.0,
     "spread": ["AK/AS", "XAA"], "enforced": ["AK/AS", "XAA"], "values": ["AK/AS", "XAA"]},
]
FIT_TRUTH = {"AK": 10.0, "AS": 1e-4, "XAA": 20.0}
FIT_WELLS = (110.0, 210.0)  # X: the bank is at XZERO = 10 m
FIT_NT = 1440
FIT_NOISE = 0.01


class Response:
    """The shared forcing of the response cases: the strain, computed once."""

    def __init__(self, tidegen):
        self.tidegen = tidegen
        self.hours = DAYS * 24
        lat, lon, height = STATION
        self.strain = model.areal_strain(tidegen, PADDED_START, self.hours + 2 * PAD_HOURS,
                                         lat, lon, height)

    def truth(self, case):
        T = case.get("T", 1e-5)
        S = 1e-5
        conductance = case.get("conductance", 0.0)
        omega = np.array([M2_SPEED * math.pi / 180.0 / 3600.0])
        ratio = model.well_ratio(omega, T, S, RADIUS, RADIUS, conductance)[0]
        return {"T": T, "S": S, "Ss": S / THICKNESS, "K'/b'": conductance,
                "M2 phase": math.degrees(math.atan2(ratio.imag, ratio.real)),
                "BE regression": EFFICIENCY, "BE S2": EFFICIENCY}

    def record(self, case, seed):
        rng = np.random.default_rng(seed)
        T = case.get("T", 1e-5)
        n = self.hours
        tidal = model.tidal_level(self.strain, PAD_HOURS, T, 1e-5, RADIUS, RADIUS, THICKNESS,
                                  POISSON, case.get("conductance", 0.0))
        pressure = model.air_pressure(rng, n, 0.003, 0.012)
        hours = np.arange(n, dtype=np.float64)
        if case.get("noise_phi"):
            noise = model.ar1(rng, n, case["noise_phi"], case["noise"])
        else:
            noise = 0.002 * rng.standard_normal(n)
        level = tidal + 0.001 * hours / 24.0 + noise
        if case.get("vented"):
            pressure = np.full(n, 10.33)  # the logger subtracts the air pressure itself
        else:
            level -= EFFICIENCY * model.delayed(pressure, case.get("baro_tau_hours", 0.0))
        if case.get("step_m"):
            level[hours >= case["step_day"] * 24] += case["step_m"]
        # A shorter record, and a logger that stops from 06:00 to 18:00 every third day.
        keep = hours < case.get("days", DAYS) * 24
        if case.get("gaps"):
            keep &= ~((hours // 24 % 3 == 2) & (hours % 24 >= 6) & (hours % 24 < 18))
        return hours[keep].astype(int), level[keep], pressure[keep]

    def run(self, case, seed, folder):
        rows, level, pressure = self.record(case, seed)
        path = os.path.join(folder, "record-%d.csv" % seed)
        out = os.path.join(folder, "record-%d.json" % seed)
        with open(path, "w") as f:
            f.write("time,level,pressure\n")
            base = datetime.datetime.fromisoformat(START)
            for i, hour in enumerate(rows):
                when = base + datetime.timedelta(hours=int(hour))
                f.write("%sZ,%.6f,%.6f\n" % (when.strftime("%Y-%m-%dT%H:%M"), level[i],
                                             pressure[i]))
        lat, lon, height = STATION
        command = [self.tidegen, "response", "--lat", str(lat), "--lon", str(lon), "--height",
                   str(height), "--casing-radius", str(RADIUS), "--screen-radius", str(RADIUS),
                   "--thickness", str(THICKNESS), "--report", os.path.join(folder, "r-%d" % seed),
                   "--json", out, path]
        if case.get("lags"):
            command[2:2] = ["--pressure-lags", str(case["lags"])]
        if case.get("hold_T"):
            command[2:2] = ["--transmissivity", str(case["T"])]
        subprocess.run(command, capture_output=True)
        if not os.path.exists(out):
            return {}
        with open(out) as f:
            j = json.load(f)
        if j.get("status") != "done":
            return {}
        aq = j["aquifer"]
        m2 = [w for w in j["waves"] if w["name"] == "M2"][0]
        be = j["barometric_efficiency"]
        return {"T": aq["transmissivity_m2_per_s"], "S": aq["storativity"],
                "Ss": aq["specific_storage_per_m"], "K'/b'": aq["vertical_conductance_per_s"],
                "M2 phase": m2.get("phase_deg"), "BE regression": be["regression"],
                "BE S2": be["s2"]}


LOGARITHMIC = {"T", "S", "Ss", "K'/b'", "AK/AS", "XAA"}


def deck_text(values, x):
    """A metric deck (days) of the fit cases with these AK, AS, XAA and the well at x."""
    t = np.arange(FIT_NT) / 24.0
    stage = (0.8 * np.exp(-((t - 10.0) / 3.0) ** 2) + 0.5 * np.exp(-((t - 35.0) / 5.0) ** 2) +
             0.1 * np.sin(2.0 * np.pi * t))
    lines = ["Validation deck: a confined aquifer behind a streambank", "Metres and days",
             "0  %.17g  0          ISTRESS DELT IPRINT" % (1.0 / 24.0),
             "0  0  1             IXL IAQ IXA",
             "10.0  0.0  %.17g  1000.0   XZERO XLL XAA XSTREAM" % values["XAA"],
             "%.17g  %.17g  20.0   AK AS AB" % (values["AK"], values["AS"]),
             "0.0  0.0  0.0  0.0   AKT AST ABT ASYT",
             "%.17g  0.0  0.0       X HINIT TINIT" % x, "16   NS", "%d   NT" % FIT_NT]
    lines += ["%.17g %.6f 0.0" % (t[k], stage[k]) for k in range(FIT_NT)]
    return "\n".join(lines) + "\n"


class Fit:
    """The shared heads of the fit cases: kaven's forward run at each well, computed once."""

    def __init__(self, kaven, folder):
        self.kaven = kaven
        self.heads = []
        for x in FIT_WELLS:
            deck = os.path.join(folder, "truth-%g.deck" % x)
            with open(deck, "w") as f:
                f.write(deck_text(FIT_TRUTH, x))
            table = os.path.join(folder, "truth-%g.csv" % x)
            subprocess.run([kaven, "--csv", table, deck, os.path.join(folder, "truth.out")],
                           check=True, capture_output=True)
            with open(table) as f:
                rows = list(csv.DictReader(f))
            self.times = [r["time"] for r in rows]
            self.heads.append(np.array([float(r["head"]) for r in rows]))
        help_text = subprocess.run([kaven, "fit", "--help"], capture_output=True,
                                   text=True).stdout
        self.has_ar1 = "--noise" in help_text

    def truth(self, case):
        return {"AK/AS": FIT_TRUTH["AK"] / FIT_TRUTH["AS"], "XAA": FIT_TRUTH["XAA"]}

    def run(self, case, seed, folder):
        rng = np.random.default_rng(10_000 + seed)
        observed = os.path.join(folder, "wells-%d.csv" % seed)
        with open(observed, "w") as f:
            f.write("time,x,head\n")
            for x, heads in zip(FIT_WELLS, self.heads):
                rows = range(0, FIT_NT, 2)
                n = len(rows)
                if case.get("noise_phi"):
                    noise = model.ar1(rng, n, case["noise_phi"] ** 2, FIT_NOISE)  # per 2 h
                else:
                    noise = FIT_NOISE * rng.standard_normal(n)
                if case.get("spikes"):
                    noise += np.where(rng.random(n) < case["spikes"], 0.2, 0.0)
                for k, i in enumerate(rows):
                    f.write("%s,%g,%.6f\n" % (self.times[i], x, heads[i] + noise[k]))
        if case.get("random_start"):
            start = {k: v * 10.0 ** rng.uniform(-2.0, 2.0) for k, v in FIT_TRUTH.items()}
        else:
            start = {"AK": 25.0, "AS": 0.4e-4, "XAA": 8.0}
        deck = os.path.join(folder, "start-%d.deck" % seed)
        with open(deck, "w") as f:
            f.write(deck_text(start, FIT_WELLS[0]))
        out = os.path.join(folder, "fit-%d.json" % seed)
        command = [self.kaven, "fit", "--free", "AK,AS,XAA", "--jobs", "1", "--json", out,
                   "--report", os.path.join(folder, "fit-%d.txt" % seed)]
        if case.get("ar1_option") and self.has_ar1:
            command += ["--noise", "ar1"]
        if case.get("huber"):
            command += ["--loss", "huber:%g" % case["huber"]]
        subprocess.run(command + [deck, observed], capture_output=True)
        return estimates_of(out)


def estimates_of(path):
    """The estimates of a kaven fit JSON by name, each with the fit's convergence."""
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        j = json.load(f)
    found = {}
    for e in j["estimates"]:
        if e.get("estimate") is None or e.get("standard_error") is None:
            continue
        found[e["name"]] = {"value": e["estimate"], "std_error": e["standard_error"],
                            "low95": e["lower95"], "high95": e["upper95"],
                            "converged": bool(j["converged"])}
    return found


# The tidal river: a stage of 1 m at the M2 period as 15-minute step means beside a confined
# aquifer without a streambank (K 10 m/d, Ss 1e-4 / m), the heads of the closed form (not kaven's)
# at 100 and 200 m from the bank every hour after a warm-up of 10 days, 1 cm of noise; AK, AS and
# HINIT free (the model starts from rest, the closed form is the periodic state: the head datum
# takes up their difference).
RIVER_PERIOD = 12.4206012 / 24.0  # days
RIVER_STEP = 1.0 / 96.0
RIVER_NT = 30 * 96
RIVER_WARM_UP = 10.0


def river_deck(AK, AS):
    t = np.arange(1, RIVER_NT + 1) * RIVER_STEP
    stage = model.sine_step_means(t, RIVER_STEP, 1.0, RIVER_PERIOD)
    lines = ["Validation deck: a tidal river beside a confined aquifer", "Metres and days",
             "0  %.17g  0          ISTRESS DELT IPRINT" % RIVER_STEP,
             "0  0  0             IXL IAQ IXA",
             "10.0  0.0  0.0  1000.0   XZERO XLL XAA XSTREAM",
             "%.17g  %.17g  20.0   AK AS AB" % (AK, AS),
             "0.0  0.0  0.0  0.0   AKT AST ABT ASYT",
             "110.0  0.0  %.17g       X HINIT TINIT" % RIVER_STEP, "16   NS", "%d   NT" % RIVER_NT]
    lines += ["%.17g %.9f 0.0" % (t[k], stage[k]) for k in range(RIVER_NT)]
    return "\n".join(lines) + "\n"


class TidalRiver:
    def __init__(self, kaven):
        self.kaven = kaven

    def truth(self, case):
        return {"AK/AS": 10.0 / 1e-4}

    def run(self, case, seed, folder):
        rng = np.random.default_rng(20_000 + seed)
        observed = os.path.join(folder, "river-%d.csv" % seed)
        times = np.arange(RIVER_WARM_UP * 24, RIVER_NT / 4) / 24.0
        with open(observed, "w") as f:
            f.write("time,x,head\n")
            for x in (110.0, 210.0):  # the bank at XZERO = 10 m
                heads = model.tidal_river_head(x - 10.0, times, 1.0, RIVER_PERIOD, 1e5)
                heads = heads + FIT_NOISE * rng.standard_normal(len(times))
                for t, h in zip(times, heads):
                    f.write("%.17g,%g,%.6f\n" % (t, x, h))
        deck = os.path.join(folder, "river-%d.deck" % seed)
        with open(deck, "w") as f:
            f.write(river_deck(25.0, 0.4e-4))
        out = os.path.join(folder, "river-%d.json" % seed)
        subprocess.run([self.kaven, "fit", "--free", "AK,AS,HINIT", "--warm-up",
                        str(RIVER_WARM_UP), "--jobs", "1", "--json", out, "--report",
                        os.path.join(folder, "river-%d.txt" % seed), deck, observed],
                       capture_output=True)
        return estimates_of(out)



def statistics(case, truth, results):
    """Per value: records, given, mean error, sd(z), coverage; for fits also those that claimed
    convergence a factor of two or more off the truth, and those that said they had not."""
    rows = []
    for name in case["values"]:
        true = truth[name]
        errors, z, covered, given, wrong_claims, unconverged = [], [], 0, 0, 0, 0
        for r in results:
            e = r.get(name)
            if not e or e.get("value") is None or not e.get("std_error"):
                continue
            given += 1
            value, se = e["value"], e["std_error"]
            low, high = e.get("low95"), e.get("high95")
            inside = low is not None and high is not None and low <= true <= high
            if e.get("converged") is False:
                unconverged += 1
                continue
            if name in LOGARITHMIC:
                errors.append(math.log(value / true))
                z.append(math.log(value / true) / (se / value))
            else:
                errors.append(value - true)
                z.append((value - true) / se)
            covered += inside
            # A wrong minimum, not a normal miss: a factor of two or more off the truth.
            wrong_claims += name in LOGARITHMIC and abs(math.log(value / true)) > math.log(2.0)
        claimed = len(results) - unconverged
        rows.append({"case": case["name"], "value": name, "records": len(results),
                     "given": given, "unconverged": unconverged,
                     "wrong_claims": wrong_claims,
                     "bias": float(np.mean(errors)) if errors else math.nan,
                     "sdz": float(np.std(z, ddof=1)) if len(z) > 1 else math.nan,
                     "coverage": covered / claimed if claimed else math.nan,
                     "enforced": name in case.get("enforced", []),
                     "spread": name in case.get("spread", [])})
    return rows


def verdict(row):
    if not row["enforced"]:
        return "shown"
    ok = COVERAGE_BOUNDS[0] <= row["coverage"] <= COVERAGE_BOUNDS[1]
    if row["spread"]:
        ok = ok and SPREAD_BOUNDS[0] <= row["sdz"] <= SPREAD_BOUNDS[1]
    return "ok" if ok else "FAILED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tidegen", required=True)
    parser.add_argument("--kaven", required=True)
    parser.add_argument("--seeds", type=int, default=200)
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--case", action="append", default=[])
    parser.add_argument("--markdown", action="store_true")
    a = parser.parse_args()
    seeds = SHORT_SEEDS if a.short else list(range(1, a.seeds + 1))
    wanted = lambda c: not a.case or c["name"] in a.case  # noqa: E731
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        response = Response(a.tidegen)
        fit = Fit(a.kaven, folder)
        river = TidalRiver(a.kaven)
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            for estimator, cases in ((response, RESPONSE_CASES), (fit, FIT_CASES)):
                for case in filter(wanted, cases):
                    runner = river if case.get("tidal_river") else estimator
                    here = os.path.join(folder, case["name"])
                    os.mkdir(here)
                    # The random starts are 60 in the full run (each seed its own start).
                    case_seeds = seeds
                    if case.get("random_start") and not a.short:
                        case_seeds = list(range(1, 61))
                    results = list(pool.map(lambda s: runner.run(case, s, here), case_seeds))
                    rows += statistics(case, runner.truth(case), results)
    failed = False
    if a.markdown:
        print("| case | value | records | given | bias | sd(z) | coverage | converged, 2x off "
              "| said not converged | enforced |")
        print("|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        v = verdict(r)
        failed = failed or v == "FAILED"
        extra = ""
        if r["case"].startswith("fit."):
            extra = " (converged a factor 2 or more off: %d, said not converged: %d)" % (
                r["wrong_claims"], r["unconverged"])
        if a.markdown:
            fit = r["case"].startswith("fit.")
            print("| %s | %s | %d | %d | %.4f | %.2f | %.1f %% | %s | %s | %s |" % (
                r["case"], r["value"], r["records"], r["given"], r["bias"], r["sdz"],
                100.0 * r["coverage"], r["wrong_claims"] if fit else "", r["unconverged"] if fit
                else "", "yes" if r["enforced"] else "no"))
        else:
            print("%-28s %-14s records %3d given %3d bias %9.4f sd(z) %6.2f coverage %5.1f %% %s%s"
                  % (r["case"], r["value"], r["records"], r["given"], r["bias"], r["sdz"],
                     100.0 * r["coverage"], v, extra))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
