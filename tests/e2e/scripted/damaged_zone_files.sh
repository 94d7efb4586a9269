#!/usr/bin/env bash
# Damaged zone files: a small zone database of its own (zone files written here byte by byte, as
# RFC 8536 lays them out) mounted over /usr/share/zoneinfo in a mount namespace of the test's own
# (the date/tz library reads that folder only; TZDIR is not honoured), one zone file spoilt at a
# time. Each is refused as a --zone value, exit 2, with what is wrong with the file (it used to end
# with an uncaught exception or the library's assertion, 134, or hang on a FIFO); the good file
# works, and an empty database is "the time-zone database ... cannot be read", not "is not a time
# zone".
#
#   damaged_zone_files.sh TIDEGEN
#
# Exit 77 (skipped) where no mount namespace can be made (no root, or a container without the
# right to mount).
set -u
tidegen_exe=$1
if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "skipped: needs a mount namespace and the right to mount in it (root)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
fail=0
mkdir -p db/Etc empty

# A version 2 zone file of one transition (a header of 44 bytes and 25 of data in the first
# block, 44 and 29 in the 64-bit one), at 2024-03-10T00:00Z from +01:00 (AAA) to +02:00
# (BBB), and variants of it: FILE KIND, KIND one of good, short1 (cut within the first block),
# short2 (cut within the 64-bit block), magic (no TZif), index (a transition naming type 5).
zone_file() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
path, kind = sys.argv[1], sys.argv[2]
def block(width, index):
    counts = struct.pack(">6I", 0, 0, 0, 1, 2, 8)  # isut, isstd, leap, time, type, char
    head = (b"TZjf" if kind == "magic" else b"TZif") + b"2" + bytes(15) + counts
    t = struct.pack(">i" if width == 4 else ">q", 1710028800)
    types = struct.pack(">iBB", 3600, 0, 0) + struct.pack(">iBB", 7200, 0, 4)
    return head + t + bytes([index]) + types + b"AAA\0BBB\0"
one, two = block(4, 1), block(8, 5 if kind == "index" else 1)
data = one + two + b"\nBBB-2\n"
if kind == "short1":
    data = one[:50]
elif kind == "short2":
    data = one + two[:60]
open(path, "wb").write(data)
PY
}

# run DATABASE ZONE: tidegen with --zone ZONE over DATABASE; its status, then standard error.
run() {
  unshare --mount --propagation private sh -c \
    'mount --bind "$1" /usr/share/zoneinfo && shift && exec timeout 10 "$@"' sh "$1" \
    "$tidegen_exe" --start 2024-03-09T23:00 --steps 3 --lat 36.25 --lon -116.75 --output out.txt \
    --format csv --zone "$2" 2>err
  echo $?
  cat err
}
expect() {  # expect LABEL WANT_STATUS WANT_STDERR, the run's output on standard input
  local got
  local want=$2
  [ -n "$3" ] && want+=$'\n'$3
  got=$(cat)
  if [ "$got" != "$want" ]; then
    echo "$1: expected status $2 and \"$3\", got:"
    echo "$got"
    fail=1
  fi
}
file="tidegen: --zone: \"Etc/Test\" cannot be looked up: its zone file /usr/share/zoneinfo/Etc/Test"
expected="; expected UTC, GMT, PST or an offset +HH:MM"

zone_file db/Etc/Test good
run db Etc/Test | expect "a good zone file" 0 ""
# Three steps across the change of offset: +01:00 until 2024-03-10T00:00Z, +02:00 after.
if [ "$(sed 1d out.txt | cut -d, -f1)" != "$(printf '%s\n' 2024-03-10T00:00:00+01:00 \
  2024-03-10T02:00:00+02:00 2024-03-10T03:00:00+02:00)" ]; then
  echo "a good zone file: the times do not follow its offsets:"
  cat out.txt
  fail=1
fi
zone_file db/Etc/Test short1
run db Etc/Test | expect "cut within the first block" 2 \
  "$file is cut short: its counts ask for 69 bytes, it holds 50$expected"
zone_file db/Etc/Test short2
run db Etc/Test | expect "cut within the 64-bit block" 2 \
  "$file is cut short: its counts ask for 142 bytes, it holds 129$expected"
zone_file db/Etc/Test magic
run db Etc/Test | expect "no TZif header" 2 "$file is not a zone file (no TZif header)$expected"
zone_file db/Etc/Test index
run db Etc/Test | expect "a transition to a type it lacks" 2 \
  "$file is damaged: a transition names a type it does not hold$expected"
rm db/Etc/Test && mkfifo db/Etc/Test
run db Etc/Test | expect "a FIFO" 2 "$file is a FIFO, not a zone file$expected"
run empty Etc/Test | expect "an empty database" 2 \
  "tidegen: --zone: \"Etc/Test\" cannot be looked up: the time-zone database (/usr/share/zoneinfo, Debian's tzdata) cannot be read$expected"

[ "$fail" = 0 ] && echo "ok: damaged zone files are refused with what is wrong"
exit "$fail"
