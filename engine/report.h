#pragma once
// engine/report.h: every line the engine writes about a search: score text, the iteration and
// multi-PV "info" lines, the summaries, "currmove", the book move and "bestmove". All but the
// last are the search's report hooks (search/search_hooks.h), installed at start-up.
#include <cstdint>

#include "board/types.h"
#include "search/search_hooks.h"
#include "search/think.h"

constexpr int ScoreTextBytes = 64;
// UCI score text of score a with its bound (BoundLower: the score is at least a) into out, and with
// "UCI_ShowWDL" on the " wdl W D L" field after them; returns the score actually reported (the
// tablebase score when the root was resolved by the tables).
int score_text(int a, Bound bound, char out[ScoreTextBytes]);

void report_iteration(int depth, int score, const Move* pv, Bound bound);
void report_multipv_line(int number, int depth, int score, const Move* pv);
void report_depth_summary(int depth);
void report_time_summary(int depth);
void report_node_count();
void report_currmove(Move move, int number);
void report_book_move(Move move);
void report_thread_count(int threads);
// "bestmove <best>" with " ponder <ponder>" when ponder is nonzero or always_ponder is set
// (after a completed iteration whose line had no reply the ponder move reads "0000"); the log
// gets both moves. Printed by the engine's loop only, once per "go".
void report_bestmove(Move best, Move ponder, bool always_ponder = false);

// Puts the report, log and book functions behind the search's hooks.
void install_search_hooks();


