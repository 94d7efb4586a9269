"""groundwater_tools.tidegen against tidegen --format csv: the same request gives the same values
(after their rounding to float32) and the same times; the refusals are the options mode's."""

import datetime as dt
from fractions import Fraction
import random
import threading

import numpy as np
import pytest

from groundwater_tools import tidegen

TYPE_NAMES = ["gravity", "tilt", "strain", "strain2", "potential", "gravity-ellipsoid",
              "tilt-ellipsoid", "dilatation", "shear"]


def read_csv(text):
    """tidegen's CSV: ISO times with their offsets, and the values as float32."""
    lines = text.decode().splitlines()
    times, values = [], []
    for line in lines[1:]:
        iso, _day, value = line.split(",")
        times.append(np.datetime64(dt.datetime.fromisoformat(iso).astimezone(dt.timezone.utc)
                                   .replace(tzinfo=None), "s"))
        values.append(np.float32(value))
    return lines[0], np.array(times), np.array(values, dtype=np.float32)


def cli(run_program, program, request, zone="UTC"):
    args = [program, "--start", request["start"], "--interval", request["interval"],
            "--lat", request["lat"], "--lon", request["lon"], "--height", request["height"],
            "--type", request["type"], "--azimuth", request["azimuth"], "--zone", zone,
            "--earth", request.get("earth", "rigid"), "--format", "csv", "--output", "-"]
    if "steps" in request:
        args += ["--steps", str(request["steps"])]
    else:
        args += ["--end", request["end"]]
    status, out, err = run_program(*args)
    assert status == 0, err
    return read_csv(out)


def random_requests(count, seed):
    rng = random.Random(seed)
    for _ in range(count):
        year = rng.randint(1900, 2100)
        start = dt.datetime(year, 1, 1, tzinfo=dt.timezone.utc) + dt.timedelta(
            minutes=rng.randrange(365 * 1440))
        yield {
            "start": start.strftime("%Y-%m-%dT%H:%M"),
            "steps": rng.choice([1, 2, 17, 600, 1500]),
            # Hours held in single precision, and exact intervals with a unit.
            "interval": rng.choice(["1", "0.25", "0.1", "0.0166667", "3.3", "24", "15s", "10min",
                                    "0.25h", "1d"]),
            "earth": rng.choice(["rigid", "elastic"]),
            "lat": repr(round(rng.uniform(-90, 90), rng.randint(0, 5))),
            "lon": repr(round(rng.uniform(-180, 360), rng.randint(0, 5))),
            "height": repr(round(rng.uniform(-400, 4000), 1)),
            "type": rng.choice([str(rng.randint(1, 9)), rng.choice(TYPE_NAMES)]),
            "azimuth": repr(round(rng.uniform(-360, 360), 2)),
        }


def package(r):
    """The same request from Python, its numbers as Python floats."""
    interval = r["interval"] if r["interval"][-1].isalpha() else float(r["interval"])
    return tidegen.series(r["start"], r["steps"], interval=interval,
                          lat=float(r["lat"]), lon=float(r["lon"]), height=float(r["height"]),
                          type=r["type"], azimuth=float(r["azimuth"]), earth=r["earth"])


def same_times(times_ns, csv_times):
    # The CSV shows each time rounded to the second.
    seconds = (times_ns.astype("datetime64[ns]").astype(np.int64) + 500_000_000) // 1_000_000_000
    assert np.array_equal(seconds, csv_times.astype(np.int64))


@pytest.mark.parametrize("request_", list(random_requests(32, 20)),
                         ids=lambda r: f"{r['start']}-{r['type']}-{r['interval']}-{r['earth']}")
def test_series_is_the_csv_bit_for_bit(run_program, tidegen_program, request_):
    zone = random.Random(request_["start"]).choice(["UTC", "PST", "+05:30", "-03:00", "+13:45"])
    header, csv_times, csv_values = cli(run_program, tidegen_program, request_, zone)
    result = package(request_)
    assert result.values.dtype == np.float64
    assert np.array_equal(result.values.astype(np.float32).view(np.uint32), csv_values.view(np.uint32))
    same_times(result.times, csv_times)
    assert header.split(",")[2] == tidegen.quantity(request_["type"])


