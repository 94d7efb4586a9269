"""kaven's stream-aquifer model in Python: its deck as a model, its result columns as arrays.

``read_deck`` reads a deck as ``kaven`` reads it (the same checks; a deck that kaven refuses
raises ValueError with the refusal on one line). The ``Model`` holds the deck's values under the
deck's names, and its stress series as arrays; change them and ``simulate`` computes the model
after the deck's own checks, on the heap of that call, the interpreter's lock released. Its
arrays are, bit for bit, the columns of ``kaven --csv`` for the same deck. ``run`` writes the
same files as ``kaven [--csv CSV] DECK RESULTS [PLOT]``.

Functions that compute over a model (a fit to a well record, say) go beside ``simulate``: they
take a ``Model``, hand ``_arguments(model, ...)`` to a function of ``_kaven``, and wrap what it
returns as ``simulate`` does.
"""

from __future__ import annotations

import dataclasses
import os
from typing import TYPE_CHECKING, NamedTuple, Union

import numpy as np

from . import _kaven

if TYPE_CHECKING:  # pragma: no cover
    import pandas

__all__ = ["Model", "Result", "Fit", "StepStage", "read_deck", "simulate", "fit", "step_means", "run",
           "MAX_STRESS_STEPS"]

#: The most time steps a deck (and a model) may hold.
MAX_STRESS_STEPS: int = _kaven.MAX_STRESS_STEPS

_CODES = ("ISTRESS", "IPRINT", "IXL", "IAQ", "IXA", "NS")
_REALS = ("DELT", "XZERO", "XLL", "XAA", "XSTREAM", "AK", "AS", "AB", "AKT", "AST", "ABT",
          "ASYT", "X", "HINIT", "TINIT")
# The order in which the compiled module takes the model's values.
_FIELDS = ("TITLE1", "TITLE2") + _CODES + _REALS


@dataclasses.dataclass
class Model:
    """kaven's input model under the deck's names (see ``man kaven`` for each value's meaning).

    Lines 1-2: TITLE1, TITLE2 (70 columns each). Line 3: ISTRESS (0 stage, 1 recharge, 2 both),
    DELT (time step), IPRINT (0/1). Line 4: IXL (0 semi-infinite, 1 finite width), IAQ (0
    confined, 1-3 leaky), IXA (0/1 streambank). Line 5: XZERO, XLL, XAA, XSTREAM. Line 6: AK,
    AS, AB. Line 7: AKT, AST, ABT, ASYT. Line 8: X, HINIT, TINIT. Line 9: NS (Stehfest terms).
    The stress lines: TIME, STAGE, RECH, one value per step each; NT is their length.
    """

    TITLE1: str = ""
    TITLE2: str = ""
    ISTRESS: int = 0
    DELT: float = 1.0
    IPRINT: int = 0
    IXL: int = 0
    IAQ: int = 0
    IXA: int = 0
    XZERO: float = 1.0
    XLL: float = 0.0
    XAA: float = 0.0
    XSTREAM: float = 1.0
    AK: float = 1.0
    AS: float = 1e-5
    AB: float = 1.0
    AKT: float = 0.0
    AST: float = 0.0
    ABT: float = 0.0
    ASYT: float = 0.0
    X: float = 1.0
    HINIT: float = 0.0
    TINIT: float = 0.0
    NS: int = 12
    TIME: np.ndarray = dataclasses.field(default_factory=lambda: np.zeros(0))
    STAGE: np.ndarray = dataclasses.field(default_factory=lambda: np.zeros(0))
    RECH: np.ndarray = dataclasses.field(default_factory=lambda: np.zeros(0))

    @property
    def NT(self) -> int:
        """The number of time steps: the length of STAGE."""
        return int(np.size(self.STAGE))

    def copy(self) -> "Model":
        """A copy whose arrays are copies too."""
        return dataclasses.replace(self, TIME=np.array(self.TIME, dtype=np.float64),
                                   STAGE=np.array(self.STAGE, dtype=np.float64),
                                   RECH=np.array(self.RECH, dtype=np.float64))

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Model):
            return NotImplemented
        return all(
            np.array_equal(getattr(self, f.name), getattr(other, f.name))
            if f.name in ("TIME", "STAGE", "RECH") else getattr(self, f.name) == getattr(other, f.name)
            for f in dataclasses.fields(self)
        )


