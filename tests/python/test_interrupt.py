"""Long calls and the interpreter: Ctrl-C stops them part way, and other Python threads run
while they compute."""

import os
import pathlib
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

from groundwater_tools import kaven, tidegen

# Each call takes about a second on one core (the series 20 million one-minute steps, which the
# interrupted child asks for, ten times that).
LONG_SERIES = dict(start="2000-01-01T00:00", interval="1min", lat=45.0, lon=7.0)
LONG_MODEL_STEPS = 100_000


def long_model():
    model = kaven.read_deck(pathlib.Path(os.environ["GWT_SOURCE"]) / "examples/kaven/flood_wave.deck")
    model.STAGE = np.sin(np.arange(LONG_MODEL_STEPS) / 50.0)
    model.TIME = np.arange(LONG_MODEL_STEPS) * model.DELT + model.TINIT
    model.RECH = np.zeros(LONG_MODEL_STEPS)
    return model


# The child sends itself SIGINT while a long call runs. Python's handler, run by the call while it
# computes, sees the call's own thread beside the interpreter's and the sender's
# (/proc/self/task): a handler run only after the call has returned sees none. Then a short call of the same kind, whose
# values the parent compares with its own.
CHILD = textwrap.dedent("""
    import os, signal, sys, threading
    import numpy as np
    sys.path[:0] = [{test_dir!r}]
    from test_interrupt import LONG_SERIES, long_model
    from groundwater_tools import kaven, tidegen

    seen = {{}}
    def handler(number, frame):
        seen["threads"] = len(os.listdir("/proc/self/task"))
        raise KeyboardInterrupt
    signal.signal(signal.SIGINT, handler)
    baseline = len(os.listdir("/proc/self/task"))
    # The sender stays alive until the call is over, so that it is always counted.
    over = threading.Event()
    def send():
        over.wait(0.3)
        os.kill(os.getpid(), signal.SIGINT)
        over.wait()
    sender = threading.Thread(target=send)
    if sys.argv[1] == "series":
        call = lambda: tidegen.series(steps=20_000_000, **LONG_SERIES)
        again = lambda: tidegen.series(steps=5000, **LONG_SERIES).values
    else:
        model = long_model()
        call = lambda: kaven.simulate(model, jobs=1)
        short = model.copy()
        short.STAGE, short.TIME, short.RECH = model.STAGE[:5000], model.TIME[:5000], model.RECH[:5000]
        again = lambda: kaven.simulate(short, jobs=2).head
    sender.start()
    try:
        call()
        print("completed")
    except KeyboardInterrupt:
        # More threads than the interpreter's and the sender's: the handler ran inside the call.
        print("interrupted", "inside" if seen["threads"] > baseline + 1 else "after")
    over.set()
    sender.join()
    np.save(sys.argv[2], again())
""")


@pytest.mark.parametrize("call", ["series", "simulate"])
def test_ctrl_c_stops_a_long_call_and_the_next_call_is_as_in_a_fresh_process(call, tmp_path):
    saved = tmp_path / "again.npy"
    child = CHILD.format(test_dir=str(pathlib.Path(__file__).parent))
    done = subprocess.run([sys.executable, "-c", child, call, str(saved)], capture_output=True,
                          text=True, timeout=300, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["interrupted", "inside"], done.stdout + done.stderr
    if call == "series":
        fresh = tidegen.series(steps=5000, **LONG_SERIES).values
    else:
        model = long_model()
        model.STAGE, model.TIME, model.RECH = model.STAGE[:5000], model.TIME[:5000], model.RECH[:5000]
        fresh = kaven.simulate(model, jobs=2).head
    np.testing.assert_array_equal(np.load(saved), fresh)


def response_record():
    rows = 200_000
    tide = tidegen.series("2020-01-01T00:00", rows, interval="10min", lat=45.0, lon=7.0)
    level = -0.001 * tide.values + 0.01 * np.sin(np.arange(rows) / 1000.0)
    return tide.times, level


@pytest.mark.parametrize("name", ["series", "simulate", "response"])
def test_the_main_thread_runs_while_another_thread_computes(name):
    if name == "series":
        call = lambda: tidegen.series(steps=2_000_000, **LONG_SERIES)  # noqa: E731
    elif name == "simulate":
        model = long_model()
        call = lambda: kaven.simulate(model, jobs=1)  # noqa: E731
    else:
        times, level = response_record()
        call = lambda: tidegen.response(times, level, lat=45.0, lon=7.0,  # noqa: E731
                                        casing_radius=0.05, screen_radius=0.05)
    finished = threading.Event()
    worker = threading.Thread(target=lambda: (call(), finished.set()))
    worker.start()
    # A call that held the interpreter's lock would let this loop run once or twice at most.
    iterations = 0
    while worker.is_alive():
        iterations += 1
        time.sleep(0.01)
    worker.join()
    assert finished.is_set()
    assert iterations >= 10
