#pragma once
// search/search_hooks.h: what the search asks of the protocol layer above it. The search
// declares these and engine/ defines them, so nothing in search/ includes the front end: the
// book hook asks the engine's opening book, the report hooks write its protocol lines and the
// log hooks its diagnostics.
#include "board/types.h"
#include "tt/tt.h"

struct Position;

// --- Opening book -----------------------------------------------------------------------------
// The book move for the root of a search, or 0: no book, "OwnBook" off, past the move limit, the
// position not in the book, a damaged book, or the bench running. Always legal in root. Asked
// on the main thread before the first iteration of a search that is not infinite; the
// Monte-Carlo hand-over asks it the same way and plays the move at once.
Move book_probe_root(const Position& root);

// --- Reports ----------------------------------------------------------------------------------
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
// gets both moves.
void report_bestmove(Move best, Move ponder, bool always_ponder = false);

// --- Log --------------------------------------------------------------------------------------
bool log_is_open();
// Appends "%10.3f <message>" when a log file is open; the message carries its own newline
// and is cut at 255 characters. Safe to call from the input thread and the main thread.
void log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
