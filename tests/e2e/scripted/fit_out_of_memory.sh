#!/usr/bin/env bash
# kaven fit on a record larger than the memory allowed (NT = 100,000 steps and 2,000 wells, two
# values free, under ulimit -v 400000: the forward columns alone would fill their budget of
# 1 GiB): one line on standard error, "kaven: out of memory while
# fitting", exit 1, and the report named keeps its old contents (it used to end with
# std::bad_alloc and status 134).
#
#   fit_out_of_memory.sh KAVEN SANITIZED
#
# Exit 77 (skipped) in a sanitizer build, whose shadow memory does not fit any such limit.
set -u
kaven_exe=$1
if [ "${2:-OFF}" = ON ]; then
  echo "skipped: a sanitizer build reserves terabytes of address space; ulimit -v cannot apply"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 - "$scratch" <<'PY'
import math, sys
folder = sys.argv[1]
NT = 100000
with open(f"{folder}/deck.txt", "w") as f:
    f.write("a record too large for the memory allowed\n\n"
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
with open(f"{folder}/obs.csv", "w") as f:
    f.write("time,x,head\n")
    for w in range(2000):
        for k in range(0, NT, 5000):
            f.write(f"{k / 24:.6f},{20 + 5 * w},0.1\n")
PY
echo "old report" >"$scratch/report.txt"
(
  cd "$scratch" || exit 2
  ulimit -v 400000
  exec timeout 120 "$kaven_exe" fit --free AK,XAA --jobs 1 --max-iterations 1 \
    --report report.txt deck.txt obs.csv >out 2>err
)
status=$?
fail=0
if [ "$status" != 1 ]; then
  echo "kaven fit under ulimit -v 400000: exit status $status, expected 1"
  fail=1
fi
if [ "$(cat "$scratch/err")" != "kaven: out of memory while fitting" ]; then
  echo "standard error was: $(head -c 500 "$scratch/err")"
  fail=1
fi
if [ "$(cat "$scratch/report.txt")" != "old report" ]; then
  echo "the old report was not kept"
  fail=1
fi
if [ -s "$scratch/out" ]; then
  echo "standard output was written"
  fail=1
fi
exit "$fail"
