# Sourced by the scripts that run a program with less memory than it needs, and by the memory
# benchmark: the deck they run, a run under ulimit -v, the search for the smallest limit that
# runs a command whole, and the checks on a run that the limit stopped. Bash, with set -u.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/memory_limits.sh"

# skip_if_sanitized SANITIZED: exit 77 (skipped) in a sanitizer build (SANITIZED is ON), whose
# shadow memory does not fit any such limit.
skip_if_sanitized() {
  if [ "${1:-OFF}" = ON ]; then
    echo "skipped: a sanitizer build reserves terabytes of address space; ulimit -v cannot apply"
    exit 77
  fi
}

# write_bank_deck FILE NT TITLE1 [TITLE2]: a kaven deck of a confined aquifer behind a silted
# bank (AK 10, AS 1e-4, XAA 20, the well 110 m out, 16 Stehfest terms) under NT hourly steps of a
# sine stage, sin(0.01 k) to four decimals.
write_bank_deck() {
  /usr/bin/python3 - "$@" <<'PY'
import math, sys
path, NT, title1 = sys.argv[1], int(sys.argv[2]), sys.argv[3]
title2 = sys.argv[4] if len(sys.argv) > 4 else ""
with open(path, "w") as f:
    f.write(f"{title1}\n{title2}\n"
            "0  0.041666666666666664  0      ISTRESS DELT IPRINT\n"
            "0  0  1                         IXL IAQ IXA\n"
            "10.0  0.0  20.0  1000.0         XZERO XLL XAA XSTREAM\n"
            "10.0  1.0E-4  20.0              AK AS AB\n"
            "0.0  0.0  0.0  0.0              AKT AST ABT ASYT\n"
            "110.0  0.0  0.0                 X HINIT TINIT\n"
            "16                              NS\n"
            f"{NT}                          NT\n")
    for k in range(NT):
        f.write(f"{k / 24:.6f} {math.sin(k * 0.01):.4f} 0.0\n")
PY
}

# keep_old FOLDER FILE...: each FILE in FOLDER holding "old FILE", the text a stopped run must
# leave as it was.
keep_old() {
  local folder=$1 name
  shift
  for name in "$@"; do echo "old $name" >"$folder/$name"; done
}

# run_limited LIMIT SECONDS FOLDER COMMAND...: COMMAND run in FOLDER under ulimit -v LIMIT (KB)
# and timeout SECONDS, its standard output into FOLDER/out and its standard error into
# FOLDER/err; sets `status` to its exit status. The outer subshell waits for the run, so that a
# crash's notice goes to /dev/null.
run_limited() {
  local limit=$1 seconds=$2 folder=$3
  shift 3
  (
    (
      cd "$folder" || exit 2
      ulimit -v "$limit"
      exec timeout "$seconds" "$@" >out 2>err
    )
    echo $? >"$folder/status"
  ) 2>/dev/null
  status=$(cat "$folder/status")
}

# smallest_limit LOW HIGH STEP RUN: the smallest limit (KB, to within STEP) under which the
# function RUN, given the limit, sets `status` to 0, by bisection between LOW (which fails) and
# HIGH (which runs); sets `limit`. Returns 1 (with `limit` HIGH) when HIGH does not run.
smallest_limit() {
  local low=$1 high=$2 step=$3 run=$4 middle
  limit=$high
  "$run" "$high"
  [ "$status" = 0 ] || return 1
  while [ $((high - low)) -gt "$step" ]; do
    middle=$(((low + high) / 2))
    "$run" "$middle"
    if [ "$status" = 0 ]; then high=$middle; else low=$middle; fi
  done
  limit=$high
}

# check_stopped WHAT FOLDER LINE FILE...: after run_limited, the run stopped as a run out of
# memory must stop: exit status 1, standard error the one LINE, nothing on standard output, and
# each FILE still as keep_old left it. Says what is not so, under WHAT, and sets `fail` to 1.
check_stopped() {
  local what=$1 folder=$2 line=$3 name
  shift 3
  if [ "$status" != 1 ]; then
    echo "$what: exit status $status, expected 1"
    fail=1
  fi
  if [ "$(cat "$folder/err")" != "$line" ]; then
    echo "$what: standard error was: $(head -c 500 "$folder/err")"
    fail=1
  fi
  for name in "$@"; do
    if [ "$(cat "$folder/$name")" != "old $name" ]; then
      echo "$what: the old $name was not kept"
      fail=1
    fi
  done
  if [ -s "$folder/out" ]; then
    echo "$what: standard output was written"
    fail=1
  fi
}
