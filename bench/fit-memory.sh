#!/usr/bin/env bash
# kaven fit's time and peak memory at NT = 100,000 hourly steps with 1, 50 and 200 distinct
# wells (20 observations a well, AK free, one iteration: exit 3, not converged, is the expected end; one core), for each kaven given, side
# by side. Peak memory is the maximum resident set of the fit's process (GNU time's %M).
#
#   bench/fit-memory.sh KAVEN [KAVEN ...]      (e.g. build/kaven/kaven old-build/kaven/kaven)
#
# The forward columns of the wells in memory at a time are held within 1 GiB (FIT_COLUMN_BUDGET),
# so the peak grows with the wells only by their rows, up to that budget.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bench/fit-memory.sh KAVEN [KAVEN ...]" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/scripted/memory_limits.sh"
write_bank_deck "$scratch/deck.txt" 100000 \
  "kaven fit's memory: a confined aquifer behind a silted bank" \
  "NT 100,000 hourly steps of a sine stage"
/usr/bin/python3 - "$scratch" <<'PY'
import math, sys
folder = sys.argv[1]
NT = 100000
for wells in (1, 50, 200):
    with open(f"{folder}/obs{wells}.csv", "w") as f:
        f.write("time,x,head\n")
        for w in range(wells):
            for k in range(0, NT, NT // 20):
                f.write(f"{k / 24:.6f},{20 + 5 * w},{0.1 * math.sin(k * 0.01):.4f}\n")
PY
echo "| kaven | wells | seconds | peak resident (MB) | exit |"
echo "|---|---|---|---|---|"
for kaven in "$@"; do
  for wells in 1 50 200; do
    status=0
    /usr/bin/time -f "%e %M" -o "$scratch/time" "$kaven" fit --free AK --jobs 1 \
      --max-iterations 1 --report "$scratch/report.txt" "$scratch/deck.txt" \
      "$scratch/obs$wells.csv" 2>"$scratch/err" || status=$?
    read -r seconds kb < <(tail -n 1 "$scratch/time")
    echo "| $kaven | $wells | $seconds | $((kb / 1024)) | $status $(head -c 80 "$scratch/err") |"
  done
done
