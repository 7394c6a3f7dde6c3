// tests/time_manager_test.cpp: the clock budget, the time points of a search, the soft-deadline
// factor and the stop tests, as pure functions of their inputs.
#include "search/time_manager.h"

#include <gtest/gtest.h>

namespace {

ClockInput sudden_death(double t, double inc, int ply = 0, int threads = 1) {
    return ClockInput{t, inc, 0, ply, threads, 0, 50, false, 0, 0.0};
}

struct BudgetCase {
    const char* what;
    ClockInput in;
    double target;
    double hard;
    int percent;
};

TEST(ClockBudget, MatchesTheBudgetRule) {
    // clang-format off
    const BudgetCase cases[] = {
        // 55.09 moves expected at the start: 60 / 55.09 = 1.0890 s, less 51 ms of overhead.
        {"one minute, start",     sudden_death(60, 0),          1.038, 57.504, 600},
        {"one minute + 1 s",      sudden_death(60, 1),          2.537, 57.504, 600},
        // Past ply 61 the game is expected to last 28 more moves.
        {"one minute, ply 100",   sudden_death(60, 0, 100),     2.091, 57.504, 600},
        // Four threads count as a deeper search: fewer expected moves, 3 ms more overhead.
        {"four threads",          sudden_death(60, 0, 0, 4),    1.163, 57.504, 600},
        {"after a ponder search", {60, 0, 0, 0, 1, 0, 50, false, 1, 0.0},  1.364, 57.504, 600},
        {"Monte-Carlo with bank", {60, 0, 0, 0, 1, 0, 50, true, 0, 0.5},   2.082, 57.504, 600},
        // One second left at ply 80 and 2 s banked: the share (0.162 s) plus the bank is cut to
        // nine tenths of the clock, less the overhead.
        {"Monte-Carlo, short clock", {1, 0.05, 0, 80, 1, 0, 50, true, 0, 2.0}, 0.849, 0.864, 600},
        // Moves to go: 10 s for 1 move may use 90 % of the clock at most.
        {"one move to go",        {10, 0, 1, 0, 1, 0, 50, false, 0, 0.0},  3.38234, 31622400, 262},
        {"three moves to go",     {10, 0, 3, 0, 1, 0, 50, false, 0, 0.0},  2.00909, 31622400, 242},
        // Nothing left: the floor of 4 ms, and a hard limit already in the past.
        {"no time at all",        sudden_death(0, 0),           0.004, -0.096, 600},
    };
    // clang-format on
    for (const BudgetCase& c : cases) {
        const ClockBudget b = clock_budget(c.in);
        EXPECT_NEAR(b.target, c.target, 1e-4) << c.what;
        EXPECT_NEAR(b.hard, c.hard, 1e-6) << c.what;
        EXPECT_EQ(b.max_time_percent, c.percent) << c.what;
    }
}

TEST(ClockBudget, NeverSpendsMoreThanTheClockAllows) {
    for (int ply : {0, 10, 40, 61, 62, 200})
        for (double t : {0.05, 0.5, 3.0, 60.0, 900.0})
            for (double inc : {0.0, 0.01, 2.0}) {
                ClockInput in = sudden_death(t, std::min(inc, t), ply);
                const ClockBudget b = clock_budget(in);
                EXPECT_GE(b.target, 0.004);
                EXPECT_LE(b.target, std::max(0.9 * t, 0.004) + 1e-9) << t << " " << inc << " " << ply;
                EXPECT_LT(b.hard, t + 1e-9);
            }
    for (int mtg : {1, 2, 5, 20, 40, 41, 100}) {
        const ClockBudget b = clock_budget({30, 0, mtg, 0, 1, 0, 50, false, 0, 0.0});
        EXPECT_GE(b.target, 0.005);
        EXPECT_LE(b.target, 30 * 0.5) << mtg;
        EXPECT_GE(b.max_time_percent, 100) << mtg;
    }
}

TEST(ClockBudget, TimeUsageScalesTheMovesToGoTarget) {
    ClockInput low{100, 0, 30, 0, 1, -9, 0, false, 0, 0.0};
    ClockInput high = low;
    high.time_usage = 9;
    const double a = clock_budget(low).target + 0.001;   // add back the one-thread overhead
    const double b = clock_budget(high).target + 0.001;
    EXPECT_NEAR(b / a, 1.21 / 0.85, 1e-9);
}

TEST(TimePoints, WithAndWithoutMovetime) {
    SearchClock c{};
    set_time_points(c, 100.0, 2.0, 57.5, false, 600);
    EXPECT_DOUBLE_EQ(c.maximum, 112.0);  // 600 % of the target, below the hard limit
    EXPECT_DOUBLE_EQ(c.checkpoint[0], 106.0);
    EXPECT_DOUBLE_EQ(c.checkpoint[1], 104.0);
    EXPECT_DOUBLE_EQ(c.checkpoint[2], 103.0);
    EXPECT_DOUBLE_EQ(c.mate_checkpoint, 100.15);
    EXPECT_DOUBLE_EQ(c.soft_deadline, 101.5);

    set_time_points(c, 100.0, 2.0, 5.0, false, 600);
    EXPECT_DOUBLE_EQ(c.maximum, 105.0);  // the hard limit is lower

    set_time_points(c, 100.0, 0.5, TimeUnlimited, true, 600);
    EXPECT_DOUBLE_EQ(c.maximum, 100.5);
    EXPECT_DOUBLE_EQ(c.mate_checkpoint, 100.5);
    EXPECT_DOUBLE_EQ(c.soft_deadline, 100.5);
    EXPECT_DOUBLE_EQ(c.checkpoint[0], 101.5);
}

struct FactorCase {
    int score, previous, depth;
    bool failed_low;
    double changes;
    bool single;
    double factor;
};

TEST(SoftDeadline, FactorFollowsScoreTrendAndInstability) {
    // clang-format off
    const FactorCase cases[] = {
        {20, 20, 8, false, 0.0, false, 0.6},                // steady: 420 / 700
        {20, 0, 1, false, 0.0, false, 0.6},                 // first iteration has no trend
        {60, 60, 8, false, 0.0, false, 0.7},                // +70 in the tipping band 51..89
        {-89, -89, 8, false, 0.0, false, 0.7},
        {90, 90, 8, false, 0.0, false, 0.6},                // just outside the band
        {20, 20, 8, true, 0.0, false, 548.0 / 700},         // a fail low buys 128
        {0, 100, 8, false, 0.0, false, 670.0 / 700},        // dropping 100: +250
        {0, 200, 8, true, 0.0, false, 1.1},                 // capped at 770
        {100, 0, 8, false, 0.0, false, 0.32},               // rising fast: floor of 0.32
        {20, 20, 8, false, 1.0, false, 1.2},                // one best-move change doubles it
        {20, 20, 8, false, 0.0, true, 0.3},                 // a lone winning capture halves it
        {20, 20, 8, false, 0.5, true, 0.9},                 // ... unless the best move wavered
    };
    // clang-format on
    for (const FactorCase& c : cases)
        EXPECT_NEAR(soft_deadline_factor(c.score, c.previous, c.depth, c.failed_low, c.changes, c.single), c.factor,
                    1e-9)
            << c.score << " " << c.previous << " " << c.changes;
}

TEST(StopDecisions, AfterAnIteration) {
    SearchClock c{};
    set_time_points(c, 0.0, 10.0, 57.5, false, 600);  // soft 7.5, mate checkpoint 0.75
    EXPECT_FALSE(iteration_time_up(c, 1.0, 30, 8, 20));
    EXPECT_TRUE(iteration_time_up(c, 7.6, 30, 8, 20));
    EXPECT_FALSE(iteration_time_up(c, 0.5, 31990, 8, 20));  // a mate, but too early to trust
    EXPECT_TRUE(iteration_time_up(c, 0.8, 31990, 8, 20));
    EXPECT_TRUE(iteration_time_up(c, 0.8, -25000, 8, 20));
    EXPECT_FALSE(iteration_time_up(c, 0.1, 30, 4, 1));       // one legal move: five iterations
    EXPECT_TRUE(iteration_time_up(c, 0.1, 30, 5, 1));
    SearchClock open{};
    set_time_points(open, 0.0, TimeUnlimited, TimeUnlimited, false, 600);
    EXPECT_FALSE(iteration_time_up(open, 0.1, 30, 5, 1));    // no clock: search on
}

// A pondering search iterates on past its deadline; a later iteration may move the deadline
// beyond the clock again, but the stop already decided stands until the next search.
TEST(StopDecisions, AnIterationOnlyEverRaisesTheFlag) {
    SearchClock c{};
    set_time_points(c, 0.0, 10.0, 57.5, false, 600);  // soft deadline 7.5
    uint8_t time_up = 0;
    note_iteration_stop(time_up, c, 1.0, 30, 8, 20);
    EXPECT_EQ(time_up, 0);
    note_iteration_stop(time_up, c, 7.6, 30, 9, 20);
    EXPECT_EQ(time_up, 1);
    c.soft_deadline = 20.0;  // the next iteration's score fell: more time granted
    note_iteration_stop(time_up, c, 8.0, -40, 10, 20);
    EXPECT_EQ(time_up, 1);
}

TEST(StopDecisions, Polling) {
    SearchClock c{};
    set_time_points(c, 0.0, 1.0, 57.5, false, 600);  // maximum 6, first checkpoint 3
    EXPECT_FALSE(poll_time_up(c, 2.9, 1, false));
    EXPECT_TRUE(poll_time_up(c, 3.0, 1, false));    // still on the first root move
    EXPECT_FALSE(poll_time_up(c, 3.0, 1, true));    // ... but it has just failed low
    EXPECT_FALSE(poll_time_up(c, 3.0, 4, false));
    EXPECT_TRUE(poll_time_up(c, 6.0, 4, true));     // the maximum stops everything
}

}  // namespace
