"""Theoretical earth tides from tidegen's ephemeris and synthesis, as numpy arrays.

The values are those of ``tidegen``'s options mode for the same request, before their last
rounding: ``numpy.float32(values)`` is, bit for bit, the value column of ``tidegen --format csv``.
Every argument is checked by the options mode's own checks; a refused one raises ValueError
with its message (``lat: "95" is out of range; expected decimal degrees from -90 to 90, north
positive``). Numbers are read as the options mode reads their shortest text, so ``lat=36.25``
here is ``--lat 36.25`` there; the angles and the height are then held in single precision as
the program holds them.
"""

from __future__ import annotations

import datetime as _dt
from typing import TYPE_CHECKING, Any, NamedTuple, Optional, Sequence, Union

import numpy as np

from . import _tidegen

if TYPE_CHECKING:  # pragma: no cover
    import pandas

__all__ = ["Series", "series", "network", "type_name", "quantity", "TIDE_TYPES", "open_well",
           "leaky", "transmissivity_from_phase", "conductance_from_phase", "response",
           "M2_PERIOD_HOURS", "O1_PERIOD_HOURS"]

#: The tide types by number, as ``--type`` names them.
TIDE_TYPES = {1: "gravity", 2: "tilt", 3: "strain", 4: "strain2", 5: "potential",
              6: "gravity-ellipsoid", 7: "tilt-ellipsoid", 8: "dilatation", 9: "shear"}

# The years the ephemeris covers, and so the years a record's times may lie in.
EPHEMERIS_YEARS = (1900, 2100)

Start = Union[str, _dt.datetime, np.datetime64]
Number = Union[float, int, str]


class Series(NamedTuple):
    """The times (``datetime64[ns]``, UTC) and the values (float64) of a series or network."""

    times: np.ndarray
    values: np.ndarray


def type_name(tide_type: Union[int, str]) -> str:
    """The name of a tide type given by its number (1 to 9) or its name."""
    return TIDE_TYPES[_tidegen.check_type(tide_type)]


def quantity(tide_type: Union[int, str]) -> str:
    """The quantity and unit of a tide type's values, as the CSV header names it."""
    return _tidegen.quantity(_tidegen.check_type(tide_type))


def _iso(name: str, when: Start | None) -> str | None:
    """A start or end as the options mode takes it: YYYY-MM-DDTHH:MM in UTC."""
    if when is None or isinstance(when, str):
        return when
    if isinstance(when, np.datetime64):
        if np.isnat(when):
            raise ValueError(f"{name}: NaT is not a time; expected a time in UTC")
        minutes = when.astype("datetime64[m]")
        if minutes != when:
            raise ValueError(f"{name}: {when} has seconds; expected whole minutes")
        return str(minutes)
    if isinstance(when, _dt.datetime):
        if when.tzinfo is None or when.utcoffset() is None:
            raise ValueError(
                f"{name}: {when.isoformat()} has no time zone; expected a datetime with a zone "
                "(tzinfo=datetime.timezone.utc, say), an ISO text in UTC or numpy.datetime64"
            )
        utc = when.astimezone(_dt.timezone.utc)
        if utc.second != 0 or utc.microsecond != 0:
            raise ValueError(f"{name}: {when.isoformat()} has seconds; expected whole minutes")
        return utc.strftime("%Y-%m-%dT%H:%M")
    raise TypeError(f"{name}: expected an ISO text, a datetime with a zone or numpy.datetime64")


