"""The page of plot_tide --response: its panels as objects of the figure (titles, axis labels
with units, dates on the time axes, legends, the class as the JSON has it), on the JSON of an
older release, on one with every field of the diagnosis, and on what the built tidegen writes."""

import copy
import json
import math
import os
import pathlib
import shutil
import subprocess

import matplotlib

matplotlib.use("Agg")
import matplotlib.dates  # noqa: E402
import matplotlib.table  # noqa: E402
import matplotlib.text  # noqa: E402
import numpy as np  # noqa: E402
import pytest  # noqa: E402

import plot_tide  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent / "data"
CSV = DATA / "response_20_days.csv"
OLD_JSON = DATA / "response_20_days.json"

# The diagnosis' fields as the response JSON carries them, with values chosen here: a B that
# rises over hours, and two models whose curves differ.
DIAGNOSIS = {
    "brf": {"lags_hours": [0, 1, 2, 4, 8], "cumulative": [0.21, 0.38, 0.5, 0.58, 0.6],
            "std_error": [0.01, 0.01, 0.012, 0.012, 0.002],
            "std_error_white": [0.01, 0.01, 0.011, 0.011, 0.002], "reach_hours": 8},
    "classification": {"class": "well-bore storage or skin",
                       "reasons": ["B rises monotonically from 0.21, below 0.5 x BE (0.3)"]},
    "models": [
        {"name": "open well with skin", "reference": "made up for the test", "status": "converged",
         "parameters": [{"name": "T", "unit": "m^2/s", "value": 1.1e-5, "std_error": 1e-7,
                         "low95": 1.08e-5, "high95": 1.12e-5, "fixed": False},
                        {"name": "S", "unit": "", "value": 1e-5, "std_error": None,
                         "low95": None, "high95": None, "fixed": True}],
         "misfit": 9.5, "points": 10, "parameters_fitted": 2, "aicc": 15.2, "delta_aicc": 0.0,
         "rank": 1, "cannot_tell_apart": [],
         "curve": {"frequency_cpd": [0.5, 1.0, 1.5, 2.0, 2.5],
                   "amplitude_m_per_nanostrain": [0.0033, 0.00326, 0.0032, 0.00315, 0.0031],
                   "phase_deg": [-3.0, -7.2, -10.5, -13.5, -16.0]}},
        {"name": "open well", "reference": "made up for the test", "status": "converged",
         "parameters": [], "misfit": 40.0, "points": 10, "parameters_fitted": 2, "aicc": 45.7,
         "delta_aicc": 30.5, "rank": 2, "cannot_tell_apart": [],
         "curve": {"frequency_cpd": [0.5, 1.0, 2.0, 2.5],
                   "amplitude_m_per_nanostrain": [0.0034, 0.0033, 0.0031, 0.003],
                   "phase_deg": [-2.0, -6.0, -12.0, -15.0]}},
    ],
    "models_summary": "the record supports the open well with skin",
}


def page(*argv):
    return plot_tide.response_figure(plot_tide.response_arguments(list(map(str, argv))))


def texts(fig):
    return [t.get_text() for t in fig.findobj(matplotlib.text.Text) if t.get_text()]


def axes_titled(fig, start):
    found = [ax for ax in fig.axes if ax.get_title().startswith(start)]
    assert len(found) == 1, [ax.get_title() for ax in fig.axes]
    return found[0]


def legend_texts(ax):
    legend = ax.get_legend()
    return [t.get_text() for t in legend.get_texts()] if legend else []


def is_dated(ax):
    return isinstance(ax.xaxis.get_major_formatter(), matplotlib.dates.ConciseDateFormatter)


def with_diagnosis(tmp_path):
    report = json.loads(OLD_JSON.read_text())
    report.update(copy.deepcopy(DIAGNOSIS))
    path = tmp_path / "full.json"
    path.write_text(json.dumps(report))
    return path


def test_every_panel_has_units_and_the_time_axes_dates():
    fig = page("--response", CSV, "--json", OLD_JSON)
    drawn = [ax for ax in fig.axes if ax.axison]
    assert len(drawn) == 10  # record, parts, residual, three spectra, BRF, Bode x2, ACF
    for ax in drawn:
        if ax.get_ylabel():
            assert "(" in ax.get_ylabel() and ax.get_ylabel().endswith(")"), ax.get_ylabel()
        if ax.get_xlabel():
            assert ax.get_xlabel().endswith(")"), ax.get_xlabel()
    time_axes = [ax for ax in drawn if ax.get_xlabel().startswith("Date and time")]
    assert [ax.get_ylabel() for ax in time_axes] == ["Level (m)", "Fitted part (mm)",
                                                     "Residual (mm)"]
    assert all(is_dated(ax) for ax in time_axes)
    assert {ax.get_xlabel() for ax in time_axes} == {"Date and time (UTC)"}
    title = fig._suptitle.get_text()
    assert title.splitlines() == [
        "tidegen response: well_response_20_days.csv",
        "station 35.90° N, 120.43° W, 450 m; well: casing radius 0.07 m, screen radius 0.07 m",
        "T 1.01e-05 m$^2$/s, S 1e-05, BE 0.60"]
    assert "pressure part of the fit, BE 0.599 ± 0.011" in legend_texts(time_axes[1])


