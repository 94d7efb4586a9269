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
source "$(dirname "${BASH_SOURCE[0]}")/memory_limits.sh"
tidegen_exe=$(realpath "$1")
skip_if_sanitized "${2:-OFF}"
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
keep_old "$scratch" report.txt
run_limited 40000 120 "$scratch" "$tidegen_exe" response --lat 35.9 --lon -120.43 \
  --casing-radius 0.07 --screen-radius 0.1 --report report.txt record.csv
fail=0
check_stopped "tidegen response under ulimit -v 40000" "$scratch" \
  "tidegen: out of memory while reading and fitting the record" report.txt
exit "$fail"
