#!/bin/sh
# tests/cpu_check.sh <bmi2 binary> <popcnt binary>
# Each build started on an emulated processor without its instructions must say so on standard
# error, name the build to use, print nothing on standard output and end with status 1, instead
# of dying of an illegal instruction; on a processor that has them it must start as usual.
# Nehalem has POPCNT but not BMI2; Core 2 has neither. Exit 77 (skipped) without qemu-x86_64.
set -eu
command -v qemu-x86_64 >/dev/null 2>&1 || { echo "SKIPPED: qemu-x86_64 is not installed"; exit 77; }
bmi2=$1
popcnt=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fails=0
# check <cpu> <binary> <status> <text the output must hold>
check() {
  set +e
  echo quit | qemu-x86_64 -cpu "$1" "$2" >"$scratch/out" 2>"$scratch/err"
  status=$?
  set -e
  ok=1
  [ "$status" = "$3" ] || ok=0
  if [ "$3" = 1 ]; then
    grep -q -- "$4" "$scratch/err" || ok=0
    [ ! -s "$scratch/out" ] || ok=0
  else
    grep -q -- "$4" "$scratch/out" || ok=0
  fi
  if [ "$ok" = 1 ]; then echo "ok: $(basename "$2") on $1: status $status"
  else
    echo "FAIL: $(basename "$2") on $1: status $status, wanted $3 and \"$4\""
    sed 's/^/  stdout: /' "$scratch/out" | head -n 5
    grep -v "TCG doesn't support" "$scratch/err" | sed 's/^/  stderr: /' | head -n 5
    fails=$((fails + 1))
  fi
}
check Nehalem "$bmi2" 1 "no BMI2 instructions.*"
check Nehalem "$bmi2" 1 "POPCNT build"
check Nehalem "$popcnt" 0 "UCI chess engine"
check core2duo "$bmi2" 1 "portable build"
check core2duo "$popcnt" 1 "no POPCNT instructions"
check core2duo "$popcnt" 1 "VARIANT=portable"
check Haswell "$bmi2" 0 "using BMI2"
[ "$fails" = 0 ] || exit 1