class Result(NamedTuple):
    """The time column and the result columns of a run, one float64 value per time step."""

    time: np.ndarray
    head: np.ndarray
    seepage: np.ndarray
    total_seepage: np.ndarray
    bank_storage: np.ndarray
    bank_storage_volume: np.ndarray


def read_deck(path: Union[str, os.PathLike]) -> Model:
    """The model of a deck, read and checked as kaven reads and checks it.

    Raises FileNotFoundError, PermissionError or OSError when the deck cannot be read (the
    report's text, ``severe (29): file not found, unit 15, file x.deck``), ValueError when kaven
    would refuse it (the refusal's message on one line). Its warnings (a decimal comma, a time
    column off the grid) are RuntimeWarnings.
    """
    values, time, stage, recharge = _kaven.read_deck(os.fspath(path))
    model = Model(**values)
    model.TIME, model.STAGE, model.RECH = time, stage, recharge
    return model


def _series(values: object, name: str) -> np.ndarray:
    """A series as a contiguous float64 array; anything but one dimension is refused, since
    flattening a table would make steps of its rows."""
    array = np.asarray(values, dtype=np.float64)
    if array.ndim != 1:
        raise ValueError(f"{name}: an array of shape {array.shape}; expected one value per step "
                         "(one dimension)")
    return np.ascontiguousarray(array)


def _arguments(model: Model, stage: object = None, recharge: object = None) -> tuple:
    """The model's values (a tuple in the order of _FIELDS) and its three series, NT steps
    each, as the core takes them."""
    if not isinstance(model, Model):
        raise TypeError("model: expected a groundwater_tools.kaven.Model (read_deck makes one)")
    values = [str(model.TITLE1), str(model.TITLE2)]
    for name in _CODES:
        value = getattr(model, name)
        if type(value) is not int:
            if isinstance(value, (bool, np.bool_)) or int(value) != value:
                raise ValueError(f"{name}: {value!r} is not a whole number")
            value = int(value)
        # The deck's fields hold 32-bit codes: beyond them, the deck's own check refuses the value
        # as out of its range, with its message.
        values.append(min(max(value, -2**31), 2**31 - 1))
    for name in _REALS:
        values.append(float(getattr(model, name)))
    stage_ = _series(model.STAGE if stage is None else stage, "stage")
    nt = stage_.size
    rech_ = _series(model.RECH if recharge is None else recharge, "recharge")
    if recharge is None and rech_.size != nt:
        rech_ = np.zeros(nt)
    time_ = _series(model.TIME, "TIME")
    if time_.size != nt:
        delt, tinit = values[_FIELDS.index("DELT")], values[_FIELDS.index("TINIT")]
        time_ = np.arange(nt, dtype=np.float64) * delt + tinit
    if rech_.size != nt:
        raise ValueError(f"recharge: {rech_.size} values for {nt} steps of stage; expected one per step")
    return tuple(values), time_, stage_, rech_


def simulate(
    model: Model,
    stage: object = None,
    recharge: object = None,
    jobs: int | None = None,
    as_frame: bool = False,
) -> Union[Result, "pandas.DataFrame"]:
    """The head, seepage, total seepage, bank storage and bank-storage volume of a model.

    ``stage`` and ``recharge`` replace the model's STAGE and RECH for this call (NT is then the
    stage's length; a recharge of another length than the model's is zero unless given). The
    model passes the deck's checks first: a value the deck would refuse raises ValueError with
    the refusal's message on one line. The superposition runs on up to ``jobs`` threads
    (default: one per core; a short run stays on one), with the same values whatever their
    number. Returns ``Result`` arrays owned by numpy (no copy is made of what the core wrote),
    or with ``as_frame=True`` a pandas DataFrame indexed by the time column, with the stage and
    recharge beside the results as in kaven's CSV table.
    """
    as_frame = _flag("as_frame", as_frame)
    values, time_, stage_, rech_ = _arguments(model, stage, recharge)
    result = Result(*_kaven.simulate(values, time_, stage_, rech_, jobs))
    if not as_frame:
        return result
    try:
        import pandas
    except ImportError as e:  # pragma: no cover - pandas is optional
        raise ImportError("as_frame=True needs pandas (Debian: python3-pandas)") from e
    frame = pandas.DataFrame(
        {name: getattr(result, name) for name in Result._fields[1:]}, copy=False,
        index=pandas.Index(result.time, name="time"))
    frame["stage"] = stage_
    frame["recharge"] = rech_
    return frame


