#pragma once
// eval/eval_tables.h: piece-square values and the other tables the evaluation builds from
// the options, at start-up and after every effective option change.
#include "board/types.h"

// [colour][type][square], millipawns, packed middle game / endgame.
extern PackedScore PSQ[2][8][64];
