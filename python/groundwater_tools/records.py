"""Field records in as they come: the reader of observed series that ``tidegen response`` and
``kaven fit`` read their files with, for Python.

``read_record(path, **options)`` reads a logger's, gauge's or spreadsheet's export: the delimiter
(comma, semicolon, tab or blanks) and the header found, metadata lines before it skipped, a
units row under it read, times in ISO 8601 (or day/month dates with ``date_order``, spreadsheet
serials, Unix seconds), the values in metres. The keywords are the commands' options with
underscores (``--time-column`` is ``time_column=``) and refuse what the options refuse, in their
words.
"""

from __future__ import annotations

import os
from typing import Any, Union

import numpy as np

from . import _series

__all__ = ["read_record", "ROLES"]

#: The columns read_record looks for, by role, and what their values are.
ROLES = {"level": "length", "depth": "length", "pressure": "pressure", "stage": "length",
         "head": "length", "x": "plain", "sigma": "plain"}

# The reader's options that take a text (each checked as its command-line option is).
_TEXT_OPTIONS = ("delimiter", "decimal", "header_line", "skip_lines", "time_column",
                 "time_format", "date_order", "missing", "level_column", "depth_column",
                 "pressure_column", "head_column", "level_unit", "pressure_unit", "datum",
                 "pressure_file", "max_gap")
_COLUMN_OPTIONS = {"level": "level_column", "depth": "depth_column", "pressure": "pressure_column",
                   "head": "head_column", "stage": "stage_column", "x": "x_column",
                   "sigma": "sigma_column"}
_WELL_OPTIONS = ("pressure_file", "datum", "max_gap")


def _text(name: str, value: Any) -> str:
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name}: {value!r}; expected a text or a number, not a bool")
    if isinstance(value, os.PathLike):
        return os.fspath(value)
    if isinstance(value, (list, tuple)) and name == "missing":
        return ",".join(_text(name, v) for v in value)
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    if isinstance(value, (float, np.floating)):
        return repr(float(value))
    if isinstance(value, str):
        return value
    raise TypeError(f"{name}: {value!r}; expected a text or a number")


def _flag(name: str, value: Any) -> bool:
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    raise TypeError(f"{name}: {value!r}; expected True or False")


def read_record(path: Union[str, os.PathLike], *, as_frame: bool | None = None,
                **options: Any) -> Any:
    """The record at ``path``: a pandas DataFrame indexed by UTC time (``time``, a
    DatetimeIndex; plain numbers with ``time_format="deck"``) with a column for each role the
    file holds (``level``, ``pressure``, ``stage``, ``head``, ``x``, ``sigma``) in metres (of
    water for the pressure), NaN where a value is missing; its ``attrs["left_out"]`` counts the
    rows without each value and gives the longest gap in hours. Without pandas (or with
    ``as_frame=False``), a dict of numpy arrays (``time`` as datetime64[us]) and ``left_out``.
    The dict holds the years 0001 to 9999, as the commands read them; pandas holds times from
    1678 to 2261 only, so a DataFrame is read from records within those years.

    Keywords, each as its option of ``tidegen response`` and ``kaven fit``: ``delimiter``
    (comma, semicolon, tab, blanks), ``decimal`` (point, comma), ``header_line``,
    ``skip_lines``, ``time_column`` (a name, a number from 1, or ``Date+Time``),
    ``time_format`` (iso, unix, spreadsheet, deck), ``date_order`` (dmy, mdy, ymd), ``zone``
    (for times without an offset: UTC, +HH:MM or an IANA name), ``missing`` (such as -9999),
    ``level_column``, ``depth_column``, ``pressure_column``, ``head_column``, ``stage_column``,
    ``x_column``, ``sigma_column``, ``level_unit``, ``pressure_unit``, ``stage_unit``,
    ``head_unit``. A well's record (``depth=True``, ``datum``, ``absolute=True``,
    ``pressure_file``, ``max_gap``) is read as ``tidegen response`` reads it: the level up
    positive (from depth to water, a datum or an absolute transducer and the barometer) and the
    pressure, rows without either left out and counted. A file or value refused raises
    ValueError naming the file, the line and the column.
    """
    if as_frame is not None:
        as_frame = _flag("as_frame", as_frame)
    pandas = None
    if as_frame is not False:
        try:
            import pandas
        except ImportError:
            if as_frame:
                raise ImportError("as_frame=True needs pandas (Debian: python3-pandas)") from None
    return _read_record(path, pandas, options)


