#!/usr/bin/env python3
"""The hand-written Kelvin functions and well models of `tidegen response` against scipy.

  check_response_models.py PROBE

PROBE is the test program response_model_probe. Checked here:
- ker, kei and their derivatives against scipy.special.ker/kei/kerp/keip from x = 1e-4 to 40;
- the open-well model (Hsieh, Bredehoeft and Farr, 1987) and its leaky counterpart (Wang et al.,
  2018) against the same models written with scipy's Bessel functions of complex argument
  (scipy.special.kv), over T from 1e-7 to 1e-2 m^2/s and S from 1e-7 to 1e-3 at the M2 and O1
  periods: the phase to 0.01 degrees and the amplitude ratio to 1e-4;
- the published field example: casing and screen radius 7.0 cm, an M2 phase shift of -11.6
  degrees, read by Hsieh et al. as T tau / rc^2 = 90, 109 and 128 for S = 1e-4, 1e-5 and 1e-6;
- the open well with a skin and the unconfined aquifer's responses to strain and to barometric
  loading against tools/validation/independent_model.py (written apart from the C++, with
  scipy's Kelvin functions), over periods from 6 hours to 4 days, T, S, the skin, the drainage
  and the air diffusion, to 1e-8 of the response's modulus.
Exit 0 when all pass, 1 otherwise, 77 (skipped) without scipy.
"""

import math
import os
import subprocess
import sys

try:
    import numpy as np
    from scipy import special
except ImportError as missing:  # pragma: no cover - reported as a skip by ctest
    print("skipped: %s (Debian: apt install python3-scipy)" % missing)
    sys.exit(77)

M2_SPEED = 28.984104  # degrees an hour
O1_SPEED = 13.943036
failures = []


def probe(lines):
    run = subprocess.run([sys.argv[1]], input="\n".join(lines) + "\n", capture_output=True,
                         text=True, check=True)
    return [[float(v) for v in row.split()] for row in run.stdout.splitlines()]


def omega_of(speed):
    return np.radians(speed) / 3600.0


def reference_response(T, S, conductance, rc, rw, omega):
    """x / h_u of the well: the leakage factor over the casing's storage term."""
    storage = 1j * omega * S
    beta = np.sqrt((storage + conductance) / T)
    z = beta * rw
    well = 1.0 + 1j * omega * rc * rc * special.kv(0, z) / (2.0 * T * z * special.kv(1, z))
    leak = 1.0 if conductance == 0.0 else storage / (storage + conductance)
    return leak / well


# Kelvin functions: relative to the larger of the value and the function's scale there.
xs = np.concatenate([np.logspace(-4, 0, 30), np.linspace(1.1, 40.0, 60)])
rows = probe(["kelvin %r" % x for x in xs])
worst = 0.0
for x, (ker, kei, kerp, keip) in zip(xs, rows):
    want = (special.ker(x), special.kei(x), special.kerp(x), special.keip(x))
    scale = max(abs(want[0]), abs(want[1]))
    dscale = max(abs(want[2]), abs(want[3]))
    errs = [abs(ker - want[0]) / scale, abs(kei - want[1]) / scale,
            abs(kerp - want[2]) / dscale, abs(keip - want[3]) / dscale]
    worst = max(worst, max(errs))
print("Kelvin functions: largest relative error %.2e over x = 1e-4 to 40" % worst)
# Measured 3e-10 at the switch to the asymptotic series (x = 10); limit 1e-8.
if worst > 1e-8:
    failures.append("Kelvin functions off by %.2e" % worst)

# The well models over the grid.
Ts = np.logspace(-7, -2, 11)
Ss = np.logspace(-7, -3, 9)
cases = []
for speed in (M2_SPEED, O1_SPEED):
    for T in Ts:
        for S in Ss:
            for conductance in (0.0, 1e-9, 1e-7):
                for rc, rw in ((0.07, 0.07), (0.05, 0.1)):
                    cases.append((T, S, conductance, rc, rw, omega_of(speed)))
rows = probe(["well %r %r %r %r %r %r" % c for c in cases])
phase_worst = ratio_worst = 0.0
for case, (phase, ratio) in zip(cases, rows):
    r = reference_response(*case)
    phase_worst = max(phase_worst, abs(phase - np.degrees(np.angle(r))))
    ratio_worst = max(ratio_worst, abs(ratio - abs(r)))
print("Well models: %d cases, largest phase error %.2e degrees, amplitude ratio %.2e"
      % (len(cases), phase_worst, ratio_worst))
