# What the example scripts share (sourced by kaven/run.sh and tidegen/run.sh): finding the
# program to run and the directory an example writes into.
#
# The examples folder lies in the repository (beside CMakeLists.txt) or in an installed tree
# (PREFIX/share/doc/groundwater-tools/examples).
examples=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repository=""
[ -f "$examples/../CMakeLists.txt" ] && [ -d "$examples/../kaven" ] &&
  repository=$(cd "$examples/.." && pwd)

# example_program NAME: the path of the program NAME (tidegen or kaven). In the repository the
# build's program (BUILD_DIR, default build/) comes first; otherwise, or when it is not built,
# the NAME found on PATH.
example_program() {
  local name=$1 build
  if [ -n "$repository" ]; then
    build=${BUILD_DIR:-$repository/build}
    if [ -x "$build/$name/$name" ]; then
      echo "$(cd "$build/$name" && pwd)/$name"
      return
    fi
  fi
  if command -v "$name" >/dev/null; then
    command -v "$name"
    return
  fi
  if [ -n "$repository" ]; then
    echo "run.sh: no $name in ${BUILD_DIR:-$repository/build}/$name/ nor on PATH (build it:" \
      "cmake -S . -B build && cmake --build build)" >&2
  else
    echo "run.sh: no $name on PATH (add the bin directory of the installation to PATH)" >&2
  fi
  exit 2
}

# example_directory DIR NAME: makes DIR/NAME and prints its absolute path. The examples' own
# folder, and in an installed tree the whole documentation folder, is never written into.
example_directory() {
  local target keep
  target=$(realpath -m "$1/$2")
  keep=$examples
  [ -z "$repository" ] && keep=$(dirname "$examples")
  keep=$(realpath "$keep")
  case "$target/" in
    "$keep"/*)
      echo "run.sh: $target is inside $keep, which holds the examples themselves; name" \
        "another directory to write into, or run the script from one" >&2
      exit 2
      ;;
  esac
  mkdir -p "$target"
  echo "$target"
}
