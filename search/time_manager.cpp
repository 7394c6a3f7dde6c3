// search/time_manager.cpp: the clock budget of a "go" with clock times, the time points of a
// search, the soft deadline after each iteration and the stop tests. Pure functions of their
// arguments.
#include "search/time_manager.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>

#include "search/monte_carlo_hooks.h"
#include "search/search_settings.h"
#include "search/search_thread.h"
#include "search/think.h"

ClockBudget clock_budget(const ClockInput& in) {
    ClockBudget out{};
    const double t = in.time_left;
    const double inc = in.increment;
    const double overhead = (in.overhead_ms + in.threads) / 1000.0;
    const bool pondered = in.ponder_counter > 0;

    if (in.moves_to_go != 0) {
        // A fixed number of moves to the next control: spend a share of the time that grows
        // steeply as the control comes near, so the last moves before it are not starved.
        const int mtg = in.moves_to_go;
        const double base = t / (mtg + 2);
        const double g = mtg > 40 ? 2.0 : std::pow(2.0, std::pow(mtg / 40.0, 3.75));
        double v = g * base * ((2.0 * in.time_usage + 3 + (in.mcts ? 18 : 0)) / 100.0 + 1);
        if (pondered) v *= 1.33;
        double target = v + (in.mcts ? in.time_bank : 0.0);
        const double m = mtg == 1 ? 0.9 * t : std::min(5 * v, 0.5 * t);
        // With no time at all v is 0; the maximum is then the target itself.
        out.max_time_percent = v > 0 ? int32_t(m / v * 100) : 100;
        out.target = std::max(0.005, target - overhead);
        out.hard = TimeUnlimited;
        return out;
    }

    // Sudden death, with or without increment: divide the time by the number of moves the
    // game is still expected to last, fewer as the game goes on, and more threads (a deeper
    // search for the same time) allow a slightly larger share.
    double b = in.time_usage - 1;
    if (!in.mcts) b += std::min(1.5 * std::log2(double(in.threads)), 8.0);
    const int p = int16_t(in.ply);
    const double o = p > 61 ? 27 - b : (54 - 2 * b) - (27 - 2 * b) * (p / 2 + 1) / 32.0;
    const double base = (t - inc) / o;
    const double pool = (t - inc) + o * inc;  // the time the rest of the game has
    const double share = pool > 0 ? o * inc / pool : 0.0;
    double x;
    if (!in.mcts) {
        x = base * (1 + share);
        if (pondered) x *= 1.3;
        x += inc;
    } else {
        x = base * (1 + 2 * share);
        if (pondered) x *= 1.3;
        // Time saved on earlier moves is spent again, up to nine tenths of the clock below. The
        // Monte-Carlo search reads the clock every 256 polls, so it stops close enough to its
        // target for the tenth that is left.
        x = 1.5 * x + inc + in.time_bank;
    }
    x = std::min(0.9 * t, x);
    out.max_time_percent = 600;
    out.target = std::max(0.004, std::trunc(1000 * x) / 1000 - overhead);
    out.hard = (t - 2.0 * in.overhead_ms / 1000) * 0.96;
    return out;
}

void set_time_points(SearchClock& clock, double start, double target, double hard, bool movetime,
                     int percent) {
    clock.start = start;
    clock.target = target;
    clock.hard = hard;
    clock.checkpoint[0] = start + 3 * target;
    clock.checkpoint[1] = start + 2 * target;
    clock.checkpoint[2] = start + 1.5 * target;
    if (movetime) {
        clock.maximum = start + target;
        clock.mate_checkpoint = start + target;
        clock.soft_deadline = start + target;
    } else {
        clock.maximum = start + std::min(percent / 100.0 * target, hard);
        clock.mate_checkpoint = start + 0.075 * target;
        clock.soft_deadline = start + 0.75 * target;
    }
}

double soft_deadline_factor(int score, int previous_score, int depth, bool failed_low,
                            double best_move_changes, bool single_good_move_is_best) {
    const double delta = depth >= 2 ? double(score - previous_score) : 0.0;
    const int magnitude = std::abs(score);
    // Scores just past half a pawn are where a position is about to tip: look a little longer.
    double x = (magnitude >= 51 && magnitude <= 89 ? 70 : 0) + 128 * (failed_low ? 1 : 0) + 420 - 2.5 * delta;
    x = std::min(x, 770.0);
    double f = x < 224 ? 0.32 : x / 700;
    f *= best_move_changes + 1;
    if (single_good_move_is_best && best_move_changes <= 0.03) f *= 0.5;
    return f;
}

// Targets beyond this many seconds (a year less a week) belong to searches without a clock,
// whose target is TimeUnlimited: analysis waits for "stop" even with one legal move.
constexpr double LongestClockTarget = 31000000.0;

bool iteration_time_up(const SearchClock& clock, double now, int score, int depth, int root_move_count) {
    if (now > clock.soft_deadline) return true;
    // A mate (or a won tablebase score) needs no confirmation by a deeper search for long.
    if (std::abs(score) >= 25000 && now > clock.mate_checkpoint) return true;
    // Only one move to play: a few iterations give a score and a ponder move, no more is needed.
    if (std::trunc(clock.target) <= LongestClockTarget && depth >= 5 && root_move_count <= 1) return true;
    return false;
}

void note_iteration_stop(uint8_t& time_up, const SearchClock& clock, double now, int score, int depth,
                         int root_move_count) {
    if (iteration_time_up(clock, now, score, depth, root_move_count)) time_up = 1;
}

bool poll_time_up(const SearchClock& clock, double now, int current_root_move, bool fail_low_pending) {
    if (now >= clock.maximum) return true;
    // Still on the first root move three targets in: the best move is not being challenged,
    // only confirmed; unless it has just failed low, stop.
    return now >= clock.checkpoint[0] && current_root_move == 1 && !fail_low_pending;
}

double now_seconds() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Whole milliseconds, so every time the engine prints or compares has the same grain.
    return double(tv.tv_sec) + double(tv.tv_usec / 1000) / 1000.0;
}
