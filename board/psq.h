#pragma once
// board/psq.h: the piece-square table behind the running sum make_move keeps in Position::psq.
// The board owns the storage so that copy-make needs nothing above it; the evaluation, which
// owns the values, fills it when it builds its tables.
#include "board/types.h"

// [colour][type][square], millipawns, packed middle game / endgame. Black's entries are the
// negated entries of White's mirrored square, so the sum over the board is White minus Black.
extern PackedScore PSQ[2][8][64];
