"""Keywords refused with the words the programs' options are refused with, before anything is
computed: a value too large for a C++ integer, a bool or a table where a number or a column is
meant, a zone that is no zone whether or not it is used."""

import pathlib
import os

import numpy as np
import pytest

from groundwater_tools import kaven, tidegen

JOBS = "a whole number of worker threads from 1 to 1024"


@pytest.fixture()
def model():
    return kaven.read_deck(pathlib.Path(os.environ["GWT_SOURCE"]) / "examples/kaven/flood_wave.deck")


@pytest.mark.parametrize("name, value, message", [
    ("NS", 2**40, "NUMBER OF STEHFEST TERMS (NS) IS LESS THAN 2 OR GREATER THAN 20. PROGRAM STOPPED."),
    ("NS", -2**40, "NUMBER OF STEHFEST TERMS (NS) IS LESS THAN 2 OR GREATER THAN 20. PROGRAM STOPPED."),
    ("IAQ", 2**33, "AQUIFER TYPE (IAQ) IS INVALID. PROGRAM STOPPED."),
])
def test_a_code_beyond_the_decks_field_is_the_decks_refusal(model, name, value, message):
    setattr(model, name, value)
    with pytest.raises(ValueError) as raised:
        kaven.simulate(model)
    assert str(raised.value) == message


@pytest.mark.parametrize("jobs, error, message", [
    (2**31, ValueError, f'jobs: "2147483648" is out of range; expected {JOBS}'),
    (0, ValueError, f'jobs: "0" is out of range; expected {JOBS}'),
    (1.5, ValueError, f'jobs: "1.5" is not a whole number; expected {JOBS}'),
    (True, TypeError, "expected a number, not a bool"),
])
def test_jobs_as_jobs_is_refused(model, jobs, error, message):
    for call in (lambda: kaven.simulate(model, jobs=jobs),
                 lambda: tidegen.network("2024-01-01T00:00", 3, lat=[1.0], lon=[2.0], jobs=jobs)):
        with pytest.raises(error) as raised:
            call()
        assert str(raised.value) == message


@pytest.mark.parametrize("where, name", [("STAGE", "stage"), ("stage", "stage"),
                                         ("RECH", "recharge")])
def test_a_table_of_stages_is_not_flattened_into_steps(model, where, name):
    steps = model.NT
    table = np.column_stack([model.STAGE, model.STAGE])
    if where == "stage":
        call = lambda: kaven.simulate(model, stage=table)  # noqa: E731
    else:
        setattr(model, where, table)
        call = lambda: kaven.simulate(model)  # noqa: E731
    with pytest.raises(ValueError, match=rf"^{name}: an array of shape \({steps}, 2\)"):
        call()


def test_a_zone_is_checked_without_a_frame_too():
    for call in (tidegen.series, lambda *a, **k: tidegen.network(*a, **dict(k, lat=[45.0], lon=[7.0]))):
        with pytest.raises(ValueError, match=r'zone: "\.\./\.\./etc/passwd" is not a time zone'):
            call("2024-01-01T00:00", 3, lat=45.0, lon=7.0, zone="../../etc/passwd")


@pytest.mark.parametrize("call, name", [
    (lambda: tidegen.series("2024-01-01T00:00", 3, lat=45.0, lon=7.0, as_frame="no"), "as_frame"),
    (lambda: tidegen.network("2024-01-01T00:00", 3, lat=[45.0], lon=[7.0], as_frame=1), "as_frame"),
    (lambda: tidegen.response([0.0, 1.0], [0.0, 0.0], lat=45.0, lon=7.0, casing_radius=0.05,
                              screen_radius=0.05, depth="False"), "depth"),
])
def test_a_flag_is_true_or_false_not_a_text_or_number(call, name):
    with pytest.raises(TypeError, match=rf"^{name}: .*; expected True or False$"):
        call()


def test_free_names_as_a_list_or_one_text(source):
    import csv
    with open(source / "examples/kaven/flood_wave_wells.csv") as f:
        rows = list(csv.DictReader(f))
    start = kaven.read_deck(source / "examples/kaven/flood_wave_start.deck")
    args = ([float(r["time"]) for r in rows], [float(r["head"]) for r in rows])
    x = [float(r["x"]) for r in rows]
    as_list = kaven.fit(start, *args, free=["AK", "AS"], x=x)
    as_text = kaven.fit(start, *args, free="AK, AS", x=x)
    assert as_text.estimates == as_list.estimates
    with pytest.raises(TypeError, match="free: 5; expected a list of deck names"):
        kaven.fit(start, *args, free=5, x=x)
