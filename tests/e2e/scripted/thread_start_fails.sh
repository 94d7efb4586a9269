#!/usr/bin/env bash
# Threads that cannot be started (pthread_create failing after N calls, through a preload shim):
# both programs go on with the threads they have, down to the main thread alone, and write what
# a run on one worker writes, byte for byte; the file they replace comes through whole. Before,
# tidegen ended with "terminate called ... std::system_error", status 134 and its old file
# emptied.
#
#   thread_start_fails.sh TIDEGEN KAVEN SHIM SANITIZED
#
# Exit 77 (skipped) in a sanitizer build, whose runtime must come first in the preload list and
# intercepts pthread_create itself, and where the shim is not built (the package's build).
set -u
tidegen_exe=$1
kaven_exe=$2
shim=$3
if [ "${4:-OFF}" = ON ]; then
  echo "skipped: the sanitizer runtime intercepts pthread_create before any preloaded shim"
  exit 77
fi
if [ ! -f "$shim" ]; then
  echo "skipped: the shim $shim is not built (a build of the programs alone)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
fail=0

# tidegen: 20,000 steps (three blocks) of three stations on four workers.
printf 'lat,lon,height,type,azimuth,zone,output\n' >net.csv
for k in 1 2 3; do printf '%d.5,-11%d.25,%d00,%d,30,PST,st%d.txt\n' "$k" "$k" "$k" "$k" "$k" >>net.csv; done
run_tidegen() {  # run_tidegen JOBS
  "$tidegen_exe" --start 2024-01-01T00:00 --steps 20000 --stations net.csv --jobs "$1"
}
run_tidegen 1 2>err || { echo "tidegen on one worker failed: $(cat err)"; exit 1; }
for k in 1 2 3; do mv "st$k.txt" "ref$k.txt"; done
# The signal thread is the first pthread_create of the run, the workers come after it.
for after in 0 1 2 3; do
  for k in 1 2 3; do printf 'an old file\r\n' >"st$k.txt"; done
  FAIL_PTHREAD_CREATE_AFTER=$after LD_PRELOAD=$shim run_tidegen 4 2>err
  status=$?
  if [ "$status" != 0 ] || [ -s err ]; then
    echo "tidegen, pthread_create failing after $after calls: exit status $status, stderr: $(head -c 300 err)"
    fail=1
  fi
  for k in 1 2 3; do
    cmp -s "st$k.txt" "ref$k.txt" || { echo "tidegen, failing after $after: st$k.txt differs from the one-worker run"; fail=1; }
  done
done

# kaven: 6,000 hourly steps, enough for the superposition to start its workers; its latch must
# not wait for those that never started.
{
  printf 'KAVEN THREADS\nA LEAKY FINITE AQUIFER\n2 0.05 0\n1 3 1\n50.0 5000.0 20.0 5280.0\n'
  printf '100.0 2.0E-4 50.0\n0.5 1.0E-4 10.0 0.2\n250.0 1.0 0.0\n16\n6000\n'
  awk 'BEGIN { for (k = 1; k <= 6000; k++) printf "%.2f %.6f %s\n", 0.05 * (k - 1), 2.0 * sin(0.013 * k), ((k - 1) % 40 < 8) ? "0.002" : "0.0" }'
} >deck.txt
"$kaven_exe" --jobs 1 --csv ref.csv deck.txt ref.out ref.plt 2>err || { echo "kaven on one worker failed: $(cat err)"; exit 1; }
for after in 0 1 2 3; do
  printf 'an old file\r\n' >out.plt
  FAIL_PTHREAD_CREATE_AFTER=$after LD_PRELOAD=$shim timeout 20 "$kaven_exe" --jobs 4 --csv out.csv deck.txt out.out out.plt 2>err
  status=$?
  if [ "$status" != 0 ] || [ -s err ]; then
    echo "kaven, pthread_create failing after $after calls: exit status $status (124: the run hung), stderr: $(head -c 300 err)"
    fail=1
  fi
  for f in out plt csv; do
    cmp -s "out.$f" "ref.$f" || { echo "kaven, failing after $after: out.$f differs from the one-worker run"; fail=1; }
  done
done

[ "$fail" = 0 ] && echo "ok: threads that cannot start leave their work to those that did"
exit "$fail"
