#pragma once
// search/multipv.h: the multi-PV table of the root search. With "MultiPV" above 1 each root
// move's latest line is kept here; the table decides which "info multipv" lines are printed
// and gives the root search the score the next move must beat.
#include <cstdint>

#include "board/types.h"

constexpr int MultiPvScoreNone = -32001;  // the line has no exact score at its depth
struct MultiPvLine {
    int32_t score;
    int32_t depth;
    Move move;
    Move pv[64];  // zero-terminated; pv[63] is always 0
};
struct MultiPvTable {
    MultiPvLine line[256];  // one per root move; at most 218 legal moves in any position
    int count;
};
void multipv_reset();
// After each root move: records the move's result and, from depth 5 on, prints the best
// "MultiPV" lines when one of them changed and every listed move has been searched. threshold
// becomes the score of the MultiPV-th line at this depth (the alpha for the next root move).
bool multipv_update(int depth2, int& threshold, int beta, int moves_done, int score, Move move,
                    const Move* pv, bool changed);
