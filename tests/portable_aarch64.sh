#!/bin/sh
# tests/portable_aarch64.sh <source dir> <scratch dir> <bench signature file>
# The portable build on another architecture: cross-compiled for 64-bit ARM with make alone
# (make EXE=... CXX=aarch64-linux-gnu-g++, which picks the portable variant by itself), linked
# statically, and run under qemu-aarch64. Its perft counts must be the published ones and its
# one-thread bench total the recorded signature. Exit 77 (skipped) without the cross compiler
# or qemu; `make test` installs both.
set -eu
src=$1
work=$2
want=$(tr -d ' \n' <"$3")
for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
mkdir -p "$work"
exe="$work/tarsel-aarch64"
(cd "$src" && make -j 2 EXE="$exe" CXX=aarch64-linux-gnu-g++ LDFLAGS=-static >"$work/make.log" 2>&1) ||
  { tail -n 30 "$work/make.log"; echo "the cross build failed"; exit 1; }
file_type=$(od -An -tx1 -j18 -N2 "$exe" | tr -d ' ')
[ "$file_type" = "b700" ] || { echo "$exe is not an ARM64 executable (e_machine $file_type)"; exit 1; }

version=$(qemu-aarch64 "$exe" --version)
case $version in *"portable build"*) ;; *) echo "version line: $version"; exit 1 ;; esac

# Published perft counts: the start position, "Kiwipete", and positions 3, 4 and 5 of the
# usual set (en passant, promotions, castling through check).
fails=0
while IFS='|' read -r fen depth nodes; do
  got=$(printf 'position fen %s\nperft %s\nquit\n' "$fen" "$depth" | qemu-aarch64 "$exe" |
        sed -n 's/^\([0-9][0-9]*\), MNPS=.*/\1/p' | tail -n 1)
  if [ "$got" = "$nodes" ]; then echo "perft $depth $fen: $got"
  else echo "FAIL perft $depth $fen: $got, published $nodes"; fails=$((fails + 1)); fi
done <<'TABLE'
rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1|5|4865609
r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1|4|4085603
8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1|5|674624
r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1|4|422333
rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8|4|2103487
TABLE

sig=$(qemu-aarch64 "$exe" bench 1 8 </dev/null | awk '{for (i = 2; i <= NF; i++) if ($i == "nds") n = $(i - 1)} END {print n}')
if [ "$sig" = "$want" ]; then echo "bench signature $sig"
else echo "FAIL bench signature $sig, recorded $want"; fails=$((fails + 1)); fi
[ "$fails" = 0 ] || exit 1
echo "the aarch64 portable build matches perft and the bench signature"
