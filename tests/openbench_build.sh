#!/bin/sh
# tests/openbench_build.sh <source dir> <scratch dir> <recorded bench total>
# Builds the engine the way a distributed test farm's worker does and reads its bench the way
# the worker does. The worker downloads the repository as an archive (no .git folder), runs
# `make -j EXE=<name>` with only make and a C++ compiler at hand, then runs `<name> bench` in
# several copies at once and reads standard output and error together, from the last line up:
# every character that is not a letter or digit becomes a blank, and the first line that matches
# gives the nodes and the speed.
# Exit 77 (skipped) when the source is not a git checkout, since the archive comes from git.
set -eu
src=$1
work=$2
want=$(tr -d ' \n' <"$3")

# A checkout owned by another user (a CI clone, a shared tree) is still ours to read.
git() { command git -c safe.directory="$src" "$@"; }
command -v git >/dev/null 2>&1 && git -C "$src" rev-parse --git-dir >/dev/null 2>&1 ||
  { echo "SKIPPED: $src is not a git checkout, so there is no archive to build from"; exit 77; }

rm -rf "$work"
mkdir -p "$work/tree" "$work/bin"
# The working tree's tracked files as they are now (stash create makes a commit of them without
# touching anything; it prints nothing when the tree is clean, and HEAD is the same then).
rev=$(git -C "$src" stash create)
git -C "$src" archive "${rev:-HEAD}" | tar -x -C "$work/tree"
[ ! -e "$work/tree/.git" ] || { echo "the archive holds a .git folder"; exit 1; }

# CMake and git must not be needed: stand-ins that fail loudly come first on the PATH.
for tool in cmake git ctest; do
  printf '#!/bin/sh\necho "the build called %s" >&2\nexit 1\n' "$tool" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done

build() {  # build <exe> [make arguments]
  exe=$1
  shift
  (cd "$work/tree" && PATH="$work/bin:$PATH" make -j 2 EXE="$exe" "$@" >"$work/make.log" 2>&1) ||
    { tail -n 30 "$work/make.log"; echo "make EXE=$exe $* failed"; exit 1; }
  [ -x "$work/tree/$exe" ] || { echo "make EXE=$exe $* made no ./$exe"; exit 1; }
}
build tarsel-0123abcd
build tarsel-popcnt-0123abcd VARIANT=popcnt CXX=g++

# The worker's reading of one bench output (file $1): "nodes nps", or nothing.
parse() {
  awk '{ line[NR] = $0 }
    END {
      nodes = ""; speed = ""
      for (i = NR; i >= 1; --i) {
        t = line[i]
        gsub(/[^A-Za-z0-9]/, " ", t)
        if (nodes == "" && match(t, /[0-9]+ +nodes|nodes +[0-9]+|nodes searched +[0-9]+/)) {
          m = substr(t, RSTART, RLENGTH); gsub(/[^0-9]/, "", m); nodes = m
        }
        if (speed == "" && match(t, /[0-9]+ +nps|nps +[0-9]+|nodes second +[0-9]+/)) {
          m = substr(t, RSTART, RLENGTH); gsub(/[^0-9]/, "", m); speed = m
        }
      }
      if (nodes != "" && speed != "") print nodes, speed
    }' "$1"
}

# Four copies at once, as a worker with four threads runs them, and the POPCNT build once.
cd "$work/tree"
for i in 1 2 3 4; do ./tarsel-0123abcd bench >"$work/bench$i.out" 2>&1 </dev/null & done
wait
./tarsel-popcnt-0123abcd bench >"$work/bench-popcnt.out" 2>&1 </dev/null

for out in "$work"/bench1.out "$work"/bench2.out "$work"/bench3.out "$work"/bench4.out "$work"/bench-popcnt.out; do
  read_back=$(parse "$out")
  [ -n "$read_back" ] || { tail -n 5 "$out"; echo "no nodes and nps in $out"; exit 1; }
  nodes=${read_back% *}
  speed=${read_back#* }
  [ "$nodes" = "$want" ] || { tail -n 3 "$out"; echo "$out: bench $nodes nodes, recorded $want"; exit 1; }
  [ "$speed" -gt 0 ] || { echo "$out: speed $speed"; exit 1; }
  echo "$(basename "$out"): $nodes nodes, $speed nps"
done
echo "the archive builds with make alone; every copy and both builds read $want nodes"
