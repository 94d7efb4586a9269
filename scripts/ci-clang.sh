#!/usr/bin/env bash
# Builds the programs, the whole test suite and the benchmarks with clang++ into build-clang and
# runs every test, the whole render check among them (GWT_WERROR=ON makes warnings errors): the
# second compiler finds what the first lets pass, and the programs' output must not depend on
# which one compiled them. scripts/check-style.sh --tidy reads this build's compile_commands.json
# in CI. Needs Google Benchmark (scripts/setup.sh with WITH_BENCH=build).
#
#   CLANG_SANITIZE=1   the build has AddressSanitizer and UndefinedBehaviorSanitizer and the tests
#                      run under them, as scripts/ci-sanitize.sh runs g++'s (CI: one build for both)
#   CLANG_FUZZ=1       the fuzz targets are built too, for scripts/ci-fuzz.sh with
#                      FUZZ_BUILD_DIR set to this build (CI: no build of their own)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CLANG_BUILD_DIR:-$root/build-clang}
jobs=${JOBS:-$(nproc)}
sanitize=OFF
[ "${CLANG_SANITIZE:-0}" = 1 ] && sanitize=ON
fuzz=OFF
[ "${CLANG_FUZZ:-0}" = 1 ] && fuzz=ON

command -v clang++ >/dev/null || { echo "ci-clang: clang++ is needed (WITH_STYLE=1 scripts/setup.sh)"; exit 2; }

# As scripts/ci-sanitize.sh: leaks are faults, and a program that a sanitizer stops ends with a
# status no test expects.
if [ "$sanitize" = ON ]; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:exitcode=87}
fi

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGWT_BUILD_BENCH=ON -DGWT_SANITIZE="$sanitize" -DGWT_BUILD_FUZZ="$fuzz" \
  -DGWT_WERROR="${GWT_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
