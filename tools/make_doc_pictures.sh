#!/usr/bin/env bash
# Makes the pictures of the manuals (docs/images/kaven_*.png, docs/images/tidegen_*.png) from the
# shipped examples, with the built programs and the plot tools.
#   tools/make_doc_pictures.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:?usage: make_doc_pictures.sh BUILD_DIR}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
images="$root/docs/images"
# The package of this build, where it has one: the response page draws the strain by its tide
# synthesis and reads the record's pressure with its reader.
if [ -d "$build/python/groundwater_tools" ]; then
  export PYTHONPATH="$build/python${PYTHONPATH:+:$PYTHONPATH}"
fi
mkdir -p "$images"
picture() {  # picture PROGRAM EXAMPLE [plot tool options]
  local prog=$1 name=$2
  shift 2
  "$python" "$here/plot_example.py" "$build" "$prog" "$name" "$images/${prog}_$name.png" "$@"
  echo "wrote docs/images/${prog}_$name.png"
}
picture kaven flood_wave --length-unit ft --time-unit d --title "Flood wave beside a confined aquifer (flood_wave)"
picture kaven silted_bank --length-unit m --time-unit h --title "Stage step beside a silted streambank, finite-width aquifer (silted_bank)"
picture kaven spring_runoff --length-unit ft --time-unit d --title "Spring runoff and recharge, leaky aquifer (spring_runoff)"
for answers in "$root"/examples/tidegen/*.answers; do
  [ -e "$answers" ] || continue
  picture tidegen "$(basename "$answers" .answers)"
done
# The worked analysis of docs/tidegen.md: tidegen response on the shipped six-month record.
scratch=$(mktemp -d)
"$build/tidegen/tidegen" response --lat 35.9 --lon -120.43 --height 450 --casing-radius 0.07 \
  --screen-radius 0.07 --thickness 50 --pressure-lags 6 --report "$scratch/report.txt" \
  --json "$scratch/report.json" --csv "$scratch/fit.csv" --corrected "$scratch/corrected.csv" \
  "$root/examples/tidegen/well_response.csv"
"$python" "$here/plot_tide.py" --response "$scratch/fit.csv" --json "$scratch/report.json" \
  --corrected "$scratch/corrected.csv" \
  --title "Six months at a well near Parkfield (examples/tidegen/well_response.csv)" \
  -o "$images/tidegen_response.png"
rm -rf "$scratch"
echo "wrote docs/images/tidegen_response.png"
# The worked fit of docs/kaven.md: the gauge year as hourly step means beside the flood-wave
# aquifer, fitted to the shipped well heads, drawn with plot_kaven --fit.
fit=$(mktemp -d)
trap 'rm -rf "$fit"' EXIT
"$python" "$root/examples/kaven/gauge_to_deck.py" --step-means \
  "$root/examples/kaven/gauge_readings.csv" "$root/examples/kaven/flood_wave_start.deck" \
  "$fit/year_start.deck" >/dev/null
"$build/kaven/kaven" fit --free AK,AS --origin 2025-01-01 --time-unit d --csv "$fit/fit.csv" \
  --json "$fit/fit.json" \
  "$fit/year_start.deck" "$root/examples/kaven/gauge_year_wells.csv" >/dev/null
"$python" "$here/plot_kaven.py" --fit "$fit/fit.csv" --json "$fit/fit.json" --deck "$fit/year_start.deck" \
  --origin 2025-01-01 -o "$images/kaven_fit.png" --length-unit ft --time-unit d --title "kaven fit: the gauge year, wells 150 and 250 ft from the centre line"
echo "wrote docs/images/kaven_fit.png"
