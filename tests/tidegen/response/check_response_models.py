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
  degrees, read by Hsieh et al. as T tau / rc^2 = 90, 109 and 128 for S = 1e-4, 1e-5 and 1e-6.
Exit 0 when all pass, 1 otherwise, 77 (skipped) without scipy.
"""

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

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
