#!/usr/bin/env bash
# The plot tools as the README starts them, by their first line, whatever python3 comes first
# on PATH: with a python3 without matplotlib first on PATH they still draw. Run by an
# interpreter that lacks matplotlib (site packages off, -S), each says which interpreter lacks it
# and which Debian package provides it, exit status 1.
#
#   check_interpreter.sh PYTHON TOOLS_DIR DATA_DIR
set -u
python=$1 tools=$2 data=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
mkdir "$scratch/bin"
printf '#!/bin/sh\necho "not this python3" >&2\nexit 99\n' >"$scratch/bin/python3"
chmod +x "$scratch/bin/python3"

for run in "plot_kaven kaven_small.plt" "plot_tide tide_small.txt"; do
  set -- $run
  tool=$tools/$1.py file=$data/$2
  if ! PATH="$scratch/bin:$PATH" "$tool" "$file" -o "$scratch/$1.png" 2>"$scratch/err"; then
    echo "$1.py started by its first line failed: $(cat "$scratch/err")"
    fail=1
  fi
  [ -s "$scratch/$1.png" ] || { echo "$1.py drew no picture"; fail=1; }

  "$python" -S "$tool" "$file" -o "$scratch/none.png" 2>"$scratch/err"
  status=$?
  want="$1.py: needs matplotlib, which the interpreter $python lacks (the Debian package python3-matplotlib provides it for /usr/bin/python3)"
  if [ "$status" != 1 ] || [ "$(cat "$scratch/err")" != "$want" ]; then
    echo "$1.py without matplotlib: status $status, standard error:"
    cat "$scratch/err"
    fail=1
  fi
done
exit "$fail"
