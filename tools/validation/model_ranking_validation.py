#!/usr/bin/env python3
"""The four well models of `tidegen response` side by side on records made by each model in turn
(independent_model.py): how often the generating model is ranked first, and how often the 95 %
intervals of its parameters hold the values the records were made with.

    model_ranking_validation.py --tidegen TIDEGEN [--seeds N | --short] [--jobs J]
                                [--case NAME ...] [--markdown]

Each record is 180 days of hourly level near Parkfield, California (the coverage cases' well: 7
cm radii, 50 m of aquifer, S 1e-5, Poisson's ratio 0.25), the elastic earth's strain through
the model's response, AR(1) noise (0.9 an hour, 3 mm), a drift of 1 mm a day, and the air
pressure (a random walk with an atmospheric S2): minus 0.6 times it for the confined models,
through the unconfined model's own barometric response for that one. The parameter sets are
fixed in advance where the generating model's responses and the best of the others' differ by
more than 3 standard errors at one wave or more (`separation` below, measured on each record:
the largest over the waves of |runner-up - truth| / the wave's standard error). A case fails the
run (exit 1) when the generating model is ranked first in fewer than 90 % of the records or an
enforced value's coverage leaves 90-99 % (--short: the fixed seeds 1 to 30, 80 % and 75-100 %,
the test suite's run). Exit 77 when numpy or scipy is missing.
"""

import argparse
import concurrent.futures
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

STATION = (35.9, -120.43, 450.0)
RADIUS = 0.07
THICKNESS = 50.0
POISSON = 0.25
S = 1e-5
EFFICIENCY = 0.6
DAYS = 180
PAD_HOURS = 24 * 30
START = "2024-01-01T00:00"
PADDED_START = "2023-12-02T00:00"
SPEEDS = {"O1": 13.9430356, "K1": 15.0410686, "N2": 28.4397295, "M2": 28.9841042, "S2": 30.0}

CASES = [
    {"name": "models.open_well", "model": "open well", "T": 1e-5,
     "enforced": ["T", "Ss"]},
    {"name": "models.leaky", "model": "leaky", "T": 1e-4, "K'/b'": 2e-10,
     "enforced": ["T", "Ss", "K'/b'"]},
    {"name": "models.skin", "model": "open well with skin", "T": 2e-5, "skin": 10.0,
     "enforced": ["T", "Ss", "skin"]},
    {"name": "models.unconfined", "model": "unconfined", "T": 1e-4, "drainage": 5e-5,
     "air diffusion": 2e-5, "loading efficiency": 0.4,
     "enforced": ["T", "Ss", "drainage", "air diffusion", "loading efficiency"]},
]
OWN = {"open well": [], "leaky": ["K'/b'"], "open well with skin": ["skin"],
       "unconfined": ["drainage", "air diffusion", "loading efficiency"]}
LINEAR = {"skin", "loading efficiency"}


def strain_ratio(name, omega, p):
    """The model's level over the undrained head, from the independent model."""
    if name == "open well":
        return model.well_ratio(omega, p["T"], S, RADIUS, RADIUS)
    if name == "leaky":
        return model.well_ratio(omega, p["T"], S, RADIUS, RADIUS, p["K'/b'"])
    if name == "open well with skin":
        return model.skin_well_ratio(omega, p["T"], S, RADIUS, RADIUS, p["skin"])
    return model.unconfined_strain_ratio(omega, p["T"], S, RADIUS, RADIUS, p["drainage"])


def response_at_waves(name, p, Ss):
    """The model's level over the negative strain (m per nanostrain) at each wave."""
    omega = np.array([math.radians(v) / 3600.0 for v in SPEEDS.values()])
    head = (1.0 - 2.0 * POISSON) / ((1.0 - POISSON) * Ss) * 1e-9
    return dict(zip(SPEEDS, head * strain_ratio(name, omega, p)))


class Records:
    def __init__(self, tidegen):
        self.tidegen = tidegen
        self.hours = DAYS * 24
        lat, lon, height = STATION
        self.strain = model.areal_strain(tidegen, PADDED_START, self.hours + 2 * PAD_HOURS,
                                         lat, lon, height)

    def record(self, case, seed):
        rng = np.random.default_rng(30_000 + seed)
        n, pad = self.hours, PAD_HOURS
        a = model.head_per_strain(S, THICKNESS, POISSON) * 1e-9
        name = case["model"]
        tidal = model.filtered(self.strain, 3600.0, lambda w: -a * strain_ratio(name, w, case))
        pressure = model.air_pressure(rng, n + 2 * pad, 0.003, 0.012)
        if name == "unconfined":
            # The walk less the line through its ends is periodic for the transform; the line
            # itself has no static response (the water table and the aquifer follow the air).
            ramp = np.linspace(pressure[0], pressure[-1], len(pressure))
            barometric = model.filtered(pressure - ramp, 3600.0, lambda w: (
                model.unconfined_barometric_response(w, case["T"], S, RADIUS, RADIUS,
                                                     case["drainage"], case["air diffusion"],
                                                     case["loading efficiency"])))
        else:
            barometric = -EFFICIENCY * pressure
        hours = np.arange(n, dtype=np.float64)
        level = (tidal[pad:n + pad] + barometric[pad:n + pad] + 0.001 * hours / 24.0
                 + model.ar1(rng, n, 0.9, 0.003))
        return level, pressure[pad:n + pad]

    def run(self, case, seed, folder):
        level, pressure = self.record(case, seed)
        path = os.path.join(folder, "record-%d.csv" % seed)
        out = os.path.join(folder, "record-%d.json" % seed)
        base = datetime.datetime.fromisoformat(START)
        with open(path, "w") as f:
            f.write("time,level,pressure\n")
            for i in range(len(level)):
                when = base + datetime.timedelta(hours=i)
                f.write("%sZ,%.6f,%.6f\n" % (when.strftime("%Y-%m-%dT%H:%M"), level[i],
                                             pressure[i]))
        lat, lon, height = STATION
        subprocess.run([self.tidegen, "response", "--lat", str(lat), "--lon", str(lon),
                        "--height", str(height), "--casing-radius", str(RADIUS),
                        "--screen-radius", str(RADIUS), "--thickness", str(THICKNESS),
                        "--report", os.path.join(folder, "r-%d" % seed), "--json", out, path],
                       capture_output=True)
        if not os.path.exists(out):
            return None
        with open(out) as f:
            return json.load(f)


