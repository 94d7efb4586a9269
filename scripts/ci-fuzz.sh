#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan) into build-fuzz and runs each one for
# a bounded time, from its seed corpus under fuzz/corpus/<target>/. A crash, a sanitizer report,
# a leak, a timeout or a finding of a target's own checks fails the run (nonzero status); the
# input that caused it is left in build-fuzz/findings/<target>/ for the regression test.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   the targets to run (default all five)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"fuzz_fields fuzz_free_form fuzz_kaven_deck fuzz_tidegen_dialog fuzz_command_lines fuzz_fit_observed"}

command -v clang++ >/dev/null || { echo "ci-fuzz: clang++ is needed (scripts/setup.sh with WITH_FUZZ=1)"; exit 2; }

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGWT_BUILD_FUZZ=ON -DGWT_BUILD_TESTS=OFF -DGWT_WERROR="${GWT_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target fuzz_targets

status=0
for t in $targets; do
  # The seeds stay as committed; what the run adds goes into a scratch corpus.
  work="$build/corpus-run/$t"
  findings="$build/findings/$t"
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  log="$build/$t.log"
  echo "ci-fuzz: $t for ${seconds}s"
  set +e
  (cd "$findings" && "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "$root/fuzz/corpus/$t") >"$log" 2>&1
  rc=$?
  set -e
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
