#!/usr/bin/env bash
# kaven fit runs the fit program that lies beside kaven. A kaven without it says so in one line
# and ends with status 1, writing nothing on standard output; and kaven itself maps none of the
# fit's libraries (the solver stack, FFTW, the shared C++ runtime they bring), outside the
# sanitized build, which links the runtime shared.
#
#   fit_program_beside.sh KAVEN SANITIZED(ON|OFF)
set -u
kaven=$1
sanitized=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0

cp "$kaven" "$scratch/kaven"
(cd "$scratch" && ./kaven fit --help >stdout 2>stderr)
status=$?
expected="kaven fit: the fit program $scratch/kaven-fit cannot be run: No such file or directory"
[ "$status" = 1 ] || { echo "exit status $status, expected 1"; fail=1; }
[ ! -s "$scratch/stdout" ] || { echo "standard output not empty:"; cat "$scratch/stdout"; fail=1; }
if [ "$(cat "$scratch/stderr")" != "$expected" ] || [ "$(wc -l <"$scratch/stderr")" != 1 ]; then
  echo "standard error, expected the one line: $expected"
  cat -A "$scratch/stderr"
  fail=1
fi

if [ "$sanitized" = OFF ]; then
  needed=$(readelf -d "$kaven" | grep -o 'Shared library: \[[^]]*\]')
  if grep -E 'stdc\+\+|ceres|glog|gflags|cholmod|spqr|lapack|blas|fftw' <<<"$needed"; then
    echo "kaven links what only the fit uses"
    fail=1
  fi
fi
exit $fail
