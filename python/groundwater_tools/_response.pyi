"""tidegen response's well models, their inversions and the analysis (compiled)."""

from typing import Any, Optional, Tuple

import numpy as np

def well_response(
    transmissivity: float, storativity: float, conductance: float, casing_radius: float,
    screen_radius: float, period_hours: float,
) -> Tuple[float, float]:
    """(phase shift in degrees, amplitude ratio); conductance 0 is the open well."""

def transmissivity_from_phase(
    phase: float, storativity: float, casing_radius: float, screen_radius: float,
    period_hours: float,
) -> float: ...

def conductance_from_phase(
    phase: float, transmissivity: float, storativity: float, casing_radius: float,
    screen_radius: float, period_hours: float,
) -> float: ...

def analyse(
    times: np.ndarray, level: np.ndarray, pressure: Optional[np.ndarray], lat: Any, lon: Any,
    height: Any, casing_radius: float, screen_radius: float, thickness: Optional[float],
    storativity: Optional[float], transmissivity: Optional[float], poisson: float,
    drift_degree: int, pressure_lags: float, steps: bool, corrected: bool = ...,
) -> tuple[str, Optional[np.ndarray]]:
    """The analysis as the JSON text of tidegen response --json, with the corrected level at
    each row (NaN outside the fits) when corrected is true, else None."""
