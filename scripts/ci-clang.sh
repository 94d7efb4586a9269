#!/usr/bin/env bash
# Builds the programs, the whole test suite and the benchmarks with clang++ into build-clang and
# runs every test, the whole render check among them (GWT_WERROR=ON makes warnings errors): the
# second compiler finds what the first lets pass, and the programs' output must not depend on
# which one compiled them. scripts/check-style.sh --tidy reads this build's compile_commands.json
# in CI. Needs Google Benchmark (scripts/setup.sh with WITH_BENCH=build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CLANG_BUILD_DIR:-$root/build-clang}
jobs=${JOBS:-$(nproc)}

command -v clang++ >/dev/null || { echo "ci-clang: clang++ is needed (WITH_STYLE=1 scripts/setup.sh)"; exit 2; }

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGWT_BUILD_BENCH=ON -DGWT_WERROR="${GWT_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
