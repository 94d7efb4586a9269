#!/usr/bin/env bash
# Builds the threaded code's tests with ThreadSanitizer into build-tsan and runs them: the worker
# threads of both programs (tidegen's stations table and passes, kaven's superposition), the fit's
# forward runs and FFT plans, the record library's per-thread state. Only the test programs that
# hold threaded tests are built (the configure step lists them in threaded-test-programs.txt: each
# registered by tests/CMakeLists.txt's gwt_discover_tests with a THREADED filter), with the
# programs they run; ctest runs the tests labelled `threads`, the ones those filters name. A data
# race or a lock-order inversion fails the run.
#
# The solver, FFT and logging libraries (Ceres, FFTW, glog) come from Debian uninstrumented: what
# ThreadSanitizer cannot see inside them is suppressed (scripts/tsan-suppressions.txt), and only
# there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${JOBS:-$(nproc)}
# TSAN_TESTS, a regular expression of test names, runs those in place of the label's.
selection=(-L '^threads$')
[ -n "${TSAN_TESTS:-}" ] && selection=(-R "$TSAN_TESTS")

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=88:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGWT_SANITIZE_THREAD=ON \
  -DGWT_BUILD_PYTHON=OFF -DGWT_WERROR="${GWT_WERROR:-OFF}" >/dev/null
mapfile -t targets <"$build/threaded-test-programs.txt"
cmake --build "$build" -j"$jobs" --target "${targets[@]}" tidegen kaven
ctest --test-dir "$build" --output-on-failure -j"$jobs" "${selection[@]}" -E 'NOT_BUILT'
