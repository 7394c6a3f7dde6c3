#pragma once
// board/keys.h: the fixed Zobrist, pawn-key and material-key constants and compute_keys.
// The values come from a fixed generator so every run (and every saved hash file) agrees.
#include <array>
#include <cstdint>

#include "board/position.h"

namespace keygen {
// splitmix64: a small, well-mixed generator that the compiler can run.
constexpr uint64_t mix(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
// Chosen so that the endgame recogniser signatures all land in different slots (tested).
constexpr uint64_t Seed = 0x7a25e1c0ffee2022ULL;

struct KeyTables {
    uint64_t piece[2][8][64];
    uint64_t pawn[2][8][64];
    uint64_t castle[16];
    uint64_t material[2][8][2];
};
constexpr KeyTables make_keys() {
    KeyTables k{};
    uint64_t st = Seed;
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 8; ++t)
            for (int s = 0; s < 64; ++s) k.piece[c][t][s] = mix(st);
    // [1][0][s] are the en-passant keys and [0][0][0/1] the side-to-move keys; the rest of type 0
    // and all of type 7 are never read but harmless.
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 64; ++s) {
            k.pawn[c][Pawn][s] = mix(st);
            k.pawn[c][King][s] = mix(st);
        }
    for (int i = 0; i < 16; ++i) k.castle[i] = mix(st);
    for (int c = 0; c < 2; ++c)
        for (int t = Pawn; t <= Queen; ++t) {
            k.material[c][t][0] = mix(st);
            k.material[c][t][1] = t == Bishop ? mix(st) : k.material[c][t][0];
        }
    return k;
}
inline constexpr KeyTables Keys = make_keys();
}  // namespace keygen

// [colour][type][square]; [0][0][0] white to move, [0][0][1] black to move, [1][0][s] en passant.
inline constexpr const uint64_t (&ZobristPiece)[2][8][64] = keygen::Keys.piece;
// [colour][type][square]; non-zero only for pawns and kings.
inline constexpr const uint64_t (&ZobristPawn)[2][8][64] = keygen::Keys.pawn;
// [castling_lost]
inline constexpr const uint64_t (&ZobristCastle)[16] = keygen::Keys.castle;
// [colour][type][square colour]; only the bishop's two columns differ; kings add nothing.
inline constexpr const uint64_t (&MaterialDelta)[2][8][2] = keygen::Keys.material;

static_assert(ZobristCastle[0] != 0 && ZobristPawn[0][Knight][10] == 0 && MaterialDelta[1][King][0] == 0);
static_assert(MaterialDelta[0][Bishop][0] != MaterialDelta[0][Bishop][1]);

// Sum of MaterialDelta over a signature text ("B" light-square bishop, "C" dark-square bishop,
// N P Q R; lower case for Black; other letters add nothing). Used for the recogniser table.
uint64_t signature_key(const char* text);

// Recomputes key, pawn_key, material_key and tb_material_key from the board.
void compute_keys(Position& pos);