if phase_worst > 0.01 or ratio_worst > 1e-4:
    failures.append("well models off: phase %.2e deg, ratio %.2e" % (phase_worst, ratio_worst))

# The published field example: T tau / rc^2 for S = 1e-4, 1e-5, 1e-6 at -11.6 degrees.
rc = 0.07
tau = 360.0 / M2_SPEED * 3600.0
published = {1e-4: 90.0, 1e-5: 109.0, 1e-6: 128.0}
rows = probe(["invert -11.6 %r %r %r %r" % (S, rc, rc, omega_of(M2_SPEED)) for S in published])
for (S, want), (T,) in zip(published.items(), rows):
    got = T * tau / (rc * rc)
    print("Field example: S %.0e, T %.3e m^2/s, T tau / rc^2 %.1f (published %.0f)"
          % (S, T, got, want))
    # The published numbers are read from a type curve to about 2 %.
    if abs(got - want) > 0.03 * want:
        failures.append("field example at S %g: %.1f, published %.0f" % (S, got, want))

# The other models against the validation's independent model, complex values, relative.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tools", "validation"))
import independent_model as independent  # noqa: E402

omegas = 2.0 * np.pi / (3600.0 * np.array([6.0, 12.42, 25.82, 96.0]))
radii = ((0.07, 0.07), (0.05, 0.1))
checks = []  # (probe line, independent value)
for omega in omegas:
    for T in (1e-7, 1e-5, 1e-3):
        for S in (1e-6, 1e-4):
            for rc, rw in radii:
                for skin in (-2.0, 0.0, 5.0, 300.0):
                    want = independent.skin_well_ratio(np.array([omega]), T, S, rc, rw, skin)[0]
                    checks.append(("skin %r %r %r %r %r %r" % (T, S, skin, rc, rw, omega), want))
                for drainage in (1e-7, 1e-5, 1e-3):
                    want = independent.unconfined_strain_ratio(np.array([omega]), T, S, rc, rw,
                                                               drainage)[0]
                    checks.append(("drained %r %r %r %r %r %r" % (T, S, drainage, rc, rw, omega),
                                   want))
                    for air in (1e-6, 1e-4, math.inf):
                        for loading in (0.3, 0.8):
                            want = independent.unconfined_barometric_response(
                                np.array([omega]), T, S, rc, rw, drainage, air, loading)[0]
                            checks.append(("loaded %r %r %r %s %r %r %r %r" % (
                                T, S, drainage, "inf" if air == math.inf else repr(air), loading,
                                rc, rw, omega), want))
rows = probe([line for line, _ in checks])
worst = {}
for (line, want), (re, im) in zip(checks, rows):
    kind = line.split()[0]
    worst[kind] = max(worst.get(kind, 0.0), abs(complex(re, im) - want) / abs(want))
for kind, label in (("skin", "open well with skin"), ("drained", "unconfined, strain"),
                    ("loaded", "unconfined, barometric")):
    print("%s: largest relative difference %.2e from the independent model" % (label, worst[kind]))
    if worst[kind] > 1e-8:
        failures.append("%s off by %.2e" % (label, worst[kind]))

# The limits: no skin is the open well; the leaky model with K'/b' 1e-30 is it too; no drainage is
# the confined aquifer under strain, and with the air at the water table at once its barometric
# response is the open well's times (loading efficiency - 1).
limit_lines = []
for omega in omegas:
    for T in (1e-7, 1e-5, 1e-3):
        line = "%r %r" % (T, 1e-5)
        tail = "0.07 0.07 %r" % omega
        limit_lines += ["well %s 0 %s" % (line, tail), "skin %s 0 %s" % (line, tail),
                        "well %s 1e-30 %s" % (line, tail), "drained %s 0 %s" % (line, tail),
                        "loaded %s 0 inf 0.4 %s" % (line, tail)]
rows = probe(limit_lines)
limit_worst = 0.0
for i in range(0, len(rows), 5):
    phase, ratio = rows[i]
    open_well = ratio * np.exp(1j * np.radians(phase))
    leaky_phase, leaky_ratio = rows[i + 2]
    values = [complex(*rows[i + 1]), leaky_ratio * np.exp(1j * np.radians(leaky_phase)),
              complex(*rows[i + 3]), complex(*rows[i + 4]) / (0.4 - 1.0)]
    for v in values:
        limit_worst = max(limit_worst, abs(v - open_well) / abs(open_well))
print("Limits (no skin, K'/b' 1e-30, no drainage, the air at once): largest relative difference "
      "%.2e from the open well" % limit_worst)
if limit_worst > 1e-10:
    failures.append("limits off by %.2e" % limit_worst)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
