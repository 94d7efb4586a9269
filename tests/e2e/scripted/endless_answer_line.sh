#!/usr/bin/env bash
# An answer line that never ends (standard input from /dev/zero) under a memory limit of 200 MB:
# the reader keeps only the columns its read uses, so the program reads on in flat memory (and
# is stopped here after a few seconds) instead of dying of std::bad_alloc with status 134.
#
#   endless_answer_line.sh TIDEGEN KAVEN SANITIZED
#
# Exit 77 (skipped) in a sanitizer build, whose shadow memory does not fit any such limit.
set -u
tidegen_exe=$1
kaven_exe=$2
if [ "${3:-OFF}" = ON ]; then
  echo "skipped: a sanitizer build reserves terabytes of address space; ulimit -v cannot apply"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
for prog in tidegen kaven; do
  exe=$tidegen_exe
  [ "$prog" = kaven ] && exe=$kaven_exe
  (
    cd "$scratch" || exit 2
    ulimit -v 200000
    exec timeout 3 "$exe" </dev/zero >"$prog.out" 2>"$prog.err"
  )
  status=$?
  # 124: still reading when the time ran out. 134 (abort) was the fault.
  if [ "$status" != 124 ]; then
    echo "$prog < /dev/zero: exit status $status, expected to be still running (124)"
    fail=1
  fi
  if [ -s "$scratch/$prog.err" ]; then
    echo "$prog < /dev/zero wrote to standard error:"
    head -c 500 "$scratch/$prog.err"
    fail=1
  fi
done
# The screen shows the first prompt and waits for its answer.
if ! grep -q '^ Enter the starting time for computations,$' "$scratch/tidegen.out"; then
  echo "tidegen did not show its first prompt"
  fail=1
fi
if ! grep -q '^   Enter name of file containing input data:$' "$scratch/kaven.out"; then
  echo "kaven did not show its first prompt"
  fail=1
fi
[ "$fail" = 0 ] && echo "ok: endless answer lines read in flat memory"
exit "$fail"