def _read_record(path: Union[str, os.PathLike], pandas: Any, options: dict,
                 years: "tuple[int, int] | None" = None) -> Any:
    """read_record's record: a DataFrame with the module pandas (times in nanoseconds, the years
    1678 to 2261), else a dict whose times are datetime64[us] in the commands' years 0001 to
    9999, or in ``years`` where a command reads fewer."""
    texts = {}
    zone = None
    units = {"stage": "", "head": ""}
    choices = {role: "" for role in ROLES}
    well = depth = False
    for name, value in options.items():
        if name == "zone":
            zone = None if value is None else _text(name, value)
        elif name == "absolute":
            if _flag(name, value):
                texts["absolute"] = ""
                well = True
        elif name == "depth":
            depth = _flag(name, value)
            well = well or depth
        elif name in ("stage_unit", "head_unit"):
            units[name[:-5]] = _text(name, value)
        elif name in ("stage_column", "x_column", "sigma_column"):
            choices[name[:-7]] = _text(name, value)
        elif name in _TEXT_OPTIONS:
            texts[name] = _text(name, value)
            well = well or name in _WELL_OPTIONS
        else:
            raise TypeError(f"read_record() got an unexpected keyword argument {name!r}")
    for role, option in _COLUMN_OPTIONS.items():
        if option in texts and role in ("level", "depth", "pressure", "head"):
            choices[role] = texts[option]
    if well and any(choices[r] for r in ("stage", "head", "x", "sigma")):
        raise ValueError("stage, head, x and sigma columns are not read with a well's options "
                         "(depth, datum, absolute, pressure_file, max_gap)")
    roles = [_series.Role(role, choices[role], quantity,
                          texts.get("level_unit", "") if role in ("level", "depth") else
                          texts.get("pressure_unit", "") if role == "pressure" else
                          units.get(role, ""))
             for role, quantity in ROLES.items()]
    # Which option each role's column and unit came from is the reader's business in a well.
    reader_options = {name.replace("_", "-"): value for name, value in texts.items()
                      if well or name not in ("level_column", "depth_column", "pressure_column",
                                              "head_column", "level_unit", "pressure_unit")}
    deck = texts.get("time_format") == "deck"
    # The years a datetime64 in nanoseconds (pandas' times) holds, or the commands' years in
    # microseconds; any year for numbers of a deck.
    narrow = not deck and pandas is not None
    if years is None:
        years = (1678, 2261) if narrow else (1, 9999)
    try:
        got = _series.read(os.fspath(path), reader_options, zone, roles, well, depth, *years)
    except ValueError as e:
        if pandas is None or "outside the years 1678 to 2261" not in str(e):
            raise
        raise ValueError(f"{e}; pandas holds times from 1678 to 2261; use as_frame=False") from None
    columns = {}
    if not well:
        if "level" in got and "depth" in got:
            raise ValueError(f"{os.fspath(path)}: the header has a level ({got['names']['level']})"
                             f" and a depth ({got['names']['depth']}); expected one, or name it "
                             "with level_column or depth_column")
        if "depth" in got:
            got["level"] = -got.pop("depth")
            got["left_out"]["level"] = got["left_out"].pop("depth")
    for role in ("level", "pressure", "stage", "head", "x", "sigma"):
        if role in got:
            columns[role] = got[role]
    left_out = dict(got["left_out"])
    if not well:
        # Every row is kept, NaN where a value is missing: the rows without each value, and the
        # longest span between two rows that have it around rows that do not.
        gap = 0.0
        for role, values in columns.items():
            has = np.flatnonzero(~np.isnan(values))
            left_out[role] = int(values.size - has.size)
            if has.size > 1 and not deck:
                spans = np.diff(got["times"][has])[np.diff(has) > 1]
                gap = max(gap, float(spans.max()) / 3600.0 if spans.size else 0.0)
        left_out = {**{r: left_out[r] for r in columns}, "longest_gap_hours": gap}
    if deck:
        times = got["times"]
    else:
        microseconds = np.round(got["times"] * 1e6).astype(np.int64)
        times = ((microseconds * 1000).astype("datetime64[ns]") if narrow else
                 microseconds.astype("datetime64[us]"))
    if pandas is not None:
        index = (pandas.Index(times, name="time") if deck else
                 pandas.DatetimeIndex(times, name="time").tz_localize("UTC"))
        frame = pandas.DataFrame(columns, index=index)
        frame.attrs["left_out"] = left_out
        return frame
    return dict(time=times, **columns, left_out=left_out)
