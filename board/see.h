/*
 * Declares the exchange tests: each plays out the captures on one square and differs in its piece
 * values, its early cuts and what it returns.
 */
#pragma once
// board/see.h: static exchange evaluation variants and cheap move tests.
#include "board/position.h"

// Returns 64 when no piece of the colour that is in occ and outside excluded attacks s.
Square least_valuable_attacker(const Position& pos, int color, Square s, Bitboard occ, Bitboard excluded);
bool is_bad_capture(const Position& pos, Move m);
bool see_below(const Position& pos, Move m, int threshold);
int see_to_threshold(const Position& pos, Move m, int threshold);
int see_value(const Position& pos, Move m);
bool is_square_safe(const Position& pos, Move m);
bool gives_check(const Position& pos, Move m);
