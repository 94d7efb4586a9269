#!/usr/bin/env bash
# kaven running a deck with less memory than the run needs: one line on standard error, "kaven:
# out of memory while running the deck", exit 1, nothing on standard output, and the results and
# plot files named keep their old contents.
#
# The deck's run-wide tables are static, so the run allocates only a few hundred kilobytes beyond
# what the program needs to start, and no fixed ulimit -v lands between the two on every build.
# The limit is searched instead: the smallest that runs the deck whole (to 4 KB, by bisection),
# then down from there in steps of 4 KB over 256 KB: some of those limits fail in an allocation
# the run makes, and must fail with the line above; further down the program does not start at
# all, which says nothing about kaven.
#
#   run_out_of_memory.sh KAVEN SANITIZED
#
# Exit 77 (skipped) in a sanitizer build, whose shadow memory does not fit any such limit.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/memory_limits.sh"
kaven_exe=$(realpath "$1")
skip_if_sanitized "${2:-OFF}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
write_bank_deck "$scratch/deck.txt" 2000 "a deck run with less memory than it needs"
# run LIMIT: the deck under ulimit -v LIMIT (KB), the old results and plot in place; sets status.
run() {
  keep_old "$scratch" results.txt plot.txt
  run_limited "$1" 60 "$scratch" "$kaven_exe" --jobs 1 deck.txt results.txt plot.txt
}
if ! smallest_limit 1000 1000000 4 run; then
  echo "the deck did not run under ulimit -v $limit: exit status $status: $(head -c 300 "$scratch/err")"
  exit 1
fi
high=$limit
# Down from there: each limit that fails with the line must also keep the old files and leave
# standard output empty; an uncaught std::bad_alloc at any of them is the fault this catches.
line="kaven: out of memory while running the deck"
fail=0
found=0
for _ in $(seq 64); do
  limit=$((limit - 4))
  run "$limit"
  [ "$status" = 0 ] && continue
  if grep -q "std::bad_alloc" "$scratch/err"; then
    echo "under ulimit -v $limit: exit status $status: $(head -c 300 "$scratch/err")"
    fail=1
  fi
  [ "$(cat "$scratch/err")" = "$line" ] || continue
  found=1
  check_stopped "under ulimit -v $limit" "$scratch" "$line" results.txt plot.txt
done
if [ "$found" = 0 ]; then
  echo "no limit from $((high - 4)) down to $limit KB (the deck runs whole under $high) gave the"
  echo "out-of-memory line; the last run's exit status $status: $(head -c 300 "$scratch/err")"
  fail=1
fi
exit "$fail"
