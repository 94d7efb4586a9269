#!/usr/bin/env bash
# The options mode writes the dialog's files: for every shipped example deck and every deck of
# the kaven end-to-end cases that the dialog accepts, `kaven DECK RESULTS PLOT` (and, for a
# second run, without PLOT and with --jobs 1) leaves the same results and plot files, byte for
# byte, with the dialog's exit status and standard error and nothing on standard output.
#
#   options_mode_same_files.sh KAVEN EXAMPLES_DIR CASES_DIR
set -u
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$2
cases=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
decks=0

# compare_run DECK: the dialog, then the options mode, in fresh directories.
compare_run() {
  local deck=$1 label=$2
  rm -rf "$scratch/d" "$scratch/o" "$scratch/n"
  mkdir "$scratch/d" "$scratch/o" "$scratch/n"
  cp "$deck" "$scratch/d/deck"
  cp "$deck" "$scratch/o/deck"
  cp "$deck" "$scratch/n/deck"
  (cd "$scratch/d" && printf 'deck\nresults\nplot\n' | "$exe" >stdout 2>stderr)
  local dialog=$?
  [ "$dialog" = 0 ] || return 0  # only the decks the dialog accepts
  decks=$((decks + 1))
  (cd "$scratch/o" && "$exe" deck results plot >stdout 2>stderr)
  local options=$?
  (cd "$scratch/n" && "$exe" --jobs 1 deck results >stdout 2>stderr)
  local noPlot=$?
  if [ "$options" != "$dialog" ] || [ "$noPlot" != "$dialog" ]; then
    echo "$label: exit status $options and $noPlot, the dialog's $dialog"
    fail=1
  fi
  for f in results plot; do
    cmp -s "$scratch/d/$f" "$scratch/o/$f" || { echo "$label: $f differs from the dialog's"; fail=1; }
  done
  cmp -s "$scratch/d/results" "$scratch/n/results" ||
    { echo "$label: results without a plot file differ from the dialog's"; fail=1; }
  [ -e "$scratch/n/plot" ] && { echo "$label: a plot file appeared without PLOT"; fail=1; }
  for dir in o n; do
    [ -s "$scratch/$dir/stdout" ] && { echo "$label: the options mode wrote to standard output"; fail=1; }
    cmp -s "$scratch/d/stderr" "$scratch/$dir/stderr" ||
      { echo "$label: standard error differs from the dialog's"; fail=1; }
  done
}

for deck in "$examples"/*.deck; do
  compare_run "$deck" "example $(basename "$deck")"
done
for casedir in "$cases"/*/; do
  [ -d "$casedir/setup" ] || continue
  for deck in "$casedir"setup/*; do
    [ -f "$deck" ] || continue
    compare_run "$deck" "case $(basename "$casedir")/$(basename "$deck")"
  done
done
[ "$decks" -ge 3 ] || { echo "only $decks accepted decks found"; fail=1; }
[ "$fail" = 0 ] && echo "ok: $decks decks give the dialog's files in the options mode"
exit "$fail"
