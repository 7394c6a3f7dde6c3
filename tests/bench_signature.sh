#!/bin/sh
# tests/bench_signature.sh <bmi2 binary> <popcnt binary> <reference file> [depth]
# One-thread bench totals must repeat, agree between the two processor variants and match the
# recorded signature: the cheapest proof that the variants search identically.
set -eu
depth=${4:-8}
sig() { "$1" bench 1 "$depth" </dev/null | awk '{for (i = 2; i <= NF; i++) if ($i == "nds") n = $(i - 1)} END {print n}'; }
a=$(sig "$1")
b=$(sig "$1")
c=$(sig "$2")
want=$(tr -d ' \n' <"$3")
[ -n "$a" ]        || { echo "no node count in bench output"; exit 1; }
[ "$a" = "$b" ]    || { echo "bench not repeatable: $a then $b"; exit 1; }
[ "$a" = "$c" ]    || { echo "variants differ: bmi2 $a, popcnt $c"; exit 1; }
[ "$a" = "$want" ] || { echo "signature $a, recorded $want"; exit 1; }
echo "bench signature $a"
