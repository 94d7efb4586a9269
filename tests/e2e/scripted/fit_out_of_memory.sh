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
source "$(dirname "${BASH_SOURCE[0]}")/memory_limits.sh"
kaven_exe=$(realpath "$1")
skip_if_sanitized "${2:-OFF}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
write_bank_deck "$scratch/deck.txt" 100000 "a record too large for the memory allowed"
/usr/bin/python3 - "$scratch/obs.csv" <<'PY'
import sys
NT = 100000
with open(sys.argv[1], "w") as f:
    f.write("time,x,head\n")
    for w in range(2000):
        for k in range(0, NT, 5000):
            f.write(f"{k / 24:.6f},{20 + 5 * w},0.1\n")
PY
keep_old "$scratch" report.txt
run_limited 400000 120 "$scratch" "$kaven_exe" fit --free AK,XAA --jobs 1 --max-iterations 1 \
  --report report.txt deck.txt obs.csv
fail=0
check_stopped "kaven fit under ulimit -v 400000" "$scratch" "kaven: out of memory while fitting" \
  report.txt
exit "$fail"
