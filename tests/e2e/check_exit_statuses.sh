#!/usr/bin/env bash
# Holds the manual pages to what the programs do on failure: every exit status that the EXIT
# STATUS section of PROG(1) lists must be the status of at least one end-to-end case of PROG,
# and every status an end-to-end case of PROG ends with must be listed there. Every case that
# ends with a status other than 0 must also expect a message on standard error, where the pages
# say the messages of a failure go.
#
#   check_exit_statuses.sh MANDIR CASESDIR PROG...
#
# A status is listed by the tag line after a .TP in the section: ".B 24" or ".BR 9 \", \" 29".
# With E2E_TABLES (and E2E_PYTHON) set, the rows of the case tables E2E_TABLES/PROG.toml count
# as cases too, and so does a scripted fault run (scripted/*.sh) that says what it checks in a
# line "# Ends PROG with status N." (a memory limit, say, that a case directory cannot set).
set -u
mandir=$1
cases=$2
shift 2
fail=0

# The statuses a manual page lists, one per line, in the order of the page.
listed_statuses() {
  awk '
    /^\.SH/ { inside = ($0 ~ /^\.SH +"?EXIT STATUS"?/); next }
    !inside { next }
    /^\.TP/ { tag = 1; next }
    tag {
      tag = 0
      line = $0
      while (match(line, /[0-9]+/)) {
        print substr(line, RSTART, RLENGTH)
        line = substr(line, RSTART + RLENGTH)
      }
    }
  ' "$1"
}

for prog in "$@"; do
  page="$mandir/$prog.1"
  [ -f "$page" ] || { echo "$prog: no manual page $page"; fail=1; continue; }
  listed=$(listed_statuses "$page" | sort -un)
  [ -n "$listed" ] || { echo "$page: no statuses in EXIT STATUS"; fail=1; continue; }

  declare -A case_of=()
  for dir in "$cases/$prog"/*/; do
    dir=${dir%/}
    status=0
    [ -f "$dir/status" ] && status=$(tr -d ' \n' <"$dir/status")
    [ -n "${case_of[$status]:-}" ] || case_of[$status]=$(basename "$dir")
    if [ "$status" != 0 ]; then
      if [ ! -s "$dir/stderr" ]; then
        echo "$prog: case $(basename "$dir") ends with $status but expects nothing on standard error"
        fail=1
      fi
    fi
  done
  if [ -n "${E2E_TABLES:-}" ] && [ -f "$E2E_TABLES/$prog.toml" ]; then
    while read -r name status has_stderr; do
      [ -n "${case_of[$status]:-}" ] || case_of[$status]=$name
      if [ "$status" != 0 ] && [ "$has_stderr" != 1 ]; then
        echo "$prog: case $name ends with $status but expects nothing on standard error"
        fail=1
      fi
    done < <("${E2E_PYTHON:-python3}" "$(dirname "$0")/run_table_case.py" --list "$E2E_TABLES/$prog.toml")
  fi

  for script in "$(dirname "$0")"/scripted/*.sh; do
    while read -r status; do
      [ -n "${case_of[$status]:-}" ] || case_of[$status]=scripted/$(basename "$script")
    done < <(sed -n "s/^# Ends $prog with status \([0-9][0-9]*\)\.\$/\1/p" "$script")
  done

  for status in $listed; do
    if [ -n "${case_of[$status]:-}" ]; then
      echo "$prog: status $status listed, ended with by case ${case_of[$status]}"
    else
      echo "$prog: status $status is listed in $page but no end-to-end case ends with it"
      fail=1
    fi
  done
  for status in "${!case_of[@]}"; do
    if ! grep -qx "$status" <<<"$listed"; then
      echo "$prog: case ${case_of[$status]} ends with status $status, which $page does not list"
      fail=1
    fi
  done
  unset case_of
done
exit "$fail"
