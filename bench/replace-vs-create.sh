#!/usr/bin/env bash
# Replacing files against creating them, main's build beside this one. Every output of the
# options modes is written as a temporary beside its file and renamed over it when the run has
# written all; a run that replaces existing files thus costs a rename and the old file's unlink
# in the kernel, where main truncated the file in place. Times, by hyperfine, the medians of:
#   - tidegen, a stations table of 100 rows of 2000 hourly steps (100 files, 4.8 MB);
#   - tidegen, one file of 21000 steps;
#   - kaven, NT 1000 with a plot file and a CSV table (three files);
# each once creating its files (removed before every run, outside the timing) and once replacing
# them (left by the run before). Prints a Markdown table.
#
#   bench/replace-vs-create.sh MAIN_BUILD BRANCH_BUILD
#
# MAIN_BUILD: a Release build of main, e.g.
#   git worktree add /tmp/main-tree main && cmake -S /tmp/main-tree -B /tmp/main-tree/build \
#     -DCMAKE_BUILD_TYPE=Release -DGWT_BUILD_TESTS=OFF && cmake --build /tmp/main-tree/build -j6
# RUNS (default 30) sets the timed runs of each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
main=$(cd "$1" && pwd)
branch=$(cd "$2" && pwd)
runs=${RUNS:-30}
command -v hyperfine >/dev/null || { echo "replace-vs-create: hyperfine is missing (WITH_BENCH=1 scripts/setup.sh)" >&2; exit 2; }
for b in "$main" "$branch"; do
  [ -x "$b/tidegen/tidegen" ] && [ -x "$b/kaven/kaven" ] || { echo "replace-vs-create: no programs in $b" >&2; exit 2; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
{
  echo "lat,lon,height,type,azimuth,zone,output"
  for i in $(seq 0 99); do
    printf '%d.%02d,%d.%02d,%d,%d,%d,UTC,out/st%03d.txt\n' $((i * 17 % 170 - 85)) $((i % 100)) \
      $((i * 37 % 540 - 180)) $((i * 7 % 100)) $((i * 13 % 3000)) $((i % 9 + 1)) $((i * 29 % 360)) "$i"
  done
} >network.csv
cp "$root/bench/inputs/kaven-nt1000-leaky-finite.deck" deck.txt
mkdir out

median() {  # median NAME COMMAND PREPARE
  hyperfine --style none --warmup 2 --runs "$runs" --prepare "$3" --export-json t.json "$2" >/dev/null
  python3 -c 'import json; r = json.load(open("t.json"))["results"][0]; print("%.1f" % (r["median"] * 1000))'
}

echo "| Run | main, creating | main, replacing | branch, creating | branch, replacing |"
echo "| --- | ---: | ---: | ---: | ---: |"
row() {  # row LABEL COMMAND-WITH-@ FILES-TO-REMOVE
  local cells=()
  for b in "$main" "$branch"; do
    local cmd=${2//@/$b}
    cells+=("$(median create "$cmd" "rm -f $3")")
    cells+=("$(median replace "$cmd" "true")")
  done
  echo "| $1 | ${cells[0]} ms | ${cells[1]} ms | ${cells[2]} ms | ${cells[3]} ms |"
}
row "tidegen, 100 stations x 2000 steps" \
  "'@/tidegen/tidegen' --start 2024-01-01T00:00 --steps 2000 --stations network.csv" "out/st*.txt"
row "tidegen, one file of 21000 steps" \
  "'@/tidegen/tidegen' --start 2024-01-01T00:00 --steps 21000 --lat 45 --lon 7 --output one.txt" "one.txt"
row "kaven, NT 1000, plot file and CSV table" \
  "'@/kaven/kaven' --csv table.csv deck.txt results.txt plot.txt" "table.csv results.txt plot.txt"
