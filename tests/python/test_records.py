"""groundwater_tools.read_record, and tidegen.response taking a file or a DataFrame: an export as
a logger writes one, read to the values worked out by hand; a record in kPa analysed as
`tidegen response --pressure-unit kPa` analyses it, bit for bit."""

import json

import numpy as np
import pytest

import groundwater_tools
from groundwater_tools import tidegen

pd = pytest.importorskip("pandas")

WELL = dict(lat=35.9, lon=-120.43, height=450, casing_radius=0.07, screen_radius=0.07,
            thickness=50, pressure_lags=6)

# Metadata lines, a semicolon header with quoted names, a units row, decimal commas, a missing
# level, civil times of a zone in summer (UTC+2).
EXPORT = (
    "Logger export;serial 0000\n"
    "Site;invented well 7\n"
    '"Time";"Level";"Pressure"\n'
    ";cm;kPa\n"
    "2024-06-01 12:00;5,0;101,325\n"
    "2024-06-01 13:00;;101,4\n"
    "2024-06-01 14:00;-7,5;-9999\n")


def test_an_export_as_a_logger_writes_it(tmp_path):
    path = tmp_path / "export.csv"
    path.write_text(EXPORT)
    frame = groundwater_tools.read_record(path, zone="Europe/Vienna", missing=-9999)
    assert list(frame.columns) == ["level", "pressure"]
    assert frame.index.name == "time" and str(frame.index.tz) == "UTC"
    assert list(frame.index) == [pd.Timestamp(f"2024-06-01T{h}:00Z") for h in (10, 11, 12)]
    np.testing.assert_array_equal(frame["level"], [5.0 / 100, np.nan, -7.5 / 100])
    np.testing.assert_array_equal(frame["pressure"], [101.325 / 9.80665, 101.4 / 9.80665, np.nan])
    # The level missing between 12:00 and 14:00 (local): a gap of 2 h.
    assert frame.attrs["left_out"] == {"level": 1, "pressure": 1, "longest_gap_hours": 2.0}
    plain = groundwater_tools.read_record(path, zone="+02:00", missing="-9999", as_frame=False)
    assert plain["time"][0] == np.datetime64("2024-06-01T10:00")
    np.testing.assert_array_equal(plain["pressure"], frame["pressure"])


@pytest.mark.parametrize("options, error, message", [
    (dict(delimiter="pipe"), ValueError,
     'delimiter: "pipe" is not a delimiter; expected comma, semicolon, tab or blanks'),
    (dict(time_format="excel"), ValueError,
     'time_format: "excel" is not a time format; expected iso, unix, spreadsheet or deck'),
    (dict(absolute="yes"), TypeError, "absolute: 'yes'; expected True or False"),
    (dict(colour=3), TypeError, "read_record() got an unexpected keyword argument 'colour'"),
])
def test_keywords_refused_as_the_options_are(tmp_path, options, error, message):
    path = tmp_path / "export.csv"
    path.write_text(EXPORT)
    with pytest.raises(error) as raised:
        groundwater_tools.read_record(path, **options)
    assert str(raised.value) == message


def test_a_refused_line_names_the_file_the_line_and_the_column(tmp_path):
    path = tmp_path / "export.csv"
    path.write_text(EXPORT.replace("-7,5", "x"))
    with pytest.raises(ValueError, match=rf"^{path}: line 7: .*level"):
        groundwater_tools.read_record(path, missing=-9999)


def test_a_kpa_record_is_analysed_as_the_program_analyses_it(source, tidegen_program, run_program,
                                                             tmp_path):
    well = pd.read_csv(source / "examples/tidegen/well_response.csv")
    well["pressure"] = [f"{p * 9.80665:.6f}" for p in well["pressure"]]
    path = tmp_path / "kpa.csv"
    well.to_csv(path, index=False)
    status, _out, err = run_program(
        tidegen_program, "response", "--lat", "35.9", "--lon", "-120.43", "--height", "450",
        "--casing-radius", "0.07", "--screen-radius", "0.07", "--thickness", "50",
        "--pressure-lags", "6", "--pressure-unit", "kPa", "--json", tmp_path / "r.json", path)
    assert status == 0, err
    program = json.loads((tmp_path / "r.json").read_text())
    from_file = tidegen.response(path, pressure_unit="kPa", **WELL)
    for key in ("barometric_efficiency", "aquifer", "waves", "residual_std_m"):
        assert from_file[key] == program[key], key
    frame = groundwater_tools.read_record(path, pressure_unit="kPa")
    assert tidegen.response(frame, **WELL)["barometric_efficiency"] == \
        program["barometric_efficiency"]
    # Arrays with their unit: kPa is no longer read as metres of water.
    arrays = pd.read_csv(path)
    times = pd.to_datetime(arrays["time"]).dt.tz_convert(None).to_numpy()
    be = tidegen.response(times, arrays["level"], arrays["pressure"], pressure_unit="kPa",
                          **WELL)["barometric_efficiency"]["regression"]["value"]
    assert be == program["barometric_efficiency"]["regression"]["value"]
    assert be == pytest.approx(0.6, abs=0.01)


