"""groundwater_tools.kaven.fit against kaven fit --json: the same numbers for the shipped
flood-wave example, and the command's refusals as ValueError."""

import csv
import json

import numpy as np
import pytest

from groundwater_tools import kaven


def wells(source):
    with open(source / "examples" / "kaven" / "flood_wave_wells.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    return tuple(np.array([float(r[c]) for r in rows]) for c in ("time", "x", "head"))


def test_the_same_numbers_as_the_command(source, kaven_program, run_program, tmp_path):
    deck = source / "examples" / "kaven" / "flood_wave_start.deck"
    status, _, stderr = run_program(kaven_program, "fit", "--free", "AK,AS", "--json",
                                    tmp_path / "fit.json", "--jobs", "2", deck,
                                    source / "examples" / "kaven" / "flood_wave_wells.csv")
    assert status == 0, stderr
    command = json.loads((tmp_path / "fit.json").read_text())

    times, x, heads = wells(source)
    result = kaven.fit(kaven.read_deck(deck), times, heads, free=["AK", "AS"], x=x, jobs=3)
    assert result.converged
    assert (result.status, result.reason) == ("converged", "")
    assert list(result.estimates) == ["AK/AS"]
    for e in command["estimates"]:
        got = result.estimates[e["name"]]
        for key in ("start", "estimate", "standard_error", "lower95", "upper95"):
            assert got[key] == e[key], key
    assert np.array_equal(result.covariance, np.array(command["covariance"]))
    assert np.array_equal(result.fitted, np.array(command["rows"]["fitted"]))
    assert result.values == command["deck_values"]
    assert result.report["not_determined"] == ["AK", "AS"]
    assert abs(result.estimates["AK/AS"]["estimate"] / 5e5 - 1) < 0.01


def test_missing_heads_left_out_and_counted_as_the_command(source, kaven_program, run_program,
                                                          tmp_path):
    # One head missing in the first well (an empty cell), two in the second (NaN and -9999).
    deck = source / "examples" / "kaven" / "flood_wave_start.deck"
    heads = source / "tests" / "e2e" / "tables" / "kaven" / "fit_two_heads_missing.heads.csv"
    status, _, stderr = run_program(kaven_program, "fit", "--free", "AK,AS", "--jobs", "1",
                                    "--missing", "-9999", "--json", tmp_path / "fit.json", deck,
                                    heads)
    assert status == 0, stderr
    command = json.loads((tmp_path / "fit.json").read_text())
    assert command["left_out"] == {"head": 3, "longest_gap": 0.75}

    result = kaven.fit(kaven.read_deck(deck), heads, free="AK,AS", jobs=1, missing="-9999")
    assert result.report["left_out"] == command["left_out"]
    assert result.estimates["AK/AS"] == {k: v for k, v in command["estimates"][0].items()
                                         if k != "name"}


@pytest.mark.parametrize("change, message", [
    (dict(free=["XAA"]), "XAA is not used: the deck has no streambank"),
    (dict(sigma=[0.0] * 62), "observation 0: sigma 0 is not above zero"),
    (dict(times=[0.0], heads=[0.0], x=None, free=["AK", "HINIT"]),
     "1 observation for 2 free values"),
])
def test_refusals(source, change, message):
    times, x, heads = wells(source)
    args = dict(times=times, heads=heads, free=["AK"], x=x)
    args.update(change)
    model = kaven.read_deck(source / "examples" / "kaven" / "flood_wave_start.deck")
    with pytest.raises(ValueError, match=message):
        kaven.fit(model, **args)


def test_a_value_at_a_limit_is_not_converged(source):
    # Heads three times the flood wave's: more than any AK gives, so AK runs to the end of its
    # search range; the numbers are kept and the status says why.
    times, x, heads = wells(source)
    model = kaven.read_deck(source / "examples" / "kaven" / "flood_wave_start.deck")
    result = kaven.fit(model, times, 3 * heads, free=["AK"], x=x)
    assert not result.converged
    assert result.status == "at a limit"
    assert result.reason.startswith("AK ran to 1e+12 times its deck value")
    assert result.report["status"] == result.status and not result.report["converged"]
    assert np.isfinite(result.estimates["AK"]["estimate"])


def test_a_sigma_whose_weight_overflows_is_refused(source):
    times, x, heads = wells(source)
    sigma = np.full(times.size, 0.01)
    sigma[4] = 1e-310
    model = kaven.read_deck(source / "examples" / "kaven" / "flood_wave_start.deck")
    with pytest.raises(ValueError, match=r"line 4: sigma 1e-310 gives a weight"):
        kaven.fit(model, times, heads, free=["AK"], x=x, sigma=sigma)


def test_the_fit_writes_nothing_on_standard_error(source, capfd):
    # The solver's logging is set quiet at the module's import: a fit from every start, with
    # AR(1) noise, says nothing on the descriptor itself.
    times, x, heads = wells(source)
    model = kaven.read_deck(source / "examples" / "kaven" / "flood_wave_start.deck")
    capfd.readouterr()
    kaven.fit(model, times, heads, free=["AK", "AS"], x=x, noise="ar1")
    out, err = capfd.readouterr()
    assert (out, err) == ("", "")


def test_intervals_as_the_command_gives_them(source):
    # "profile" profiles every value: its ends bracket the estimate; "linear" profiles none.
    times, x, heads = wells(source)
    model = kaven.read_deck(source / "examples" / "kaven" / "flood_wave_start.deck")
    profiled = kaven.fit(model, times, heads, free=["AK"], x=x, intervals="profile")
    assert profiled.converged
    ak = profiled.estimates["AK"]
    assert ak["profile_lower95"] < ak["estimate"] < ak["profile_upper95"]
    assert profiled.report["profile_seconds"] >= 0
    linear = kaven.fit(model, times, heads, free=["AK"], x=x, intervals="linear")
    assert linear.estimates["AK"]["profile_lower95"] is None
    assert linear.estimates["AK"]["estimate"] == ak["estimate"]
    with pytest.raises(ValueError, match='intervals: "wide" is not a kind of interval'):
        kaven.fit(model, times, heads, free=["AK"], x=x, intervals="wide")
