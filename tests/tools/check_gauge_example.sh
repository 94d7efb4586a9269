#!/usr/bin/env bash
# The gauge example as the documents run it: a year of hourly stage made from the readings with
# the flood-wave deck as the template, run by kaven in the options mode. The deck must pass
# with no warning (its time column on kaven's grid), the CSV table hold 8760 steps, and the
# first and an interpolated stage be those of the readings.
#   check_gauge_example.sh PYTHON KAVEN EXAMPLES_DIR
set -eu
python=$1 kaven=$2 examples=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$python" "$examples/gauge_to_deck.py" "$examples/gauge_readings.csv" "$examples/flood_wave.deck" year.deck
"$kaven" --csv year.csv year.deck year.out 2>stderr
[ ! -s stderr ] || { echo "kaven wrote to standard error:"; cat stderr; exit 1; }
[ "$(wc -l <year.csv)" = 8761 ] || { echo "year.csv: $(wc -l <year.csv) lines, expected 8761"; exit 1; }
# 2025-01-01T00:00 reads 612.00; hour 3 lies halfway between the readings at 00:00 and 06:00.
first=$(sed -n 2p "$examples/gauge_readings.csv" | cut -d, -f2)
second=$(sed -n 3p "$examples/gauge_readings.csv" | cut -d, -f2)
got0=$(sed -n 2p year.csv | cut -d, -f7)
got3=$(sed -n 5p year.csv | cut -d, -f7)
"$python" - "$first" "$second" "$got0" "$got3" <<'PY'
import sys
first, second, got0, got3 = map(float, sys.argv[1:])
assert got0 == first, (got0, first)
assert abs(got3 - round((first + second) / 2, 4)) < 1e-9, (got3, first, second)
PY
# The same readings as another logger exports them (semicolons, decimal commas, other column
# names), read through the record reader's options: the same deck byte for byte.
sed -e '1s/.*/Zeit;Pegel/' -e '2,$s/\./,/' -e '2,$s/,\([0-9]*,[0-9]*\)$/;\1/' \
  "$examples/gauge_readings.csv" >semicolon.csv
"$python" "$examples/gauge_to_deck.py" --time-column Zeit --stage-column Pegel --delimiter semicolon \
  semicolon.csv "$examples/flood_wave.deck" semicolon.deck >/dev/null
cmp year.deck semicolon.deck || { echo "semicolon.deck differs from year.deck"; exit 1; }
echo "ok: a year of hourly stage from the gauge readings"
