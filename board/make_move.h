#pragma once
// board/make_move.h: copy-make, the check-evasion test and the draw rules.
#include "board/movegen.h"
#include "board/position.h"

// Fills child from parent and m (low 16 bits; 0 is the null move). False: illegal, child unusable.
bool make_move(const Position& parent, Position& child, Move m);
bool has_legal_evasion(const Position& pos);
// The side to move is in check and no move answers it.
inline bool is_mated(const Position& pos) { return king_attacked(pos, side_to_move(pos)) && !has_legal_evasion(pos); }
bool is_repetition(const Position& pos, int n);
bool fifty_move_draw(const Position& pos);

// Piece-square sum and game phase of the board from scratch. make_move keeps both as running
// values from the root, which the FEN reader leaves at 0: the search sets its root from these.
PackedScore psq_sum(const Position& pos);
int phase_sum(const Position& pos);
