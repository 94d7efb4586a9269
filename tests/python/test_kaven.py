"""groundwater_tools.kaven against kaven --csv: every deck that kaven accepts gives the same
columns bit for bit, every deck it refuses raises the refusal, run() writes the same files;
each report of the program is its exception, and the interpreter goes on."""

import os
import pathlib
import pickle
import shutil
import subprocess
import sys
import threading
import warnings

import numpy as np
import pytest

from groundwater_tools import kaven

COLUMNS = ["time", "head", "seepage", "total_seepage", "bank_storage", "bank_storage_volume"]


def deck_files(source):
    """The shipped examples' decks and every file that the end-to-end cases set up."""
    files = sorted((source / "examples" / "kaven").glob("*.deck"))
    for case in sorted((source / "tests" / "e2e" / "cases" / "kaven").iterdir()):
        setup = case / "setup"
        if setup.is_dir():
            files += sorted(p for p in setup.iterdir() if p.is_file() and not p.is_symlink())
    return files


def read_csv_table(path):
    lines = path.read_text().splitlines()
    assert lines[0] == "time,head,seepage,total_seepage,bank_storage,bank_storage_volume,stage,recharge"
    return np.array([[float(v) for v in line.split(",")] for line in lines[1:]]).reshape(-1, 8)


def same_bits(a, b):
    return np.array_equal(np.asarray(a, np.float64).view(np.uint64), np.asarray(b, np.float64).view(np.uint64))


def rejection_in(stderr):
    marker = "kaven: the input was rejected: "
    for line in stderr.splitlines():
        if line.startswith(marker):
            return line[len(marker):line.rindex(" (details in ")]
    return None


def test_every_deck_is_what_kaven_csv_writes_or_what_it_refuses(source, kaven_program, run_program,
                                                               tmp_path):
    accepted = 0
    for deck in deck_files(source):
        csv = tmp_path / "table.csv"
        csv.unlink(missing_ok=True)
        status, _, err = run_program(kaven_program, "--csv", csv, deck, tmp_path / "results.out")
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                model = kaven.read_deck(deck)
                result = kaven.simulate(model)
            except (ValueError, OSError) as e:
                assert status != 0, f"{deck}: kaven accepts it, the package raised {e!r}"
                reason = rejection_in(err)
                if reason is not None:
                    assert isinstance(e, ValueError) and str(e) == reason, deck
                else:
                    # The program's report lines, each without its name: the exception's text.
                    # (The options mode's notes on the files it left as they were are not the
                    # package's: read_deck writes none.)
                    lines = [line.split(": ", 1)[1] for line in err.splitlines()
                             if line.startswith("kaven: ") and "warning:" not in line
                             and "left as it was" not in line and "written in place" not in line]
                    assert str(e) == "; ".join(lines), deck
                continue
        assert status == 0, f"{deck}: kaven refuses it ({err.strip()}), the package computed it"
        # The warnings are the program's, in its order.
        expected = [line[len("kaven: warning: "):] for line in err.splitlines()
                    if line.startswith("kaven: warning: ")]
        assert [str(w.message) for w in caught if w.category is RuntimeWarning] == expected, deck
        table = read_csv_table(csv)
        for k, name in enumerate(COLUMNS):
            assert same_bits(getattr(result, name), table[:, k]), f"{deck}: {name}"
        assert same_bits(model.STAGE, table[:, 6]) and same_bits(model.RECH, table[:, 7])
        accepted += 1
    assert accepted >= 8  # the three examples and the accepted end-to-end decks


@pytest.mark.parametrize("example", ["flood_wave", "silted_bank", "spring_runoff"])
def test_run_writes_the_files_of_the_program(source, kaven_program, run_program, tmp_path, example):
    deck = source / "examples" / "kaven" / f"{example}.deck"
    (tmp_path / "cli").mkdir()
    (tmp_path / "py").mkdir()
    names = ["results.out", "plot.plt", "table.csv"]
    status, _, _ = run_program(kaven_program, "--csv", "table.csv", deck, "results.out", "plot.plt",
                               cwd=tmp_path / "cli")
    assert status == 0
    py = tmp_path / "py"
    kaven.run(deck, py / "results.out", plot=py / "plot.plt", csv=py / "table.csv", jobs=3)
    for name in names:
        assert (tmp_path / "cli" / name).read_bytes() == (py / name).read_bytes(), name


