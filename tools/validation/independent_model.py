"""Records with a known truth, made without the programs' estimators.

The well's response to the earth tide is written here from the physics, with scipy's Kelvin
functions: an open well in a confined aquifer (Hsieh, Bredehoeft and Farr, 1987, Water Resources
Research 23(10), 1824-1832) and its leaky counterpart with vertical flow to a water table held
fixed (Wang et al., 2018, Water Resources Research 54); the open well with a skin (van
Everdingen, 1953, Petroleum Transactions AIME 198); and the unconfined aquifer drained at the
water table, with the air's pressure diffusing through the unsaturated zone (Rojstaczer, 1988,
Journal of Geophysical Research 93(B11) and Water Resources Research 24(11)), to strain and to
barometric loading. The barometric response, the AR(1)
residual, the drift and the steps are filters of their own. What the records share with the
programs is only their forcing: the areal strain of the elastic earth, taken from `tidegen`
itself (an ephemeris is not what is being validated here), and for `kaven fit` the heads of
`kaven`'s forward run, the model the fit inverts.
"""

import csv
import io
import math
import subprocess

import numpy as np
from scipy import special

SQRT_I = complex(math.sqrt(0.5), math.sqrt(0.5))  # e^{i pi / 4}


def k0_k1(x):
    """K0 and K1 of x e^{i pi/4} (x real, positive) from the Kelvin functions:
    K0(x e^{i pi/4}) = ker x + i kei x, and d/dx of it is -e^{i pi/4} K1(x e^{i pi/4})."""
    k0 = special.ker(x) + 1j * special.kei(x)
    k1 = -(special.kerp(x) + 1j * special.keip(x)) / SQRT_I
    return k0, k1


def well_ratio(omega, T, S, casing, screen, conductance=0.0):
    """The level in the well over the aquifer's undrained head at angular frequency omega
    (rad/s, time dependence e^{i omega t}), T in m^2/s, S, radii in m, K'/b' in 1/s.

    The aquifer's head about the well is h_far + A K0(beta r), beta^2 = (i omega S + K'/b') / T;
    the casing fills at pi rc^2 i omega x_w = 2 pi rw T dh/dr at the screen, and far off the
    leakage drains part of the undrained head: h_far = h_u i omega S / (i omega S + K'/b'). Then
    x_w / h_u = [i omega S / (i omega S + K'/b')] / (1 + i omega rc^2 K0(beta rw) /
    (2 T rw beta K1(beta rw))).
    """
    omega = np.asarray(omega, dtype=np.float64)
    out = np.ones(omega.shape, dtype=np.complex128)
    positive = omega > 0
    w = omega[positive]
    beta_squared = (1j * w * S + conductance) / T
    beta = np.sqrt(beta_squared)
    # Kelvin functions take the real modulus; beta rw is on the ray e^{i pi/4} only without
    # leakage, so the leaky case takes scipy's K of complex argument.
    if conductance == 0.0:
        x = np.sqrt(w * S / T) * screen
        k0, k1 = k0_k1(x)
    else:
        z = beta * screen
        k0, k1 = special.kv(0, z), special.kv(1, z)
    far = 1j * w * S / (1j * w * S + conductance)
    out[positive] = far / (1.0 + 1j * w * casing**2 * k0 / (2.0 * T * screen * beta * k1))
    if conductance > 0.0:
        out[~positive] = 0.0
    return out


def skin_well_ratio(omega, T, S, casing, screen, skin):
    """The open well's level over the aquifer's head with a skin: the water entering the screen,
    Q, costs the head skin Q / (2 pi T) across the skin, on top of the aquifer's own K0 drop, so
    the casing's storage term carries K0(z) / (z K1(z)) + skin, z = rw sqrt(i omega S / T)."""
    omega = np.asarray(omega, dtype=np.float64)
    out = np.ones(omega.shape, dtype=np.complex128)  # the static head at omega 0
    w = omega[omega > 0]
    x = np.sqrt(w * S / T) * screen
    k0, k1 = k0_k1(x)
    z = x * SQRT_I
    out[omega > 0] = 1.0 / (1.0 + 1j * w * casing**2 / (2.0 * T) * (k0 / (z * k1) + skin))
    return out


def drained_fraction(omega, diffusion):
    """What reaches depth d of a pressure held at the surface of a half-space of diffusivity D,
    diffusion = D / d^2 (1/s): the decaying root of i omega p = D p'', exp(-d sqrt(i omega / D))."""
    omega = np.asarray(omega, dtype=np.complex128)
    if diffusion == 0.0:
        return np.zeros(omega.shape, dtype=np.complex128)
    return np.exp(-np.sqrt(1j * omega / diffusion))


def unconfined_strain_ratio(omega, T, S, casing, screen, drainage):
    """The unconfined aquifer's level over the undrained head of strain: the pore pressure at the
    screen relaxes to the water table's, which strain leaves alone, by vertical diffusion
    (drainage = D / d^2), and the well follows the aquifer as the open well does."""
    return (1.0 - drained_fraction(omega, drainage)) * well_ratio(omega, T, S, casing, screen)


