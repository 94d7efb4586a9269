"""kaven-gauge-to-deck as a user runs it: readings and templates it refuses with one line and
exit 2 (nothing written, an old deck left as it was), and what it writes: a template's bytes, a
step other than an hour, civil times of a zone, the whole deck put in place with its old mode."""

import os
import subprocess
import sys

import numpy as np
import pytest

from groundwater_tools import kaven

READINGS = b"time,stage\n2025-01-01T00:00,10.0\n2025-01-01T06:00,16.0\n2025-01-01T12:00,10.0\n"


@pytest.fixture()
def tool(source, tmp_path):
    template = (source / "examples/kaven/flood_wave.deck").read_bytes()
    (tmp_path / "template.deck").write_bytes(template)
    (tmp_path / "readings.csv").write_bytes(READINGS)

    def run(*args):
        done = subprocess.run([sys.executable, str(source / "examples/kaven/gauge_to_deck.py"),
                               *map(str, args)], capture_output=True, cwd=tmp_path, check=False,
                              timeout=120)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    return run


def deck_lines(path):
    return path.read_bytes().decode("latin-1").splitlines()


@pytest.mark.parametrize("readings, args, message", [
    (b"time,stage\n2025-01-01T00:00,1\n2025-01-01T06:00+01:00,2\n", [],
     "readings.csv: line 3: a time with an offset, line 2 without one; expected an offset on "
     "every time or on none"),
    ("time,stage\n2025-01-01T00:00,1\n2025-01-01T06:00,2\n".encode("utf-16"), [],
     "readings.csv: the readings are UTF-16 text; expected UTF-8"),
    (b"time,stage\n2025-01-01T00:00,1\n\n2025-01-01T06:00,2\n", [],
     "readings.csv: line 3: a blank line between readings"),
    (b"time,stage\n2025-01-01T00:00,nan\n2025-01-01T06:00,2\n", [],
     "readings.csv: line 2: the stage 'nan' is not a finite number"),
    (b"time,stage\n2025-01-01T00:00,1e999\n2025-01-01T06:00,2\n", [],
     "readings.csv: line 2: the stage '1e999' is not a finite number"),
    (b"time,stage\n2025-01-01T00:00,1\n2025-01-01T00:00,2\n", [],
     "readings.csv: line 3: readings must come in increasing order of time"),
    (READINGS, ["--hours-per-unit", "inf"], "--hours-per-unit: expected the hours in the deck's "
                                            "unit of time, a finite number above 0"),
    (READINGS, ["--hours-per-unit", "1e308"], "--hours-per-unit: the step in the deck's unit of "
                                              "time would not be a finite number above 0"),
    (READINGS, ["--title1", "x" * 71], "--title1: 71 characters; the deck's title holds 70"),
    (READINGS, ["--step", "90sec"], '--step: "90sec" is not a step'),
    (READINGS, ["--steps", "14"], "step 14 (2025-01-01T13:00:00+00:00) lies outside the readings"),
    (READINGS, ["--steps", "14", "--step-means"], "step 14 (2025-01-01T13:00:00+00:00) lies "
                                                  "outside the readings"),
    (READINGS, ["--zone", "../../etc/passwd"], '--zone: "../../etc/passwd" is not a time zone'),
    (b"time,stage\n2025-03-30T01:00,1\n2025-03-30T02:30,2\n2025-03-30T04:00,3\n",
     ["--zone", "Europe/Vienna"], "readings.csv: line 3: 2025-03-30T02:30:00 does not exist in "
                                  "Europe/Vienna"),
    # Given a reader option, the record reader reads the readings and its refusals come through.
    (READINGS, ["--time-column", "when"],
     "readings.csv: line 1: the header, split at ',', has no column when"),
    (READINGS, ["--stage-column", "level"],
     "readings.csv: line 1: the header, split at ',', has no column level"),
    (b"time,stage\n13/01/2025 00:00,1\n14/01/2025 00:00,2\n", ["--date-order", "mdy"],
     'readings.csv: line 2: time "13/01/2025 00:00" is not a time; expected month/day/year '
     "(mdy), MM/DD/YYYY HH:MM[:SS] [AM|PM] with / . or - between, an offset +HH:MM or none\n"),
    (b"time;stage\n2025-01-01T00:00;1\n2025-01-01T06:00;abc\n", ["--delimiter", "semicolon"],
     'readings.csv: line 3: stage "abc" is not a number; expected metres'),
])
def test_refused_with_one_line_and_nothing_written(tool, tmp_path, readings, args, message):
    (tmp_path / "readings.csv").write_bytes(readings)
    (tmp_path / "old.deck").write_bytes(b"an old deck\n")
    status, out, err = tool("readings.csv", "template.deck", "old.deck", *args)
    assert (status, out) == (2, "")
    assert err.startswith("kaven-gauge-to-deck: " + message), err
    assert err.count("\n") == 1
    assert (tmp_path / "old.deck").read_bytes() == b"an old deck\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["old.deck", "readings.csv",
                                                          "template.deck"]


