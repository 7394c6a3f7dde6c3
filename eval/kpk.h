#pragma once
// eval/kpk.h: the exact king-and-pawn-against-king table, built by retrograde analysis.
#include "board/types.h"

// Computes the table (200 KB of work state). build_recognisers runs it once at start-up,
// before any search thread can read it.
void build_kpk();
// Whether the side with the pawn wins. Squares are given with the pawn's side as White (its
// pawn moving up the board); strong_to_move says whose turn it is. Any file.
bool kpk_wins(Square strong_king, Square pawn, Square weak_king, bool strong_to_move);
