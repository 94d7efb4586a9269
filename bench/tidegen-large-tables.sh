#!/usr/bin/env bash
# tidegen's stations tables of many rows: the time of a whole run (the table read and checked,
# every file opened, written and put in place) and its peak resident memory (GNU time), for
#   - 16,000 and 100,000 rows of one step each (the duplicate check and the opens dominate);
#   - 15,000 rows of 3,000 hourly steps (1.1 GB of files: the memory the outputs hold);
# with this build, and where MAIN_BUILD is given with main's too (its 100,000 rows are left
# out: its quadratic check alone took 422 s). Prints a Markdown table.
#
#   bench/tidegen-large-tables.sh BUILD [MAIN_BUILD]
set -euo pipefail
builds=("$(cd "$1" && pwd)")
[ $# -ge 2 ] && builds+=("$(cd "$2" && pwd)")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
table() {  # table ROWS: stations over the globe, the nine types in turn, one file each
  echo "lat,lon,height,type,azimuth,zone,output"
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++)
    printf "%.4f,%.4f,%d,%d,%d,UTC,out/st%06d.txt\n", (i * 17) % 170 - 85 + 0.25, (i * 37) % 540 - 180 + 0.5,
      (i * 13) % 3000, i % 9 + 1, (i * 29) % 360, i }'
}
echo "| Build | Rows | Steps | Time | Peak memory |"
echo "| --- | ---: | ---: | ---: | ---: |"
for size in 16000:1 100000:1 15000:3000; do
  rows=${size%%:*}
  steps=${size##*:}
  table "$rows" >net.csv
  for b in "${builds[@]}"; do
    name=branch
    [ "$b" != "${builds[0]}" ] && name=main
    [ "$name" = main ] && [ "$rows" = 100000 ] && continue
    rm -rf out && mkdir out
    /usr/bin/time -f '%e %M' -o t.txt "$b/tidegen/tidegen" --start 2024-01-01T00:00 --steps "$steps" \
      --stations net.csv 2>err >/dev/null || { echo "$name: $(head -c 300 err)" >&2; }
    read -r seconds kilobytes <t.txt
    echo "| $name | $rows | $steps | $seconds s | $((kilobytes / 1024)) MB |"
  done
done
