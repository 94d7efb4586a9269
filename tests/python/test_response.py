"""groundwater_tools.tidegen's response functions against tidegen response: the analysis of the
shipped six-month record gives, bit for bit, the numbers of `tidegen response --json`; the well
models against scipy's Bessel functions where scipy is there; the refusals."""

import csv
import json

import numpy as np
import pytest

from groundwater_tools import tidegen

WELL = dict(lat=35.9, lon=-120.43, height=450, casing_radius=0.07, screen_radius=0.07,
            thickness=50, pressure_lags=6)


@pytest.fixture(scope="module")
def example(source):
    with open(source / "examples" / "tidegen" / "well_response.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    times = np.array([np.datetime64(r["time"].rstrip("Z")) for r in rows])
    return (source / "examples" / "tidegen" / "well_response.csv", times,
            np.array([float(r["level"]) for r in rows]),
            np.array([float(r["pressure"]) for r in rows]))


def without_texts(report):
    """The report without what names the record (its file, its times as written)."""
    report = dict(report)
    report.pop("observed")
    record = dict(report.pop("record"))
    record.pop("first")
    record.pop("last")
    report["record"] = record
    fit = dict(report.pop("level_fit"))
    fit.pop("t0")
    report["level_fit"] = fit
    return report


def test_response_is_the_programs(example, tidegen_program, run_program, tmp_path):
    path, times, level, pressure = example
    status, _out, err = run_program(
        tidegen_program, "response", "--lat", "35.9", "--lon", "-120.43", "--height", "450",
        "--casing-radius", "0.07", "--screen-radius", "0.07", "--thickness", "50",
        "--pressure-lags", "6", "--report", tmp_path / "r.txt", "--json", tmp_path / "r.json",
        path)
    assert status == 0, err
    program = json.loads((tmp_path / "r.json").read_text())
    ours = tidegen.response(times, level, pressure, **WELL)
    assert without_texts(ours) == without_texts(program)
    assert ours["record"]["first"] == "2024-01-01T00:00:00Z"
    # The four models, ranked: the record was made by the open well with T 1e-5 m^2/s.
    models = ours["models"]
    assert [m["rank"] for m in models] == [1, 2, 3, 4]
    assert models[0]["name"] == "open well"
    assert ours["models_summary"].startswith("the record supports the open well")
    T = models[0]["parameters"][0]
    assert T["name"] == "T" and T["low95"] < 1e-5 < T["high95"]
    # The same record as depth to water, and with ISO texts carrying an offset.
    texts = [str(t) + "+00:00" for t in times.astype("datetime64[m]")]
    assert tidegen.response(texts, -level, pressure, depth=True, **WELL) == ours


def test_the_defaults_are_the_programs(example, tidegen_program, run_program, tmp_path):
    # The reach of the lags chosen (auto:24) and steps sought, as the command does by default;
    # every estimate with its coloured error and the white one.
    path, times, level, pressure = example
    status, _out, err = run_program(
        tidegen_program, "response", "--lat", "35.9", "--lon", "-120.43", "--height", "450",
        "--casing-radius", "0.07", "--screen-radius", "0.07", "--thickness", "50",
        "--report", tmp_path / "r.txt", "--json", tmp_path / "r.json", path)
    assert status == 0, err
    program = json.loads((tmp_path / "r.json").read_text())
    well = dict(WELL)
    well.pop("pressure_lags")
    ours = tidegen.response(times, level, pressure, **well)
    assert without_texts(ours) == without_texts(program)
    assert ours["pressure_lags"]["chosen"] is True
    assert ours["steps"] == [] and ours["spikes"] == {"runs": 0, "values": 0}
    efficiency = ours["barometric_efficiency"]["regression"]
    assert efficiency["std_error_white"] > 0 and efficiency["std_error"] > 0
    assert tidegen.response(times, level, pressure, steps=False, **well)["steps"] == []


def test_corrected_is_the_programs(example, tidegen_program, run_program, tmp_path):
    # The corrected hydrograph of --corrected, row for row: the same values before their
    # rounding to the micrometre, empty where the first rows lack a lagged pressure.
    path, times, level, pressure = example
    status, _out, err = run_program(
        tidegen_program, "response", "--lat", "35.9", "--lon", "-120.43", "--height", "450",
        "--casing-radius", "0.07", "--screen-radius", "0.07", "--thickness", "50",
        "--pressure-lags", "6", "--report", tmp_path / "r.txt", "--corrected",
        tmp_path / "c.csv", path)
    assert status == 0, err
    with open(tmp_path / "c.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    ours = tidegen.response(times, level, pressure, corrected=True, **WELL)["corrected"]
    assert (ours["time"] == times.astype("datetime64[ns]")).all()
    texts = ["" if np.isnan(v) else "%.6f" % v for v in ours["corrected"]]
    assert texts == [r["corrected"] for r in rows]
    assert ["%.6f" % v for v in ours["level"]] == [r["level"] for r in rows]
    assert texts[:6] == [""] * 6 and texts[6] != ""
    assert "corrected" not in tidegen.response(times, level, pressure, **WELL)
    with pytest.raises(TypeError, match="corrected: 'yes'; expected True or False"):
        tidegen.response(times, level, pressure, corrected="yes", **WELL)


def test_brf_hours_is_the_reach_chosen_up_to_it(example):
    _path, times, level, pressure = example
    well = dict(WELL)
    well.pop("pressure_lags")
    ours = tidegen.response(times, level, pressure, brf_hours=6, **well)
    assert ours == tidegen.response(times, level, pressure, pressure_lags="auto:6", **well)
    assert ours["brf"]["reach_hours"] <= 6 and ours["pressure_lags"]["max_hours"] == 6
    with pytest.raises(ValueError, match="brf_hours: given with pressure_lags"):
        tidegen.response(times, level, pressure, brf_hours=6, **WELL)
    with pytest.raises(ValueError, match='brf_hours: "745" is out of range'):
        tidegen.response(times, level, pressure, brf_hours=745, **well)


def test_too_short_is_said():
    times = np.datetime64("2024-03-01T00:00") + np.arange(240) * np.timedelta64(1, "h")
    report = tidegen.response(times, np.sin(np.arange(240) / 2.0) * 0.01, **dict(
        WELL, pressure_lags=0))
    assert report["status"] == "too short"
    assert "M2 and S2" in report["statements"][0]


def test_models_and_inversions():
    phase, ratio = tidegen.open_well(1e-5, 1e-5, 0.07, 0.07)
    assert -14 < phase < -13 and 0.94 < ratio < 0.95
    # The inversion returns the T it was given; the leaky model's positive phase, its K'/b'.
    assert tidegen.transmissivity_from_phase(phase, 1e-5, 0.07, 0.07) == pytest.approx(1e-5,
                                                                                      rel=1e-9)
    leaky_phase, _ = tidegen.leaky(1e-3, 1e-4, 1e-7, 0.07, 0.07)
    assert leaky_phase > 0
    assert tidegen.conductance_from_phase(leaky_phase, 1e-3, 1e-4, 0.07, 0.07) == pytest.approx(
        1e-7, rel=1e-9)
    special = pytest.importorskip("scipy.special")
    # The open well with scipy's K0, K1 of complex argument at the O1 period.
    T, S, rc, rw = 3e-6, 1e-4, 0.05, 0.1
    omega = 2 * np.pi / (tidegen.O1_PERIOD_HOURS * 3600)
    z = np.sqrt(1j * omega * S / T) * rw
    want = 1 / (1 + 1j * omega * rc**2 * special.kv(0, z) / (2 * T * z * special.kv(1, z)))
    phase, ratio = tidegen.open_well(T, S, rc, rw, tidegen.O1_PERIOD_HOURS)
    assert phase == pytest.approx(np.degrees(np.angle(want)), abs=1e-10)
    assert ratio == pytest.approx(abs(want), abs=1e-12)


# The command line's words for the same values, named by the keyword.
@pytest.mark.parametrize("change, message", [
    (dict(lat=95), 'lat: "95" is out of range'),
    (dict(casing_radius=0.0), 'casing_radius: "0" is out of range; expected metres above 0 and '
                              "below 1000"),
    (dict(casing_radius=1e308), 'casing_radius: "1e+308" is out of range; expected metres above '
                                "0 and below 1000"),
    (dict(screen_radius=float("nan")), 'screen_radius: "nan" is not a decimal number; expected '
                                       "metres above 0 and below 1000"),
    (dict(thickness=1e308), 'thickness: "1e+308" is out of range; expected metres above 0 and '
                            "below 100000"),
    (dict(storativity=2.0), 'storativity: "2" is out of range; expected a value above 0 and '
                            "below 1"),
    (dict(pressure_lags=745), 'pressure_lags: expected "auto", "auto:HOURS" or hours from 0 to '
                              "744"),
    (dict(pressure_lags="auto:"), 'pressure_lags: expected "auto", "auto:HOURS" or hours'),
    (dict(pressure_lags="automatic"), 'pressure_lags: expected "auto", "auto:HOURS" or hours'),
    (dict(drift_degree=11), 'drift_degree: "11" is out of range; expected a whole number from 0 '
                            "to 10"),
    (dict(drift_degree=2**40), 'drift_degree: "1099511627776" is out of range'),
])
def test_refusals(example, change, message):
    _path, times, level, pressure = example
    with pytest.raises(ValueError) as raised:
        tidegen.response(times, level, pressure, **dict(WELL, **change))
    assert str(raised.value).startswith(message)


def test_times_outside_nanoseconds_are_not_wrapped_into_the_ephemeris(example):
    # The example's times moved back 584 years: a nanosecond datetime64 wraps 1440 to 2024.
    _path, times, level, pressure = example
    early = times.astype("datetime64[us]") - np.timedelta64(213302, "D")
    assert str(early[0]).startswith("1440-") and str(early.astype("datetime64[ns]")[0])[:2] == "20"
    for given in (early, [str(t) for t in early]):
        with pytest.raises(ValueError, match=r"^times\[0\]: expected a time in the years 1900 "
                                             "to 2100$"):
            tidegen.response(given, level, pressure, **WELL)


def test_a_table_is_not_taken_for_a_column(example):
    _path, times, level, pressure = example
    with pytest.raises(ValueError, match=r"level: an array of shape \(\d+, 1\)"):
        tidegen.response(times, level[:, None], pressure, **WELL)


def test_times_must_increase(example):
    _path, times, level, _pressure = example
    shuffled = times.copy()
    shuffled[10], shuffled[11] = shuffled[11], shuffled[10]
    with pytest.raises(ValueError, match=r"times\[11\]: expected times in increasing order"):
        tidegen.response(shuffled, level, **WELL)
    with pytest.raises(ValueError, match="open-well model"):
        tidegen.transmissivity_from_phase(5.0, 1e-5, 0.07, 0.07)


def test_a_file_with_missing_levels_as_the_command_reads_it(source, tidegen_program, run_program,
                                                           tmp_path):
    # Three rows without a level among 504: left out and counted, the numbers the command's.
    record = source / "examples" / "records" / "semicolon_metadata_decimal_comma.csv"
    options = dict(time_column="Date+Time", date_order="dmy", pressure_unit="hPa")
    status, _, stderr = run_program(
        tidegen_program, "response", "--lat", "47.37", "--lon", "8.54", "--height", "410",
        "--casing-radius", "0.05", "--screen-radius", "0.05", "--time-column", "Date+Time",
        "--date-order", "dmy", "--pressure-unit", "hPa", "--json", tmp_path / "r.json", record)
    assert status == 0, stderr
    command = json.loads((tmp_path / "r.json").read_text())
    result = tidegen.response(record, lat=47.37, lon=8.54, height=410, casing_radius=0.05,
                              screen_radius=0.05, **options)
    assert result["left_out"] == command["left_out"] == {"level": 3, "pressure": 0,
                                                         "longest_gap_hours": 4}
    for key in ("waves", "barometric_efficiency", "aquifer"):
        assert result[key] == command[key], key
    assert result["level_fit"]["values"] == command["level_fit"]["values"]
