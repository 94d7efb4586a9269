#!/usr/bin/env bash
# Builds the programs and the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan and runs every test under them: the unit and
# property tests, and the end-to-end cases on the sanitized programs. Any report fails the run
# (the build stops at the first undefined behaviour; ASan ends a program at its first fault).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$root/build-asan}
jobs=${JOBS:-$(nproc)}

# Leaks count as faults too; the exit status of a program that ASan stops is not one any test
# expects, so a finding cannot pass for an expected failure.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:exitcode=87}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGWT_SANITIZE=ON \
  -DGWT_WERROR="${GWT_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