def test_end_counts_the_steps_as_the_options_mode_does(run_program, tidegen_program):
    request = {"start": "2024-06-01T00:00", "end": "2024-06-02T00:00", "interval": "0.1",
               "lat": "-33.8688", "lon": "151.2093", "height": "0", "type": "dilatation",
               "azimuth": "0"}
    _, csv_times, csv_values = cli(run_program, tidegen_program, request)
    result = tidegen.series("2024-06-01T00:00", end="2024-06-02T00:00", interval=0.1,
                            lat=-33.8688, lon=151.2093, type="dilatation")
    assert result.values.size == csv_values.size == 241
    assert np.array_equal(result.values.astype(np.float32), csv_values)
    same_times(result.times, csv_times)


def test_a_start_as_text_datetime_or_datetime64_is_one_instant():
    kw = dict(steps=30, interval=0.5, lat=46.5, lon=8.0, type="tilt", azimuth=30)
    text = tidegen.series("2010-07-01T12:00", **kw)
    zoned = tidegen.series(dt.datetime(2010, 7, 1, 14, 0, tzinfo=dt.timezone(dt.timedelta(hours=2))), **kw)
    numpy = tidegen.series(np.datetime64("2010-07-01T12:00"), **kw)
    ordinal = tidegen.series("2010-182T12:00Z", **kw)
    for other in (zoned, numpy, ordinal):
        assert np.array_equal(text.values, other.values)
        assert np.array_equal(text.times, other.times)
    assert text.times[0] == np.datetime64("2010-07-01T12:00", "ns")
    assert text.times[1] - text.times[0] == np.timedelta64(30, "m")


def test_step_times_are_exact_multiples_of_the_single_precision_interval():
    # 0.1 hours is 0.100000001490116... in single precision: 360.0000053644180 s a step.
    result = tidegen.series("2000-01-01T00:00", 1001, interval=0.1, lat=0, lon=0)
    elapsed = (result.times - result.times[0]).astype(np.int64)
    step = Fraction(float(np.float32(0.1))) * 3600 * 10**9  # exact, in nanoseconds
    exact = [round(k * step) for k in range(1001)]  # to nearest, ties to even
    assert elapsed.tolist() == exact
    # An interval with a unit is exact: every step 600 s after the one before.
    tens = tidegen.series("2000-01-01T00:00", 1001, interval="10min", lat=0, lon=0)
    assert (np.diff(tens.times) == np.timedelta64(600, "s")).all()


def test_love_numbers_are_those_of_the_option(run_program, tidegen_program):
    request = {"start": "2024-03-01T00:00", "steps": 300, "interval": "10min", "lat": "36.25",
               "lon": "-116.75", "height": "690", "type": "tilt", "azimuth": "30"}
    for love in ["0.62,0.3,0.085", "0.6,0.3,0.08,0.29,0.09,0.01"]:
        status, out, err = run_program(tidegen_program, "--start", request["start"], "--steps", "300",
                                       "--interval", "10min", "--lat", "36.25", "--lon", "-116.75",
                                       "--height", "690", "--type", "tilt", "--azimuth", "30",
                                       "--love", love, "--format", "csv", "--output", "-")
        assert status == 0, err
        _, _, csv_values = read_csv(out)
        for given in (love, [float(x) for x in love.split(",")]):
            result = tidegen.series("2024-03-01T00:00", 300, interval="10min", lat=36.25,
                                    lon=-116.75, height=690, type="tilt", azimuth=30, love=given)
            assert np.array_equal(result.values.astype(np.float32), csv_values)
    rigid = tidegen.series("2024-03-01T00:00", 300, lat=36.25, lon=-116.75, type=1)
    elastic = tidegen.series("2024-03-01T00:00", 300, lat=36.25, lon=-116.75, type=1, earth="elastic")
    # The gravimetric factor of degree 2, 1 + h2 - 3/2 k2 = 1.155 for the nominal numbers.
    big = np.abs(rigid.values) > 50
    assert np.all(np.abs(elastic.values[big] / rigid.values[big] - 1.155) < 0.01)
    with pytest.raises(ValueError, match='love: given with earth="rigid"'):
        tidegen.series("2024-03-01T00:00", 3, lat=0, lon=0, earth="rigid", love="0.6,0.3,0.08")
    with pytest.raises(ValueError, match="earth: "):
        tidegen.series("2024-03-01T00:00", 3, lat=0, lon=0, earth="plastic")


