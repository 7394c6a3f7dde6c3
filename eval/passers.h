#pragma once
// eval/passers.h: passed pawns judged with the pieces on the board, and pawn endings.
#include <array>

#include "eval/pawns.h"

struct Position;
struct EvalState;

// The last positional term of evaluate, run after the threats: each passer's rank, path, support and blockade;
// with phase 0 (kings and pawns only) also the pawn-ending race terms.
void passer_eval(const Position& pos, EvalState& st);

// [relative rank 0..7][distance 0..8], endgame millipawns, pawn endings only: a passer's own
// king far from its stop square costs, the enemy king far from it gains.
inline constexpr std::array<std::array<int, 9>, 8> EndingOwnKing = [] {
    std::array<std::array<int, 9>, 8> t{};
    for (int r = 2; r < 8; ++r)
        for (int d = 0; d < 9; ++d) t[r][d] = int(0.5 - 12.0 * r * (r - 1) * KingDistanceCurve[d]);
    return t;
}();
inline constexpr std::array<std::array<int, 9>, 8> EndingEnemyKing = [] {
    std::array<std::array<int, 9>, 8> t{};
    for (int r = 2; r < 8; ++r)
        for (int d = 0; d < 9; ++d) t[r][d] = int(0.5 + 15.0 * r * (r - 1) * KingDistanceCurve[d]);
    return t;
}();
static_assert(EndingOwnKing[2][2] == -9 && EndingOwnKing[6][8] == -564);
static_assert(EndingEnemyKing[5][6] == 459 && EndingEnemyKing[6][8] == 707);