def parameters_of(entry):
    return {p["name"]: p for p in entry["parameters"]}


def separation(case, j):
    """The largest over the waves of |the runner-up's response - the truth| / the wave's
    standard error (of the modulus, the larger of the amplitude's and the phase's times it)."""
    truth = response_at_waves(case["model"], case, S / THICKNESS)
    others = [m for m in j["models"] if m["name"] != case["model"] and m["rank"] is not None]
    if not others:
        return math.nan
    runner = others[0]
    p = {k: v["value"] for k, v in parameters_of(runner).items()}
    got = response_at_waves(runner["name"], p, p["Ss"])
    worst = 0.0
    for w in j["waves"]:
        if not w["fitted"]:
            continue
        amp = w["amplitude_m_per_nanostrain"]
        phase = w["phase_deg"]
        se = max(amp["std_error"], amp["value"] * math.radians(phase["std_error"]))
        worst = max(worst, abs(got[w["name"]] - truth[w["name"]]) / se)
    return worst


def statistics(case, results):
    rows = []
    first = [r for r in results if r and r["models"] and r["models"][0]["name"] == case["model"]]
    given = [r for r in results if r and r["models"]]
    sep = [separation(case, r) for r in given]
    rows.append({"case": case["name"], "value": "ranked first", "records": len(results),
                 "given": len(given), "share": len(first) / len(results),
                 "separation": float(np.median(sep)) if sep else math.nan,
                 "enforced": True, "kind": "rank"})
    for name in ["T", "Ss"] + OWN[case["model"]]:
        true = case[name] if name != "Ss" else S / THICKNESS
        covered, errors, z, count = 0, [], [], 0
        for r in given:
            entry = [m for m in r["models"] if m["name"] == case["model"]][0]
            p = parameters_of(entry).get(name)
            if not p or p["std_error"] is None:
                continue
            count += 1
            covered += p["low95"] <= true <= p["high95"]
            if name in LINEAR:
                errors.append(p["value"] - true)
                z.append((p["value"] - true) / p["std_error"])
            else:
                errors.append(math.log(p["value"] / true))
                z.append(math.log(p["value"] / true) / (p["std_error"] / p["value"]))
        rows.append({"case": case["name"], "value": name, "records": len(results),
                     "given": count, "share": covered / len(results),
                     "bias": float(np.mean(errors)) if errors else math.nan,
                     "sdz": float(np.std(z, ddof=1)) if len(z) > 1 else math.nan,
                     "enforced": name in case["enforced"], "kind": "coverage"})
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tidegen", required=True)
    parser.add_argument("--seeds", type=int, default=200)
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--case", action="append", default=[])
    parser.add_argument("--markdown", action="store_true")
    a = parser.parse_args()
    seeds = list(range(1, 31)) if a.short else list(range(1, a.seeds + 1))
    first_bound = 0.80 if a.short else 0.90
    coverage_bounds = (0.75, 1.0) if a.short else (0.90, 0.99)
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        records = Records(a.tidegen)
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            for case in CASES:
                if a.case and case["name"] not in a.case:
                    continue
                here = os.path.join(folder, case["name"])
                os.mkdir(here)
                results = list(pool.map(lambda s: records.run(case, s, here), seeds))
                rows += statistics(case, results)
    failed = False
    passed = failures = 0
    if a.markdown:
        print("| case | value | records | given | ranked first or coverage | bias | sd(z) "
              "| runner-up's separation (median) | enforced |")
        print("|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        if r["kind"] == "rank":
            ok = r["share"] >= first_bound
        else:
            ok = coverage_bounds[0] <= r["share"] <= coverage_bounds[1]
        verdict = ("ok" if ok else "FAILED") if r["enforced"] else "shown"
        failed = failed or verdict == "FAILED"
        passed += verdict == "ok"
        failures += verdict == "FAILED"
        bias = "%.4f" % r["bias"] if "bias" in r else ""
        sdz = "%.2f" % r["sdz"] if "sdz" in r else ""
        sep = "%.1f" % r["separation"] if "separation" in r else ""
        if a.markdown:
            print("| %s | %s | %d | %d | %.1f %% | %s | %s | %s | %s |" % (
                r["case"], r["value"], r["records"], r["given"], 100.0 * r["share"], bias, sdz,
                sep, "yes" if r["enforced"] else "no"))
        else:
            print("%-20s %-20s records %3d given %3d %s %5.1f %% bias %s sd(z) %s%s %s" % (
                r["case"], r["value"], r["records"], r["given"],
                "first" if r["kind"] == "rank" else "coverage", 100.0 * r["share"], bias, sdz,
                (" separation %s" % sep) if sep else "", verdict))
    print("%d passed, %d failed" % (passed, failures))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
