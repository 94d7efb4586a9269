"""The page of plot_kaven --fit: the heads over the stage and the residuals against dates, the
observed heads against the fitted, the residuals' autocorrelation and the estimates' intervals
as a table, as the figure's objects."""

import json
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.dates  # noqa: E402
import matplotlib.figure  # noqa: E402
import matplotlib.table  # noqa: E402
import matplotlib.text  # noqa: E402
import numpy as np  # noqa: E402
import pytest  # noqa: E402

import plot_kaven  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent / "data"
FIT = DATA / "kaven_fit.csv"
DECK = DATA / "kaven_small.deck"

# The estimates as kaven fit --json writes them (its layout; values chosen here): one estimated
# in its logarithm with a profile interval, a head datum without, two not determined.
FIT_JSON = {
    "status": "converged", "observations": 74, "degrees_of_freedom": 72,
    "residual_rms": 0.9871, "lag1_autocorrelation": 0.01,
    "estimates": [
        {"name": "AK/AS", "logarithmic": True, "start": 1e6, "estimate": 503596.57,
         "standard_error": 3063.91, "lower95": 497624.62, "upper95": 509640.19,
         "profile_lower95": 497700.0, "profile_upper95": 509700.0},
        {"name": "HINIT", "logarithmic": False, "start": 0.0, "estimate": 0.0123,
         "standard_error": 0.002, "lower95": 0.0083, "upper95": 0.0163,
         "profile_lower95": None, "profile_upper95": None},
    ],
    "not_determined": ["AK", "AS"],
}


@pytest.fixture()
def saved(monkeypatch):
    """The figures the tool saves, kept (and not written)."""
    figures = []
    monkeypatch.setattr(matplotlib.figure.Figure, "savefig",
                        lambda fig, *args, **kwargs: figures.append(fig))
    return figures


def fit_json(tmp_path, report=FIT_JSON):
    path = tmp_path / "fit.json"
    path.write_text(json.dumps(report))
    return path


def axes_titled(fig, title):
    (ax,) = [ax for ax in fig.axes if ax.get_title() == title]
    return ax


def test_the_page_of_a_dated_fit_over_the_stage(tmp_path, saved):
    status = plot_kaven.main(["--fit", str(FIT), "--json", str(fit_json(tmp_path)), "--deck",
                              str(DECK), "--origin", "2025-01-01", "--length-unit", "ft",
                              "--time-unit", "d", "-o", str(tmp_path / "p.png")])
    assert status == 0
    (fig,) = saved
    assert fig._suptitle.get_text() == "SMALL"
    heads = next(ax for ax in fig.axes if ax.get_ylabel() == "Head H (ft)")
    residuals = next(ax for ax in fig.axes if ax.get_ylabel() == "Observed - fitted (ft)")
    # One time axis: the residuals share the heads' dates, and both show them.
    assert heads.get_shared_x_axes().joined(heads, residuals)
    for ax in (heads, residuals):
        assert isinstance(ax.xaxis.get_major_formatter(), matplotlib.dates.ConciseDateFormatter)
        assert ax.get_xlabel() == "Date and time (UTC)"
    stage = next(ax for ax in fig.axes if ax.get_ylabel() == "Stream stage STAGE (ft)")
    assert stage.get_shared_x_axes().joined(stage, heads)
    assert [t.get_text() for t in heads.get_legend().get_texts()] == [
        "observed, x = 150 ft", "observed, x = 250 ft", "fitted", "stream stage STAGE"]

    scatter = axes_titled(fig, "Observed against fitted")
    assert (scatter.get_xlabel(), scatter.get_ylabel()) == ("Fitted head (ft)",
                                                            "Observed head (ft)")
    wells = plot_kaven.parse_fit_csv(FIT.read_bytes())
    for line, (x, well) in zip(scatter.get_lines(), wells.items()):
        assert line.get_label() == "x = %g ft" % x
        assert np.array_equal(line.get_xdata(), well["FIT"])
        assert np.array_equal(line.get_ydata(), well["OBS"])
    acf = axes_titled(fig, "Residuals' autocorrelation")
    assert (acf.get_xlabel(), acf.get_ylabel()) == ("Lag (d)", "Autocorrelation (dimensionless)")
    first = acf.get_lines()[0]
    # Lag 1 of the first well, worked here from its residuals: the wells' rows are 10 d apart.
    r = np.asarray(wells[150.0]["RES"]) - np.mean(wells[150.0]["RES"])
    assert first.get_xdata()[1] == 10.0
    assert np.isclose(first.get_ydata()[1], (r[:-1] @ r[1:]) / (r @ r))

    (table,) = [t for t in fig.findobj(matplotlib.table.Table) if t.get_gid() == "intervals"]
    cells = {k: c.get_text().get_text() for k, c in table.get_celld().items()}
    assert [[cells[row, col] for col in range(6)] for row in range(5)] == [
        ["value", "start", "estimate", "std. error", "95 % interval", "profile 95 % interval"],
        ["AK/AS", "1e+06", "503597", "3063.91", "497625 to 509640", "497700 to 509700"],
        ["HINIT", "0", "0.0123", "0.002", "0.0083 to 0.0163", "-"],
        ["AK", "-", "-", "-", "not determined", "-"],
        ["AS", "-", "-", "-", "not determined", "-"]]


def test_without_the_json_the_table_says_how_to_get_it(tmp_path, saved):
    assert plot_kaven.main(["--fit", str(FIT), "-o", str(tmp_path / "p.png")]) == 0
    (fig,) = saved
    notes = [t.get_text() for t in fig.findobj(matplotlib.text.Text) if t.get_gid() == "missing"]
    assert notes == ["intervals: give --json FIT.json (kaven fit --json)"]
    assert not fig.findobj(matplotlib.table.Table)
    assert {ax.get_xlabel() for ax in fig.axes if ax.get_ylabel().startswith(("Head",
                                                                              "Observed -"))} \
        == {"Time T (T)"}


@pytest.mark.parametrize("content, message", [
    ("{", "fit.json: not a kaven fit JSON: "),
    ('{"status": "converged"}', "fit.json: not a kaven fit JSON: expected its estimates"),
])
def test_a_json_of_another_kind_is_refused(tmp_path, saved, capsys, content, message):
    path = tmp_path / "fit.json"
    path.write_text(content)
    assert plot_kaven.main(["--fit", str(FIT), "--json", str(path), "-o",
                            str(tmp_path / "p.png")]) == 2
    err = capsys.readouterr().err.splitlines()
    assert len(err) == 1 and message in err[0]
    assert not saved
