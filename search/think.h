#pragma once
// search/think.h: the search driver. think runs on the main thread (thread 0): it prepares the
// search, builds the root move list, starts the workers, deepens iteratively with aspiration
// windows over the root move loop, and prints "bestmove". periodic_check is its clock and
// input poll, called from every node that thread 0 searches.
#include <atomic>
#include <climits>
#include <cstdint>

#include "board/position.h"

// Runs one search of root. depth_limit: iterations (99 for timed searches); searchmoves:
// space-separated move texts restricting the root (empty: all moves); target and hard: seconds
// (TimeUnlimited for none). Prints "bestmove" unless in bench mode.
void think(const Position& root, int depth_limit, const char* searchmoves, bool infinite, double target,
           double hard);

// One iteration of depth (whole plies) for the calling thread, with aspiration windows. Leaves
// the score and PV in the thread's iteration_scores / iteration_pvs unless it was stopped.
void iteration_search(Position& root, int depth);

// Searches the calling thread's root_moves at depth (half-plies) in (alpha, beta); fills pv.
int root_search(Position& root, int depth, int alpha, int beta, Move* pv);

// Counted on every call; every 4096th call answers queued commands (on thread 0), checks the
// clock and prints the periodic report. thread: the calling search thread. Returns 1 when the
// search must stop.
int periodic_check(int thread = 0);

// "quit" (or the end of input) during a search: stops every thread and ends the process.
void exit_if_quit();
// A finished ponder or infinite search waits here, answering commands, until "stop" or
// "ponderhit" (or a stop flag) releases it.
void wait_for_release(bool infinite);
// The running search is pondering.
bool search_pondering();

// The "go" state. The protocol layer writes it from "go", "stop" and "ponderhit" (also while a
// search runs, from a nested command); the search reads it.
extern std::atomic<uint8_t> search_active;  // 1 while a search runs; think maintains it
extern std::atomic<uint8_t> ponder_flag;    // set by "go ponder", cleared by "ponderhit"
extern std::atomic<uint8_t> stop_request;   // set by "stop"
extern int ponder_counter;                  // 2 after "go ponder", decremented by every "go"
extern double movetime_limit;               // seconds, 0 when not given
extern uint64_t node_limit;                 // all threads' nodes; all bits set when not given

// Score of a root resolved by the tablebases, or RootTbNone; set and cleared by think, shown
// by every score the reports print.
constexpr int RootTbNone = INT_MAX;
extern int root_tb_score;
// Wall-clock start of the running search; think sets it, every report's time counts from it.
extern double search_start_time;

// Search-wide state of the running search; written by thread 0 unless noted.
extern char bestmove_text[6];             // "0000" until an iteration completes
extern double next_report_time;           // the next "info nodes" line
extern uint8_t time_up;                   // stop at the next poll
extern uint8_t fail_low_pending;          // the current iteration's root score has failed low
extern uint8_t fail_high_accepted;        // a fail high was accepted without a re-search
extern std::atomic<uint8_t> failed_low_this_iteration;  // any thread; a stale value moves a deadline only
extern double best_move_changes;          // +1 per change of the root best move, halved per iteration
extern Move single_good_move;             // the lone winning exchange at the root, or 0
extern int root_move_count;               // entries of thread 0's root_moves
extern std::atomic<int> worker_aspiration_centre;  // any thread; the last new best root score
extern int current_root_move;             // 1-based number of the root move thread 0 is searching
extern int depth_limit_of_search;         // d_max of the running search
extern uint8_t bench_mode;                // no "info" and no "bestmove" lines: the bench is running
