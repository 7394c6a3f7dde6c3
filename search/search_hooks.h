#pragma once
// search/search_hooks.h: what the search asks of the protocol layer above it. The protocol
// layer installs its functions in search_hooks at start-up; until it does (a test or a tool that
// links the search alone) each hook is a stand-in that does nothing, so the search links and runs
// without the front end: the book hook asks the engine's opening book, the report hooks write
// its protocol lines and the log hooks its diagnostics.
#include "board/types.h"
#include "tt/tt.h"

struct Position;

// A WebAssembly build without threads (a page that is not cross-origin isolated) runs the
// search on the loop's own thread. Its input arrives only while the page has a turn, so the
// search itself gives it one: the node poll calls single_thread_poll_input, and a finished
// ponder or infinite search waits in single_thread_wait_input. The protocol layer defines both
// (engine/web_io.cpp); they are direct calls, so the stack-unwinding transform that lets the
// page run in between follows them.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define TARSEL_SINGLE_THREAD 1
void single_thread_poll_input();
void single_thread_wait_input();
#else
#define TARSEL_SINGLE_THREAD 0
#endif

struct SearchHooks {
    // The book move for the root of a search, or 0: no book, "OwnBook" off, past the move limit,
    // the position not in the book, a damaged book, or the bench running. Always legal in root.
    // Asked before the first iteration of a search that is not infinite; the Monte-Carlo
    // hand-over asks it the same way and plays the move at once.
    Move (*book_probe_root)(const Position& root);
    void (*report_iteration)(int depth, int score, const Move* pv, Bound bound);
    void (*report_multipv_line)(int number, int depth, int score, const Move* pv);
    void (*report_depth_summary)(int depth);
    void (*report_time_summary)(int depth);
    void (*report_node_count)();
    void (*report_currmove)(Move move, int number);
    void (*report_book_move)(Move move);
    void (*report_thread_count)(int threads);
    // The log: whether a file is open, and one finished message to append.
    bool (*log_is_open)();
    void (*log_write)(const char* text);
};
extern SearchHooks search_hooks;

// --- Log --------------------------------------------------------------------------------------
inline bool log_is_open() { return search_hooks.log_is_open(); }
// Appends the message (with its own newline, cut at 255 characters) through the log hook when a
// log file is open. Safe to call from any thread.
void log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
