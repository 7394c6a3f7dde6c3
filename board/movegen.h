#pragma once
// board/movegen.h: pseudo-legal move generators with ordering scores, the attack map of a
// colour and the pseudo-legality test of a move from elsewhere.
#include "board/position.h"

int generate_all(const Position& pos, Move* list);
int generate_tactical(const Position& pos, Move* list);
int generate_quiets(const Position& pos, Move* list);
int generate_evasions(const Position& pos, Move* list);
int generate_checks_safe(const Position& pos, Move* list);
int generate_checks(const Position& pos, Move* list);
Bitboard attacks_by(const Position& pos, int color);
bool is_pseudo_legal(const Position& pos, Move m);
// 1 when the side to move's king is attacked (used where in_check must be computed afresh).
bool king_attacked(const Position& pos, int color);
