#!/usr/bin/env python3
"""The elastic earth of `tidegen --earth elastic` against an independent computation.

  check_elastic_earth.py TIDEGEN [SCRATCH_DIR]

The Sun and the Moon come from ERFA (the IAU's SOFA routines: moon98 for the Moon, epv00 for
the Earth about the Sun, c2t06a for the terrestrial frame), the station from ERFA's WGS84 ellipsoid.
At every step the potential of the Moon (degrees 2 and 3) and of the Sun (degree 2) is summed
degree by degree from the Legendre polynomials of the zenith angle; its gradient and second
derivatives on the sphere come from those of the polynomials, not from tidegen's coefficient
tables. The same Love and Shida numbers are then applied as the manual states them:
gravity -dW_n/dr times delta_n = 1 + (2/n) h_n - ((n+1)/n) k_n, tilt times 1 + k_n - h_n, the
strain tensor (l_n H(W_n) + h_n W_n I) / (g r), its trace the areal strain. Each series must
agree with tidegen's CSV to an RMS within 0.1 % of its peak-to-peak range; the rigid earth's
values must not (they differ by 10 % or more), so the check can tell the two apart.
Exit 0 when every case passes, 1 when one fails, 77 (skipped) without ERFA or numpy.
"""

import csv
import os
import subprocess
import sys
import tempfile

try:
    import erfa
    import numpy as np
except ImportError as missing:  # pragma: no cover - reported as a skip by ctest
    print("skipped: %s (Debian: apt install python3-erfa python3-numpy)" % missing)
    sys.exit(77)

AU_CM = 1.495978707e13
# The gravitational parameters and g that tidegen uses (cm^3 s^-2, cm s^-2), the same numbers.
GM_MOON = 4.90287e18
GM_SUN = 1.32718e26
G = 979.8
NOMINAL = {"h": (0.6078, 0.292), "k": (0.30190, 0.093), "l": (0.0847, 0.015)}
LIMIT = 1e-3  # RMS over peak-to-peak
STEPS = 24 * 31  # a month of hours: every phase of the day and of the Moon's orbit
START = (2024, 3, 1)


def legendre(n, mu):
    """P_n, P_n' and P_n'' at mu, for n = 2 and 3."""
    if n == 2:
        return (3 * mu * mu - 1) / 2, 3 * mu, 3 + 0 * mu
    return (5 * mu ** 3 - 3 * mu) / 2, (15 * mu * mu - 3) / 2, 15 * mu


def bodies(steps):
    """Unit vectors and distances (cm) of the Moon and the Sun in the terrestrial frame."""
    d1, d2 = erfa.dtf2d("UTC", *START, 0, 0, 0.0)
    d2 = d2 + np.arange(steps) / 24.0
    tai1, tai2 = erfa.utctai(d1 + 0 * d2, d2)
    tt1, tt2 = erfa.taitt(tai1, tai2)
    ut1, ut2 = erfa.utcut1(d1 + 0 * d2, d2, 0.0)  # UT1 - UTC under a second: taken as 0
    rc2t = erfa.c2t06a(tt1, tt2, ut1, ut2, 0.0, 0.0)
    moon = erfa.moon98(tt1, tt2)["p"] * AU_CM
    sun = -erfa.epv00(tt1, tt2)[0]["p"] * AU_CM
    out = []
    for p, gm, degrees in ((moon, GM_MOON, (2, 3)), (sun, GM_SUN, (2,))):
        x = np.einsum("kij,kj->ki", rc2t, p)
        d = np.linalg.norm(x, axis=1)
        out.append((x / d[:, None], d, gm, degrees))
    return out


def station(lat, lon, height):
    x = erfa.gd2gc(1, np.radians(lon), np.radians(lat), height) * 100.0  # cm
    r = np.linalg.norm(x)
    u = x / r
    psi = np.arcsin(u[2])
    lam = np.radians(lon)
    north = np.array([-np.sin(psi) * np.cos(lam), -np.sin(psi) * np.sin(lam), np.cos(psi)])
    east = np.array([-np.sin(lam), np.cos(lam), 0.0])
    return r, u, north, east


