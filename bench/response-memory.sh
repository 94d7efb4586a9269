#!/usr/bin/env bash
# tidegen response's peak memory (maximum resident set, GNU time's %M) on hourly records of
# 100,000 and 1,000,000 rows, with and without --csv, and the bytes a row from the difference;
# then /dev/zero as the record, which the bounded line refuses at once. For each tidegen given,
# side by side (a main build beside a branch's, say).
#
#   bench/response-memory.sh TIDEGEN [TIDEGEN ...]    (e.g. build/tidegen/tidegen)
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bench/response-memory.sh TIDEGEN [TIDEGEN ...]" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "response-memory: /usr/bin/time is missing" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 - "$scratch" <<'PY'
import math, sys
from datetime import datetime, timedelta, timezone
t0 = datetime(1950, 1, 1, tzinfo=timezone.utc)
hour = timedelta(hours=1)
for rows in (100000, 1000000):
    with open(f"{sys.argv[1]}/r{rows}.csv", "w") as f:
        f.write("time,level,pressure\n")
        f.writelines(f"{t0 + k * hour:%Y-%m-%dT%H:%MZ},{0.02 * math.sin(k * 0.5059):.4f},"
                     f"{0.1 * math.cos(k * 0.2618):.4f}\n" for k in range(rows))
PY
station=(--lat 35.9 --lon -120.43 --casing-radius 0.07 --screen-radius 0.1)
peak() {  # peak TIDEGEN RECORD [OPTIONS...]: the run's peak RSS in KB and its exit status
  local exe=$1 record=$2
  shift 2
  local status=0
  /usr/bin/time -f %M -o "$scratch/kb" "$exe" response "${station[@]}" "$@" \
    --report "$scratch/report.txt" "$record" >/dev/null 2>"$scratch/err" || status=$?
  echo "$(tail -n 1 "$scratch/kb") $status"
}
for exe in "$@"; do
  echo "== $exe"
  for csv in no yes; do
    extra=()
    [ "$csv" = yes ] && extra=(--csv "$scratch/fit.csv")
    read -r small s1 < <(peak "$exe" "$scratch/r100000.csv" "${extra[@]}")
    read -r large s2 < <(peak "$exe" "$scratch/r1000000.csv" "${extra[@]}")
    printf '  --csv %-3s  100k rows: %7d KB (exit %d)  1M rows: %7d KB (exit %d)  %6.1f B a row\n' \
      "$csv" "$small" "$s1" "$large" "$s2" "$(echo "($large - $small) * 1024 / 900000" | bc -l)"
  done
  read -r kb status < <(peak "$exe" /dev/zero)
  printf '  /dev/zero: %d KB, exit %d: %s\n' "$kb" "$status" "$(head -c 200 "$scratch/err")"
done