@pytest.mark.parametrize("template, line", [("/dev/zero", 1), ("long.deck", 3)])
def test_a_template_line_beyond_the_bound_is_refused_at_once(tool, tmp_path, template, line):
    # One character past kaven's 16 MiB on line 3, after a line of exactly that many.
    bound = 16 * 1024 * 1024
    (tmp_path / "long.deck").write_bytes(b"t1\r\n" + b"x" * bound + b"\r\n" + b"1" * (bound + 1) +
                                         b"\n")
    status, out, err = tool("readings.csv", template, "out.deck", "--steps", "3")
    assert (status, out) == (2, "")
    assert err == (f"kaven-gauge-to-deck: {template}: line {line}: longer than 16777216 characters; "
                   "expected a deck line of 80 columns\n")
    assert not (tmp_path / "out.deck").exists()


@pytest.mark.parametrize("readings, line", [("/dev/zero", 1), ("long.csv", 3)])
def test_a_readings_line_beyond_the_bound_is_refused_at_once(tool, tmp_path, readings, line):
    # The record reader's 65,536 characters: line 2 has exactly that many before its CR LF,
    # line 3 one more. /dev/zero has no line end at all (the fixture's timeout guards a hang).
    bound = 65536
    reading = b"2025-01-01T00:00,1"
    (tmp_path / "long.csv").write_bytes(b"time,stage\n" + reading + b" " * (bound - len(reading)) +
                                        b"\r\n2025-01-01T06:00,2" + b" " * (bound - 17) + b"\n")
    (tmp_path / "old.deck").write_bytes(b"an old deck\n")
    status, out, err = tool(readings, "template.deck", "old.deck", "--steps", "3")
    assert (status, out) == (2, "")
    assert err == (f"kaven-gauge-to-deck: {readings}: line {line}: longer than 65536 characters; "
                   "expected one reading a line\n")
    assert (tmp_path / "old.deck").read_bytes() == b"an old deck\n"


@pytest.mark.parametrize("link", ["hard", "symbolic"])
def test_an_output_that_is_an_input_is_refused(tool, tmp_path, link):
    (os.link if link == "hard" else os.symlink)(tmp_path / "readings.csv", tmp_path / "out.deck")
    status, _out, err = tool("readings.csv", "template.deck", "out.deck", "--steps", "3")
    assert status == 2 and "is an input (readings.csv)" in err
    assert (tmp_path / "readings.csv").read_bytes() == READINGS


def test_a_latin1_template_keeps_its_bytes_and_an_old_deck_its_mode(tool, tmp_path):
    template = (tmp_path / "template.deck").read_bytes().split(b"\n")
    template[0] = "Grundwasser am Flußufer, Brunnen Süd".encode("latin-1")
    (tmp_path / "template.deck").write_bytes(b"\n".join(template))
    (tmp_path / "out.deck").write_bytes(b"old\n")
    os.chmod(tmp_path / "out.deck", 0o640)
    status, _out, err = tool("readings.csv", "template.deck", "out.deck", "--steps", "13")
    assert (status, err) == (0, "")
    assert (tmp_path / "out.deck").read_bytes().split(b"\n")[0] == template[0]
    assert os.stat(tmp_path / "out.deck").st_mode & 0o777 == 0o640
    assert len(list(tmp_path.iterdir())) == 3  # no temporary left


