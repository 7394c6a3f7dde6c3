#pragma once
// search/mate_limit.h: the stop rule of "go mate N". A search asked for a mate in N moves ends
// after the first completed iteration whose root score is a mate in N moves or fewer for the side
// to move; a score found inside an aborted iteration proves nothing and is never asked about.
#include "board/types.h"

// score: a completed iteration's root score (mate at ply p is MateScore - p, so a mate in k moves
// is 2k - 1 plies away); mate_moves: the N of "go mate N", 0 when no mate was asked for.
constexpr bool mate_limit_reached(int score, int mate_moves) {
    return mate_moves > 0 && score >= MateBound && (MateScore - score) / 2 + 1 <= mate_moves;
}
static_assert(mate_limit_reached(MateScore - 1, 1) && !mate_limit_reached(MateScore - 3, 1));  // mate in 1; in 2
static_assert(mate_limit_reached(MateScore - 3, 2) && mate_limit_reached(MateScore - 1, 5));
static_assert(!mate_limit_reached(-(MateScore - 2), 5) && !mate_limit_reached(MateScore - 1, 0));  // mated; not asked
static_assert(!mate_limit_reached(TablebaseWin, 50));  // a table win is no proven mate
