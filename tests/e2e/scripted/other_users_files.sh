#!/usr/bin/env bash
# Files of other users replaced by a run of an unprivileged user (setpriv as nobody): a
# group-shared root:users 0660 file written by a member of users keeps its owner, group and mode
# (a replacement would be nobody's, and the group would lose it), and a file that the user may
# write in a sticky folder (as the system's temporary folder) is written, not refused after the
# whole run when the exchange is not allowed. Both are written in place.
#
#   other_users_files.sh TIDEGEN
#
# Exit 77 (skipped) unless run as root with setpriv, and the program executable by nobody.
set -u
tidegen_exe=$1
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "skipped: needs root (to make files of other users) and setpriv (to run as nobody)"
  exit 77
fi
if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$tidegen_exe"; then
  echo "skipped: nobody cannot run $tidegen_exe (a folder on its path is closed)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 0755 "$scratch"
umask 022
cd "$scratch" || exit 2
fail=0
tide=$' 61.000000    -62.2690\r\n 61.041667    -44.8266\r\n 61.083333    -22.6984\r'
args=(--start 2024-03-01T00:00 --steps 3 --lat 36.25 --lon -116.75)

check() {  # check LABEL FILE STATUS WANT_STATUS WANT_OWNER
  if [ "$3" != "$4" ]; then
    echo "$1: exit status $3, expected $4"
    fail=1
  fi
  if [ "$(stat -c '%U:%G %a' "$2")" != "$5" ]; then
    echo "$1: $2 is $(stat -c '%U:%G %a' "$2"), expected $5"
    fail=1
  fi
  if [ "$(cat "$2")" != "$tide" ]; then
    echo "$1: $2 does not hold the run's records:"
    cat -A "$2" | head -5
    fail=1
  fi
  if [ -n "$(find "$(dirname "$2")" -name '*.part')" ]; then
    echo "$1: a temporary was left behind"
    fail=1
  fi
}

mkdir shared && chmod 0777 shared
printf 'old lines\r\n' >shared/well.txt
chown root:users shared/well.txt && chmod 0660 shared/well.txt
setpriv --reuid=nobody --regid=nogroup --groups=users "$tidegen_exe" "${args[@]}" \
  --output shared/well.txt 2>stderr
check "group-shared file" shared/well.txt $? 0 "root:users 660"

mkdir sticky && chmod 1777 sticky
printf 'old lines\r\n' >sticky/well.txt
chmod 0666 sticky/well.txt
setpriv --reuid=nobody --regid=nogroup --clear-groups "$tidegen_exe" "${args[@]}" \
  --output sticky/well.txt 2>>stderr
check "sticky folder" sticky/well.txt $? 0 "root:root 666"

# A file of the user's own in the same folders is still replaced whole, and stays the user's.
printf 'old lines\r\n' >sticky/mine.txt
chown nobody:nogroup sticky/mine.txt
setpriv --reuid=nobody --regid=nogroup --clear-groups "$tidegen_exe" "${args[@]}" \
  --output sticky/mine.txt 2>>stderr
check "own file" sticky/mine.txt $? 0 "nobody:nogroup 644"

if [ -s stderr ]; then
  echo "unexpected standard error:"
  cat stderr
  fail=1
fi
[ "$fail" = 0 ] && echo "ok: files of other users"
exit "$fail"