def _flag(name: str, value: Any) -> bool:
    """A keyword that is True or False: a text ("no") or a number is refused, not read as true."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    raise TypeError(f"{name}: {value!r}; expected True or False")


def _steps(steps: int | None) -> int | None:
    if steps is None:
        return None
    if isinstance(steps, bool) or not isinstance(steps, (int, np.integer)):
        raise TypeError("steps: expected a whole number of steps")
    return int(steps)


def _zone(zone: Optional[str]) -> Any:
    """The tzinfo of a zone as --zone takes it: UTC, GMT, PST, +HH:MM or an IANA name."""
    if zone is None:
        return _dt.timezone.utc
    minutes, name = _tidegen.check_zone(zone)
    if name is None:
        return _dt.timezone(_dt.timedelta(minutes=minutes))
    import zoneinfo

    return zoneinfo.ZoneInfo(name)


def _frame(times: np.ndarray, values: np.ndarray, columns: Sequence[Any],
           tz: Any) -> "pandas.DataFrame":
    try:
        import pandas
    except ImportError as e:  # pragma: no cover - pandas is optional
        raise ImportError("as_frame=True needs pandas (Debian: python3-pandas)") from e
    index = pandas.DatetimeIndex(times, tz="UTC", name="time").tz_convert(tz)
    return pandas.DataFrame(np.atleast_2d(values).T, index=index, columns=list(columns), copy=False)


def series(
    start: Start,
    steps: int | None = None,
    *,
    end: Start | None = None,
    interval: Number = 1.0,
    lat: Number,
    lon: Number,
    height: Number = 0.0,
    type: Union[int, str, Sequence[Union[int, str]]] = "gravity",
    azimuth: Number = 0.0,
    earth: Optional[str] = None,
    love: Union[str, Sequence[float], None] = None,
    as_frame: bool = False,
    zone: Optional[str] = None,
) -> Union[Series, "pandas.DataFrame"]:
    """The tide at one station, as ``tidegen --start START --steps STEPS ... --format csv``.

    start
        The first time: an ISO text as ``--start`` takes it (``2024-03-01T00:00`` in UTC,
        ``2024-061T00:00``, ``:00`` and ``Z`` allowed, or with an offset such as ``-08:00``), a
        ``datetime`` with a zone, or a ``numpy.datetime64`` in UTC; whole minutes, years 1900
        to 2100.
    steps, end
        The number of steps, or the last time (every step whose time, to the second, is not
        after it); one of the two.
    interval
        Hours between steps, above 0 (held in single precision, as the program holds it); or a
        text with a unit (``"15s"``, ``"10min"``, ``"0.25h"``, ``"1d"``), a whole number of
        seconds, and then every step is exactly that many seconds after the one before.
    lat, lon, height
        Decimal degrees north (-90 to 90) and east (-180 to 360); metres above sea level.
    type
        The tide type, 1 to 9 or its name: gravity, tilt, strain, strain2, potential,
        gravity-ellipsoid, tilt-ellipsoid, dilatation, shear. Or a list of types as ``--type``
        takes it (``"gravity,dilatation,tilt@0,tilt@90"``, or a sequence of those), an azimuth
        after ``@`` for tilt and strain: then ``values`` has a row per type, each the series of
        that type alone, and the frame a column per type named as the CSV header names it.
    azimuth
        Degrees from north through east, for the tilts and strains.
    earth, love
        ``"rigid"`` (the default: the dialog's values) or ``"elastic"``: the body tide of an
        elastic earth, with the Love and Shida numbers ``love`` (h2, k2, l2 or h2, k2, l2, h3,
        k3, l3, as a text or a sequence; default the IERS 2010 nominal numbers; given alone they
        mean the elastic earth), as ``--earth`` and ``--love``.
    as_frame
        Return a pandas DataFrame indexed by a UTC DatetimeIndex, its one column named by the
        type's quantity (``gravity_microgal``), in place of ``Series(times, values)``.
    zone
        With ``as_frame``: the index in this zone, as ``--zone`` takes it (``UTC``, ``PST``,
        ``-08:00``, an IANA name such as ``America/Los_Angeles`` with its daylight saving), the
        same instants as the UTC times. The arrays are always in UTC.

    Raises ValueError with the options mode's message for a value it refuses.
    """
    as_frame = _flag("as_frame", as_frame)
    tz = _zone(zone)  # checked whether or not a frame is asked for
    times, values, names = _tidegen.series(
        _iso("start", start), _steps(steps), _iso("end", end), interval, lat, lon, height, type,
        azimuth, earth, love,
    )
    times = times.view("datetime64[ns]")
    if as_frame:
        return _frame(times, values, names, tz)
    return Series(times, values)


def _column(stations: Any, name: str, default: Any) -> Any:
    if name in stations.columns:
        return stations[name].tolist()
    if default is None:
        raise ValueError(f"stations: no column {name!r}; expected lat, lon and optionally height, type, azimuth")
    return default


def network(
    start: Start,
    steps: int | None = None,
    *,
    end: Start | None = None,
    interval: Number = 1.0,
    lat: Union[Sequence[Number], np.ndarray, None] = None,
    lon: Union[Sequence[Number], np.ndarray, Number, None] = None,
    height: Union[Sequence[Number], np.ndarray, Number] = 0.0,
    type: Union[Sequence[Union[int, str]], np.ndarray, int, str] = "gravity",
    azimuth: Union[Sequence[Number], np.ndarray, Number] = 0.0,
    stations: "pandas.DataFrame | None" = None,
    earth: Optional[str] = None,
    love: Union[str, Sequence[float], None] = None,
    jobs: int | None = None,
    as_frame: bool = False,
    zone: Optional[str] = None,
) -> Union[Series, "pandas.DataFrame"]:
    """Many stations over one time base: ``values[s]`` is what ``series`` gives for station s.

    The stations are arrays (or sequences) of ``lat`` and ``lon``, with ``height``, ``type`` and
    ``azimuth`` each one per station or one for all; or ``stations``, a pandas DataFrame with the
    stations table's columns (lat, lon, and optionally height, type, azimuth; other columns are
    ignored). The steps are computed on ``jobs`` threads (default: one per core), with the same
    values bit for bit whatever their number. ``earth`` and ``love`` are those of ``series``,
    for every station. Returns ``Series(times, values)`` with values of
    shape (stations, steps), or with ``as_frame=True`` a DataFrame with one column per station
    (named by the DataFrame's index, else 0, 1, ...), its index in ``zone`` as for ``series``.
    """
    import os

    labels: Sequence[Any] | None = None
    if stations is not None:
        if lat is not None or lon is not None:
            raise ValueError("stations: given with lat or lon; expected one or the other")
        lat = _column(stations, "lat", None)
        lon = _column(stations, "lon", None)
        height = _column(stations, "height", height)
        type = _column(stations, "type", type)
        azimuth = _column(stations, "azimuth", azimuth)
        labels = list(stations.index)
    if lat is None or lon is None:
        raise ValueError("lat and lon are missing; expected one value per station, or stations=")
    as_frame = _flag("as_frame", as_frame)
    tz = _zone(zone)  # checked whether or not a frame is asked for
    if jobs is None:
        jobs = min(os.cpu_count() or 1, _tidegen.MAX_JOBS)
    times, values = _tidegen.network(
        _iso("start", start), _steps(steps), _iso("end", end), interval, lat, lon, height, type,
        azimuth, earth, love, jobs,
    )
    times = times.view("datetime64[ns]")
    if as_frame:
        return _frame(times, values, labels if labels is not None else range(values.shape[0]),
                      tz)
    return Series(times, values)


# tidegen response: the well models, their inversions and the whole analysis.

#: The periods of M2 and O1 in hours, from their Doodson numbers.
M2_PERIOD_HOURS = 360.0 / 28.984104173844235
O1_PERIOD_HOURS = 360.0 / 13.943035598021532


def open_well(transmissivity: float, storativity: float, casing_radius: float,
              screen_radius: float, period_hours: float = M2_PERIOD_HOURS) -> tuple[float, float]:
    """The open-well model (Hsieh, Bredehoeft and Farr, 1987): the phase shift (degrees,
    negative when the level lags) and the amplitude ratio of a well's level to the confined
    aquifer's undrained head, for T (m^2/s), S, the radii (m) and the period (hours)."""
    from . import _response
    return _response.well_response(transmissivity, storativity, 0.0, casing_radius,
                                   screen_radius, period_hours)


def leaky(transmissivity: float, storativity: float, conductance: float, casing_radius: float,
          screen_radius: float, period_hours: float = M2_PERIOD_HOURS) -> tuple[float, float]:
    """The leaky model (Wang et al., 2018): as ``open_well`` with the vertical conductance
    K'/b' (1/s) of the layer above, which drains to the water table; the phase can be
    positive."""
    from . import _response
    return _response.well_response(transmissivity, storativity, conductance, casing_radius,
                                   screen_radius, period_hours)


def transmissivity_from_phase(phase_deg: float, storativity: float, casing_radius: float,
                              screen_radius: float,
                              period_hours: float = M2_PERIOD_HOURS) -> float:
    """T (m^2/s) of the open-well model whose phase shift is ``phase_deg`` for S; ValueError
    when none from 1e-12 to 1e3 m^2/s gives it."""
    from . import _response
    return _response.transmissivity_from_phase(phase_deg, storativity, casing_radius,
                                               screen_radius, period_hours)


def conductance_from_phase(phase_deg: float, transmissivity: float, storativity: float,
                           casing_radius: float, screen_radius: float,
                           period_hours: float = M2_PERIOD_HOURS) -> float:
    """K'/b' (1/s) of the leaky model whose phase shift (positive) is ``phase_deg`` for T, S."""
    from . import _response
    return _response.conductance_from_phase(phase_deg, transmissivity, storativity,
                                            casing_radius, screen_radius, period_hours)


def _seconds(times: Any) -> np.ndarray:
    """Seconds from 1970-01-01T00:00 UTC: datetime64 values (naive ones taken as UTC), or
    numbers that are seconds already."""
    array = np.asarray(times)
    if np.issubdtype(array.dtype, np.datetime64):
        if np.isnat(array).any():
            raise ValueError("times: NaT is not a time")
        if np.datetime_data(array.dtype)[0] == "ns":
            return array.astype(np.int64) / 1e9
        # In microseconds, which hold every year (a nanosecond datetime64 would wrap a year
        # before 1678 or after 2261 round into the ephemeris' years).
        return array.astype("datetime64[us]").astype(np.int64) / 1e6
    if array.dtype.kind in "UO":
        def one(t: Any) -> float:
            if isinstance(t, str):
                t = _dt.datetime.fromisoformat(t.replace("Z", "+00:00"))
            if isinstance(t, _dt.datetime):
                if t.tzinfo is not None:
                    t = t.astimezone(_dt.timezone.utc).replace(tzinfo=None)
                return float(np.datetime64(t, "us").astype(np.int64)) / 1e6
            return float(t)
        return np.array([one(t) for t in array.ravel()], dtype=np.float64).reshape(array.shape)
    return array.astype(np.float64)


def response(record: Any, level: Any = None, pressure: Any = None, *,
             pressure_unit: str | None = None, level_unit: str | None = None, lat: Number,
             lon: Number, height: Number = 0, casing_radius: float, screen_radius: float,
             thickness: float | None = None, storativity: float | None = None,
             transmissivity: float | None = None, poisson: float = 0.25, drift_degree: int = 2,
             pressure_lags: float | str = "auto", depth: bool = False, steps: bool = True,
             corrected: bool = False, brf_hours: float | None = None,
             **reading: Any) -> dict:
    """The analysis of ``tidegen response``. ``record`` is the record's file (read as the
    command reads it, by ``groundwater_tools.read_record`` with the ``reading`` keywords:
    ``delimiter``, ``time_column``, ``zone``, ``missing``, ``pressure_file``, ``absolute``,
    ``datum`` and the others; its times in the ephemeris' years 1900 to 2100, a time outside
    them refused as the command refuses it), a DataFrame as ``read_record`` returns it (a time
    index, a ``level`` and optionally a ``pressure`` column), or the times of arrays ``level`` and
    ``pressure``: datetime64 (UTC), ISO texts or datetimes with their offsets, or seconds from
    1970 UTC; increasing, gaps allowed. ``pressure_unit`` (m of water, the default; kPa, hPa,
    mbar, psi, ... as ``--pressure-unit``) and ``level_unit`` (m, cm, mm, ft, in) convert the
    arrays and the frame's columns as the reader converts a file's (a file's units row, else
    metres, for a file); ``depth=True`` takes the level as depth to water. Returns the report's
    numbers as the dict that ``tidegen response --json`` writes for the same record (``status``
    is ``"too short"`` when M2 and S2 cannot be fitted apart; with a file, ``left_out`` counts
    the rows without a level or a pressure). ``pressure_lags`` is ``"auto"`` (the reach of the
    barometric lags chosen by BIC up to 24 hours), ``"auto:HOURS"`` or a reach in hours in steps
    of the record's interval (0: the pressure at the same time only), as the command's
    ``--pressure-lags``; ``brf_hours=H``, as ``--brf-hours``, is ``pressure_lags="auto:H"``
    (refused beside another ``pressure_lags``). ``steps=False`` fits the level as it is, as ``--no-steps``: no level
    steps fitted, no spikes left out. The dict holds the barometric response function
    (``brf``: the lags in hours, B summed over the lag coefficients up to each, its coloured
    and white standard errors), its class with the reasons (``classification``) and the earth
    tide's admittance band by band with coherence (``admittance``), as the JSON does; its
    ``models`` holds the four well models fitted side by side (by rank, each with its
    parameters' intervals, misfit, AICc and fitted curve) and ``models_summary`` what the
    ranking says. ``corrected=True`` adds the corrected hydrograph that ``--corrected`` writes,
    as ``corrected``: a dict of ``time`` (datetime64, UTC), ``level`` and ``corrected``
    (metres) at each row analysed, the corrected level being the level without its fitted tidal
    part and its pressure's part about that part's mean (the drift and the steps kept), NaN on
    rows outside the fits (none for a record too short). A refused argument raises
    ValueError."""
    import json
    from . import _response
    depth = _flag("depth", depth)
    steps = _flag("steps", steps)
    corrected = _flag("corrected", corrected)
    if brf_hours is not None:
        if pressure_lags != "auto":
            raise ValueError("brf_hours: given with pressure_lags; expected one of them "
                             "(brf_hours=H is pressure_lags=\"auto:H\")")
        if isinstance(brf_hours, bool) or not isinstance(brf_hours, (int, float, np.number)):
            raise TypeError(f"brf_hours: {brf_hours!r}; expected hours from 0 to 744")
        if not 0 <= brf_hours <= 744:
            raise ValueError(f'brf_hours: "{brf_hours}" is out of range; expected hours from 0 '
                             "to 744")
        pressure_lags = "auto:%r" % float(brf_hours)
    if isinstance(drift_degree, bool) or not isinstance(drift_degree, (int, np.integer)):
        raise TypeError(f"drift_degree: {drift_degree!r}; expected a whole number from 0 to 10")
    if not 0 <= drift_degree <= 10:
        raise ValueError(f'drift_degree: "{drift_degree}" is out of range; expected a whole number '
                         "from 0 to 10")
    import os
    from . import _series
    from .records import _read_record

    left_out = None
    if isinstance(record, (str, os.PathLike)):
        if level is not None or pressure is not None:
            raise ValueError("level and pressure: given with a file; expected the file alone "
                             "(its columns by level_column= and pressure_column=)")
        for name, unit in (("pressure_unit", pressure_unit), ("level_unit", level_unit)):
            if unit is not None:
                reading[name] = unit
        # The years of the ephemeris, refused in the command's words.
        try:
            frame = _read_record(record, None, {**reading, "depth": depth}, EPHEMERIS_YEARS)
        except ValueError as e:
            years = " is outside the years %d to %d" % EPHEMERIS_YEARS
            if years not in str(e):
                raise
            raise ValueError(str(e).replace(years, " is outside the ephemeris; expected the "
                                                   "years %d to %d" % EPHEMERIS_YEARS)) from None
        if "level" not in frame:
            raise ValueError(f"{os.fspath(record)}: no level or depth column")
        times, level, pressure = frame["time"], frame["level"], frame.get("pressure")
        left_out = frame["left_out"]
        # Rows without a level, or without a pressure where there is a pressure column, are left
        # out of the analysis as the command leaves them out; left_out counts them.
        kept = np.isfinite(level)
        if pressure is not None:
            kept &= np.isfinite(pressure)
        if not kept.all():
            times, level = np.asarray(times)[kept], level[kept]
            pressure = None if pressure is None else pressure[kept]
        depth, pressure_unit, level_unit = False, None, None
    elif reading:
        raise TypeError(f"response() got an unexpected keyword argument {next(iter(reading))!r} "
                        "(the reader's keywords go with a file)")
    elif hasattr(record, "index") and hasattr(record, "columns"):
        if level is not None or pressure is not None:
            raise ValueError("level and pressure: given with a DataFrame; expected its columns "
                             "level and pressure")
        if "level" not in record.columns:
            raise ValueError("record: a DataFrame without a level column")
        index = record.index
        if getattr(index, "tz", None) is not None:
            index = index.tz_convert("UTC").tz_localize(None)
        times = np.asarray(index)
        level = record["level"].to_numpy(np.float64)
        pressure = record["pressure"].to_numpy(np.float64) if "pressure" in record.columns else None
    else:
        times = record
        if level is None:
            raise TypeError("response() needs level with times (or a file, or a DataFrame)")
    seconds = _seconds(times)
    level = np.asarray(level, dtype=np.float64)
    if level_unit is not None and level.ndim == 1:
        level = _series.to_metres(level, level_unit, "length", "level_unit")
    if depth:
        level = -level
    if pressure is not None:
        pressure = np.asarray(pressure, dtype=np.float64)
        if pressure_unit is not None and pressure.ndim == 1:
            pressure = _series.to_metres(pressure, pressure_unit, "pressure", "pressure_unit")
    for name, array in (("times", seconds), ("level", level), ("pressure", pressure)):
        if array is not None and array.ndim != 1:
            raise ValueError(f"{name}: an array of shape {array.shape}; expected one value per "
                             "row (one dimension)")
    text, levels = _response.analyse(seconds, level, pressure, lat, lon, height, casing_radius,
                                     screen_radius, thickness, storativity, transmissivity,
                                     poisson, int(drift_degree), pressure_lags, steps, corrected)
    report = json.loads(text)
    if levels is not None:
        nanoseconds = np.round(np.asarray(seconds, dtype=np.float64) * 1e9).astype(np.int64)
        report["corrected"] = {"time": nanoseconds.astype("datetime64[ns]"),
                               "level": np.array(level, dtype=np.float64), "corrected": levels}
    if left_out is not None:
        report["left_out"] = left_out
    return report
