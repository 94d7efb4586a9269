#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a user would: every installed
# example is run from the installed tree with the installed programs on PATH, and the files it
# writes must equal, byte for byte, those of the same example run from the repository with the
# build's programs. The installed tree must stay as installed; a run asked to write into the
# examples' folder is refused; the manual pages (gzip-compressed, rendered without a warning)
# and the README name the prefix; the plot tools start with the interpreter line of the sources.
#
#   check_installed_examples.sh SOURCE_DIR BUILD_DIR [TREE NAMED_PREFIX]
#
# With TREE the installation is not made but taken as it is under TREE (a Debian package
# unpacked, say), its pages naming NAMED_PREFIX (/usr) in place of TREE.
set -u
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ $# -ge 4 ]; then
  prefix=$(cd "$3" && pwd)
  named=$4
else
  prefix=$scratch/prefix
  named=$prefix
  cmake --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; exit 1; }
fi
docdir=$prefix/share/doc/groundwater-tools
named_docdir=$named/share/doc/groundwater-tools
fail=0
problem() {
  echo "$*"
  fail=1
}

(cd "$prefix" && find . -exec stat -c '%n %s %Y %a' {} + | sort) >"$scratch/tree.before"

# Every example: the installed script with the installed programs (and no build) on PATH, from
# a directory of the user's, then the repository's script with the build's programs.
kaven_examples=$(cd "$source_dir/examples/kaven" && ls ./*.deck | sed 's|^\./||; s|\.deck$||')
run_all() {  # run_all EXAMPLES_DIR OUT_DIR
  local name
  for name in $kaven_examples; do
    bash "$1/kaven/run.sh" "$name" "$2/kaven" >/dev/null || problem "$1/kaven/run.sh $name failed"
  done
  bash "$1/tidegen/run.sh" "$2/tidegen" >/dev/null || problem "$1/tidegen/run.sh failed"
}
mkdir "$scratch/user" "$scratch/repository"
(cd "$scratch/user" &&
  PATH="$prefix/bin:/usr/bin:/bin" run_all "$docdir/examples" "$scratch/user/installed")
(cd "$scratch/repository" &&
  BUILD_DIR=$build_dir run_all "$source_dir/examples" "$scratch/repository/built")
for name in $kaven_examples; do
  [ -f "$scratch/repository/built/kaven/$name/$name.out" ] || problem "no results of $name"
done
diff -r "$scratch/repository/built" "$scratch/user/installed" >"$scratch/diff" ||
  { problem "the installed examples wrote other files than the repository's:"; head -20 "$scratch/diff"; }

# The current directory is the default; the examples' folder is refused, and nothing in it.
(cd "$scratch/user" && PATH="$prefix/bin:/usr/bin:/bin" bash "$docdir/examples/kaven/run.sh" \
  >/dev/null) || problem "kaven/run.sh without arguments failed"
[ -f "$scratch/user/flood_wave/flood_wave.plt" ] || problem "no ./flood_wave/flood_wave.plt"
for dir in "$docdir/examples/kaven" "$docdir"; do
  if (cd "$dir" && PATH="$prefix/bin:/usr/bin:/bin" bash "$docdir/examples/kaven/run.sh" \
    flood_wave . >/dev/null 2>"$scratch/refused"); then
    problem "kaven/run.sh wrote into $dir"
  fi
  grep -q "name another directory" "$scratch/refused" || problem "no refusal: $(cat "$scratch/refused")"
done
(cd "$prefix" && find . -exec stat -c '%n %s %Y %a' {} + | sort) >"$scratch/tree.after"
cmp -s "$scratch/tree.before" "$scratch/tree.after" ||
  { problem "the examples changed the installed tree:"; diff "$scratch/tree.before" "$scratch/tree.after" | head; }

# The pages name this installation's directories.
for page in tidegen kaven plot_kaven plot_tide kaven-gauge-to-deck; do
  gz=$prefix/share/man/man1/$page.1.gz
  if ! gzip -t "$gz" 2>/dev/null; then
    problem "no compressed manual page $gz"
    continue
  fi
  zcat "$gz" | grep -q '@[A-Z_]*@' && problem "$page.1: a placeholder is left"
  # As lintian reads a page: every warning of man and groff is a fault of the page.
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || problem "$page.1: $warnings"
  fi
done
zcat "$prefix/share/man/man1/kaven.1.gz" | sed 's/\\-/-/g' | grep -q "$named_docdir/examples/kaven" ||
  problem "kaven(1) does not name $named_docdir/examples/kaven"
grep -q "$named/bin" "$docdir/README.md" || problem "README.md does not name $named/bin"
grep -q '@[A-Z_]*@' "$docdir/README.md" && problem "README.md: a placeholder is left"
for f in copyright changelog.gz; do
  [ -f "$docdir/$f" ] || problem "no $docdir/$f"
done
for tool in plot_kaven plot_tide; do
  [ "$(head -n 1 "$prefix/bin/$tool")" = "$(head -n 1 "$source_dir/tools/$tool.py")" ] ||
    problem "$tool: first line $(head -n 1 "$prefix/bin/$tool") is not that of tools/$tool.py"
done
[ "$(head -n 1 "$prefix/bin/kaven-gauge-to-deck")" = "$(head -n 1 "$source_dir/examples/kaven/gauge_to_deck.py")" ] ||
  problem "kaven-gauge-to-deck: not examples/kaven/gauge_to_deck.py"
PATH="$prefix/bin:/usr/bin:/bin" kaven-gauge-to-deck --help >/dev/null ||
  problem "kaven-gauge-to-deck --help failed"
exit "$fail"
