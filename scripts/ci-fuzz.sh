#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan) into build-fuzz and runs them for a
# fixed total time, shared out evenly over the targets, JOBS of them at a time, each from its seed
# corpus under fuzz/corpus/<target>/. A crash, a sanitizer report, a leak, a timeout or a finding
# of a target's own checks fails the run (nonzero status); the input that caused it is left in
# BUILD/findings/<target>/ for the regression test.
#
#   FUZZ_TOTAL_SECONDS  seconds of fuzzing in all (default 240): with JOBS at a time, each target
#                       runs FUZZ_TOTAL_SECONDS * JOBS / targets seconds, at least 10
#   FUZZ_SECONDS        seconds per target instead, whatever their number
#   FUZZ_TARGETS        the targets to run (default every target the build has)
#   FUZZ_BUILD_DIR      the build (default build-fuzz); one that is already configured with
#                       -DGWT_BUILD_FUZZ=ON (CI's sanitized clang build) is used as it is
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${JOBS:-$(nproc)}

command -v clang++ >/dev/null || { echo "ci-fuzz: clang++ is needed (scripts/setup.sh with WITH_FUZZ=1)"; exit 2; }

if ! grep -qs '^GWT_BUILD_FUZZ:BOOL=ON$' "$build/CMakeCache.txt"; then
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGWT_BUILD_FUZZ=ON -DGWT_BUILD_TESTS=OFF -DGWT_WERROR="${GWT_WERROR:-OFF}" >/dev/null
fi
cmake --build "$build" -j"$jobs" --target fuzz_targets
build=$(cd "$build" && pwd)  # each target runs from its findings folder

# Every target of fuzz/ (each has its seed corpus).
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for corpus in "$root"/fuzz/corpus/*/; do
    t=$(basename "$corpus")
    [ -x "$build/fuzz/$t" ] && targets+=("$t")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "ci-fuzz: no fuzz target in $build/fuzz"; exit 2; }
if [ -n "${FUZZ_SECONDS:-}" ]; then
  seconds=$FUZZ_SECONDS
else
  seconds=$(( ${FUZZ_TOTAL_SECONDS:-240} * jobs / ${#targets[@]} ))
  [ "$seconds" -ge 10 ] || seconds=10
fi

# One target: its log and findings, its status.
fuzz_one() {
  local t=$1 work="$build/corpus-run/$1" findings="$build/findings/$1" log="$build/$1.log" rc
  # The seeds stay as committed; what the run adds goes into a scratch corpus.
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  set +e
  (cd "$findings" && "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "$root/fuzz/corpus/$t") >"$log" 2>&1
  rc=$?
  set -e
  echo "$rc" >"$build/$t.status"
}

echo "ci-fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
for t in "${targets[@]}"; do
  log="$build/$t.log"
  findings="$build/findings/$t"
  rc=$(cat "$build/$t.status" 2>/dev/null || echo '?')
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "ci-fuzz: $t: ${runs:-?} executions, exit status $rc"
  if [ "$rc" != 0 ] || ls "$findings" | grep -q .; then
    echo "ci-fuzz: $t FAILED; the end of its log ($log):"
    tail -n 60 "$log"
    ls -l "$findings"
    status=1
  fi
done
exit "$status"
