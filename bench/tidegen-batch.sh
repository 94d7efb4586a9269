#!/usr/bin/env bash
# tidegen's batch beside its copy floor: a stations table of 100 rows (the nine tide types in
# turn, stations spread over the globe), 21000 hourly steps each, run with one worker and with
# all cores; the floor is the time cat takes to write the same bytes (the 100 files, read back
# and written into one new file). Prints the times, the ratio to the floor and the parallel
# efficiency: one-worker time / (workers x all-core time).
#
#   bench/tidegen-batch.sh [BUILD_DIR]   (default: build-bench, as bench/run-benchmarks makes it)
#
# Every timed run writes its files anew (the previous run's are removed before it, outside the
# timing), and so does the floor. RUNS (default 20) sets the number of timed runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
tidegen=$build/tidegen/tidegen
runs=${RUNS:-20}
cores=$(nproc)
[ -x "$tidegen" ] || { echo "tidegen-batch: no $tidegen (build it first: bench/run-benchmarks)" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "tidegen-batch: hyperfine is missing (WITH_BENCH=1 scripts/setup.sh)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir out written
{
  echo "lat,lon,height,type,azimuth,zone,output"
  for i in $(seq 0 99); do
    printf '%d.%02d,%d.%02d,%d,%d,%d,%s,out/st%03d.txt\n' $((i * 17 % 170 - 85)) $((i % 100)) \
      $((i * 37 % 540 - 180)) $((i * 7 % 100)) $((i * 13 % 3000)) $((i % 9 + 1)) \
      $((i * 29 % 360)) "$([ $((i % 2)) = 0 ] && echo UTC || echo PST)" "$i"
  done
} >network.csv
run="'$tidegen' --start 2024-01-01T00:00 --steps 21000 --interval 1 --stations network.csv"

# One run first: the bytes the floor copies, and the same files from one worker and from all.
eval "$run --jobs 1"
cp out/st*.txt written/
eval "$run --jobs $cores"
for f in written/st*.txt; do cmp -s "$f" "out/$(basename "$f")" || { echo "tidegen-batch: $f differs between 1 and $cores workers" >&2; exit 1; }; done
bytes=$(cat written/st*.txt | wc -c)

hyperfine --style basic --warmup 2 --runs "$runs" --export-json times.json \
  -n "tidegen, 100 passes of 21000 steps, 1 worker" -p 'rm -f out/st*.txt' "$run --jobs 1" \
  -n "tidegen, 100 passes of 21000 steps, $cores workers" -p 'rm -f out/st*.txt' \
  "$run --jobs $cores" \
  -n "floor: cat of the 100 files ($bytes bytes)" -p 'rm -f copy.txt' "cat written/st*.txt >copy.txt"

python3 - times.json "$cores" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
cores = int(sys.argv[2])
one, all_, floor = r
print()
print("| What | Mean (ms) | Min (ms) | Ratio to the floor (means / minima) |")
print("| --- | ---: | ---: | ---: |")
for x in (one, all_, floor):
    m, mn = x["mean"] * 1e3, x["min"] * 1e3
    print(f"| {x['command']} | {m:.1f} ± {x['stddev'] * 1e3:.1f} | {mn:.1f} "
          f"| {m / (floor['mean'] * 1e3):.2f} / {mn / (floor['min'] * 1e3):.2f} |")
print()
print(f"parallel efficiency on {cores} cores: {one['mean'] / (cores * all_['mean']):.2f} (means), "
      f"{one['min'] / (cores * all_['min']):.2f} (minima)")
EOF
