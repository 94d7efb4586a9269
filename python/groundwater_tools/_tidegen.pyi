"""tidegen's computation: the options mode's checks, ephemeris and synthesis (compiled)."""

from typing import Any, Optional, Tuple

import numpy as np

MAX_JOBS: int

def series(
    start: str, steps: Optional[int], end: Optional[str], interval: Any, lat: Any, lon: Any,
    height: Any, type: Any, azimuth: Any,
) -> Tuple[np.ndarray, np.ndarray]:
    """One station: (times in ns since 1970 UTC as int64, values before their rounding)."""

def network(
    start: str, steps: Optional[int], end: Optional[str], interval: Any, lat: Any, lon: Any,
    height: Any, type: Any, azimuth: Any, jobs: Any,
) -> Tuple[np.ndarray, np.ndarray]:
    """Many stations: (times in ns since 1970 UTC as int64, stations x steps values)."""

def type_name(type: int) -> str:
    """The name of tide type 1 to 9."""

def quantity(type: int) -> str:
    """The quantity and unit of tide type 1 to 9, as the CSV header names it."""

def check_type(type: Any) -> int:
    """The tide type's number from its number or name; ValueError otherwise."""
