#pragma once
// search/search_hooks.h: what the search asks of the protocol layer above it. The search
// declares these and engine/ defines them, so nothing in search/ includes the front end: the
// command hooks let thread 0 answer "stop", "ponderhit", "isready" and the like while it
// searches, the book hook asks the engine's opening book, the report hooks write its protocol
// lines and the log hooks its diagnostics.
#include "board/types.h"
#include "tt/tt.h"

struct Position;

// --- Commands ---------------------------------------------------------------------------------
// A command that acts on a running search waits ("stop", "ponderhit", "isready", "quit"): an
// unlocked test, cheap enough for the node poll.
bool search_commands_waiting();
// Answers those commands, in the order received. Every other line stays queued, in order, for
// the main loop to run once the search has answered "bestmove"; only "go" is dropped, as a
// search is already running, and a "setoption" of an unknown name is answered at once.
void answer_search_commands();
// "quit" or the end of input has been seen.
bool quit_requested();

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
