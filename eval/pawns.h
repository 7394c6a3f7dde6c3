#pragma once
// eval/pawns.h: the pawn-structure evaluation, everything that depends only on the pawns, the
// kings and the castling rights, cached per thread in pawn_hash by pawn_key. The term functions
// are exposed for the tests; the evaluation calls pawn_eval only.
#include <array>

#include "board/position.h"

struct PawnEntry;

// White-minus-black pawn score; points entry at the thread's pawn_hash entry for this
// position, filling it on a miss.
PackedScore pawn_eval(const Position& pos, const PawnEntry*& entry);
// Fills e from scratch for pos (key included), whatever it held.
void fill_pawn_entry(const Position& pos, PawnEntry& e);

// [king distance 0..8]: how fast a king's help or hindrance fades with distance; shared by the
// passer and candidate king terms here and the pawn-ending terms.
inline constexpr double KingDistanceCurve[9] = {0, 0, 0.43, 1.01, 1.3, 1.5, 1.53, 1.55, 1.57};

// [relative rank 0..7][distance 0..8], endgame millipawns: a passer (rank 3 and up) with its
// own king, or the enemy king, that far from the square in front of it.
inline constexpr std::array<std::array<int, 9>, 8> PasserOwnKing = [] {
    constexpr int Base[9] = {390, 270, 180, 120, 90, 60, 30, 0, 0};
    std::array<std::array<int, 9>, 8> t{};
    for (int r = 3; r < 8; ++r)
        for (int d = 0; d < 9; ++d) t[r][d] = Base[d] + int(0.5 - 28.0 * (r - 1) * (r - 2) * KingDistanceCurve[d]);
    return t;
}();
inline constexpr std::array<std::array<int, 9>, 8> PasserEnemyKing = [] {
    constexpr int Base[9] = {390, 270, 180, 120, 90, 60, 30, 0, 0};
    std::array<std::array<int, 9>, 8> t{};
    for (int r = 3; r < 8; ++r)
        for (int d = 0; d < 9; ++d) t[r][d] = int(0.5 + 72.0 * (r - 1) * (r - 2) * KingDistanceCurve[d]) - Base[d];
    return t;
}();
static_assert(PasserOwnKing[6][2] == -60 && PasserOwnKing[6][8] == -878);
static_assert(PasserEnemyKing[6][3] == 1334 && PasserEnemyKing[6][8] == 2261);

// The pawn sets of one side s against its opponent o.
struct PawnSets {
    int side;
    Bitboard own, enemy;         // P and O
    Bitboard own_attacks;        // A: squares P attacks
    Bitboard enemy_attacks;      // E: squares O attacks
    Bitboard beside;             // N: squares horizontally next to a pawn of P
    Bitboard front;              // F: the frontmost pawn of P on each file
    Bitboard doubled;            // D: pawns of F on files holding two or more pawns of P
    Bitboard isolated_files;     // I: files with no pawn of P on either neighbouring file
    Bitboard half_open;          // H: files without a pawn of O
};
PawnSets pawn_sets(int side, Bitboard own, Bitboard enemy);

// White-minus-black: advanced pawns in contact with enemy pawns, and each king's file distance
// from the mean file of all pawns (endgame).
PackedScore tension(const Position& pos);
PackedScore king_to_pawn_centre(const Position& pos);
// Weaknesses and strengths of s's pawns (surplus, doubled, control, isolated, phalanx,
// defended, backward, pushes under fire, edge pawns).
PackedScore pawn_structure(const PawnSets& ps);
// An edge pawn beside a friend on its own half, on a file the enemy has no pawn on.
PackedScore edge_pawns(const PawnSets& ps);
// Passed pawns with their king distances; appends them to list (0-terminated by the caller's
// zeroing). credit_enemy receives what the enemy king's nearness to a promotion square gives o.
PackedScore passed_pawns(const PawnSets& ps, Square own_king, Square enemy_king, uint8_t* list,
                         PackedScore& credit_enemy);
// Pawns with a free file ahead and no more sentries than supporters.
PackedScore candidate_passers(const PawnSets& ps, Square own_king, Square enemy_king);
// Shelter, storm and zone files for a king of colour side on square king (middle-game lane).
PackedScore king_shelter(int side, Square king, Bitboard own, Bitboard enemy);
// The king terms that do not depend on the shelter: back rank, pawn behind, no pawns near.
PackedScore king_pawn_terms(int side, Square king, Bitboard own, Bitboard enemy);
// 1 when the pawns leave fewer than two files to be opened (an empty file counts twice).
uint8_t closed_flag(Bitboard white, Bitboard black);
