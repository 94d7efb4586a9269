#!/usr/bin/env bash
# tidegen response on a record larger than the memory allowed (a million hourly rows under a
# ulimit -v a little above what the program needs to start): one line on standard error,
# "tidegen: out of memory while reading and fitting the record", exit 1, nothing on standard
# output, and the report named keeps its old contents (it used to end with std::bad_alloc and
# status 134).
# Ends tidegen with status 1.
#
#   response_out_of_memory.sh TIDEGEN SANITIZED
#
# Exit 77 (skipped) in a sanitizer build, whose shadow memory does not fit any such limit.
set -u
tidegen_exe=$1
if [ "${2:-OFF}" = ON ]; then
  echo "skipped: a sanitizer build reserves terabytes of address space; ulimit -v cannot apply"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 - "$scratch/record.csv" <<'PY'
import sys
from datetime import datetime, timedelta, timezone
t0 = datetime(1950, 1, 1, tzinfo=timezone.utc)
hour = timedelta(hours=1)
with open(sys.argv[1], "w") as f:
    f.write("time,level,pressure\n")
    f.writelines(f"{t0 + k * hour:%Y-%m-%dT%H:%MZ},0.0{k % 10},0.1\n" for k in range(1000000))
PY
echo "old report" >"$scratch/report.txt"
(
  cd "$scratch" || exit 2
  ulimit -v 40000
  exec timeout 120 "$tidegen_exe" response --lat 35.9 --lon -120.43 --casing-radius 0.07 \
    --screen-radius 0.1 --report report.txt record.csv >out 2>err
)
status=$?
fail=0
if [ "$status" != 1 ]; then
  echo "tidegen response under ulimit -v 40000: exit status $status, expected 1"
  fail=1
fi
if [ "$(cat "$scratch/err")" != "tidegen: out of memory while reading and fitting the record" ]; then
  echo "standard error was: $(head -c 500 "$scratch/err")"
  fail=1
fi
if [ "$(cat "$scratch/report.txt")" != "old report" ]; then
  echo "the old report was not kept"
  fail=1
fi
if [ -s "$scratch/out" ]; then
  echo "standard output was written"
  fail=1
fi
exit "$fail"
