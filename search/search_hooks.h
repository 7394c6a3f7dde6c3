#pragma once
// search/search_hooks.h: what the search asks of the protocol layer above it. The search
// declares these and engine/ defines them, so nothing in search/ includes the front end: the
// command hooks let thread 0 answer "stop", "ponderhit", "isready" and the like while it
// searches, the report hooks write its protocol lines and the log hooks its diagnostics.
#include "board/types.h"

// --- Commands ---------------------------------------------------------------------------------
// A line waits in the command queue (an unlocked test, cheap enough for the node poll).
bool command_waiting();
// Executes one queued line. After "quit" or the end of input the process ends in there.
void run_waiting_command();
// "quit" or the end of input has been seen.
bool quit_requested();

// --- Reports ----------------------------------------------------------------------------------
void report_iteration(int depth, int score, const Move* pv, int bound);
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
