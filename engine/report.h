#pragma once
// engine/report.h: every line the engine writes about a search: score text, the iteration and
// multi-PV "info" lines, the summaries, "currmove", the book move and "bestmove", and the
// multi-PV table that decides which "info multipv" lines are printed.
#include <climits>
#include <cstdint>

#include "board/types.h"

constexpr int RootTbNone = INT_MAX;
// Score of a root resolved by the tablebases, or RootTbNone. Set and cleared by think.
extern int root_tb_score;
// Wall-clock start of the running search; think sets it, every line's time counts from it.
extern double search_start_time;

constexpr int ScoreTextBytes = 32;
// UCI score text of score a with bound type (0 exact, 1 lower, 2 upper) into out; returns the
// score actually reported (the tablebase score when the root was resolved by the tables).
int score_text(int a, int bound, char out[ScoreTextBytes]);

// Nodes of every search thread, read without locks (so possibly a little stale).
uint64_t total_nodes();

constexpr int MultiPvScoreNone = -32001;  // the line has no exact score at its depth
struct MultiPvLine {
    int32_t score;
    int32_t depth;
    int32_t move;
    int32_t pv[64];  // zero-terminated; pv[63] is always 0
};
struct MultiPvTable {
    MultiPvLine line[256];  // one per root move; at most 218 legal moves in any position
    int count;
};
extern MultiPvTable multipv_table;
void multipv_reset();
// After each root move: records the move's result and, from depth 5 on, prints the best
// "MultiPV" lines when one of them changed and every listed move has been searched. threshold
// becomes the score of the MultiPV-th line at this depth (the alpha for the next root move).
bool multipv_update(int depth2, int& threshold, int beta, int moves_done, int score, Move move,
                    const Move* pv, bool changed);

void report_iteration(int depth, int score, const Move* pv, int bound);
void report_multipv_line(int number, int depth, int score, const Move* pv);
void report_depth_summary(int depth);
void report_time_summary(int depth);
void report_node_count();
void report_currmove(Move move, int number);
void report_book_move(Move move);
// "bestmove <best>" with " ponder <ponder>" when ponder is nonzero.
void report_bestmove(Move best, Move ponder);
