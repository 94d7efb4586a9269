#!/usr/bin/python3
"""kaven fit against a tuned scipy fit of the same model, one core, per start.

The case: a year of hourly stage (NT = 8,760) beside a silted bank, heads observed every hour
at two wells (110 m and 210 m from the stream's centre), AK and XAA free, started at twice and
half their true values. The anchor is what a hydrologist would write with scipy: least squares
in the logarithms of the two values over ``groundwater_tools.kaven.simulate`` (one run a well
per residual evaluation), trust-region reflective, a forward-difference step of 1e-3 in the
logarithm (``diff_step``), ``x_scale="jac"``, one thread (``jobs=1``). The fit under test is
``groundwater_tools.kaven.fit(..., jobs=1)``, the same core as ``kaven fit --jobs 1``. Each time
is the best of ROUNDS runs (the machine is shared); both reach the same estimates. kaven fit
solves from several starts (the deck's values and a spread about them) where scipy solves from
one: the ratio is taken per start. kaven fit then profiles the values its report flags (here
AK and XAA, correlated beyond 0.95), work scipy's fit does not do: the time it reports for the
profiles is taken off before the ratio, and shown beside it.

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/fit_vs_scipy.py [ROUNDS]

Prints a Markdown table and the ratio; the goal is a ratio of at most 0.2.
"""

import os
import sys
import time

import numpy as np
from scipy.optimize import least_squares

from groundwater_tools import kaven

NT = 8760
WELLS = (110.0, 210.0)
SIGMA = 0.01  # metres of noise on the observed heads


def stage_year():
    """An hourly stage in metres: a seasonal swing, eight flood waves and gauge noise."""
    rng = np.random.default_rng(20250101)
    t = np.arange(NT) / 24.0  # days
    stage = 0.4 * np.sin(2.0 * np.pi * t / 365.0)
    for start, height, length in zip(rng.uniform(0, 330, 8), rng.uniform(0.5, 3.0, 8),
                                     rng.uniform(2, 10, 8)):
        s = np.clip(t - start, 0.0, None) / length
        stage += height * s**2 * np.exp(2.0 - 2.0 * s)
    return stage + rng.normal(0.0, 0.003, NT)


def model():
    m = kaven.Model(TITLE1="silted bank, a year of hourly stage", DELT=1.0 / 24.0, IXA=1,
                    XZERO=10.0, XAA=20.0, XSTREAM=1000.0, AK=10.0, AS=1e-4, AB=20.0, X=110.0,
                    NS=16)
    m.STAGE = stage_year()
    m.TIME = np.arange(NT) / 24.0
    m.RECH = np.zeros(NT)
    return m


def heads_at(m, x):
    w = m.copy()
    w.X = x
    return kaven.simulate(w, jobs=1).head


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    truth = model()
    rng = np.random.default_rng(7)
    observed = [heads_at(truth, x) + rng.normal(0.0, SIGMA, NT) for x in WELLS]
    start = truth.copy()
    start.AK, start.XAA = 2.0 * truth.AK, 0.5 * truth.XAA
    times = np.concatenate([truth.TIME for _ in WELLS])
    heads = np.concatenate(observed)
    xs = np.concatenate([np.full(NT, x) for x in WELLS])

    def residuals(theta):
        m = start.copy()
        m.AK, m.XAA = np.exp(theta)
        return np.concatenate([heads_at(m, x) - o for x, o in zip(WELLS, observed)]) / SIGMA

    best_scipy = best_kaven = best_profiles = float("inf")
    for _ in range(rounds):
        t0 = time.perf_counter()
        sol = least_squares(residuals, np.log([start.AK, start.XAA]), method="trf",
                            diff_step=1e-3, x_scale="jac")
        best_scipy = min(best_scipy, time.perf_counter() - t0)
        t0 = time.perf_counter()
        fit = kaven.fit(start, times, heads, free=["AK", "XAA"], x=xs,
                        sigma=np.full(heads.size, SIGMA), jobs=1)
        took = time.perf_counter() - t0
        profiles = float(fit.report.get("profile_seconds", 0.0))
        if took - profiles < best_kaven:
            best_kaven, best_profiles = took - profiles, profiles
    ak, xaa = np.exp(sol.x)
    print("| fit | seconds | AK | XAA | residual evaluations |")
    print("|---|---|---|---|---|")
    print(f"| scipy least_squares (trf, diff_step 1e-3) | {best_scipy:.3f} | {ak:.6g} | {xaa:.6g} "
          f"| {sol.nfev} + {sol.njev} Jacobians |")
    print(f"| kaven.fit, jobs=1, less its profiles' {best_profiles:.3f} s | {best_kaven:.3f} "
          f"| {fit.estimates['AK']['estimate']:.6g} | {fit.estimates['XAA']['estimate']:.6g} "
          f"| {fit.report['iterations']} iterations |")
    # kaven fit solves from several starts (the deck's and a spread around it) and scipy from
    # one: the comparison is per start.
    starts = int(fit.report.get("starts", 1))
    ratio = best_kaven / starts / best_scipy
    print(f"kaven.fit solved from {starts} starts: {best_kaven / starts:.3f} s a start")
    print(f"ratio kaven/scipy per start: {ratio:.3f} "
          f"(goal <= 0.2: {'holds' if ratio <= 0.2 else 'missed'}); load {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
