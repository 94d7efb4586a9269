"""tidegen's computation: the options mode's checks, ephemeris and synthesis (compiled)."""

from typing import Any, List, Optional, Tuple

import numpy as np

MAX_JOBS: int

def series(
    start: str, steps: Optional[int], end: Optional[str], interval: Any, lat: Any, lon: Any,
    height: Any, type: Any, azimuth: Any, earth: Any = None, love: Any = None,
) -> Tuple[np.ndarray, np.ndarray, List[str]]:
    """One station: (times in ns since 1970 UTC as int64, values before their rounding, the
    columns' names as the CSV header gives them); a type list gives one row per type."""

def network(
    start: str, steps: Optional[int], end: Optional[str], interval: Any, lat: Any, lon: Any,
    height: Any, type: Any, azimuth: Any, earth: Any = None, love: Any = None, jobs: Any = None,
) -> Tuple[np.ndarray, np.ndarray]:
    """Many stations: (times in ns since 1970 UTC as int64, stations x steps values)."""

def quantity(type: int) -> str:
    """The quantity and unit of tide type 1 to 9, as the CSV header names it."""

def check_zone(zone: str) -> Tuple[int, Optional[str]]:
    """A zone as --zone takes it: (minutes east of UTC, None) or (0, its IANA name)."""

def check_type(type: Any) -> int:
    """The tide type's number from its number or name; ValueError otherwise."""