def independent(lat, lon, height, love, steps):
    """Every quantity of the elastic earth at the station, one array per name."""
    r, u, north, east = station(lat, lon, height)
    q = {k: np.zeros(steps) for k in ("gravity", "tiltN", "tiltE", "eNN", "eEE", "eNE")}
    for b, d, gm, degrees in bodies(steps):
        mu, bn, be = b @ u, b @ north, b @ east
        for n in degrees:
            i = n - 2
            h, k, l = love["h"][i], love["k"][i], love["l"][i]
            a = gm / d * (r / d) ** n
            p, dp, ddp = legendre(n, mu)
            w = a * p
            delta = 1 + 2.0 / n * h - (n + 1.0) / n * k
            gamma = 1 + k - h
            q["gravity"] += -1e6 * delta * n * w / r
            q["tiltN"] += 1e9 * gamma * a * dp * bn / (G * r)
            q["tiltE"] += 1e9 * gamma * a * dp * be / (G * r)
            # The second derivatives on the unit sphere of a function of mu = u.b.
            hnn = a * (ddp * bn * bn - mu * dp)
            hee = a * (ddp * be * be - mu * dp)
            hne = a * ddp * bn * be
            q["eNN"] += 1e9 * (l * hnn + h * w) / (G * r)
            q["eEE"] += 1e9 * (l * hee + h * w) / (G * r)
            q["eNE"] += 1e9 * l * hne / (G * r)
    return q


def expected(q, kind, azimuth):
    c, s = np.cos(np.radians(azimuth)), np.sin(np.radians(azimuth))
    if kind == "gravity":
        return q["gravity"]
    if kind == "tilt":  # toward the azimuth, north through east
        return c * q["tiltN"] + s * q["tiltE"]
    if kind == "strain":  # along the azimuth counted north through west
        return c * c * q["eNN"] + s * s * q["eEE"] - 2 * c * s * q["eNE"]
    if kind == "shear":  # 2 e(colatitude, longitude) = -2 e(north, east)
        return -2 * q["eNE"]
    return q["eNN"] + q["eEE"]  # dilatation: the areal strain


def tidegen(exe, scratch, lat, lon, height, kind, azimuth, extra):
    out = os.path.join(scratch, "tide.csv")
    args = [exe, "--start", "%04d-%02d-%02dT00:00" % START, "--steps", str(STEPS),
            "--lat", str(lat), "--lon", str(lon), "--height", str(height), "--type", kind,
            "--azimuth", str(azimuth), "--format", "csv", "--output", out] + extra
    subprocess.run(args, check=True)
    with open(out, newline="") as f:
        rows = list(csv.reader(f))[1:]
    return np.array([float(row[2]) for row in rows])


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    if len(argv) > 2:
        os.makedirs(argv[2], exist_ok=True)
        return check(argv[1], argv[2])
    with tempfile.TemporaryDirectory() as scratch:
        return check(argv[1], scratch)


def check(exe, scratch):
    other = {"h": (0.55, 0.3), "k": (0.25, 0.1), "l": (0.1, 0.02)}
    cases = []
    for lat, lon, height in ((45.0, 10.0, 0.0), (-33.8688, 151.2093, 40.0)):
        for kind, azimuth in (("gravity", 0), ("tilt", 0), ("tilt", 90), ("strain", 0),
                              ("strain", 90), ("strain", 315), ("shear", 0),
                              ("dilatation", 0)):
            cases.append((lat, lon, height, kind, azimuth, NOMINAL, []))
    # Numbers of one's own, through --love.
    love = "--love=0.55,0.25,0.1,0.3,0.1,0.02"
    for kind, azimuth in (("gravity", 0), ("tilt", 30), ("strain", 30), ("dilatation", 0)):
        cases.append((45.0, 10.0, 0.0, kind, azimuth, other, [love]))
    failed = 0
    print("%-28s %-10s %4s %12s %12s %10s %10s" %
          ("station", "type", "az", "peak-peak", "rms", "rms/pp", "rigid/pp"))
    cache = {}
    for lat, lon, height, kind, azimuth, numbers, extra in cases:
        key = (lat, lon, height, id(numbers))
        if key not in cache:
            cache[key] = independent(lat, lon, height, numbers, STEPS)
        want = expected(cache[key], kind, azimuth)
        got = tidegen(exe, scratch, lat, lon, height, kind, azimuth,
                      (extra or []) + ([] if extra else ["--earth", "elastic"]))
        rigid = tidegen(exe, scratch, lat, lon, height, kind, azimuth, [])
        pp = np.ptp(want)
        rms = np.sqrt(np.mean((got - want) ** 2)) / pp
        rigid_rms = np.sqrt(np.mean((rigid - want) ** 2)) / pp
        ok = rms <= LIMIT and rigid_rms > 10 * LIMIT
        failed += not ok
        print("%-28s %-10s %4d %12.4f %12.6f %10.2e %10.2e %s" %
              ("%g %g %gm%s" % (lat, lon, height, " --love" if extra else ""), kind, azimuth,
               pp, rms * pp, rms, rigid_rms, "ok" if ok else "FAIL"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
