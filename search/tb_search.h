#pragma once
// search/tb_search.h: the tablebases as search decisions. At the root the exact probes filter
// and order the moves (keeping only those that hold the table's result, within the fifty-move
// rule when it counts) and fix the root's score; inside the search a probe replaces a node's
// search by a score from the win/draw/loss value.
#include "board/position.h"
#include "search/search_thread.h"

// True when pos or one of its predecessors repeats a position of the game since the last
// capture or pawn move.
bool has_repeated(const Position& pos);

// Every legal move of pos in generate_all order (under-promotions included) into list, which
// has room for MaxMoves; returns the count.
int legal_root_candidates(const Position& pos, Move* list);

// Root filter from the distance-to-zeroing tables: writes the moves that keep the table's result
// (best first) into out as (move, value, 0) ended by a zero move, sets score, and returns the
// count; 0 when a probe failed (or no move is legal).
int tb_root_dtz(const Position& root, RootMove* out, int& score);

// The same from the win/draw/loss tables only, for tables without distance files: keeps the
// moves of the best value, in generation order. fifty_move_rule: "Syzygy 50 Move Rule".
int tb_root_wdl(const Position& root, RootMove* out, int& score, bool fifty_move_rule);

// tb_root_dtz, else tb_root_wdl. The count of moves written, 0 when the tables cannot resolve
// the root.
int tb_root_filter(const Position& root, RootMove* out, int& score, bool fifty_move_rule);

// The score of a search node from the win/draw/loss tables, for the node at ply: a win 31800 -
// ply, a loss ply - 31800, a draw 0; with fifty_move_rule a cursed win scores 2 and a blessed
// loss -2, without it they count as a win and a loss. False when the probe fails.
bool tb_search_score(const Position& pos, int ply, bool fifty_move_rule, int& score);