def test_the_fields_an_older_json_lacks_are_said_to_be_missing():
    fig = page("--response", CSV, "--json", OLD_JSON)
    missing = sorted(t.get_text() for t in fig.findobj(matplotlib.text.Text)
                     if t.get_gid() == "missing")
    assert missing == ["brf: not in this JSON", "classification: not in this JSON",
                       "models: not in this JSON"]
    assert axes_titled(fig, "Response to the strain: amplitude").get_title().endswith(
        "(models: not in this JSON)")
    # The waves are drawn all the same: the fitted ones, at their frequencies in cycles a day.
    bode = axes_titled(fig, "Response to the strain: phase")
    (points,) = [c for c in bode.containers]
    x, y = points.lines[0].get_data()
    report = json.loads(OLD_JSON.read_text())
    fitted = [w for w in report["waves"] if w["fitted"]]
    assert len(fitted) == 4  # N2 needs 27.55 days
    assert np.allclose(x.astype(float), [w["speed_deg_per_hour"] / 15.0 for w in fitted])
    assert np.allclose(y.astype(float), [w["phase_deg"]["value"] for w in fitted])


def test_the_diagnosis_is_drawn_as_the_json_has_it(tmp_path):
    fig = page("--response", CSV, "--json", with_diagnosis(tmp_path))
    assert not [t for t in fig.findobj(matplotlib.text.Text) if t.get_gid() == "missing"]
    (label,) = [t for t in fig.findobj(matplotlib.text.Text) if t.get_gid() == "class"]
    assert label.get_text() == DIAGNOSIS["classification"]["class"]
    brf = axes_titled(fig, "Barometric response function")
    assert brf.get_xlabel() == "Lag (hours)"
    assert brf.get_ylabel() == "Cumulative response B (m per m of water)"
    (curve,) = [line for line in brf.get_lines() if line.get_label().startswith("B(lag)")]
    assert np.array_equal(curve.get_xdata(), DIAGNOSIS["brf"]["lags_hours"])
    assert np.array_equal(curve.get_ydata(), DIAGNOSIS["brf"]["cumulative"])
    # The band is B +- 1.96 standard errors.
    (band,) = brf.collections
    top = band.get_paths()[0].vertices[:, 1].max()
    assert math.isclose(top, 0.6 + 1.959964 * 0.002) or top >= 0.58 + 1.959964 * 0.012
    for what, key, scale in (("amplitude", "amplitude_m_per_nanostrain", 1000.0),
                             ("phase", "phase_deg", 1.0)):
        ax = axes_titled(fig, "Response to the strain: " + what)
        assert ax.get_title() == "Response to the strain: " + what
        assert legend_texts(ax) == ["open well with skin (rank 1, $\\Delta$AICc 0.0)",
                                    "open well (rank 2, $\\Delta$AICc 30.5)",
                                    "the waves, 95 % error bars"]
        for model in DIAGNOSIS["models"]:
            (line,) = [l for l in ax.get_lines() if l.get_label().startswith(model["name"] + " (")]
            assert np.allclose(line.get_xdata(), model["curve"]["frequency_cpd"])
            assert np.allclose(line.get_ydata(), np.array(model["curve"][key]) * scale)
    words = texts(fig)
    (diagnosis,) = [w for w in words if w.startswith("- B rises")]
    assert diagnosis.splitlines() == ["- B rises monotonically from 0.21, below 0.5 x BE (0.3)",
                                      "The record supports the open well with skin."]
    (table,) = [t for t in fig.findobj(matplotlib.table.Table) if t.get_gid() == "models"]
    cells = {key: cell.get_text().get_text() for key, cell in table.get_celld().items()}
    assert [cells[0, c] for c in range(5)] == ["rank", "model", "ΔAICc", "T (m²/s), 95 %",
                                               "S, 95 %"]
    assert [cells[1, c] for c in range(5)] == ["1", "open well with skin", "0.0",
                                               "1.1e-05 (1.08e-05–1.12e-05)", "1e-05 (held)"]
    assert [cells[2, c] for c in range(5)] == ["2", "open well", "30.5", "-", "-"]


