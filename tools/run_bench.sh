#!/bin/sh
# tools/run_bench.sh: speed figures of both processor variants. Perft of the start position at
# depth 6 and of "Kiwipete" at depth 5 (million nodes per second), the one-thread bench (nodes
# per second), and any speed drivers built from bench/ (for example full evaluations per second).
# Usage: tools/run_bench.sh [build directory] [bench depth]
set -eu
dir=${1:-build}
depth=${2:-12}
for variant in tarsel tarsel-popcnt; do
  exe="$dir/$variant"
  [ -x "$exe" ] || { echo "$exe is missing: build first"; exit 1; }
  echo "== $variant"
  perft=$(printf 'perft 6\nquit\n' | "$exe" | grep -i 'MNPS' | tail -n 1)
  echo "perft 6 (start position): $perft"
  kiwipete='r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1'
  perft=$(printf 'position fen %s\nperft 5\nquit\n' "$kiwipete" | "$exe" | grep -i 'MNPS' | tail -n 1)
  echo "perft 5 (Kiwipete): $perft"
  out=$("$exe" bench 1 "$depth" </dev/null)
  echo "$out" | awk '
    # The seconds accumulate over the depths; the nodes of every depth add up to them.
    { for (i = 2; i <= NF; i++) { if ($i == "nds") n += $(i - 1); if ($i == "sec") t = $(i - 1) } }
    END { if (t > 0) printf "bench 1 thread: %d nodes in %.2f s = %.0f nodes/s\n", n, t, n / t }'
done
# Drivers from bench/: each prints its own figure.
for driver in "$dir"/bench/*_bmi2 "$dir"/bench/*_popcnt; do
  [ -x "$driver" ] || continue
  echo "== $(basename "$driver")"
  "$driver"
done
