#!/usr/bin/env bash
# The options modes write every file as a temporary beside it and put it in place only once the
# whole run has written: a run stopped by SIGTERM or SIGHUP once it has started writing, a run
# whose disk fills up (a 64 KB tmpfs, where the machine allows one to be mounted) and a run
# that meets the open-file limit leave every old file as it was and no temporary behind; two
# runs on one file at once leave one run's file whole, never their lines mixed. A stations
# table larger than the open-file limit is written in groups. kaven fit's outputs likewise: six
# fits on one JSON file at once leave valid JSON, a full disk leaves the old fitted deck.
#
#   failed_runs_keep_old_files.sh TIDEGEN KAVEN DECK SANITIZED FIT_DECK FIT_OBSERVED
#
# In a sanitizer build the open-file-limit runs are left out: the sanitizers' runtime needs
# descriptors of its own while threads start, and reports a false fault without them.
set -u
tidegen_exe=$1
kaven_exe=$2
deck=$3
sanitized=${4:-OFF}
fit_deck=${5:-}
fit_observed=${6:-}
scratch=$(mktemp -d)
full="$scratch/full"
mounted=0
cleanup() {
  [ "$mounted" = 1 ] && umount "$full"
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch" || exit 2
fail=0
say() { echo "$*"; fail=1; }
old() { printf 'an old file, %s\r\n' "$1" >"$1"; cp "$1" "$1.was"; }
intact() { cmp -s "$1" "$1.was" || say "$2: $1 did not come through intact"; }
no_temporaries() {
  local left
  left=$(find "$1" -name '*.part')
  [ -z "$left" ] || say "$2: temporaries left behind: $left"
}
# Runs a program under an open-file limit, with no descriptor inherited beyond the standard three.
limited() {  # limited LIMIT PROGRAM ARGS...
  local limit=$1
  shift
  (
    for fd in $(ls /proc/self/fd); do [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null; done
    ulimit -n "$limit" && exec "$@"
  )
}
station=(--lat 36.25 --lon -116.75 --height 690 --type tilt --azimuth 30)

# A stopping signal, once the run's temporary has begun to fill: the old file stays, the
# temporary goes, and the signal ends the program as it would have (143 and 129).
for signal in TERM HUP; do
  old out.txt
  "$tidegen_exe" --start 2024-01-01T00:00 --steps 20000000 --interval 0.001 "${station[@]}" \
    --jobs 2 --output out.txt 2>err &
  pid=$!
  # Written: its temporary holds lines (or, written in place, the file itself has changed).
  started=0
  for _ in $(seq 1 400); do
    if [ -n "$(find . -maxdepth 1 -name '.out.txt.*.part' -size +0)" ] || ! cmp -s out.txt out.txt.was; then
      started=1
      break
    fi
    sleep 0.025
  done
  [ "$started" = 1 ] || say "SIG$signal: the run never started writing"
  kill -s "$signal" "$pid"
  wait "$pid" 2>/dev/null
  status=$?
  want=$((128 + $(kill -l "$signal")))
  [ "$status" = "$want" ] || say "SIG$signal: exit status $status, expected $want"
  intact out.txt "SIG$signal"
  no_temporaries . "SIG$signal"
done

# Two runs on one file at once: the file is one of the two, whole.
"$tidegen_exe" --start 2024-01-01T00:00 --steps 200000 --lat 10 --lon 20 --output a.txt
"$tidegen_exe" --start 2024-01-01T00:00 --steps 200000 --lat 50 --lon 60 --output b.txt
"$tidegen_exe" --start 2024-01-01T00:00 --steps 200000 --lat 10 --lon 20 --output both.txt &
first=$!
"$tidegen_exe" --start 2024-01-01T00:00 --steps 200000 --lat 50 --lon 60 --output both.txt
wait "$first"
if ! cmp -s both.txt a.txt && ! cmp -s both.txt b.txt; then say "two runs on one file mixed their lines"; fi
no_temporaries . "two runs at once"

# Six fits on one JSON file at once: the file is one fit's JSON, whole.
if [ -n "$fit_deck" ]; then
  cp "$fit_deck" fit.deck
  cp "$fit_observed" fit.csv
  fit=(fit --max-iterations 1 --free AK)
  for k in 1 2 3 4 5 6; do "$kaven_exe" "${fit[@]}" --json same.json fit.deck fit.csv >/dev/null 2>&1 & done
  wait
  python3 -c 'import json, sys; json.load(open(sys.argv[1]))' same.json 2>/dev/null ||
    say "six fits on one JSON file at once left no valid JSON"
  no_temporaries . "six fits at once"
fi

cp "$deck" deck.txt
if [ "$sanitized" = ON ]; then
  echo "(the open-file-limit runs are skipped in the sanitizer build)"
else
  # The open-file limit: kaven's fourth file (deck, results, plot, then the CSV table) has no
  # descriptor under a limit of six; the report says why, nothing is written, the old files stay.
  old results.txt
  old plot.txt
  limited 6 "$kaven_exe" --csv table.csv deck.txt results.txt plot.txt 2>err
  status=$?
  [ "$status" = 30 ] || say "kaven under ulimit -n 6: exit status $status, expected 30"
  expected=$(printf '%s\n' 'kaven: severe (30): open failure, unit 18, file table.csv' \
    'kaven: too many open files: 3 outputs, limit 6' \
    'kaven: not written, left as it was: results.txt' \
    'kaven: not written, left as it was: plot.txt')
  [ "$(cat err)" = "$expected" ] || say "kaven under ulimit -n 6: standard error was: $(cat err)"
  intact results.txt "ulimit -n"
  intact plot.txt "ulimit -n"
  [ -e table.csv ] && say "ulimit -n: table.csv was made"
  no_temporaries . "ulimit -n"
  # tidegen takes a table of 40 stations in groups that fit a limit of eight.
  printf 'lat,lon,height,type,azimuth,zone,output\n' >net.csv
  for k in $(seq 1 40); do printf '%d,%d,0,%d,0,UTC,net%02d.txt\n' "$k" "$k" $((k % 9 + 1)) "$k" >>net.csv; done
  limited 8 "$tidegen_exe" --start 2024-01-01T00:00 --steps 100 --stations net.csv 2>err
  status=$?
  [ "$status" = 0 ] && [ ! -s err ] || say "tidegen under ulimit -n 8: exit status $status, stderr: $(cat err)"
  for k in 01 17 40; do
    "$tidegen_exe" --start 2024-01-01T00:00 --steps 100 --lat $((10#$k)) --lon $((10#$k)) \
      --type $((10#$k % 9 + 1)) --output one.txt
    cmp -s one.txt "net$k.txt" || say "tidegen under ulimit -n 8: net$k.txt is not the run of its row alone"
  done
fi

# A disk that fills up.
mkdir "$full"
if ! mount -t tmpfs -o size=64k tmpfs "$full" 2>/dev/null; then
  echo "(the full-disk runs are skipped: no tmpfs can be mounted here)"
else
  mounted=1
  # One output: report 38, the old file as it was.
  old full/tide.txt
  rm full/tide.txt.was
  cp full/tide.txt tide.was
  "$tidegen_exe" --start 2024-01-01T00:00 --steps 21000 "${station[@]}" --output full/tide.txt 2>err
  status=$?
  [ "$status" = 38 ] || say "full disk: exit status $status, expected 38"
  [ "$(cat err)" = "tidegen: severe (38): error during write, unit 11, file full/tide.txt" ] ||
    say "full disk: standard error was: $(cat err)"
  cmp -s full/tide.txt tide.was || say "full disk: full/tide.txt did not come through intact"
  no_temporaries full "full disk"
  rm -f full/*
  # Forty stations: every file but the one reported is named as not written; the ten that
  # existed are as they were and no other file is made.
  printf 'lat,lon,height,type,azimuth,zone,output\n' >forty.csv
  for k in $(seq 1 40); do printf '%d,%d,0,1,0,UTC,full/st%02d.txt\n' "$k" "$k" "$k" >>forty.csv; done
  for k in $(seq 1 10); do printf 'station %d of an earlier run\r\n' "$k" >"full/st$(printf %02d "$k").txt"; done
  tar -cf before.tar full
  "$tidegen_exe" --start 2024-01-01T00:00 --steps 2000 --stations forty.csv 2>err
  status=$?
  [ "$status" = 38 ] || say "forty stations on a full disk: exit status $status, expected 38"
  [ "$(grep -c 'severe (38): error during write, unit 11, file full/st' err)" = 1 ] ||
    say "forty stations on a full disk: not one write-error report: $(head -n 3 err)"
  [ "$(grep -c '^tidegen: not written, left as it was: full/st[0-9][0-9].txt$' err)" = 39 ] ||
    say "forty stations on a full disk: not 39 files named as not written"
  [ "$(wc -l <err)" = 40 ] || say "forty stations on a full disk: $(wc -l <err) lines on standard error"
  mkdir after && tar -xf before.tar -C after
  diff -r full after/full >/dev/null || say "forty stations on a full disk: the old files changed or new ones appeared"
  rm -f full/*
  # kaven: its plot file does not fit; the old results and plot files stay as they were.
  old full/results.txt
  old full/plot.txt
  mv full/results.txt.was results.was
  mv full/plot.txt.was plot.was
  head -c 1000000 /dev/zero >full/filler 2>/dev/null
  "$kaven_exe" deck.txt full/results.txt full/plot.txt 2>err
  status=$?
  [ "$status" = 38 ] || say "kaven on a full disk: exit status $status, expected 38"
  cmp -s full/results.txt results.was || say "kaven on a full disk: the results file changed"
  cmp -s full/plot.txt plot.was || say "kaven on a full disk: the plot file changed"
  no_temporaries full "kaven on a full disk"
  # kaven fit: its fitted deck does not fit; the old one stays (it used to be cut mid-line).
  if [ -n "$fit_deck" ]; then
    rm -f full/filler
    old full/fitted.deck
    mv full/fitted.deck.was fitted.was
    head -c 1000000 /dev/zero >full/filler 2>/dev/null
    "$kaven_exe" "${fit[@]}" --fitted-deck full/fitted.deck fit.deck fit.csv >/dev/null 2>err
    status=$?
    [ "$status" = 1 ] || say "kaven fit on a full disk: exit status $status, expected 1"
    [ "$(cat err)" = "kaven fit: severe (38): error during write, unit 20, file full/fitted.deck" ] ||
      say "kaven fit on a full disk: standard error was: $(cat err)"
    cmp -s full/fitted.deck fitted.was || say "kaven fit on a full disk: the fitted deck changed"
    no_temporaries full "kaven fit on a full disk"
  fi
fi

[ "$fail" = 0 ] && echo "ok: failed and stopped runs leave the old files as they were"
exit "$fail"
