#pragma once
// search/time_manager.h: how long a search may run. The clock budget for "go" with clock
// times, the absolute time points of a running search, the soft deadline moved after every
// iteration, and the stop decisions polled by the search. All times are seconds in doubles.
#include <cstdint>

#include "board/position.h"

// Wall-clock seconds at millisecond resolution.
double now_seconds();

// A limit this large (366 days) stands for "no limit".
constexpr double TimeUnlimited = 31622400.0;

// The budget of one clock search: what think receives and the maximum-time percentage.
struct ClockBudget {
    double target;
    double hard;
    int32_t max_time_percent;
};

// Inputs of the budget rule; times in seconds, moves_to_go 0 for sudden death.
struct ClockInput {
    double time_left;
    double increment;
    int moves_to_go;
    int ply;             // the root position's ply counter
    int threads;         // threads in use
    int time_usage;      // "Time Usage", -9..9
    int overhead_ms;     // "Overhead ms"
    bool mcts;           // "Use MCTS"
    int ponder_counter;  // > 0: this search or the previous one was a ponder search
    double time_bank;    // target time left over from the previous search (Monte-Carlo mode)
};

ClockBudget clock_budget(const ClockInput& in);

// Absolute time points of the running search, set by think.
struct SearchClock {
    double start;
    double target;
    double hard;              // divided by 3.3 once the workers run: the soft deadline's cap
    double maximum;           // periodic_check stops the search past this
    double checkpoint[3];     // start + 3, 2 and 1.5 x target
    double mate_checkpoint;   // a mate found after this ends the search
    double soft_deadline;     // no new iteration starts past this
};
// The clock of the running search and what one clock search leaves to the next.
struct ClockState {
    SearchClock clock{};
    int32_t max_time_percent = 500;  // maximum time as a percentage of the target
    double bank = 0.0;               // target time left unused, carried to the next clock search
};

// The time points of a search that starts at start with the given target and hard limit.
// With a movetime the maximum, the mate checkpoint and the soft deadline are all start + target.
void set_time_points(SearchClock& clock, double start, double target, double hard, bool movetime,
                     int percent);

// The factor of the target granted after an iteration: a falling score, a fail low or an
// unstable best move buy more time; a lone good capture halves it.
double soft_deadline_factor(int score, int previous_score, int depth, bool failed_low,
                            double best_move_changes, bool single_good_move_is_best);

// True when no further iteration should start (not counting pondering).
bool iteration_time_up(const SearchClock& clock, double now, int score, int depth, int root_move_count);

// After an iteration: raises time_up when iteration_time_up holds, and never lowers it. Only
// a new search clears the flag, so a deadline passed while pondering still stops the search at
// the first poll after "ponderhit", even when a later iteration has moved the deadline again.
void note_iteration_stop(uint8_t& time_up, const SearchClock& clock, double now, int score, int depth,
                         int root_move_count);

// The poll made every 4096 nodes of thread 0: true when the clock has run out. Never while
// pondering; the caller tests that.
bool poll_time_up(const SearchClock& clock, double now, int current_root_move, bool fail_low_pending);