class Fit(NamedTuple):
    """What ``fit`` returns: the numbers of ``kaven fit --json``.

    ``estimates`` maps each estimated name (``"AK/AS"`` for the diffusivity of a confined
    aquifer with AK and AS free) to a dict of start, estimate, standard_error, lower95, upper95
    (None where not determined) and logarithmic; ``covariance`` and ``correlation`` are those of
    the fit's coordinates, in the order of ``estimates`` (the logarithms of the positive values,
    HINIT as it stands); ``fitted`` is the fitted head at every observation and ``used`` whether
    it was fitted (after the warm-up); ``values`` the deck values after the fit; ``report`` the
    whole JSON document (flags, not_determined, residual statistics, the solver's reason);
    ``status`` how the fit ended (``"converged"``, ``"not converged"``, ``"at a limit"``, ``"no
    covariance"`` or ``"not finite"``: anything but the first is what ``kaven fit`` ends with
    status 3 for, the numbers kept) and ``reason`` why, empty when converged.
    """

    converged: bool
    estimates: dict
    covariance: np.ndarray
    correlation: np.ndarray
    fitted: np.ndarray
    used: np.ndarray
    values: dict
    report: dict
    status: str = "converged"
    reason: str = ""


def _free_names(free: object) -> list:
    """The free names as a list: a sequence of names, or one text of them, comma-separated."""
    if isinstance(free, str):
        return [name.strip() for name in free.split(",")]
    if isinstance(free, (bytes, bool)) or not hasattr(free, "__iter__"):
        raise TypeError(f"free: {free!r}; expected a list of deck names or a text such as "
                        '"AK,AS"')
    return [str(name) for name in free]


