#!/usr/bin/env bash
# The Python package's cost over its C++ core (python_overhead_bench, the interpreter embedded):
# a 21,000-step tide series and a kaven NT = 8760 simulation called from Python and from C++ in
# the same run, and calls of one step. Three runs; each row the fastest of 20 rounds, the C++ and
# the Python call taken in turn.
#   bench/python-overhead.sh [BUILD_DIR]   (default build-bench, made by bench/run-benchmarks)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
program=$build/bench/python_overhead_bench
[ -x "$program" ] || { echo "python-overhead: $program is not built (bench/run-benchmarks)"; exit 2; }
for run in 1 2 3; do
  echo "-- run $run"
  "$program" "$build/python" "$root/examples/kaven/silted_bank.deck"
done