def test_a_type_list_is_the_csv_table_of_the_types_column_by_column(run_program, tidegen_program):
    types = "gravity,dilatation,tilt@0,tilt@90,strain@30,shear"
    status, out, err = run_program(tidegen_program, "--start", "2024-06-01T00:00", "--steps", "500",
                                   "--interval", "15min", "--lat", "-33.87", "--lon", "151.21",
                                   "--azimuth", "10", "--type", types, "--earth", "elastic",
                                   "--format", "csv", "--output", "-")
    assert status == 0, err
    lines = out.decode().splitlines()
    table = np.array([[np.float32(v) for v in line.split(",")[2:]] for line in lines[1:]])
    for given in (types, types.split(",")):
        result = tidegen.series("2024-06-01T00:00", 500, interval="15min", lat=-33.87, lon=151.21,
                                azimuth=10, type=given, earth="elastic")
        assert result.values.shape == (6, 500)
        assert np.array_equal(result.values.astype(np.float32), table.T)
    frame = tidegen.series("2024-06-01T00:00", 500, interval="15min", lat=-33.87, lon=151.21,
                           azimuth=10, type=types, earth="elastic", as_frame=True)
    assert list(frame.columns) == lines[0].split(",")[2:]
    with pytest.raises(ValueError, match="type: "):
        tidegen.series("2024-06-01T00:00", 5, lat=0, lon=0, type="tilt@0,tilt@0")


def test_the_type_names_are_the_options_names():
    for number, name in tidegen.TIDE_TYPES.items():
        assert tidegen.type_name(name) == tidegen.type_name(number) == name
        assert tidegen.type_name(name.upper()) == name


def test_network_rows_are_the_series_of_each_station_on_any_number_of_threads():
    lat = [36.25, -33.8688, 64.0, 0.0]
    lon = [-116.75, 151.2093, -21.9, 359.5]
    types = [1, "dilatation", 3, 9]
    one = tidegen.network("2024-01-01T00:00", 9000, interval=0.25, lat=lat, lon=lon, type=types,
                          azimuth=45, height=[10, 20, 30, 40], jobs=1)
    many = tidegen.network("2024-01-01T00:00", 9000, interval=0.25, lat=lat, lon=lon, type=types,
                           azimuth=45, height=[10, 20, 30, 40], jobs=7)
    assert one.values.shape == (4, 9000)
    assert np.array_equal(one.values, many.values)
    for s in range(4):
        alone = tidegen.series("2024-01-01T00:00", 9000, interval=0.25, lat=lat[s], lon=lon[s],
                               type=types[s], azimuth=45, height=[10, 20, 30, 40][s])
        assert np.array_equal(alone.values, one.values[s])


def test_network_takes_the_stations_table_columns_from_a_data_frame():
    pandas = pytest.importorskip("pandas")
    table = pandas.DataFrame({"lat": [36.25, -41.3], "lon": [-116.75, 174.8],
                              "type": ["gravity", "tilt"], "azimuth": [0, 90],
                              "output": ["a.csv", "b.csv"]}, index=["well7", "wellington"])
    frame = tidegen.network("2024-03-01T00:00", 48, stations=table, as_frame=True)
    assert list(frame.columns) == ["well7", "wellington"]
    assert str(frame.index.tz) == "UTC"
    alone = tidegen.series("2024-03-01T00:00", 48, lat=-41.3, lon=174.8, type="tilt", azimuth=90)
    assert np.array_equal(frame["wellington"].to_numpy(), alone.values)


@pytest.mark.parametrize("zone", ["America/Los_Angeles", "Australia/Sydney", "+05:30", "PST", "UTC"])
def test_a_frame_in_a_zone_shows_the_times_of_the_csv_in_that_zone(run_program, tidegen_program, zone):
    pytest.importorskip("pandas")
    # Across the change to daylight saving in both hemispheres' zones.
    args = ["--start", "2024-04-06T12:00", "--steps", "30", "--interval", "0.5", "--lat", "-33.87",
            "--lon", "151.21", "--zone", zone, "--format", "csv", "--output", "-"]
    status, out, err = run_program(tidegen_program, *args)
    assert status == 0, err
    iso = [line.split(",")[0] for line in out.decode().splitlines()[1:]]
    frame = tidegen.series("2024-04-06T12:00", 30, interval=0.5, lat=-33.87, lon=151.21,
                           as_frame=True, zone=zone)
    # The same instants, shown at the same wall-clock times (pandas does not keep the fold of an
    # hour that repeats, so the offsets are compared through the instants).
    instants = [dt.datetime.fromisoformat(t).astimezone(dt.timezone.utc) for t in iso]
    assert [t.to_pydatetime() for t in frame.index.tz_convert("UTC")] == instants
    assert [t.strftime("%Y-%m-%dT%H:%M:%S") for t in frame.index] == [t[:19] for t in iso]
    with pytest.raises(ValueError, match="zone: "):
        tidegen.series("2024-04-06T12:00", 3, lat=0, lon=0, as_frame=True, zone="Mars/Olympus")