def _flag(name: str, value: object) -> bool:
    """A keyword that is True or False: a text ("no") or a number is refused, not read as true."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    raise TypeError(f"{name}: {value!r}; expected True or False")


_TIME_UNITS = {"s": 1.0, "min": 60.0, "h": 3600.0, "d": 86400.0}


def _without_missing_heads(times: object, heads: object, x: object, sigma: object) -> tuple:
    """The rows of a file or a DataFrame whose head is missing left out, as the command leaves
    them out: their count and the longest gap they leave in a well (the span between the kept rows
    around them, in the times' units; ``None`` when no row was left out), and the rows kept."""
    times = np.asarray(times, dtype=np.float64)
    heads = np.asarray(heads, dtype=np.float64)
    missing = ~np.isfinite(heads)
    if not missing.any():
        return None, (times, heads, x, sigma)
    wells = np.zeros(times.size) if x is None else np.asarray(x, dtype=np.float64)
    longest = 0.0
    i = 0
    while i < times.size:
        if not missing[i]:
            i += 1
            continue
        j = i
        while j + 1 < times.size and missing[j + 1] and wells[j + 1] == wells[i]:
            j += 1
        before = i - 1 if i > 0 and wells[i - 1] == wells[i] else i
        after = j + 1 if j + 1 < times.size and wells[j + 1] == wells[i] else j
        longest = max(longest, float(times[after] - times[before]))
        i = j + 1
    keep = ~missing
    kept = tuple(None if a is None else np.asarray(a, dtype=np.float64)[keep]
                 for a in (times, heads, x, sigma))
    return {"head": int(missing.sum()), "longest_gap": longest}, kept


def _observed(record: object, heads: object, x: object, sigma: object, origin: object,
              time_unit: object, reading: dict) -> tuple:
    """The observations of a file or a DataFrame: times in the deck's units, heads, x, sigma."""
    import datetime

    if heads is not None or x is not None or sigma is not None:
        raise ValueError("heads, x and sigma: given with a file or a DataFrame; expected its "
                         "columns head, x and sigma")
    if (origin is None) != (time_unit is None):
        raise ValueError("origin and time_unit: expected both (dated observations) or neither "
                         "(times in the deck's units)")
    if time_unit is not None and time_unit not in _TIME_UNITS:
        raise ValueError(f'time_unit: "{time_unit}" is not a unit of time; expected s, min, h or d')
    if isinstance(record, (str, os.PathLike)):
        from .records import _read_record

        if origin is None:
            reading.setdefault("time_format", "deck")
        frame = _read_record(record, None, reading)
        times = frame["time"]
    else:
        frame = {c: record[c].to_numpy(np.float64) for c in ("head", "x", "sigma")
                 if c in record.columns}
        times = np.asarray(record.index)
        if getattr(record.index, "tz", None) is not None:
            times = np.asarray(record.index.tz_convert("UTC").tz_localize(None))
    if "head" not in frame:
        raise ValueError("observations: no head column (head_column= names another)")
    if origin is not None:
        if not np.issubdtype(np.asarray(times).dtype, np.datetime64):
            raise ValueError("origin: given, but the times are not dates")
        start = origin
        if isinstance(start, str):
            start = datetime.datetime.fromisoformat(start.replace("Z", "+00:00"))
        if isinstance(start, datetime.datetime) and start.tzinfo is not None:
            start = start.astimezone(datetime.timezone.utc).replace(tzinfo=None)
        # In the times' own unit: a file's microseconds hold the years 0001 to 9999, a frame's
        # nanoseconds pandas' years.
        times = np.asarray(times)
        if np.datetime_data(times.dtype)[0] != "us":
            times = times.astype("datetime64[ns]")
        unit = np.datetime_data(times.dtype)[0]
        per_second = 1e6 if unit == "us" else 1e9
        start = np.datetime64(start, unit)
        times = (times - start).astype(np.int64) / per_second / _TIME_UNITS[time_unit]
    return times, frame["head"], frame.get("x"), frame.get("sigma")


def fit(
    model: Model,
    times: object,
    heads: object = None,
    free: "list[str] | str | None" = None,
    x: object = None,
    sigma: object = None,
    warm_up: float | None = None,
    huber: float | None = None,
    jobs: int | None = None,
    noise: str = "white",
    intervals: str | None = None,
    *,
    origin: object = None,
    time_unit: str | None = None,
    **reading: object,
) -> Fit:
    """Estimates the ``free`` deck values of ``model`` from observed heads, as ``kaven fit``.

    ``times`` are in the deck's units on or between its steps, ``heads`` the observed heads,
    ``x`` the wells' distances (default the model's X), ``sigma`` the observations' standard
    deviations (default equal weights), ``warm_up`` the time before which observations are not
    fitted, ``huber`` the scale of Huber's loss, ``noise`` ``"white"`` or ``"ar1"`` (errors
    correlated from row to row of a well as exp(-dt/tau), tau estimated; the report's ``tau``
    and ``phi``), as ``kaven fit --noise``; ``intervals`` ``"profile"`` (profile-likelihood
    intervals for every value beside the linear ones: the cost re-minimised over the other
    values), ``"linear"`` (none) or None (profiles for the values the report flags), as
    ``kaven fit --intervals``; the profile's ends are each estimate's ``profile_lower95`` and
    ``profile_upper95`` (None where not profiled or where the profile stays open on that side)
    and their time the report's ``profile_seconds``. The model passes the deck's checks first; a
    refused model, a name its codes do not use, a bad observation or fewer observations than
    free values raise ValueError with the command's message.

    ``times`` may also be the observed file (read as ``kaven fit`` reads it, by
    ``groundwater_tools.read_record`` with the ``reading`` keywords: ``head_column``,
    ``delimiter``, ``zone``, ``missing`` and the others), or a DataFrame as ``read_record``
    returns it, with ``head`` and optionally ``x`` and ``sigma`` columns. Its times are numbers
    in the deck's units, or, with ``origin`` (the deck's time 0, an ISO time in UTC or with its
    offset) and ``time_unit`` (s, min, h or d), dates, as ``--origin`` and ``--time-unit``.
    """
    import json

    if free is None:
        raise TypeError("fit() needs free: the deck names to estimate (a list, or \"AK,AS\")")
    left_out = None
    if isinstance(times, (str, os.PathLike)) or hasattr(times, "columns"):
        times, heads, x, sigma = _observed(times, heads, x, sigma, origin, time_unit, reading)
        left_out, (times, heads, x, sigma) = _without_missing_heads(times, heads, x, sigma)
    elif reading or origin is not None or time_unit is not None:
        raise TypeError("fit(): origin, time_unit and the reader's keywords go with a file or a "
                        "DataFrame")

    values, time_, stage_, rech_ = _arguments(model)
    optional = lambda a, name: None if a is None else _series(a, name)  # noqa: E731
    text = _kaven.fit(values, time_, stage_, rech_, _series(times, "times"),
                      _series(heads, "heads"), optional(x, "x"), optional(sigma, "sigma"),
                      _free_names(free),
                      None if warm_up is None else float(warm_up),
                      0.0 if huber is None else float(huber), jobs, str(noise),
                      None if intervals is None else str(intervals))
    report = json.loads(text)
    if left_out is not None:
        report["left_out"] = left_out

    def matrix(rows):
        return np.array([[np.nan if v is None else v for v in row] for row in rows],
                        dtype=np.float64)

    estimates = {e["name"]: {k: v for k, v in e.items() if k != "name"}
                 for e in report["estimates"]}
    return Fit(bool(report["converged"]), estimates, matrix(report["covariance"]),
               matrix(report["correlation"]),
               np.array(report["rows"]["fitted"], dtype=np.float64),
               np.array(report["rows"]["used"], dtype=bool), dict(report["deck_values"]),
               report, str(report["status"]), str(report["reason"]))


class StepStage(NamedTuple):
    """The steps' times and the stage of each step, as ``step_means`` gives them."""

    times: np.ndarray
    stage: np.ndarray


def _step_length(step: object, dated: bool) -> object:
    """A step as a timedelta64 in nanoseconds for dated readings ("15min", "1h", "1d", a
    datetime.timedelta or a numpy.timedelta64), or a positive number in the readings' own unit."""
    import datetime
    import re

    if not dated:
        if isinstance(step, (bool, np.bool_, str)) or not np.isfinite(float(step)) or float(step) <= 0:
            raise ValueError(f"step: {step!r}; expected a number above 0 in the times' unit")
        return float(step)
    if isinstance(step, str):
        found = re.fullmatch(r"(\d+)(s|min|h|d)", step.strip())
        if not found:
            raise ValueError(f"step: {step!r} is not a step; expected a whole number of s, min, h "
                             "or d (15min, 1h, 1d)")
        step = np.timedelta64(int(found.group(1)), found.group(2).replace("min", "m"))
    elif isinstance(step, datetime.timedelta):
        step = np.timedelta64(step)
    if not isinstance(step, np.timedelta64) or np.isnat(step):
        raise TypeError(f"step: {step!r}; expected a text such as 1h, a datetime.timedelta or a "
                        "numpy.timedelta64 for dated readings")
    step = step.astype("timedelta64[ns]")
    if step <= np.timedelta64(0, "ns"):
        raise ValueError(f"step: {step}; expected a step above 0")
    return step


def step_means(times: object, stage: object, step: object, *, start: object = None,
               steps: int | None = None) -> StepStage:
    """The stage of each step as kaven takes it, from readings at any times.

    kaven applies the change of stage between steps m-1 and m from the time of step m-1 on, so
    the stage of step m is best the mean over the step that ends at it; a reading at the step's
    time (``np.interp``) makes the computed head lead by half a step, and a fit of such a stage
    puts the diffusivity low (3.8 % low in docs/python.md's worked fit of the gauge year).
    Between two readings the stage changes linearly; each mean is the exact integral of those
    pieces over the step, divided by its length. The first step is the stage at ``start``, the
    level the aquifer starts from. ``kaven-gauge-to-deck --step-means`` is this function.

    ``times`` are increasing ``datetime64`` values (or numbers in any unit), ``stage`` the
    readings; ``step`` the step's length (``"15min"``, ``"1h"``, ``"1d"``, a timedelta, or a
    number for numeric times); ``start`` the first step's time (default the first reading) and
    ``steps`` their number (default as many as the readings cover). Returns ``StepStage(times,
    stage)``; a step outside the readings, a stage that is not a finite number or times out of
    order raise ValueError.
    """
    t = np.asarray(times)
    s = np.asarray(stage, dtype=np.float64)
    if t.ndim != 1 or s.ndim != 1 or t.shape != s.shape:
        raise ValueError(f"times and stage: shapes {t.shape} and {s.shape}; expected one "
                         "reading each, one dimension")
    if t.size < 2:
        raise ValueError("times: expected at least two readings")
    if not np.isfinite(s).all():
        k = int(np.flatnonzero(~np.isfinite(s))[0])
        raise ValueError(f"stage[{k}]: {s[k]!r} is not a finite number")
    dated = np.issubdtype(t.dtype, np.datetime64)
    length = _step_length(step, dated)
    if dated:
        t = t.astype("datetime64[ns]")
        if np.isnat(t).any():
            raise ValueError("times: NaT is not a time")
        first = t[0] if start is None else np.datetime64(start).astype("datetime64[ns]")
        # Seconds from the first reading: exact to the nanosecond over any record.
        x = (t - t[0]).astype(np.int64) / 1e9
        unit = length.astype(np.int64) / 1e9
        x0 = (first - t[0]).astype(np.int64) / 1e9
    else:
        t = t.astype(np.float64)
        first = t[0] if start is None else float(start)
        x, unit, x0 = t - t[0], length, first - t[0]
    if not (np.diff(x) > 0).all():
        k = int(np.flatnonzero(~(np.diff(x) > 0))[0]) + 1
        raise ValueError(f"times[{k}]: expected readings in increasing order of time")
    if steps is None:
        steps = int(np.floor((x[-1] - x0) / unit)) + 1 if x0 <= x[-1] else 0
    if isinstance(steps, bool) or not isinstance(steps, (int, np.integer)) or steps < 1:
        raise ValueError(f"steps: {steps!r}; expected a whole number of steps above 0")
    at = x0 + np.arange(steps) * unit
    outside = (at < x[0]) | (at > x[-1])
    if outside.any():
        k = int(np.flatnonzero(outside)[0])
        raise ValueError(f"step {k + 1} lies outside the readings; expected steps from the first "
                         "reading to the last")
    # The integral of the linear pieces from the first reading, of the stage less the first
    # reading (small sums, whatever the gauge's datum): at the readings, then at the steps.
    d = s - s[0]
    area = np.concatenate([[0.0], np.cumsum(np.diff(x) * (d[:-1] + d[1:]) / 2)])
    k = np.clip(np.searchsorted(x, at, side="right") - 1, 0, x.size - 2)
    w = (at - x[k]) / (x[k + 1] - x[k])
    level = d[k] + w * (d[k + 1] - d[k])
    integral = area[k] + (at - x[k]) * (d[k] + level) / 2
    means = np.empty(steps)
    means[0] = level[0]
    means[1:] = np.diff(integral) / unit
    step_times = first + np.arange(steps) * length if dated else first + np.arange(steps) * unit
    return StepStage(step_times, means + s[0])


def run(
    deck: Union[str, os.PathLike],
    results: Union[str, os.PathLike],
    plot: Union[str, os.PathLike, None] = None,
    csv: Union[str, os.PathLike, None] = None,
    jobs: int | None = None,
) -> None:
    """Writes the files of ``kaven [--csv CSV] DECK RESULTS [PLOT]``, byte for byte.

    A deck that kaven refuses still gets its results file (the message at its end), then raises
    ValueError with the refusal on one line; a file that cannot be opened, read or written raises
    FileNotFoundError, PermissionError or OSError with the report's text.
    """
    def name(p: Union[str, os.PathLike, None]) -> str | None:
        return None if p is None else os.fspath(p)

    _kaven.run(os.fspath(deck), os.fspath(results), name(plot), name(csv), jobs)
