#!/usr/bin/python3
"""The numpy anchor of `tidegen response`: the analysis a hydrologist would script for a logger
record of level and air pressure, vectorised throughout.

1. The barometric response by regression deconvolution (Rasmussen and Crawford 1997): the
   differences of the level on the differences of the pressure at lags 0 to 47 steps, by
   least squares; the barometric efficiency is minus the cumulative response.
2. The level corrected with that response, then a harmonic least squares (numpy.linalg.lstsq) of
   O1, K1, N2, M2 and S2 with a quadratic drift; the same fit of the areal strain of the earth
   tide at the well (groundwater_tools.tidegen.series, elastic earth) at the same times.
3. The phase of the level's M2 against the strain's gives T through the open-well model of Hsieh,
   Bredehoeft and Farr (1987), solved with scipy.optimize.brentq (S held at 1e-4).

    response_numpy.py RECORD.csv LAT LON CASING_RADIUS SCREEN_RADIUS

Prints BE, the M2 amplitude ratio and phase, and T.
"""

import sys

import numpy as np
from scipy.optimize import brentq
from scipy.special import kei, ker, kv

from groundwater_tools import tidegen

# Speeds in degrees per hour.
WAVES = {"O1": 13.9430356, "K1": 15.0410686, "N2": 28.4397295, "M2": 28.9841042,
         "S2": 30.0000000}
LAGS = 48


def read(path):
    raw = np.loadtxt(path, delimiter=",", skiprows=1, dtype=str)
    times = np.array([t.rstrip("Z") for t in raw[:, 0]], dtype="datetime64[s]")
    return times, raw[:, 1].astype(float), raw[:, 2].astype(float)


def barometric_response(level, pressure):
    dl = np.diff(level)
    dp = np.diff(pressure)
    n = dl.size - (LAGS - 1)
    # Column k: dp lagged by k steps (a strided view, no copy).
    view = np.lib.stride_tricks.sliding_window_view(dp, LAGS)[:, ::-1]
    coef, *_ = np.linalg.lstsq(view[:n], dl[LAGS - 1:], rcond=None)
    return np.cumsum(coef)


def harmonics(hours, values):
    x = (hours - hours.mean()) / (hours.max() - hours.min())
    columns = [np.ones_like(hours), x, x * x]
    for speed in WAVES.values():
        arg = np.radians(speed) * hours
        columns += [np.cos(arg), np.sin(arg)]
    coef, *_ = np.linalg.lstsq(np.column_stack(columns), values, rcond=None)
    fits = {}
    for k, name in enumerate(WAVES):
        c, s = coef[3 + 2 * k], coef[4 + 2 * k]
        fits[name] = (np.hypot(c, s), np.degrees(np.arctan2(s, c)))
    return fits


def hsieh_phase(T, S, rc, rw, omega):
    """Phase (degrees) of the well's response to the aquifer's head (Hsieh et al. 1987)."""
    a = rw * np.sqrt(omega * S / T)
    # First-order Kelvin functions: Ker1 + i Kei1 = exp(-i pi/2) K1(a exp(i pi/4)).
    k1 = np.exp(-0.5j * np.pi) * kv(1, a * np.exp(0.25j * np.pi))
    ker1, kei1 = k1.real, k1.imag
    den = np.sqrt(2.0) * a * (ker1**2 + kei1**2)
    psi = -(ker1 - kei1) / den
    phi = -(ker1 + kei1) / den
    f = omega * rc**2 / (2.0 * T)
    E = 1.0 - f * (psi * ker(a) + phi * kei(a))
    F = f * (phi * ker(a) - psi * kei(a))
    return -np.degrees(np.arctan2(F, E))  # the level lags: a negative phase


def main():
    path, lat, lon, rc, rw = sys.argv[1], *map(float, sys.argv[2:6])
    times, level, pressure = read(path)
    hours = (times - times[0]).astype(float) / 3600.0
    cumulative = barometric_response(level, pressure)
    be = -cumulative[-1]
    corrected = level + be * pressure
    step_minutes = int(np.median(np.diff(times)).astype(int) // 60)
    strain = tidegen.series(str(times[0])[:16], times.size, interval=f"{step_minutes}min",
                            lat=lat, lon=lon, type="dilatation", earth="elastic").values
    well = harmonics(hours, corrected)
    # The level rises under compression: its phase is taken against the compressive strain.
    tide = harmonics(hours, -strain)
    ratio = well["M2"][0] / tide["M2"][0]
    # arctan2(s, c) is the lag of cos(wt - lag): the level lagging the strain has a negative phase.
    phase = (tide["M2"][1] - well["M2"][1] + 180.0) % 360.0 - 180.0
    omega = np.radians(WAVES["M2"]) / 3600.0
    target = min(phase, -1e-6)
    try:
        T = brentq(lambda lt: hsieh_phase(10.0**lt, 1e-4, rc, rw, omega) - target, -9.0, 1.0)
        T = 10.0**T
    except ValueError:
        T = float("nan")
    print(f"BE {be:.4f}  M2 amplitude ratio {ratio:.6g}  phase {phase:.3f} deg  T {T:.4g} m2/s")


if __name__ == "__main__":
    main()
