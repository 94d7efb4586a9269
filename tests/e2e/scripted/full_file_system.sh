#!/usr/bin/env bash
# Output files on a file system that fills up (a tmpfs of 64 KB, mounted here where the machine
# allows it): a write that fails for want of space is the write-error report 38 for the file's
# unit and status 38, as on /dev/full; a tide file of an earlier pass, on a disk with room,
# stays complete, and so does kaven's results file when its plot file is the one that fails.
#
#   full_file_system.sh TIDEGEN KAVEN DECK
#
# Exit 77 (skipped) where no tmpfs can be mounted (no root, no mount rights in a container).
set -u
tidegen_exe=$1
kaven_exe=$2
deck=$3
scratch=$(mktemp -d)
full="$scratch/full"
mkdir "$full"
if ! mount -t tmpfs -o size=64k tmpfs "$full" 2>/dev/null; then
  rm -rf "$scratch"
  echo "skipped: cannot mount a tmpfs here (needs root and the right to mount)"
  exit 77
fi
trap 'umount "$full"; rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
fail=0

# tidegen: a first pass of three steps into first.txt here, then 21000 steps (504 000 bytes)
# into the 64 KB file system.
{
  printf '00000012000\n21000   1.0\n'
  printf '   0.0\n 45 0 0\n  0 0 0\n1  0.00\n0\nfirst.txt\n\n'
  printf '   0.0\n 45 0 0\n  0 0 0\n1  0.00\n0\nfull/tide.txt\nSTOP\n'
} >answers
"$tidegen_exe" <answers >/dev/null 2>stderr
status=$?
if [ "$status" != 38 ]; then
  echo "tidegen: exit status $status, expected 38"
  fail=1
fi
if [ "$(cat stderr)" != "tidegen: severe (38): error during write, unit 11, file full/tide.txt" ]; then
  echo "tidegen: unexpected standard error:"
  cat stderr
  fail=1
fi
if [ "$(stat -c %s first.txt)" != $((21000 * 24)) ]; then
  echo "tidegen: the first pass's file is not complete"
  fail=1
fi
rm -f full/tide.txt

# kaven: the results file here, the plot file on the full file system (filled up beforehand).
cp "$deck" deck.txt
head -c 1000000 /dev/zero >full/filler 2>/dev/null
printf 'deck.txt\nresults.txt\nfull/plot.txt\n' | "$kaven_exe" >/dev/null 2>stderr
status=$?
if [ "$status" != 38 ]; then
  echo "kaven: exit status $status, expected 38"
  fail=1
fi
if [ "$(cat stderr)" != "kaven: severe (38): error during write, unit 17, file full/plot.txt" ]; then
  echo "kaven: unexpected standard error:"
  cat stderr
  fail=1
fi
printf 'deck.txt\nreference.txt\n\n' | "$kaven_exe" >/dev/null 2>&1
if ! cmp -s results.txt reference.txt; then
  echo "kaven: the results file, closed before the plot file, is not complete"
  fail=1
fi

[ "$fail" = 0 ] && echo "ok: a full file system gives report 38, the other files complete"
exit "$fail"