def test_fields_the_record_left_undetermined_are_said_to_be(tmp_path):
    # A record without a pressure: brf null, its class undetermined; no model fitted, one with
    # neither rank nor curve.
    report = json.loads(OLD_JSON.read_text())
    report["brf"] = None
    report["classification"] = None
    for models, note in (([], ["models: none fitted"]), ([{
            "name": "unconfined", "status": "not fitted", "why_not": "no pressure",
            "parameters": [], "misfit": None, "aicc": None, "delta_aicc": None, "rank": None,
            "curve": None}], [])):
        report["models"] = models
        path = tmp_path / "r.json"
        path.write_text(json.dumps(report))
        fig = page("--response", CSV, "--json", path)
        missing = sorted(t.get_text() for t in fig.findobj(matplotlib.text.Text)
                         if t.get_gid() == "missing")
        assert missing == ["brf: not determined for this record",
                           "classification: not determined for this record"] + note
        tables = [t for t in fig.findobj(matplotlib.table.Table) if t.get_gid() == "models"]
        if models:
            cells = {k: c.get_text().get_text() for k, c in tables[0].get_celld().items()}
            assert [cells[1, c] for c in range(3)] == ["-", "unconfined", "-"]
        else:
            assert not tables


@pytest.mark.parametrize("period_days, gaps", [(1.0 / 1.9322736, False), (0.5, True)])
def test_the_spectrum_gives_a_waves_amplitude(period_days, gaps):
    # 30 days hourly, with a trend; the grid holds the wave's frequency only near it, so the peak
    # is the largest value within one resolution of it. Gaps: a logger down for 2 and 3 days.
    days = np.arange(0, 30 * 24) / 24.0
    if gaps:
        days = days[((days < 5) | (days >= 7)) & ((days < 17) | (days >= 20))]
    x = 0.8 * np.cos(2 * np.pi * days / period_days + 0.4) + 0.01 * days
    f, a = plot_tide.amplitude_spectrum(days, x)
    near = np.abs(f - 1.0 / period_days) <= 1.0 / 30.0
    assert 0.75 <= a[near].max() <= 0.81
    assert a[np.abs(f - 1.0 / period_days) > 0.2].max() < 0.1


def test_refusals_are_one_line_and_status_2(tmp_path, capsys):
    bad = tmp_path / "corrected.csv"
    bad.write_text("time,level\n2024-01-01T00:00Z,1\n")
    status = plot_tide.main(["--response", str(CSV), "--json", str(OLD_JSON), "--corrected",
                             str(bad), "-o", str(tmp_path / "p.png")])
    err = capsys.readouterr().err.splitlines()
    assert status == 2 and len(err) == 1
    assert err[0].endswith("corrected.csv: line 1: expected the header time,level,corrected "
                           "(tidegen response --corrected)")
    assert not (tmp_path / "p.png").exists()


def test_the_page_of_what_tidegen_writes_today(tmp_path):
    tidegen = os.environ.get("GWT_TIDEGEN")
    source = os.environ.get("GWT_SOURCE")
    if not tidegen or not source:
        pytest.skip("GWT_TIDEGEN and GWT_SOURCE are not set (ctest sets them)")
    # Twenty days of the shipped example record.
    lines = (pathlib.Path(source) / "examples" / "tidegen" / "well_response.csv").read_text(
    ).splitlines()
    record = tmp_path / "twenty_days.csv"
    record.write_text("\n".join(lines[:1 + 20 * 24]) + "\n")
    outputs = ["--json", tmp_path / "r.json", "--csv", tmp_path / "fit.csv"]
    help_text = subprocess.run([tidegen, "response", "--help"], capture_output=True,
                               text=True).stdout
    if "--corrected" in help_text:
        outputs += ["--corrected", tmp_path / "corrected.csv"]
    run = subprocess.run([tidegen, "response", "--lat", "35.9", "--lon", "-120.43", "--height",
                          "450", "--casing-radius", "0.07", "--screen-radius", "0.07",
                          "--thickness", "50", "--report", tmp_path / "report.txt"] + outputs +
                         [record], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    argv = ["--response", tmp_path / "fit.csv", "--json", tmp_path / "r.json", "--record", record]
    if "--corrected" in help_text:
        argv += ["--corrected", tmp_path / "corrected.csv"]
    fig = page(*argv)
    report = json.loads((tmp_path / "r.json").read_text())
    labels = [t for t in fig.findobj(matplotlib.text.Text) if t.get_gid() == "class"]
    if "classification" in report:
        assert [t.get_text() for t in labels] == [report["classification"]["class"]]
    record_axes = next(ax for ax in fig.axes if ax.get_ylabel() == "Level (m)")
    if "--corrected" in help_text:
        assert "corrected: tidal and pressure parts taken out" in legend_texts(record_axes)
    # The pressure is the record's own and the strain tidegen's synthesis where the package is
    # importable; without it the fit's parts stand in, and the page says so.
    try:
        import groundwater_tools  # noqa: F401
        expected = {"Pressure\n(mm of water)": ["barometric pressure of the record"],
                    "Strain\n(nanostrain)": ["areal strain, elastic earth, by tidegen's synthesis"]}
    except ImportError:
        expected = {"Pressure part\n(mm)": ["pressure part of the fit (no groundwater_tools to "
                                           "read the record)"],
                    "Tidal part\n(mm)": ["tidal part of the fit, in place of the strain (no "
                                        "groundwater_tools for the synthesis)"]}
    assert {ax.get_ylabel(): legend_texts(ax) for ax in fig.axes
            if ax.get_ylabel() in expected} == expected