def unconfined_barometric_response(omega, T, S, casing, screen, drainage, air, loading):
    """The level (m) over the barometric pressure (m of water): the load raises the pore pressure
    by loading x p at once; the water table sits at the air's pressure, which comes down through
    an unsaturated zone closed at its foot, 1 / cosh(sqrt(i omega / air)) of p (air = Da / L^2;
    inf: all of it at once); the difference diffuses to the screen. The head that drives water
    into the well is that pore pressure less p on the well's own water."""
    omega = np.asarray(omega, dtype=np.float64)
    if air == math.inf:
        water_table = np.ones(omega.shape, dtype=np.complex128)
    else:
        water_table = 1.0 / np.cosh(np.sqrt(1j * omega / air))
    pore = loading + (water_table - loading) * drained_fraction(omega, drainage)
    return well_ratio(omega, T, S, casing, screen) * (pore - 1.0)


def head_per_strain(S, thickness, poisson):
    """The aquifer's undrained head per unit compressive areal strain (m), for incompressible
    grains and an unchanged vertical stress: (1 - 2 nu) / ((1 - nu) Ss), Ss = S / thickness."""
    return (1.0 - 2.0 * poisson) / ((1.0 - poisson) * (S / thickness))


def areal_strain(tidegen, start, steps, lat, lon, height):
    """The elastic earth's areal strain (nanostrain, extension positive) every hour from start
    (ISO), from tidegen's dilatation of an elastic earth."""
    text = subprocess.run(
        [tidegen, "--start", start, "--steps", str(steps), "--interval", "1h", "--lat", str(lat),
         "--lon", str(lon), "--height", str(height), "--earth", "elastic", "--type",
         "dilatation", "--format", "csv", "--output", "-"],
        check=True, capture_output=True, text=True).stdout
    rows = list(csv.reader(io.StringIO(text)))[1:]
    return np.array([float(r[2]) for r in rows])


def filtered(series, dt_seconds, response):
    """A regular series through a linear filter given by its frequency response(omega)."""
    n = len(series)
    spectrum = np.fft.rfft(series)
    omega = 2.0 * np.pi * np.fft.rfftfreq(n, dt_seconds)
    return np.fft.irfft(spectrum * response(omega), n)


def tidal_level(strain, pad, T, S, casing, screen, thickness, poisson, conductance=0.0):
    """The level's tidal part at hourly steps: minus the undrained head of the strain, through the
    well's response frequency by frequency. The strain has pad hours more at each end, so that
    the wrap-around of the transform dies out before the record starts."""
    a = head_per_strain(S, thickness, poisson) * 1e-9
    level = filtered(strain, 3600.0,
                     lambda w: -a * well_ratio(w, T, S, casing, screen, conductance))
    return level[pad:len(strain) - pad]


def ar1(rng, n, phi, sd):
    """An AR(1) series of marginal standard deviation sd, started in its stationary state."""
    e = np.empty(n)
    innovation = sd * math.sqrt(1.0 - phi * phi)
    e[0] = sd * rng.standard_normal()
    w = rng.standard_normal(n)
    for i in range(1, n):
        e[i] = phi * e[i - 1] + innovation * w[i]
    return e


def air_pressure(rng, n, walk_step, s2_amplitude):
    """Barometric pressure (m of water) at hourly steps: a random walk with the atmospheric S2
    tide (2 cycles a solar day)."""
    hours = np.arange(n, dtype=np.float64)
    walk = np.cumsum(walk_step * rng.standard_normal(n))
    return walk + s2_amplitude * np.cos(2.0 * np.pi * hours / 12.0 - 2.3)


def delayed(series, tau_steps):
    """A first-order lag: the response to a step rises as 1 - exp(-t / tau)."""
    if tau_steps <= 0:
        return series.copy()
    a = 1.0 - math.exp(-1.0 / tau_steps)
    out = np.empty_like(series)
    out[0] = series[0]
    for i in range(1, len(series)):
        out[i] = out[i - 1] + a * (series[i] - out[i - 1])
    return out


def tidal_river_head(x, t, amplitude, period, diffusivity):
    """The periodic head at x from a bank whose stage is amplitude sin(2 pi t / period), in a
    confined aquifer of unlimited width (Ferris, 1951): amplitude exp(-a x) sin(2 pi t / period
    - a x), a = sqrt(pi / (period diffusivity))."""
    a = math.sqrt(math.pi / (period * diffusivity))
    return amplitude * np.exp(-a * x) * np.sin(2.0 * np.pi * t / period - a * x)


def sine_step_means(t, step, amplitude, period):
    """The mean of amplitude sin(2 pi t / period) over the step before each time t."""
    w = 2.0 * np.pi / period
    return amplitude * (np.cos(w * (t - step)) - np.cos(w * t)) / (w * step)
