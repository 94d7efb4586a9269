#!/usr/bin/env bash
# Whole-program times of the two worst cases, each beside its copy floor: the time cat takes to
# write the same bytes (every file the run wrote, read back and written into one new file).
#
#   bench/whole-program.sh [BUILD_DIR]      (default: build-bench, as bench/run-benchmarks makes it)
#
# tidegen: 21000 hourly steps and nine passes, one per tide type (nine files of 504000 bytes).
# kaven:   NT = 1000, NS = 20, IAQ = 3, IXL = 1, IXA = 1, IPRINT = 1, with a plot file.
# Every timed run creates its files anew (the previous run's are removed before it, outside
# the timing), and so does the floor. RUNS (default 40) sets the number of timed runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
tidegen=$build/tidegen/tidegen
kaven=$build/kaven/kaven
runs=${RUNS:-40}
for exe in "$tidegen" "$kaven"; do
  [ -x "$exe" ] || { echo "whole-program: no $exe (build it first: bench/run-benchmarks)" >&2; exit 2; }
done
command -v hyperfine >/dev/null || { echo "whole-program: hyperfine is missing (WITH_BENCH=1 scripts/setup.sh)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tide" "$scratch/kaven" "$scratch/written"
cp "$root/bench/inputs/tidegen-year-nine-types.answers" "$scratch/tide/"
cp "$root/bench/inputs/kaven-nt1000-leaky-finite.deck" "$root/bench/inputs/kaven-nt1000.answers" \
  "$scratch/kaven/"
cd "$scratch"

# One run of each first: the bytes the floor copies.
(cd tide && "$tidegen" <tidegen-year-nine-types.answers >/dev/null)
(cd kaven && "$kaven" <kaven-nt1000.answers >/dev/null)
tide_files=$(for t in 1 2 3 4 5 6 7 8 9; do printf 'written/tide%d.txt ' "$t"; done)
cp tide/tide?.txt kaven/kaven-nt1000.out kaven/kaven-nt1000.plt written/
tide_bytes=$(cat $tide_files | wc -c)
kaven_bytes=$(cat written/kaven-nt1000.out written/kaven-nt1000.plt | wc -c)

hyperfine --style basic --warmup 3 --runs "$runs" --export-json times.json \
  -n "tidegen, 21000 steps, nine tide types" \
  -p 'rm -f tide/tide?.txt' "cd tide && '$tidegen' <tidegen-year-nine-types.answers >/dev/null" \
  -n "floor: cat of its nine files ($tide_bytes bytes)" \
  -p 'rm -f copy.txt' "cat $tide_files >copy.txt" \
  -n "kaven, NT 1000, NS 20, IAQ 3, IXL 1, IXA 1, plot file" \
  -p 'rm -f kaven/kaven-nt1000.out kaven/kaven-nt1000.plt' \
  "cd kaven && '$kaven' <kaven-nt1000.answers >/dev/null" \
  -n "floor: cat of its results and plot files ($kaven_bytes bytes)" \
  -p 'rm -f copy.txt' "cat written/kaven-nt1000.out written/kaven-nt1000.plt >copy.txt"

# The timed runs must have written what the first one did.
for f in written/tide?.txt; do cmp -s "$f" "tide/$(basename "$f")" || { echo "whole-program: $f changed between runs" >&2; exit 1; }; done
cmp -s written/kaven-nt1000.out kaven/kaven-nt1000.out || { echo "whole-program: results changed between runs" >&2; exit 1; }

# Means carry the machine's noise; the minima are steadier on a shared machine.
python3 - times.json <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print()
print("| Program | Mean (ms) | Min (ms) | Copy floor mean (ms) | Floor min (ms) | Ratio of means | Ratio of minima |")
print("| --- | ---: | ---: | ---: | ---: | ---: | ---: |")
for prog, floor in ((r[0], r[1]), (r[2], r[3])):
    p, f = prog["mean"] * 1e3, floor["mean"] * 1e3
    pm, fm = prog["min"] * 1e3, floor["min"] * 1e3
    print(f"| {prog['command']} | {p:.1f} ± {prog['stddev'] * 1e3:.1f} | {pm:.1f} "
          f"| {f:.1f} ± {floor['stddev'] * 1e3:.1f} | {fm:.1f} | {p / f:.2f} | {pm / fm:.2f} |")
EOF
