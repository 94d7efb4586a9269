#!/usr/bin/env bash
# How soon Ctrl-C stops a long call of the Python package: SIGINT sent 0.3 s into a tide series of
# 20 million one-minute steps and a kaven simulation at NT 100,000 (two workers), the time from
# the signal to the KeyboardInterrupt printed for five of each. The calls take about 10 s and 1 s
# uninterrupted on one core.
#   bench/python-interrupt.sh [BUILD_DIR]   (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
PYTHONPATH=$build/python /usr/bin/python3 - "$root" <<'PY'
import os, signal, sys, threading, time
import numpy as np
from groundwater_tools import kaven, tidegen

model = kaven.read_deck(os.path.join(sys.argv[1], "examples/kaven/flood_wave.deck"))
model.STAGE = np.sin(np.arange(100_000) / 50.0)
model.TIME = np.arange(100_000) * model.DELT + model.TINIT
model.RECH = np.zeros(100_000)
calls = {"series 2e7 steps": lambda: tidegen.series("2000-01-01T00:00", 20_000_000,
                                                    interval="1min", lat=45.0, lon=7.0),
         "simulate NT 100000": lambda: kaven.simulate(model, jobs=2)}
for name, call in calls.items():
    latencies = []
    for _ in range(5):
        sent = {}
        def send():
            time.sleep(0.3)
            sent["at"] = time.monotonic()
            os.kill(os.getpid(), signal.SIGINT)
        threading.Thread(target=send).start()
        try:
            call()
            latencies.append(float("nan"))
        except KeyboardInterrupt:
            latencies.append(time.monotonic() - sent["at"])
    print(f"{name}: KeyboardInterrupt after", " ".join(f"{1000 * s:.0f}" for s in latencies), "ms")
PY
