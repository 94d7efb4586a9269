#!/usr/bin/env bash
# Style checks of the C++ sources: clang-format (the repo's .clang-format; no difference allowed)
# over every tracked .cpp and .h, and clang-tidy (the repo's .clang-tidy, every warning an error)
# over the sources of build directories' compile_commands.json, several files at a time.
# Prints the files that differ and the findings; a nonzero status when there is any.
#
#   scripts/check-style.sh [--format | --tidy] [--fix] [build-dir ...]
#     --format   clang-format only (a second or so)
#     --tidy     clang-tidy only (about a minute on 6 cores)
#     --fix      reformat the differing files in place instead of failing on them
#     build-dir  where compile_commands.json is (default $BUILD_DIR, else build); configured
#                here if it has none yet. With several (a fuzz build beside a test build, say)
#                each source is checked once, with the flags of the first that compiles it.
#   JOBS         clang-tidy processes at a time (default 6)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

do_format=1
do_tidy=1
fix=0
builds=()
for arg in "$@"; do
  case $arg in
    --format) do_tidy=0 ;;
    --tidy) do_format=0 ;;
    --fix) fix=1 ;;
    -h | --help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "check-style: unknown option $arg" >&2; exit 2 ;;
    *) builds+=("$arg") ;;
  esac
done
jobs=${JOBS:-6}
[ ${#builds[@]} -gt 0 ] || builds=("${BUILD_DIR:-build}")

# Debian names the tools with their LLVM version; take the plain name first.
find_tool() {
  local name
  for name in "$1" "$1"-{19,18,17,16,15,14}; do
    if command -v "$name" >/dev/null; then
      echo "$name"
      return
    fi
  done
  echo "check-style: $1 not found (WITH_STYLE=1 scripts/setup.sh installs it)" >&2
  exit 2
}

status=0

if [ "$do_format" = 1 ]; then
  clang_format=$(find_tool clang-format)
  differ=()
  while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue  # deleted in the work tree, not yet in the index
    if ! "$clang_format" --style=file "$file" | cmp -s - "$file"; then
      differ+=("$file")
    fi
  done < <(git ls-files -z -- '*.cpp' '*.h')
  if [ ${#differ[@]} -gt 0 ]; then
    if [ "$fix" = 1 ]; then
      "$clang_format" --style=file -i "${differ[@]}"
      printf 'check-style: reformatted %s\n' "${differ[@]}"
    else
      echo "check-style: not formatted as .clang-format says (clang-format -i FILE, or --fix):"
      printf '  %s\n' "${differ[@]}"
      status=1
    fi
  else
    echo "check-style: clang-format: every file formatted"
  fi
fi

if [ "$do_tidy" = 1 ]; then
  clang_tidy=$(find_tool clang-tidy)
  databases=()
  for build in "${builds[@]}"; do
    case $build in /*) ;; *) build=$root/$build ;; esac
    if [ ! -f "$build/compile_commands.json" ]; then
      echo "check-style: configuring $build for its compile_commands.json"
      cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    databases+=("$build/compile_commands.json")
  done
  logs=$(mktemp -d)
  trap 'rm -rf "$logs"' EXIT
  # The repository's own sources in the databases (not what a build directory generates), each
  # once, as pairs of the build directory and the source.
  count=$(python3 - "$logs/units" "$root" "${databases[@]}" <<'EOF'
import json, os, sys
root = os.path.realpath(sys.argv[2]) + os.sep
units = {}
for database in sys.argv[3:]:
    build = os.path.realpath(os.path.dirname(database))
    for entry in json.load(open(database)):
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(root) and not path.startswith(build + os.sep):
            units.setdefault(path, build)
# The largest sources (the test suites) take longest: started first, they do not finish last.
with open(sys.argv[1], "w") as out:
    for path in sorted(units, key=lambda path: -os.path.getsize(path)):
        out.write(units[path] + "\0" + path + "\0")
print(len(units))
EOF
  )
  if [ "$count" = 0 ]; then
    echo "check-style: no sources in ${databases[*]}" >&2
    exit 2
  fi
  # One log per source, printed after the run so that parallel findings do not interleave. A
  # flag only one of the two compilers knows is not a finding.
  export clang_tidy logs
  xargs -0 -P "$jobs" -n 2 bash -c '
    log=$logs/$(echo "$2" | tr / _).log
    if ! "$clang_tidy" -p "$1" --quiet --warnings-as-errors="*" \
         --extra-arg=-Wno-unknown-warning-option "$2" >"$log" 2>&1; then
      mv "$log" "$log.failed"
    fi' _ <"$logs/units" || true
  failed=("$logs"/*.failed)
  if [ -e "${failed[0]}" ]; then
    echo "check-style: clang-tidy findings:"
    grep -hv -e '^[0-9]* warnings\? generated\.$' -e '^[0-9]* warnings\? and [0-9]* errors\? generated\.$' \
      "${failed[@]}" || true
    status=1
  else
    echo "check-style: clang-tidy: $count sources without findings"
  fi
fi

exit "$status"
