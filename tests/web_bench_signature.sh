#!/bin/sh
# tests/web_bench_signature.sh <build-web folder> <reference file> [depth]
# The WebAssembly engine under node, threaded build and single-threaded build: the one-thread
# bench total must match the native builds' recorded signature. Exit 77 (skipped) when make web
# has not been run.
set -eu
dir=$1
want=$(tr -d ' \n' <"$2")
depth=${3:-8}
[ -f "$dir/tarsel.js" ] && [ -f "$dir/tarsel-single.js" ] || { echo "SKIPPED: no $dir/tarsel.js (run make web)"; exit 77; }
fails=0
for js in tarsel.js tarsel-single.js; do
  out=$(node "$dir/$js" bench 1 "$depth" </dev/null)
  sig=$(echo "$out" | awk '{for (i = 2; i <= NF; i++) if ($i == "nds") n = $(i - 1)} END {print n}')
  echo "$js: signature $sig, $(echo "$out" | tail -n 1)"
  [ "$sig" = "$want" ] || { echo "FAIL $js: signature $sig, recorded $want"; fails=$((fails + 1)); }
done
[ "$fails" = 0 ]
