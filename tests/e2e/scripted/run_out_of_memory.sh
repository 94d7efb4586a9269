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
kaven_exe=$(realpath "$1")
if [ "${2:-OFF}" = ON ]; then
  echo "skipped: a sanitizer build reserves terabytes of address space; ulimit -v cannot apply"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 - "$scratch/deck.txt" <<'PY'
import math, sys
NT = 2000
with open(sys.argv[1], "w") as f:
    f.write("a deck run with less memory than it needs\n\n"
            "0  0.041666666666666664  0      ISTRESS DELT IPRINT\n"
            "0  0  1                         IXL IAQ IXA\n"
            "10.0  0.0  20.0  1000.0         XZERO XLL XAA XSTREAM\n"
            "10.0  1.0E-4  20.0              AK AS AB\n"
            "0.0  0.0  0.0  0.0              AKT AST ABT ASYT\n"
            "110.0  0.0  0.0                 X HINIT TINIT\n"
            "16                              NS\n"
            f"{NT}                          NT\n")
    for k in range(NT):
        f.write(f"{k / 24:.6f} {math.sin(k * 0.01):.4f} 0.0\n")
PY
# run LIMIT: the deck under ulimit -v LIMIT (KB); sets status, and leaves the outputs in scratch.
run() {
  echo "old results" >"$scratch/results.txt"
  echo "old plot" >"$scratch/plot.txt"
  # The outer subshell waits for the run, so that a crash's notice goes to /dev/null.
  (
    (
      cd "$scratch" || exit 2
      ulimit -v "$1"
      exec timeout 60 "$kaven_exe" --jobs 1 deck.txt results.txt plot.txt >out 2>err
    )
    echo $? >"$scratch/status"
  ) 2>/dev/null
  status=$(cat "$scratch/status")
}
low=1000
high=1000000
run "$high"
if [ "$status" != 0 ]; then
  echo "the deck did not run under ulimit -v $high: exit status $status: $(head -c 300 "$scratch/err")"
  exit 1
fi
while [ $((high - low)) -gt 4 ]; do
  middle=$(((low + high) / 2))
  run "$middle"
  if [ "$status" = 0 ]; then high=$middle; else low=$middle; fi
done
# Down from there: each limit that fails with the line must also keep the old files and leave
# standard output empty; an uncaught std::bad_alloc at any of them is the fault this catches.
fail=0
found=0
limit=$high
for _ in $(seq 64); do
  limit=$((limit - 4))
  run "$limit"
  [ "$status" = 0 ] && continue
  if grep -q "std::bad_alloc" "$scratch/err"; then
    echo "under ulimit -v $limit: exit status $status: $(head -c 300 "$scratch/err")"
    fail=1
  fi
  [ "$(cat "$scratch/err")" = "kaven: out of memory while running the deck" ] || continue
  found=1
  if [ "$status" != 1 ]; then
    echo "under ulimit -v $limit: exit status $status, expected 1"
    fail=1
  fi
  if [ "$(cat "$scratch/results.txt")" != "old results" ] ||
    [ "$(cat "$scratch/plot.txt")" != "old plot" ]; then
    echo "under ulimit -v $limit the old results and plot files were not kept"
    fail=1
  fi
  if [ -s "$scratch/out" ]; then
    echo "under ulimit -v $limit standard output was written"
    fail=1
  fi
done
if [ "$found" = 0 ]; then
  echo "no limit from $((high - 4)) down to $limit KB (the deck runs whole under $high) gave the"
  echo "out-of-memory line; the last run's exit status $status: $(head -c 300 "$scratch/err")"
  fail=1
fi
exit "$fail"
