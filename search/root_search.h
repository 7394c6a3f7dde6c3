#pragma once
// search/root_search.h: the root of the alpha-beta search: its move list and its move loop.
#include "board/position.h"
#include "search/search_thread.h"

// The root move list in the move picker's order, legal moves only, restricted by searchmoves
// (move texts separated by blanks; empty: every move), zero-terminated in out. Also sets
// search_state.single_good_move: the only capture that wins material, unless a safe check
// competes. Returns the number of moves.
int build_root_moves(const Position& root, const char* searchmoves, RootMove* out);

// Searches the calling thread's root_moves at depth (half-plies) in (alpha, beta); fills pv.
int root_search(Position& root, int depth, int alpha, int beta, Move* pv);
