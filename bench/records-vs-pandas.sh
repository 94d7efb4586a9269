#!/usr/bin/env bash
# The observed series' reader against pandas on the same file, side by side in one run: a year of
# 1-minute readings (525,600 rows of time, level, pressure) read by series_bench and by
# pandas.read_csv(f, parse_dates=["time"], index_col="time"), each once warm and then the median
# of five, in one process each; the ratio printed last.
#   bench/records-vs-pandas.sh [BUILD_DIR]   (default build-bench, made by bench/run-benchmarks)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
program=$build/bench/series_bench
[ -x "$program" ] || { echo "records-vs-pandas: $program is not built (bench/run-benchmarks)"; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=$dir/year_1min.csv
python3 - "$file" <<'PY'
import math, sys
from datetime import datetime, timedelta, timezone
t0 = datetime(2024, 1, 1, tzinfo=timezone.utc)
with open(sys.argv[1], "w") as f:
    f.write("time,level,pressure\n")
    for i in range(525600):
        t = t0 + timedelta(minutes=i)
        f.write(f"{t:%Y-%m-%dT%H:%M:%SZ},{-3 + 0.01 * math.sin(i / 700):.4f},"
                f"{10.2 + 0.05 * math.cos(i / 3000):.4f}\n")
PY
reader=$("$program" "$file")
echo "$reader"
pandas=$(${PYTHON:-/usr/bin/python3} - "$file" <<'PY'
import statistics, sys, time
import pandas as pd
path = sys.argv[1]
times = []
for run in range(6):
    start = time.perf_counter()
    frame = pd.read_csv(path, parse_dates=["time"], index_col="time")
    end = time.perf_counter()
    if run > 0:
        times.append((end - start) * 1000)
print(f"pandas.read_csv: {len(frame)} rows, median of 5 {statistics.median(times):.1f} ms")
PY
)
echo "$pandas"
r=$(echo "$reader" | sed 's/.* \([0-9.]*\) ms$/\1/')
p=$(echo "$pandas" | sed 's/.* \([0-9.]*\) ms$/\1/')
python3 -c "print(f'pandas / series reader: {$p / $r:.2f} x')"