def test_series_as_frame_has_a_utc_index_and_the_quantity_as_its_column():
    pandas = pytest.importorskip("pandas")
    frame = tidegen.series("2024-03-01T00:00", 5, lat=1, lon=2, type=8, as_frame=True)
    assert list(frame.columns) == ["dilatation_ppb"]
    assert frame.index[0] == pandas.Timestamp("2024-03-01T00:00", tz="UTC")


@pytest.mark.parametrize("args,cli_args,message", [
    (dict(lat=95), ["--lat", "95"], 'lat: "95" is out of range; expected decimal degrees from -90 to 90, north positive'),
    (dict(lon="east"), ["--lon", "east"], 'lon: "east" is not a decimal number'),
    (dict(type="gravitty"), ["--type", "gravitty"], 'type: "gravitty" is not a tide type'),
    (dict(interval=0), ["--interval", "0"], 'interval: "0" is not above 0'),
    (dict(start="1899-12-31T23:00"), ["--start", "1899-12-31T23:00"], "is outside the years the ephemeris is made for"),
    (dict(start="2023-02-29T00:00"), ["--start", "2023-02-29T00:00"], "is an impossible date"),
    (dict(steps=0), ["--steps", "0"], 'steps: "0" is not 1 or more'),
    (dict(end="2023-12-31T00:00", steps=None), ["--end", "2023-12-31T00:00"], 'end: "2023-12-31T00:00" is before the start'),
])
def test_refusals_are_value_errors_with_the_options_mode_message(run_program, tidegen_program,
                                                                 args, cli_args, message):
    call = dict(start="2024-01-01T00:00", steps=10, lat=10, lon=10)
    call.update(args)
    with pytest.raises(ValueError) as refused:
        tidegen.series(call.pop("start"), call.pop("steps"), **call)
    assert message in str(refused.value)
    defaults = {"--start": "2024-01-01T00:00", "--steps": "10", "--lat": "10", "--lon": "10"}
    given = dict(zip(cli_args[::2], cli_args[1::2]))
    if "--end" in given:
        defaults.pop("--steps")
    defaults.update(given)
    argv = [x for kv in defaults.items() for x in kv]
    status, _, err = run_program(tidegen_program, *argv, "--output", "-")
    assert status == 2
    # The program's line names the option, the package's the argument: the rest is the same.
    assert str(refused.value).split(": ", 1)[1] in err


@pytest.mark.parametrize("start,why", [
    (dt.datetime(2024, 1, 1), "has no time zone"),
    (dt.datetime(2024, 1, 1, 0, 0, 30, tzinfo=dt.timezone.utc), "has seconds"),
    (np.datetime64("2024-01-01T00:00:01"), "has seconds"),
    (np.datetime64("NaT"), "NaT is not a time"),
])
def test_starts_that_are_not_whole_minutes_in_utc_are_refused(start, why):
    with pytest.raises(ValueError, match=why):
        tidegen.series(start, 3, lat=0, lon=0)


def test_times_beyond_datetime64_are_refused_not_wrapped():
    with pytest.raises(ValueError, match="2262-04-11"):
        tidegen.series("2100-01-01T00:00", 3, interval=1e9, lat=0, lon=0)


def test_python_threads_compute_at_once_with_the_serial_values():
    kw = dict(interval=0.1, lat=-33.87, lon=151.21, type="strain", azimuth=20)
    serial = [tidegen.series(f"20{10 + k}-01-01T00:00", 20000, **kw).values for k in range(6)]
    results = [None] * 6

    def work(k):
        results[k] = tidegen.series(f"20{10 + k}-01-01T00:00", 20000, **kw).values

    threads = [threading.Thread(target=work, args=(k,)) for k in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in range(6):
        assert np.array_equal(serial[k], results[k])
