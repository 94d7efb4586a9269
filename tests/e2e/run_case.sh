#!/usr/bin/env bash
# Runs one end-to-end case as a user would: the built program in a scratch directory, the case's
# answers file on standard input, then every byte of standard output, standard error and of every
# file the run left behind compared with the case's expectations, and the exit status.
#
#   run_case.sh BINDIR CASEDIR
#
# CASEDIR (its parent directory names the program, tidegen or kaven) holds:
#   stdin      the answers typed on the console (absent: empty input, or setup/stdin below)
#   args       the command-line arguments, one per line (absent: none, the dialog)
#   status     the expected exit status (absent: 0)
#   stdout     the expected standard output, byte for byte (absent: must be empty)
#   stdout_before  what standard output's file holds before the run, which then appends to it
#              (`>>`); the expected standard output includes it
#   stdout_pipe    present: standard output is a pipe (into cat), not a file
#   stderr     the expected standard error, byte for byte (absent: must be empty)
#   setup/     files put into the scratch directory before the run (an input deck, say); a
#              setup/stdin (or a stdin that setup.sh makes), where the case has no stdin of its
#              own, is the standard input read from inside the scratch directory, so that the
#              answers may name their own file (or be a directory)
#   setup.sh   optional commands run in the scratch directory before the run
#   files/     every file the scratch directory must hold afterwards besides setup/'s, byte for
#              byte (a setup file listed here again must have been changed to this content)
#   about      one line: what the case shows or which fault it pins
set -u
bindir=$1
casedir=$(cd "$2" && pwd)
prog=$(basename "$(dirname "$casedir")")
exe="$bindir/$prog"
[ -x "$exe" ] || { echo "no program $exe"; exit 2; }

scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
work="$scratch/run"
mkdir "$work"
[ -d "$casedir/setup" ] && cp -a "$casedir/setup/." "$work/"
if [ -f "$casedir/setup.sh" ]; then
  (cd "$work" && bash "$casedir/setup.sh") || { echo "setup.sh failed"; exit 2; }
fi

input=/dev/null
[ -f "$casedir/stdin" ] && input="$casedir/stdin"
[ ! -f "$casedir/stdin" ] && [ -e "$work/stdin" ] && input="$work/stdin"
args=()
if [ -f "$casedir/args" ]; then
  while IFS= read -r a || [ -n "$a" ]; do args+=("$a"); done <"$casedir/args"
fi
if [ -f "$casedir/stdout_pipe" ]; then
  (cd "$work" && set -o pipefail && "$exe" "${args[@]}" <"$input" 2>"$scratch/stderr" | cat >"$scratch/stdout")
  status=$?
elif [ -f "$casedir/stdout_before" ]; then
  cp "$casedir/stdout_before" "$scratch/stdout"
  (cd "$work" && exec "$exe" "${args[@]}" <"$input" >>"$scratch/stdout" 2>"$scratch/stderr")
  status=$?
else
  (cd "$work" && exec "$exe" "${args[@]}" <"$input" >"$scratch/stdout" 2>"$scratch/stderr")
  status=$?
fi

fail=0
want_status=0
[ -f "$casedir/status" ] && want_status=$(tr -d ' \n' <"$casedir/status")
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"
  fail=1
fi

compare() {  # compare EXPECTED ACTUAL LABEL
  if ! cmp -s "$1" "$2"; then
    echo "--- $3 differs (expected, then actual, as text with \$ at line ends):"
    diff <(cat -A "$1") <(cat -A "$2") | head -n 40
    fail=1
  fi
}
[ -f "$casedir/stdout" ] && compare "$casedir/stdout" "$scratch/stdout" "standard output" ||
  { [ -s "$scratch/stdout" ] && [ ! -f "$casedir/stdout" ] && { echo "unexpected standard output:"; head -c 2000 "$scratch/stdout"; fail=1; }; }
[ -f "$casedir/stderr" ] && compare "$casedir/stderr" "$scratch/stderr" "standard error" ||
  { [ -s "$scratch/stderr" ] && [ ! -f "$casedir/stderr" ] && { echo "unexpected standard error:"; head -c 2000 "$scratch/stderr"; fail=1; }; }

# Every file expected must be there with its bytes; no other file may have appeared.
if [ -d "$casedir/files" ]; then
  while IFS= read -r -d '' f; do
    rel=${f#"$casedir/files/"}
    if [ ! -f "$work/$rel" ]; then
      echo "file $rel was not written"
      fail=1
    else
      compare "$f" "$work/$rel" "file $rel"
    fi
  done < <(find "$casedir/files" -type f -print0)
fi
while IFS= read -r -d '' f; do
  rel=${f#"$work/"}
  [ -e "$casedir/files/$rel" ] && continue
  [ -e "$casedir/setup/$rel" ] && { compare "$casedir/setup/$rel" "$f" "setup file $rel (must stay intact)"; continue; }
  echo "unexpected file $rel"
  fail=1
done < <(find "$work" -type f -print0 2>/dev/null)

[ "$fail" = 0 ] && echo "ok: $prog $(basename "$casedir")"
exit "$fail"
