#pragma once
// board/attacks.h: slider attacks (indexed by PEXT in the BMI2 build, by fixed-shift magic
// multiplication in the POPCNT build), pawn tables and the start-up initialisation.
#include <cstdint>

#include "board/bitboard.h"

// [colour][square] -> squares a pawn of that colour on the square attacks; filled at start-up.
extern Bitboard PawnAttacks[2][64];

Bitboard rook_attacks(Square s, Bitboard occupied);
Bitboard bishop_attacks(Square s, Bitboard occupied);
inline Bitboard queen_attacks(Square s, Bitboard occupied) {
    return rook_attacks(s, occupied) | bishop_attacks(s, occupied);
}

// Fills SquareBit and PawnAttacks and reads the processor's population-count flag.
void init_board_tables();
// True in the build whose slider lookups use PEXT.
bool uses_bmi2();
