#pragma once
// board/attacks.h: slider attacks (indexed by PEXT in the BMI2 build, by fixed-shift magic
// multiplication in the POPCNT build), pawn tables and the start-up initialisation.
#include <cstdint>

#include "board/bitboard.h"
#include "board/position.h"


Bitboard rook_attacks(Square s, Bitboard occupied);
Bitboard bishop_attacks(Square s, Bitboard occupied);
inline Bitboard queen_attacks(Square s, Bitboard occupied) {
    return rook_attacks(s, occupied) | bishop_attacks(s, occupied);
}

// The tables behind rook_attacks and bishop_attacks, with inline lookups for the hot paths of
// move generation, make_move and the exchange tests. Their layout depends on the processor
// variant, so they are visible only to the engine's own sources, which are compiled once per
// variant with TARSEL_BMI2 set; code compiled once for both variants (the tests) calls the
// functions above, which give the same answers.
#ifdef TARSEL_BMI2
#if TARSEL_BMI2
#include <immintrin.h>
#endif
#include <array>

#if TARSEL_BMI2
// Dense PEXT-indexed tables: 2^popcount(mask) entries per square, from the offsets.
struct SliderTable {
    std::array<uint32_t, 64> offset;
    std::array<Bitboard, 102400> rook;
    std::array<uint32_t, 64> bishop_offset;
    std::array<Bitboard, 5248> bishop;
};
#else
// One shared magic-indexed table: rooks at [s * 4096], bishops after them at [262144 + s * 512].
struct SliderTable {
    std::array<Bitboard, 64 * 4096 + 64 * 512> attacks;
};
extern const uint64_t RookMagic[64];
extern const uint64_t BishopMagic[64];
constexpr int RookShift = 52, BishopShift = 55;
constexpr uint32_t BishopBase = 64 * 4096;
#endif
extern const SliderTable Sliders;

inline Bitboard rook_lookup(Square s, Bitboard occupied) {
#if TARSEL_BMI2
    return Sliders.rook[Sliders.offset[s] + _pext_u64(occupied, RookMask[s])];
#else
    return Sliders.attacks[s * 4096 + (((occupied & RookMask[s]) * RookMagic[s]) >> RookShift)];
#endif
}
inline Bitboard bishop_lookup(Square s, Bitboard occupied) {
#if TARSEL_BMI2
    return Sliders.bishop[Sliders.bishop_offset[s] + _pext_u64(occupied, BishopMask[s])];
#else
    return Sliders.attacks[BishopBase + s * 512 +
                           (((occupied & BishopMask[s]) * BishopMagic[s]) >> BishopShift)];
#endif
}
inline Bitboard queen_lookup(Square s, Bitboard occupied) {
    return rook_lookup(s, occupied) | bishop_lookup(s, occupied);
}

// Is square k attacked by colour by? make_move's legality test and king_attacked.
// A slider can only attack the square from one of its lines, so the attack lookups are made
// only for sliders standing on the square's diagonals or on its rank and file; most moves
// leave none there, and the answer is the same as from the lookups alone.
inline bool square_attacked(const Position& p, Square k, int by) {
    const Bitboard* enemy = p.pieces[by];
    if ((KnightAttacks[k] & enemy[Knight]) || (KingAttacks[k] & enemy[King]) || (board_tables.pawn_attacks[by ^ 1][k] & enemy[Pawn]))
        return true;
    const Bitboard diagonal = (enemy[Bishop] | enemy[Queen]) & DiagonalLines[k];
    const Bitboard straight = (enemy[Rook] | enemy[Queen]) & StraightLines[k];
    return (diagonal && (bishop_lookup(k, p.occupied) & diagonal)) ||
           (straight && (rook_lookup(k, p.occupied) & straight));
}
#endif

// Fills board_tables.square_bit and board_tables.pawn_attacks and reads the processor's population-count flag.
void init_board_tables();
// True in the build whose slider lookups use PEXT.
bool uses_bmi2();
// The build's name as the banner and --version give it: "BMI2", "POPCNT" or "portable".
const char* build_name();
