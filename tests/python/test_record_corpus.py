"""Every export of examples/records/ read by groundwater_tools.read_record to the rows the
commands read from it: tidegen response's --csv table lists, row by row, the time as the file
writes it and the level in metres that the fit used, so the same keywords must give the same
rows, the same times (the file's texts read by hand with the export's own layout and zone) and
the same levels (to the table's six decimals)."""

import subprocess
from decimal import ROUND_HALF_EVEN, Decimal

import numpy as np
import pytest

import groundwater_tools

pd = pytest.importorskip("pandas")

STATION = ["--lat", "47.37", "--lon", "8.54", "--height", "410", "--casing-radius", "0.05",
           "--screen-radius", "0.05"]


def spreadsheet_days(texts):
    # The 1900 date system as spreadsheets count it after February 1900: day 0 is 1899-12-30.
    # Six decimals of a day are not whole seconds (45352.041667 is 01:00:00.0288): the instants
    # are held to the millisecond, worked out in exact decimal arithmetic.
    millis = [int((Decimal(t) * 86400000).to_integral_value(ROUND_HALF_EVEN)) for t in texts]
    return pd.Series(pd.Timestamp("1899-12-30", tz="UTC") + pd.to_timedelta(millis, unit="ms"))


# file, the options of the e2e rows, and how the table's time texts read as UTC instants.
CORPUS = [
    ("semicolon_metadata_decimal_comma.csv",
     dict(time_column="Date+Time", date_order="dmy", pressure_unit="hPa"),
     lambda t: pd.to_datetime(t, format="%d.%m.%Y %H:%M:%S").dt.tz_localize("UTC")),
    ("tab_units_row.txt", dict(zone="Europe/Zurich"),
     lambda t: pd.to_datetime(t, format="%Y-%m-%d %H:%M:%S").dt.tz_localize(
         "Europe/Zurich", ambiguous="raise", nonexistent="raise").dt.tz_convert("UTC")),
    ("spreadsheet_serial.csv",
     dict(time_format="spreadsheet", time_column="serial", missing="-9999"), spreadsheet_days),
    ("depth_toc_ft_psi.csv",
     dict(time_column="Date Time", date_order="mdy", depth_column="Depth to water (ft)",
          level_unit="ft", pressure_column="Barometer (psi)", pressure_unit="psi",
          datum="312.4"),
     lambda t: pd.to_datetime(t, format="%m/%d/%Y %I:%M %p").dt.tz_localize("UTC")),
    ("absolute_level_kpa.csv",
     dict(absolute=True, pressure_unit="kPa", pressure_file="barometer_other_times.csv"),
     lambda t: pd.to_datetime(t, format="%Y-%m-%dT%H:%MZ").dt.tz_localize("UTC")),
]


def command_line(options):
    args = []
    for key, value in options.items():
        args += ["--" + key.replace("_", "-")] + ([] if value is True else [value])
    return args


@pytest.mark.parametrize("name, options, instants", CORPUS, ids=[c[0] for c in CORPUS])
def test_read_as_the_response_reads_it(name, options, instants, source, tidegen_program,
                                       tmp_path):
    folder = source / "examples" / "records"
    path = folder / name
    if "pressure_file" in options:
        options = dict(options, pressure_file=str(folder / options["pressure_file"]))
    csv = tmp_path / "rows.csv"
    subprocess.run([tidegen_program, "response", *STATION, *command_line(options), "--csv",
                    csv, path], check=True, stdout=subprocess.DEVNULL)
    table = pd.read_csv(csv, dtype={"time": str})
    frame = groundwater_tools.read_record(path, **options)
    kept = frame[frame["level"].notna()]
    assert len(kept) == len(table)
    np.testing.assert_array_equal(kept.index, pd.DatetimeIndex(instants(table["time"])))
    np.testing.assert_allclose(kept["level"], table["level"], rtol=0, atol=5e-7)


def test_heads_read_as_the_fit_reads_them(source, kaven_program, tmp_path):
    # The fit's --csv table gives each fitted row's time (deck units), x and observed head.
    path = source / "examples" / "records" / "heads_semicolon_two_wells.csv"
    csv = tmp_path / "fit.csv"
    subprocess.run([kaven_program, "fit", "--free", "AK,AS", "--jobs", "1", "--csv", csv,
                    source / "examples" / "kaven" / "flood_wave_start.deck", path], check=True,
                   stdout=subprocess.DEVNULL)
    table = pd.read_csv(csv)
    frame = groundwater_tools.read_record(path, time_format="deck", as_frame=False)
    kept = ~np.isnan(frame["head"])
    np.testing.assert_array_equal(frame["time"][kept], table["time"])
    np.testing.assert_array_equal(frame["x"][kept], table["x"])
    np.testing.assert_array_equal(frame["head"][kept], table["observed"])
