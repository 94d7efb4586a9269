#!/usr/bin/env bash
# Outputs that reach the process's limit on file size (ulimit -f 100: 100 blocks of 1 KiB). The
# programs ignore SIGXFSZ, so the write fails as on a full disk: the write-error report 38, the
# old file as it was, no temporary left behind (a death by the signal left a hidden .part file
# for ever); the options mode names the reason on a line of its own.
#
#   file_size_limit.sh TIDEGEN KAVEN DECK
set -u
tidegen_exe=$1
kaven_exe=$2
deck=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
fail=0

expect() {  # expect LABEL STATUS WANT_STATUS FILE WANT_STDERR
  if [ "$2" != "$3" ]; then
    echo "$1: exit status $2, expected $3"
    fail=1
  fi
  if [ "$(cat "$4")" != "previous contents" ]; then
    echo "$1: the old $4 was not kept"
    fail=1
  fi
  if [ -n "$(find . -name '*.part')" ]; then
    echo "$1: a temporary was left behind"
    fail=1
  fi
  if [ "$(cat stderr)" != "$5" ]; then
    echo "$1: unexpected standard error:"
    cat stderr
    fail=1
  fi
}

# 30000 tide lines of 24 bytes: 720 000 bytes, over the 102 400 allowed.
echo "previous contents" >tide.txt
(ulimit -f 100 && exec "$tidegen_exe" --start 2024-03-01T00:00 --steps 30000 --lat 36.25 \
  --lon -116.75 --output tide.txt 2>stderr)
expect "tidegen --output" $? 38 tide.txt "tidegen: severe (38): error during write, unit 11, file tide.txt
tidegen: cannot write tide.txt: the limit on file size (ulimit -f) is reached"

# kaven's dialog: its results file (some 4 KB) over a limit of 1 KiB, the dialog's report alone.
cp "$deck" deck.txt
echo "previous contents" >results.txt
(ulimit -f 1 && printf 'deck.txt\nresults.txt\n\n' | exec "$kaven_exe" >/dev/null 2>stderr)
expect "kaven dialog" $? 38 results.txt "kaven: severe (38): error during write, unit 16, file results.txt"

[ "$fail" = 0 ] && echo "ok: outputs at the limit on file size"
exit "$fail"