def test_kaven_fit_takes_the_observed_file_or_a_dated_frame(source, tmp_path):
    from groundwater_tools import kaven

    start = kaven.read_deck(source / "examples/kaven/flood_wave_start.deck")
    rows = pd.read_csv(source / "examples/kaven/flood_wave_wells.csv")
    arrays = kaven.fit(start, rows["time"], rows["head"], free=["AK", "AS"], x=rows["x"])
    from_file = kaven.fit(start, source / "examples/kaven/flood_wave_wells.csv", free="AK,AS")
    assert from_file.estimates == arrays.estimates
    # The same observations dated: the deck's days from an origin, given with its offset.
    dated = pd.DataFrame({"head": rows["head"].to_numpy(), "x": rows["x"].to_numpy()},
                         index=pd.DatetimeIndex(np.datetime64("2025-03-01T00:00", "ns")
                                                + (rows["time"].to_numpy() * 86400e9).astype(
                                                    "timedelta64[ns]"), tz="UTC"))
    from_frame = kaven.fit(start, dated, free=["AK", "AS"], origin="2025-03-01T01:00+01:00",
                           time_unit="d")
    assert from_frame.estimates == arrays.estimates
    with pytest.raises(ValueError, match="origin and time_unit: expected both"):
        kaven.fit(start, dated, free="AK,AS", origin="2025-03-01")


def test_the_dict_holds_the_commands_years_and_the_frame_says_why_it_does_not(tmp_path):
    path = tmp_path / "r.csv"
    path.write_text("time,level\n0001-01-01T00:00,1\n1500-06-01T12:00:00.5,2\n"
                    "9999-12-31T23:59,3\n")
    plain = groundwater_tools.read_record(path, as_frame=False)
    assert list(plain["time"]) == [np.datetime64("0001-01-01T00:00"),
                                   np.datetime64("1500-06-01T12:00:00.5"),
                                   np.datetime64("9999-12-31T23:59")]
    with pytest.raises(ValueError, match=r'line 2: time "0001-01-01T00:00" is outside the years '
                                         r"1678 to 2261; pandas holds times from 1678 to 2261; "
                                         r"use as_frame=False$"):
        groundwater_tools.read_record(path)


def test_kaven_fit_takes_a_dated_file_of_any_of_the_commands_years(source, tmp_path):
    # The flood wave's observations dated from 1650 and from 2300, outside a nanosecond
    # datetime64: each fits to the very estimates of the deck's own days.
    from groundwater_tools import kaven

    start = kaven.read_deck(source / "examples/kaven/flood_wave_start.deck")
    wells = source / "examples/kaven/flood_wave_wells.csv"
    plain = kaven.fit(start, wells, free="AK,AS")
    rows = pd.read_csv(wells)
    for origin in ("1650-03-01T00:00", "2300-03-01T00:00"):
        dates = np.datetime64(origin, "s") + (rows["time"].to_numpy() * 86400).astype(
            "timedelta64[s]")
        path = tmp_path / "dated.csv"
        path.write_text("time,x,head\n" + "".join(
            f"{d}Z,{x},{h!r}\n" for d, x, h in zip(dates, rows["x"], rows["head"])))
        dated = kaven.fit(start, path, free="AK,AS", origin=origin, time_unit="d")
        assert dated.estimates == plain.estimates, origin


@pytest.mark.parametrize("time", ["1650-01-01T00:00Z", "1899-12-31T23:00Z", "2300-01-01T00:00Z"])
def test_a_response_file_outside_the_ephemeris_is_refused_as_the_command_refuses_it(
        tidegen_program, run_program, tmp_path, time):
    path = tmp_path / "r.csv"
    path.write_text(f"time,level,pressure\n2024-01-01T00:00Z,0.1,0.2\n{time},0.1,0.2\n")
    status, _out, err = run_program(
        tidegen_program, "response", "--lat", "35.9", "--lon", "-120.43", "--casing-radius",
        "0.07", "--screen-radius", "0.07", path)
    assert status != 0 and err.startswith(f"tidegen response: {path}: line 3: time ")
    with pytest.raises(ValueError) as refused:
        tidegen.response(path, **WELL)
    assert str(refused.value) == err[len("tidegen response: "):].rstrip("\n")
