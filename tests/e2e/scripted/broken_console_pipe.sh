#!/usr/bin/env bash
# The console piped into `head -c N`, N the exact length of the dialog up to the point where the
# program waits for more input; the input is then fed late through a FIFO, once head has ended,
# so that the program's next console write certainly meets a pipe without a reader. It must end
# with the write-error report 38 for the console (unit -1), never die of SIGPIPE (141), and the
# files written before stay complete.
#
#   broken_console_pipe.sh TIDEGEN KAVEN DECK
set -u
tidegen_exe=$1
kaven_exe=$2
deck=$3
scratch=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
fail=0
check() {  # check CONDITION-TEXT ok?
  if [ "$2" != 0 ]; then
    echo "$1"
    fail=1
  fi
}

# --- kaven: the deck is a FIFO that gets its lines only after head has ended -----------------
mkdir full broken
cp "$deck" full/deck.txt
cp "$deck" broken/deck.txt
(cd full && printf 'deck.txt\nresults.txt\n\n' | "$kaven_exe" >stdout 2>stderr)
check "kaven's reference run failed" $?
progress=$'\n   Calculating aquifer responses ...\n\n'
full_out=$(cat full/stdout; printf x)
full_out=${full_out%x}
[ "${full_out%"$progress"}" != "$full_out" ]
check "the reference run's console does not end with the progress message" $?
dialog=$((${#full_out} - ${#progress}))

cd broken || exit 2
mkfifo deck.fifo console.fifo
printf 'deck.fifo\nresults.txt\n\n' >answers
timeout 20 head -c "$dialog" <console.fifo >seen &
head_pid=$!
timeout 20 "$kaven_exe" <answers >console.fifo 2>stderr &
kaven_pid=$!
exec 3>deck.fifo  # kaven opens the deck at its first answer
wait "$head_pid"
cat deck.txt >&3
exec 3>&-
wait "$kaven_pid"
status=$?
check "kaven: exit status $status, expected 38" "$([ "$status" = 38 ]; echo $?)"
check "kaven: standard error is not the console's write-error report" \
  "$([ "$(cat stderr)" = "kaven: severe (38): error during write, unit -1, file stdout" ]; echo $?)"
cmp -s seen <(head -c "$dialog" ../full/stdout)
check "kaven: the console did not show the whole dialog" $?
# The results file holds everything written before the progress message: the reference run's
# file up to the results heading, and nothing else.
size=$(stat -c %s results.txt)
cmp -s results.txt <(head -c "$size" ../full/results.txt)
check "kaven: the results file is not the reference run's beginning" $?
tail -c 20 results.txt | grep -q -- '-------'
check "kaven: the results file does not end with the results heading" $?
cd .. || exit 2

# --- tidegen: the answers are a FIFO; the file name and the end answer come after head ended --
mkdir tfull tbroken
answers=$'00000012000\n    3   1.0\n   0.0\n 45 0 0\n  0 0 0\n1  0.00\n0\n'
(cd tfull && printf '%stide.txt\nSTOP\n' "$answers" | "$tidegen_exe" >stdout 2>stderr)
check "tidegen's reference run failed" $?
prompt8=' Enter file name for output of tide'
dialog=$(($(grep -b -m1 -F -x -- "$prompt8" tfull/stdout | cut -d: -f1) + ${#prompt8} + 1))
cd tbroken || exit 2
mkfifo answers.fifo console.fifo
timeout 20 head -c "$dialog" <console.fifo >seen &
head_pid=$!
timeout 20 "$tidegen_exe" <answers.fifo >console.fifo 2>stderr &
tidegen_pid=$!
exec 3>answers.fifo
printf '%s' "$answers" >&3
wait "$head_pid"
# tidegen ends with its report as soon as it has the file name, without waiting for STOP; bash's
# printf hands each line over by itself, so the second line may meet a FIFO that tidegen has
# already closed. That SIGPIPE is the script's, not the program's: ignored here.
(trap '' PIPE && printf 'tide.txt\nSTOP\n' >&3) 2>/dev/null
exec 3>&-
wait "$tidegen_pid"
status=$?
check "tidegen: exit status $status, expected 38" "$([ "$status" = 38 ]; echo $?)"
check "tidegen: standard error is not the console's write-error report" \
  "$([ "$(cat stderr)" = "tidegen: severe (38): error during write, unit -1, file stdout" ]; echo $?)"
cmp -s seen <(head -c "$dialog" ../tfull/stdout)
check "tidegen: the console did not show the dialog up to the file name" $?
cmp -s tide.txt ../tfull/tide.txt
check "tidegen: the tide file, closed before the end question, is not complete" $?

[ "$fail" = 0 ] && echo "ok: a broken console pipe ends both programs with report 38"
exit "$fail"
