#!/usr/bin/env bash
# kaven fit on the shipped flood-wave example: the heads of two wells (150 and 250 ft), made by
# kaven from flood_wave.deck (AK = 100 ft/d, AS = 2e-4 /ft: AK/AS = 5e5 ft^2/d) with 1 cm of
# Gaussian noise, fitted from a start deck with AK twice the truth. The fit must converge, recover
# the diffusivity within 1 % with the truth inside its 95 % interval, write the report, the JSON,
# the CSV and a fitted deck of lines within 80 columns, and kaven must run the fitted deck.
#
#   fit_shipped_example.sh KAVEN EXAMPLES_DIR
set -eu
kaven=$1
examples=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$examples/flood_wave_start.deck" "$examples/flood_wave_wells.csv" "$scratch/"
cd "$scratch"
"$kaven" fit --free AK,AS --report report.txt --json fit.json --csv fit.csv \
  --fitted-deck fitted.deck flood_wave_start.deck flood_wave_wells.csv
grep -q "^AK/AS " report.txt
grep -q "not determined (only AK/AS enters)" report.txt
python3 - <<'PY'
import csv, json
fit = json.load(open("fit.json"))
assert fit["converged"], fit["solver_reason"]
(d,) = fit["estimates"]
assert d["name"] == "AK/AS", d
assert abs(d["estimate"] / 5e5 - 1) < 0.01, d
assert d["lower95"] < 5e5 < d["upper95"], d
assert fit["not_determined"] == ["AK", "AS"]
assert abs(fit["deck_values"]["AK"] / 100 - 1) < 0.01
rows = list(csv.DictReader(open("fit.csv")))
assert len(rows) == 62 and list(rows[0]) == ["time", "x", "observed", "fitted", "residual"]
for line in open("fitted.deck", newline=""):
    assert len(line.rstrip("\r\n")) <= 80, line
PY
"$kaven" fitted.deck fitted.out
grep -q "HYDRAULIC CONDUCTIVITY (AK):" fitted.out
echo "ok: kaven fit recovers the flood wave's diffusivity and kaven runs the fitted deck"