def test_steps_of_15_minutes_as_step_means(tool, tmp_path):
    status, out, err = tool("readings.csv", "template.deck", "out.deck", "--step", "15min",
                            "--step-means", "--steps", "49")
    assert (status, err) == (0, "")
    assert out.startswith("out.deck: 49 steps of 15min from 2025-01-01T00:00")
    lines = deck_lines(tmp_path / "out.deck")
    assert lines[2].split()[:2] == ["0", repr(0.25 / 24)]
    rows = np.array([line.split() for line in lines[10:]], dtype=float)
    # The triangle 10 -> 16 -> 10 over 12 hours: the mean over each quarter hour exactly, and
    # what the package's step_means gives, to the deck's four decimals.
    quarter = np.arange(1, 49) * 0.25
    mid = np.minimum(quarter - 0.125, 12 - (quarter - 0.125))
    np.testing.assert_allclose(rows[1:, 1], 10 + mid, atol=5e-5)
    assert rows[0, 1] == 10.0 and rows.shape == (49, 3)
    times = np.array(["2025-01-01T00:00", "2025-01-01T06:00", "2025-01-01T12:00"],
                     dtype="datetime64[m]")
    means = kaven.step_means(times, [10.0, 16.0, 10.0], "15min", steps=49).stage
    assert [float("%.4f" % m) for m in means] == list(rows[:, 1])


def test_civil_times_of_a_zone_with_the_repeated_hour_in_file_order(tool, tmp_path):
    # Vienna leaves summer time at 03:00 on 26 October 2025: 02:00-02:59 comes twice.
    (tmp_path / "readings.csv").write_bytes(
        b"time,stage\n2025-10-26T01:30,1\n2025-10-26T02:30,2\n2025-10-26T02:30,3\n"
        b"2025-10-26T03:30,4\n")
    status, out, err = tool("readings.csv", "template.deck", "out.deck", "--zone",
                            "Europe/Vienna", "--steps", "4")
    assert (status, err) == (0, "")
    assert "from 2025-10-26T00:30+00:00" in out or "from 2025-10-26T01:30+02:00" in out
    rows = [line.split() for line in deck_lines(tmp_path / "out.deck")[10:]]
    # Readings at 23:30, 00:30, 01:30 and 02:30 UTC: one an hour.
    assert [float(r[1]) for r in rows] == [1.0, 2.0, 3.0, 4.0]


def test_step_means_is_the_exact_mean_of_the_linear_pieces():
    times = np.array(["2025-01-01T00:00", "2025-01-01T06:00", "2025-01-01T12:00"],
                     dtype="datetime64[m]")
    got = kaven.step_means(times, [0.0, 6.0, 0.0], "1h")
    np.testing.assert_array_equal(got.stage, [0.0, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 5.5, 4.5, 3.5,
                                              2.5, 1.5, 0.5])
    assert got.times[1] == np.datetime64("2025-01-01T01:00")
    # Numbers in any unit, a step of 6 and a start between readings.
    assert list(kaven.step_means([0.0, 6.0, 12.0], [0.0, 6.0, 0.0], 6.0).stage) == [0.0, 3.0, 3.0]
    assert list(kaven.step_means([0.0, 6.0], [0.0, 6.0], 2.0, start=1.0).stage) == [1.0, 2.0, 4.0]
    with pytest.raises(ValueError, match="step 3 lies outside the readings"):
        kaven.step_means([0.0, 6.0], [0.0, 6.0], 4.0, steps=3)
    with pytest.raises(ValueError, match=r"stage\[1\]: nan is not a finite number"):
        kaven.step_means([0.0, 6.0], [0.0, np.nan], 1.0)


def test_help_says_what_the_readings_look_like(tool):
    status, out, _err = tool("--help")
    assert status == 0
    assert "time,stage_ft\n    2025-01-01T00:00,612.00" in out and "--zone" in out