def flood_wave(source):
    return kaven.read_deck(source / "examples" / "kaven" / "flood_wave.deck")


def test_failures_are_exceptions_with_the_reports_text(source, kaven_program, run_program, tmp_path):
    deck = source / "examples" / "kaven" / "flood_wave.deck"
    cases = [
        ((tmp_path / "missing.deck", tmp_path / "r.out"), FileNotFoundError, 29),
        ((deck, "/sys/kernel/notes"), PermissionError, 9),
        ((deck, tmp_path), OSError, 30),  # a directory
        ((deck, "/dev/full"), OSError, 38),
        ((deck, deck), OSError, 30),  # the results file would be the deck
        ((deck, tmp_path / "r.out", deck), OSError, 30),  # so would the plot file
        (("/dev/zero", tmp_path / "r.out"), ValueError, 24),  # a first line that never ends
    ]
    for args, kind, number in cases:
        status, _, err = run_program(kaven_program, *args)
        assert status == number
        with pytest.raises(kind) as raised:
            kaven.run(*args)
        assert raised.value.report == number
        # The report's line; the options mode may add a line in words after it.
        assert str(raised.value) == err.splitlines()[0].removeprefix("kaven: ")
        # The interpreter is still here, and so is the package.
        assert kaven.simulate(flood_wave(source)).head.size == 31
    assert deck.read_bytes().startswith(b"Confined")  # never emptied
    with pytest.raises(FileNotFoundError) as raised:
        kaven.read_deck(tmp_path / "nowhere" / "x.deck")
    assert raised.value.report_file == str(tmp_path / "nowhere" / "x.deck")


def test_a_refused_deck_still_gets_its_results_file(source, kaven_program, run_program, tmp_path):
    deck = source / "tests" / "e2e" / "cases" / "kaven" / "reject_well_inside_stream" / "setup"
    deck = next(p for p in deck.iterdir() if p.is_file())
    status, _, err = run_program(kaven_program, deck, tmp_path / "cli.out")
    with pytest.raises(ValueError) as raised:
        kaven.run(deck, tmp_path / "py.out")
    assert status == 1 and str(raised.value) == rejection_in(err)
    assert (tmp_path / "cli.out").read_bytes() == (tmp_path / "py.out").read_bytes()


def test_a_changed_model_passes_the_decks_checks(source):
    model = flood_wave(source)
    for name, value, message in [
        ("XZERO", 0.0, "STREAM HALF WIDTH (XZERO) IS LESS THAN OR EQUAL TO ZERO. PROGRAM STOPPED"),
        ("X", 10.0, "DISTANCE TO OBSERVATION WELL (X) IS LESS THAN THE STREAM HALF WIDTH (XZERO). PROGRAM STOPPED."),
        ("NS", 22, "NUMBER OF STEHFEST TERMS (NS) IS LESS THAN 2 OR GREATER THAN 20. PROGRAM STOPPED."),
        ("AK", float("inf"), "AK IS NOT A FINITE NUMBER. PROGRAM STOPPED."),
        ("IAQ", 7, "AQUIFER TYPE (IAQ) IS INVALID. PROGRAM STOPPED."),
    ]:
        changed = model.copy()
        setattr(changed, name, value)
        with pytest.raises(ValueError) as raised:
            kaven.simulate(changed)
        assert str(raised.value) == message
    with pytest.raises(ValueError, match="NUMBER OF TIME STEPS"):
        kaven.simulate(model, stage=np.zeros(kaven.MAX_STRESS_STEPS + 1))
    with pytest.raises(ValueError, match="not a whole number"):
        kaven.simulate(kaven.Model(NS=12.5))


