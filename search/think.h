#pragma once
// search/think.h: the search driver. start_search takes a "go" on the caller's thread (flags,
// clock budget, thread count); run_search then searches on thread 0, which may be any thread:
// it builds the root move list, starts the workers and deepens iteratively with aspiration
// windows over the root move loop (search/root_search.h). It prints "info" lines but never
// "bestmove": the caller answers with the result. periodic_check is thread 0's clock and node
// poll, called from every node it searches.
//
// While a search runs, another thread talks to it through stop_search and ponder_hit only (two
// atomic flags and a wake-up).
#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <string>

#include "board/position.h"
#include "search/multipv.h"
#include "search/skill.h"
#include "search/time_manager.h"
#include "tt/tt.h"

// No "go nodes": every bit set.
constexpr uint64_t NoNodeLimit = ~uint64_t(0);
// Iterations of a search that only the clock or "stop" ends.
constexpr int DepthUnlimited = 99;

// What one "go" asks for. A clock search (clocked) has its target and hard limit computed from
// the clock fields by think; any other search takes target and hard as given.
struct SearchLimits {
    int depth = DepthUnlimited;     // iterations
    std::string searchmoves;        // move texts, each followed by one blank; empty: every move
    bool infinite = false;          // "go infinite": ends only on "stop"
    bool ponder = false;            // "go ponder": the clock waits for "ponderhit"
    double target = TimeUnlimited;  // seconds
    double hard = TimeUnlimited;    // seconds
    double movetime = 0.0;          // "go movetime" in seconds, 0 when not given
    uint64_t nodes = NoNodeLimit;   // all threads' nodes
    int mate = 0;                   // "go mate": stop once a mate in this many moves is proven; 0: none
    bool clocked = false;           // wtime/btime given: the fields below set target and hard
    double time_left = 0.0, increment = 0.0;  // of the side to move, seconds
    int moves_to_go = 0;
    bool neutral_contempt = false;  // analysis: evaluate without the "Contempt" option
    bool quiet = false;             // no "info" and no "bestmove" lines (the bench)
};

// What a search found. best is 0 ("0000") only when the root has no legal move.
struct SearchResult {
    Move best = 0;
    Move ponder = 0;            // the reply in the last completed iteration's line, or 0
    bool ponder_known = false;  // a completed iteration gave the line (its reply may be 0)
    int score = 0;              // of the last completed iteration, from the side to move
    int depth = 0;              // the iteration that ended the search
};

// Takes a "go" for root: clears the stop and ponder flags, computes a clock budget, applies a
// changed "Threads" and marks the search running. Runs on the thread that will later call
// stop_search, before run_search starts, so that a "stop" that follows at once is never lost.
void start_search(const Position& root, const SearchLimits& limits);
// The search that start_search prepared, on the calling thread (which becomes thread 0); prints
// its "info" lines unless limits.quiet, never "bestmove". Clears search_state.active on return.
SearchResult run_search(const Position& root);
// Both, on the calling thread: what tests and the bench use.
SearchResult think(const Position& root, const SearchLimits& limits);

// A new game ("ucinewgame", "Clear Hash"): empties the transposition table and every thread's
// histories, killers and evaluation caches, and forgets the clock's carry-over, so the next
// search runs exactly as it would in a fresh process. Never while a search runs.
void forget_searches();

// --- Talking to a running search (the protocol layer) -----------------------------------------
// "stop": the search ends as soon as it can and returns its result (the caller answers
// "bestmove"); a finished ponder or infinite search waiting for it is woken.
void stop_search();
// "ponderhit": the pondering search becomes a timed one.
void ponder_hit();

// --- The main thread's state of the running search --------------------------------------------
// Score of a root resolved by the tablebases, or RootTbNone.
constexpr int RootTbNone = INT_MAX;

// The running search's record. start_search (on the caller's thread) and run_search (on thread
// 0) write it; workers read it and write the two fields marked "any thread"; engine/ reads it
// only (the reports); tests may set it up.
struct MainSearchState {
    SearchLimits limits;                  // a copy of the running search's limits
    std::atomic<uint8_t> active{0};       // 1 from start_search until run_search returns
    std::atomic<uint8_t> pondering{0};    // set by "go ponder", cleared by "ponderhit"
    std::atomic<uint8_t> stop{0};         // "stop" has been received
    std::atomic<uint64_t> poll_calls{0};  // periodic_check calls of this search, from 0 at each "go"
    double budget_target = 0.0;           // a clocked search's budget, computed by start_search
    double budget_hard = 0.0;
    int ponder_counter = 0;               // 2 after "go ponder", less 1 per later "go"
    int root_tb_score = RootTbNone;       // shown by every score the reports print
    double next_report_time = 0.0;        // the next "info nodes" line
    uint8_t time_up = 0;                  // stop at the next poll
    uint8_t fail_low_pending = 0;         // the current iteration's root score has failed low
    uint8_t fail_high_accepted = 0;       // a fail high was accepted without a re-search
    std::atomic<uint8_t> failed_low_this_iteration{0};  // any thread; a stale value moves a deadline only
    double best_move_changes = 0.0;       // +1 per change of the root best move, halved per iteration
    Move single_good_move = 0;            // the lone winning exchange at the root, or 0
    int root_move_count = 0;              // entries of thread 0's root_moves
    std::atomic<int> aspiration_centre{0};  // any thread; the last new best root score
    int current_root_move = 0;            // 1-based number of the root move thread 0 is searching
    bool currmove_reporting = false;      // the root prints "info currmove" lines
    Bound last_bound = BoundExact;        // bound of the last iteration line, for the log
    bool first_search_done = false;       // the main thread's histories have been made neutral
    MultiPvTable multipv;                 // the lines of a multi-PV search, best first
    ClockState timing;                    // the clock, and what one clock search leaves the next
    SkillState skill;                     // the strength plan's budget and the last root's ply
    // Wakes a finished ponder or infinite search (or a rated search's pacing wait) when "stop"
    // or "ponderhit" arrives: the flags are atomics, the mutex only orders the wake-up after
    // the waiter's test.
    std::mutex release_mutex;
    std::condition_variable release_wake;
};
extern MainSearchState search_state;

// One iteration of depth (whole plies) for the calling thread, with aspiration windows. Leaves
// the score and PV in the thread's iteration_scores / iteration_pvs unless it was stopped.
void iteration_search(Position& root, int depth);

// Counted on every call (from 0 at each search, so a node-limited search repeats exactly);
// every 4096th call (more often under a rating's small node budget) checks the clock and the
// node limits and prints the periodic report. thread: the calling search thread. Returns 1
// when the search must stop.
int periodic_check(int thread = 0);

// A finished ponder or infinite search sleeps here until "stop" or "ponderhit" (or a stop flag)
// releases it; stop_search and ponder_hit wake it.
void wait_for_release(bool infinite);
// The running search is pondering.
bool search_pondering();
