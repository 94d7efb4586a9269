#!/usr/bin/env bash
# Peak memory (maximum resident set size) of the programs reading lines of 1 GB without a line
# feed before their end, beside the same runs with short lines: the reader keeps only the
# columns a read uses, so the figures should match.
#
#   bench/long-line-memory.sh [BUILD_DIR]      (default: build)
#
# kaven:   a deck whose first title is 1 GB long, streamed through a FIFO (nothing on disk).
# tidegen: a first answer (the start time) of 1 GB, then a one-pass dialog.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tidegen=$build/tidegen/tidegen
kaven=$build/kaven/kaven
deck=$root/tests/e2e/cases/kaven/fault_plot_file_is_the_deck/setup/deck.txt
GB=$((1024 * 1024 * 1024))
[ -x /usr/bin/time ] || { echo "long-line-memory: /usr/bin/time is missing (apt-get install time)" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkfifo deck.fifo

peak() {  # peak LABEL COMMAND...: runs the command, prints its peak RSS and wall time
  /usr/bin/time -f "%M %e" -o time.txt "$@" >/dev/null 2>&1 || true
  read -r kb seconds <time.txt
  printf '%-46s %8d KB %7.2f s\n' "$label" "$kb" "$seconds"
}

answers=$'00000012000\n    3   1.0\n   0.0\n 45 0 0\n  0 0 0\n1  0.00\n0\ntide.txt\nSTOP\n'
label="tidegen, short answers"
peak bash -c "printf '%s' \"\$1\" | '$tidegen'" _ "$answers"
label="tidegen, a start-time answer of 1 GB"
peak bash -c "{ head -c $GB /dev/zero | tr '\\0' '9'; printf '%s' \"\$1\"; } | '$tidegen'" _ "$answers"

printf 'deck.fifo\nresults.txt\n\n' >kaven.answers
label="kaven, a deck of short lines"
cat "$deck" >deck.fifo &
peak "$kaven" <kaven.answers
label="kaven, a first title of 1 GB"
{ head -c $GB /dev/zero | tr '\0' 'T'; printf '\r\n'; tail -n +2 "$deck"; } >deck.fifo &
peak "$kaven" <kaven.answers
