#!/usr/bin/env bash
# kaven's whole program at 10,000 and 100,000 hourly steps (the benchmark deck of bench/inputs,
# leaky under a water table, finite, silted bank, NS = 20, stretched), in the options mode with a
# plot file: on one worker (--jobs 1) and on all cores, timed by hyperfine, with the peak
# resident memory of each (GNU time). Prints a Markdown table.
#
#   bench/kaven-long-runs.sh [BUILD_DIR]      (default: build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
kaven=$build/kaven/kaven
[ -x "$kaven" ] || { echo "kaven-long-runs: no $kaven (build it first: bench/run-benchmarks)" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "kaven-long-runs: hyperfine is missing (WITH_BENCH=1 scripts/setup.sh)" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

deck() {  # deck NT: the benchmark deck's ten lines with hourly steps, then NT stress lines
  sed -n '1,7p' "$root/bench/inputs/kaven-nt1000-leaky-finite.deck" | sed '3s/0\.25/0.041666666666666664/'
  printf '250.0  0.0  0.0\n20\n%d\n' "$1"
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) { t = i / 24.0;
    printf "%.6f %.6f %.4f\n", t, 3.0 * (1.0 - cos(2.0 * 3.141592653589793 * t / 30.0)), (t % 10 < 2) ? 0.002 : 0.0 } }'
}
cores=$(nproc)
echo "| NT | workers | mean (s) | min (s) | peak memory (MB) |"
echo "| ---: | ---: | ---: | ---: | ---: |"
for NT in 10000 100000; do
  deck "$NT" >"deck$NT"
  runs=$([ "$NT" -le 10000 ] && echo 10 || echo 3)
  for jobs in 1 "$cores"; do
    hyperfine --style none --warmup 1 --runs "$runs" --export-json t.json \
      "'$kaven' --jobs $jobs deck$NT out$NT plot$NT" >/dev/null
    peak=$(/usr/bin/time -f %M "$kaven" --jobs "$jobs" "deck$NT" "out$NT" "plot$NT" 2>&1 >/dev/null | tail -1)
    python3 - t.json "$NT" "$jobs" "$peak" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print(f"| {sys.argv[2]} | {sys.argv[3]} | {r['mean']:.3f} | {r['min']:.3f} | {int(sys.argv[4]) / 1024:.1f} |")
PY
  done
done
