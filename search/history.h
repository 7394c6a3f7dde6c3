#pragma once
// search/history.h: the move-ordering memory of a search thread: butterfly, continuation and
// capture histories, killers and counter moves. Each thread updates only its own tables, so
// nothing here takes a lock or an atomic.
#include <cstdint>

#include "board/position.h"
#include "search/search_thread.h"

// Gravity updates: a bonus pulls the value towards the top of its range, a malus towards the
// bottom, by less the closer it already is, so one lucky cut-off cannot saturate an entry.
// b is a bonus from the search's bonus tables (at most a few thousand).
constexpr int history_bonus(int h, int b) {
    const int v = h + b - (h - HistoryNeutral) * b / HistoryNeutral;
    return v < 0 ? 0 : v > 2 * HistoryNeutral ? 2 * HistoryNeutral : v;
}
constexpr int history_malus(int h, int b) {
    const int v = h - b - (h - HistoryNeutral) * b / HistoryNeutral;
    return v < 0 ? 0 : v > 2 * HistoryNeutral ? 2 * HistoryNeutral : v;
}
// Capture history lives in 4000..12000 around 8000, with twice the pull per unit of bonus.
constexpr int capture_bonus(int c, int b) {
    const int v = c + b - (c - CaptureHistoryNeutral) * b / 4000;
    return v < 4000 ? 4000 : v > 12000 ? 12000 : v;
}
constexpr int capture_malus(int c, int b) {
    const int v = c - b - (c - CaptureHistoryNeutral) * b / 4000;
    return v < 4000 ? 4000 : v > 12000 ? 12000 : v;
}
static_assert(history_bonus(32000, 10500) == 32000 && history_malus(0, 10500) == 0);
static_assert(history_bonus(16000, 700) == 16700 && history_malus(16000, 700) == 15300);
static_assert(capture_bonus(12000, 1750) == 12000 && capture_malus(4000, 1750) == 4000);

// Neutral histories (a freshly built thread, and thread 0 at the first search of the process).
void reset_histories(SearchThread& t);
// Killers and counter moves describe one search tree; cleared at the start of each search.
void clear_killers_and_counters(SearchThread& t);

// Butterfly table through pos.butterfly_history and both continuation rows of pos (a null row is
// skipped), all at the moving piece of m in pos.
void quiet_history_bonus(const Position& pos, Move m, int butterfly_b, int cont_b);
void quiet_history_malus(const Position& pos, Move m, int butterfly_b, int cont_b);
void continuation_bonus(const Position& pos, Move m, int b);
void continuation_malus(const Position& pos, Move m, int b);
// Capture history of thread t at [moving piece][to][captured piece] (0 for en passant).
void capture_history_bonus(SearchThread& t, const Position& pos, Move m, int b);
void capture_history_malus(SearchThread& t, const Position& pos, Move m, int b);

// A beta cut-off by a quiet move made while not in check: it becomes the reply to the
// previous move and killer 1 of this ply (the old killer 1 moves down unless it is the same).
void record_quiet_cutoff(SearchThread& t, const Position& pos, int ply, Move m);
// A beta cut-off while in check, by any move: remembered apart, as evasions rarely work elsewhere.
void record_check_cutoff(SearchThread& t, int ply, Move m);
// A table hit that cuts off with a quiet move: the cut-off memory as above, then, when not in
// check, the quiet bonuses (zero bonuses beyond depth 30 leave the histories unchanged).
void record_tt_cutoff(SearchThread& t, const Position& pos, int ply, Move m, int butterfly_b, int cont_b);

// The special moves the picker gets at a node.
struct SpecialMoves {
    Move killer1, killer2, counter_move;
};
// Not in check: killer slots 1 and 2. In check: slot 3 (the last in-check cut-off) first, then
// slot 1. The counter move answers the previous move, if there was one.
SpecialMoves special_moves(const SearchThread& t, const Position& pos, int ply);
Move counter_move_of(const SearchThread& t, const Position& pos);
// Killers two plies down belong to an older sibling subtree; each node clears them.
void clear_grandchild_killers(SearchThread& t, int ply);
