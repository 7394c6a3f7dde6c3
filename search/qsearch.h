#pragma once
// search/qsearch.h: the quiescence search below the alpha-beta horizon: captures, and at its
// first level also quiet checks and pawn pushes to the seventh rank, so that a horizon value
// is not distorted by a pending exchange.
#include "board/position.h"

// qs_depth is the quiescence depth: 0 at the first level, then -2, -4, ... pv receives at most one
// move and a terminating 0. Returns the score for the side to move; 0 when the thread was
// stopped (the caller discards it).
int qsearch(Position& pos, int alpha, int beta, int qs_depth, int ply, Move* pv);
