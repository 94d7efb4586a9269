#!/usr/bin/env bash
# The performance goals, each row timed side by side with its anchor in one run, medians, for
# this tree and for a baseline commit built beside it (the "before" column):
#   kaven, the worst single deck (NT 1000, NS 20, IAQ 3, IXL 1, IXA 1, a plot file) against the
#     copy floor: sh and cat writing the same files                                 goal <= 2.0
#   kaven --help against tidegen --help                                             goal <= 1.2
#   tidegen's worst dialog case (21000 hourly steps, nine tide types) against the same nine files
#     written by a small Fortran program (bench/anchors/tide_writer.f90, gfortran -O2) <= 0.14
#   tidegen response --pressure-lags 0 and 12, a year of 15-minute values, against the numpy
#     script (bench/anchors/response_numpy.py)                                      goal <= 0.1
#   tidegen response with its defaults (the lags' reach chosen by BIC up to 24 h, the response
#     functions and the models), the same record: the time itself, beside the numpy script
#                                                                          goal < 0.5 s, 0.2 s
#   kaven fit, NT 8760, two wells, AK and XAA free, one core, against the tuned scipy fit
#     (bench/fit_vs_scipy.py, where the tree has it)                                goal <= 0.2
# Prints each ratio, the machine's load before and after, and which goals hold.
#
#   bench/goals.sh [BASELINE]     (default dc008fa; RUNS timed runs a command, default 20)
# Builds in Release: build-goals (this tree) and build-goals-baseline (a worktree of BASELINE).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
baseline=${1:-dc008fa}
runs=${RUNS:-20}
jobs=${JOBS:-4}
command -v hyperfine >/dev/null || { echo "goals: hyperfine is missing (WITH_BENCH=1 scripts/setup.sh)" >&2; exit 2; }
command -v gfortran >/dev/null || { echo "goals: gfortran is missing (Debian: gfortran)" >&2; exit 2; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_before=$(load)

build_tree() {  # build_tree SOURCE BUILD
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DGWT_BUILD_TESTS=OFF >/dev/null
  cmake --build "$2" -j"$jobs" --target tidegen kaven groundwater_tools >/dev/null
}
now=$root/build-goals
before=$root/build-goals-baseline
base_src=$root/build-goals-baseline-src
build_tree "$root" "$now"
if [ ! -d "$base_src" ]; then
  git -C "$root" worktree add --detach "$base_src" "$baseline" >/dev/null 2>&1
fi
build_tree "$base_src" "$before"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
gfortran -O2 -o tide_writer "$root/bench/anchors/tide_writer.f90"
json() { echo "$scratch/$1.json"; }
bench() {  # bench NAME COMMAND...: hyperfine's medians into NAME.json
  local name=$1
  shift
  hyperfine -N --style none --warmup 3 --runs "$runs" --export-json "$(json "$name")" "$@" >/dev/null
}

# Row 1: kaven's worst deck, and its floor.
for tree in now before; do
  mkdir -p "k-$tree"
  cp "$root/bench/inputs/kaven-nt1000-leaky-finite.deck" "$root/bench/inputs/kaven-nt1000.answers" "k-$tree/"
done
(cd k-now && "$now/kaven/kaven" <kaven-nt1000.answers >/dev/null)
(cd k-before && "$before/kaven/kaven" <kaven-nt1000.answers >/dev/null)
cmp -s k-now/kaven-nt1000.out k-before/kaven-nt1000.out || echo "goals: kaven's results differ from the baseline's" >&2
bench kaven \
  "sh -c 'cd k-now && $now/kaven/kaven <kaven-nt1000.answers >/dev/null'" \
  "sh -c 'cd k-before && $before/kaven/kaven <kaven-nt1000.answers >/dev/null'" \
  "sh -c 'cat k-now/kaven-nt1000.out k-now/kaven-nt1000.plt >copy.txt'"

# Row 2: the help texts.
bench help "$now/kaven/kaven --help" "$before/kaven/kaven --help" "$now/tidegen/tidegen --help" \
  "$before/tidegen/tidegen --help"

# Row 3: tidegen's nine passes, and the Fortran writer of the same bytes.
answers=$root/bench/inputs/tidegen-year-nine-types.answers
mkdir t-now t-before t-fortran
(cd t-now && "$now/tidegen/tidegen" <"$answers" >/dev/null)
PYTHONPATH="$now/python" /usr/bin/python3 - t-now values.bin <<'PY'
import struct, sys
with open(sys.argv[2], "wb") as out:
    for k in range(1, 10):
        for line in open(f"{sys.argv[1]}/tide{k}.txt"):
            t, v = line.split()
            out.write(struct.pack("<dd", float(t), float(v)))
PY
files=$(for k in 1 2 3 4 5 6 7 8 9; do printf 't-fortran/tide%d.txt ' "$k"; done)
./tide_writer values.bin 21000 $files
for k in 1 2 3 4 5 6 7 8 9; do
  cmp -s "t-now/tide$k.txt" "t-fortran/tide$k.txt" || { echo "goals: the Fortran writer's tide$k.txt differs" >&2; exit 1; }
done
bench tide "sh -c 'cd t-now && $now/tidegen/tidegen <$answers >/dev/null'" \
  "sh -c 'cd t-before && $before/tidegen/tidegen <$answers >/dev/null'" \
  "./tide_writer values.bin 21000 $files"

# Rows 4 and 5: the response analysis and the numpy script on one record.
PYTHONPATH="$now/python" /usr/bin/python3 "$root/bench/make_response_record.py" record.csv
response="--lat 36.25 --lon -116.75 --casing-radius 0.07 --screen-radius 0.07"
numpy_cmd="env PYTHONPATH=$now/python /usr/bin/python3 $root/bench/anchors/response_numpy.py record.csv 36.25 -116.75 0.07 0.07"
for lags in 0 12; do
  bench "response$lags" \
    "sh -c '$now/tidegen/tidegen response $response --pressure-lags $lags record.csv >/dev/null'" \
    "sh -c '$before/tidegen/tidegen response $response --pressure-lags $lags record.csv >/dev/null'" \
    "$numpy_cmd"
done
# Row 6: the default analysis (the baseline runs its own defaults).
bench response_default \
  "sh -c '$now/tidegen/tidegen response $response record.csv >/dev/null'" \
  "sh -c '$before/tidegen/tidegen response $response record.csv >/dev/null'" \
  "$numpy_cmd"

# Row 7: the fit against the tuned scipy fit, where this tree has that anchor.
fit_line=""
if [ -f "$root/bench/fit_vs_scipy.py" ]; then
  fit_line=$(PYTHONPATH="$now/python" /usr/bin/python3 "$root/bench/fit_vs_scipy.py" 3 | grep '^ratio' || true)
fi
load_after=$(load)

/usr/bin/python3 - "$scratch" "$load_before" "$load_after" "$fit_line" <<'PY'
import json, re, sys
d = sys.argv[1]
def med(name):
    return [r["median"] * 1e3 for r in json.load(open(f"{d}/{name}.json"))["results"]]
def fastest(name):
    return [r["min"] * 1e3 for r in json.load(open(f"{d}/{name}.json"))["results"]]
rows = []
k = med("kaven"); rows.append(("kaven, worst single deck / copy floor (sh + cat)", k[0] / k[2], k[1] / k[2], 2.0,
                               f"{k[0]:.1f} / {k[1]:.1f} vs {k[2]:.1f} ms"))
h = med("help"); rows.append(("kaven --help / tidegen --help", h[0] / h[2], h[1] / h[3], 1.2,
                              f"{h[0]:.1f} / {h[1]:.1f} vs {h[2]:.1f} / {h[3]:.1f} ms"))
t = med("tide"); rows.append(("tidegen, worst dialog case / Fortran writer", t[0] / t[2], t[1] / t[2], 0.14,
                              f"{t[0]:.1f} / {t[1]:.1f} vs {t[2]:.1f} ms"))
for lags in (0, 12):
    r = med(f"response{lags}")
    rows.append((f"tidegen response --pressure-lags {lags} / numpy script", r[0] / r[2], r[1] / r[2], 0.1,
                 f"{r[0]:.0f} / {r[1]:.0f} vs {r[2]:.0f} ms"))
# The ratio of the fastest runs too: steadier than the medians on a busy machine.
names = ["kaven", "help", "tide", "response0", "response12"]
pairs = [(0, 2), (0, 2), (0, 2), (0, 2), (0, 2)]
print("| what | now | before | goal | holds | now, fastest runs | medians (now / before vs anchor) |")
print("|---|---:|---:|---:|---|---:|---|")
for (what, now, before, goal, detail), name, (a, b) in zip(rows, names, pairs):
    f = fastest(name)
    print(f"| {what} | {now:.3f} | {before:.3f} | <= {goal} | {'yes' if now <= goal else 'no'} "
          f"| {f[a] / f[b]:.3f} | {detail} |")
# The default analysis: its goals are times (0.5 s with the lags chosen, 0.2 s with the response
# functions and the models); the ratio to the numpy script beside them.
r, f = med("response_default"), fastest("response_default")
print(f"| tidegen response, defaults (lags auto:24, models), ms | {r[0]:.0f} | {r[1]:.0f} "
      f"| < 500; < 200 | {'yes' if r[0] < 500 else 'no'}; {'yes' if r[0] < 200 else 'no'} "
      f"| {f[0]:.0f} | {r[0] / r[2]:.3f} x the numpy script ({r[2]:.0f} ms); the baseline runs its own defaults |")
fit = sys.argv[4]
if fit:
    m = re.search(r"ratio kaven/scipy[^:]*: ([0-9.]+)", fit)
    ratio = float(m.group(1)) if m else float("nan")
    print(f"| kaven fit, jobs=1 / tuned scipy fit | {ratio:.3f} | - | <= 0.2 | {'yes' if ratio <= 0.2 else 'no'} | bench/fit_vs_scipy.py |")
else:
    print("| kaven fit, jobs=1 / tuned scipy fit | - | - | <= 0.2 | not measured | bench/fit_vs_scipy.py is not in this tree |")
print(f"\nload average before {sys.argv[2]}, after {sys.argv[3]} ({__import__('os').cpu_count()} cores)")
PY