def test_a_stage_given_in_the_call_is_the_decks_stage(source, kaven_program, run_program, tmp_path):
    # The flood wave doubled, as a deck and as an argument.
    model = flood_wave(source)
    lines = (source / "examples" / "kaven" / "flood_wave.deck").read_text().splitlines(keepends=True)
    doubled = []
    for k, line in enumerate(lines):
        if 10 <= k < 10 + model.NT:
            t, stage, rech = line.split()[:3]
            line = f"{t} {repr(2 * float(stage))} {rech}\n"
        doubled.append(line)
    (tmp_path / "doubled.deck").write_text("".join(doubled))
    status, _, _ = run_program(kaven_program, "--csv", tmp_path / "t.csv", tmp_path / "doubled.deck",
                               tmp_path / "r.out")
    assert status == 0
    table = read_csv_table(tmp_path / "t.csv")
    result = kaven.simulate(model, stage=2 * model.STAGE)
    assert same_bits(result.head, table[:, 1]) and same_bits(result.bank_storage_volume, table[:, 5])


def test_results_are_numpys_without_a_copy_and_pickle(source):
    model = flood_wave(source)
    result = kaven.simulate(model)
    assert not result.head.flags.owndata and result.head.base is result.seepage.base
    assert pickle.loads(pickle.dumps(model)) == model
    again = pickle.loads(pickle.dumps(result))
    for name in COLUMNS:
        assert same_bits(getattr(again, name), getattr(result, name))
    frame = kaven.simulate(model, as_frame=True)
    assert list(frame.columns) == COLUMNS[1:] + ["stage", "recharge"]
    assert same_bits(frame["head"].to_numpy(), result.head)


def year_of_stage(source, k):
    model = kaven.read_deck(source / "examples" / "kaven" / "silted_bank.deck")
    hours = np.arange(8760)
    model.DELT = 1.0 / 24.0
    model.STAGE = 2.0 * np.sin(2 * np.pi * hours / (24 * (10 + k))) + 0.5 * np.sin(hours / 97.0)
    model.RECH = np.zeros(8760)
    model.TIME = np.zeros(0)
    model.AK = 40.0 + k
    return model


def test_threads_and_jobs_change_no_bit(source):
    models = [year_of_stage(source, k) for k in range(4)]
    serial = [kaven.simulate(m, jobs=1) for m in models]
    assert same_bits(kaven.simulate(models[0], jobs=8).head, serial[0].head)
    results = [None] * 4

    def work(k):
        results[k] = kaven.simulate(models[k], jobs=2)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in range(4):
        for name in COLUMNS:
            assert same_bits(getattr(results[k], name), getattr(serial[k], name))


def test_no_failure_prints_or_ends_the_interpreter(source, tmp_path):
    # In a child interpreter: every kind of failure and a run that writes files, then a line of
    # its own; nothing else on standard output or standard error, no signal's handler changed,
    # status 0.
    script = f"""
import signal, sys, warnings
warnings.simplefilter("ignore")
handlers = {{s: signal.getsignal(s) for s in signal.valid_signals() if s not in (signal.SIGKILL, signal.SIGSTOP)}}
from groundwater_tools import kaven, tidegen
deck = {str(source / 'examples' / 'kaven' / 'flood_wave.deck')!r}
calls = [
    lambda: kaven.read_deck("/no/such.deck"),
    lambda: kaven.run(deck, "/sys/kernel/notes"),
    lambda: kaven.run(deck, "/dev/full"),
    lambda: kaven.run("/no/such.deck", {str(tmp_path / 'r')!r}),
    lambda: kaven.read_deck({str(source / 'tests' / 'e2e' / 'cases' / 'kaven' / 'end_of_data_on_a_line' / 'setup')!r} + "/deck.txt"),
    lambda: kaven.simulate(kaven.Model(XZERO=-1)),
    lambda: tidegen.series("2024-01-01T00:00", 5, lat=100, lon=0),
    lambda: tidegen.network("2024-01-01T00:00", 5, lat=[1, 2], lon=[1]),
]
for call in calls:
    try:
        call()
    except (OSError, ValueError):
        pass
kaven.run(deck, {str(tmp_path / 'r')!r}, csv={str(tmp_path / 'c')!r})
assert handlers == {{s: signal.getsignal(s) for s in handlers}}, "a signal's handler changed"
print("still here")
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=dict(os.environ), check=False)
    assert (done.returncode, done.stdout, done.stderr) == (0, "still here\n", "")
