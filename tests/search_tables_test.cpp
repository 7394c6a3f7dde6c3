// tests/search_tables_test.cpp: the search's derived tables, their two builders and the mode
// cache. Expected values were computed independently from the table formulas.
#include "search/search_tables.h"

#include <gtest/gtest.h>

#include "engine/option_vars.h"
#include "eval/evaluate.h"
#include "search/search_thread.h"

namespace {

// Saves every global the builders read or write and restores the tables the rest of the suite
// expects (alpha-beta mode, default options).
class SearchTables : public ::testing::Test {
protected:
    void SetUp() override {
        saved_threads_option = search_settings.threads;
        saved_thread_count = thread_pool.count;
        saved_reduction = search_settings.reduction;
        saved_selectivity = search_settings.selectivity;
        saved_dynamism = eval_settings.dynamism;
        search_settings.threads = 1;
        thread_pool.count = 1;
        search_tables.mcts_mode = false;
    }
    void TearDown() override {
        search_settings.threads = saved_threads_option;
        thread_pool.count = saved_thread_count;
        search_settings.reduction = saved_reduction;
        search_settings.selectivity = saved_selectivity;
        eval_settings.dynamism = saved_dynamism;
        search_tables.mcts_mode = false;
        invalidate_mode_tables();
        build_mode_tables();
        build_bonus_tables();
    }
    int saved_threads_option = 1, saved_thread_count = 1, saved_reduction = -15, saved_selectivity = 170,
        saved_dynamism = 125;
};

struct LmrCase {
    int improving, depth, move, reduction, prune_reduction;
};
// round(2 ln(d/2) ln(m) / E) with E = 1.55 (not improving) or 1.80 (improving); the prune table
// subtracts 1.92 before rounding. Depth 1 gives negative values, depth 2 and move 1 zero.
constexpr LmrCase DefaultLmr[] = {
    {0, 20, 10, 7, 5}, {1, 20, 10, 6, 4}, {0, 126, 63, 22, 20}, {1, 4, 3, 1, -1},
    {0, 1, 5, -1, -3}, {0, 2, 30, 0, -2}, {1, 60, 2, 3, 1},     {0, 50, 1, 0, -2},
};

TEST_F(SearchTables, ReductionTablesFollowTheFormula) {
    invalidate_mode_tables();
    build_mode_tables();
    for (const LmrCase& c : DefaultLmr) {
        EXPECT_EQ(search_tables.lmr[c.improving][c.depth][c.move], c.reduction) << c.depth << " " << c.move;
        EXPECT_EQ(search_tables.lmr_prune[c.improving][c.depth][c.move], c.prune_reduction) << c.depth << " " << c.move;
    }
    // Row and column 0, and depth 127, are never filled.
    EXPECT_EQ(search_tables.lmr[0][0][10], 0);
    EXPECT_EQ(search_tables.lmr[1][30][0], 0);
    EXPECT_EQ(search_tables.lmr_prune[0][127][63], 0);
    EXPECT_EQ(search_tables.static_margin, 40);
    EXPECT_EQ(search_tables.history_offset, 44000);
}

TEST_F(SearchTables, ThreadsReductionOptionAndMonteCarloChangeTheDivisor) {
    struct Case {
        int threads, reduction;
        bool mcts;
        int depth, move, expected;
    };
    const Case cases[] = {
        {4, -15, false, 20, 10, 8},    // T = 20: E = 1.35
        {1, -15, true, 20, 10, 5},     // R = -90: E = 2.30
        {10, 50, false, 126, 63, 69},  // E = 0.50, the smallest divisor the options allow
        {3, -15, true, 20, 10, 5},     // Monte-Carlo T = 20 with R = -90: E = 2.10 -> 5.05
    };
    for (const Case& c : cases) {
        search_settings.threads = c.threads;
        search_settings.reduction = c.reduction;
        search_tables.mcts_mode = c.mcts;
        invalidate_mode_tables();
        build_mode_tables();
        EXPECT_EQ(search_tables.lmr[0][c.depth][c.move], c.expected) << c.threads << " threads, mcts " << c.mcts;
    }
    EXPECT_EQ(search_tables.static_margin, 45);
    EXPECT_EQ(search_tables.history_offset, 45000);
}

TEST_F(SearchTables, ModeBuilderWorksOnlyWhenTheModeChanges) {
    invalidate_mode_tables();
    build_mode_tables();
    ASSERT_EQ(search_tables.lmr[0][20][10], 7);
    // Same mode, changed option: the cached tables stay.
    search_settings.reduction = 50;
    build_mode_tables();
    EXPECT_EQ(search_tables.lmr[0][20][10], 7);
    // A mode change rebuilds; so does an invalidation.
    search_tables.mcts_mode = true;
    build_mode_tables();
    EXPECT_EQ(search_tables.lmr[0][20][10], 5);
    search_tables.mcts_mode = false;
    invalidate_mode_tables();
    build_mode_tables();
    EXPECT_EQ(search_tables.lmr[0][20][10], 12);  // E = 0.90 with R = 50
}

TEST_F(SearchTables, MoveCountLimitsOfBothBuilders) {
    constexpr int Bonus0[24] = {1, 1, 1, 1, 1, 2, 2, 3, 4, 5, 6, 8, 9, 11, 13, 15, 17, 19, 21, 23, 26, 29, 31, 999};
    constexpr int Bonus1[24] = {3, 3, 3, 3, 3, 4, 5, 6, 8, 10, 12, 14, 16, 19, 22, 25, 28, 32, 36, 40, 44, 48, 53, 999};
    build_bonus_tables();
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(search_tables.lmp[0][k], Bonus0[k]) << k;
        EXPECT_EQ(search_tables.lmp[1][k], Bonus1[k]) << k;
    }
    // The mode builder adds 5 log2(threads in use) to the selectivity and keeps the last entry.
    thread_pool.count = 4;
    invalidate_mode_tables();
    build_mode_tables();
    EXPECT_EQ(search_tables.lmp[0][11], 7);
    EXPECT_EQ(search_tables.lmp[0][23], 32);
    // Monte-Carlo: selectivity 130 and one more move everywhere.
    search_tables.mcts_mode = true;
    build_mode_tables();
    EXPECT_EQ(search_tables.lmp[0][0], 2);
    EXPECT_EQ(search_tables.lmp[0][10], 9);
    EXPECT_EQ(search_tables.lmp[0][23], 46);
}

TEST_F(SearchTables, BonusesAndScoreDrop) {
    build_bonus_tables();
    EXPECT_EQ(search_tables.history_bonus[0], 700);  // depths below 2 count as 2
    EXPECT_EQ(search_tables.history_bonus[1], 700);
    EXPECT_EQ(search_tables.history_bonus[30], 10500);
    EXPECT_EQ(search_tables.history_bonus[31], 0);
    EXPECT_EQ(search_tables.cont_bonus[10], 2000);
    EXPECT_EQ(search_tables.cont_bonus[31], 0);
    EXPECT_EQ(search_tables.cont_bonus[BonusDepths - 1], 0);
    const int drops[][2] = {{0, 18000}, {1, 16560}, {2, 15235}, {3, 14016}, {4, 12895}, {100, 4}, {398, 0}};
    for (const auto& d : drops) EXPECT_EQ(search_tables.score_drop[d[0]], d[1]) << d[0];
    search_tables.mcts_mode = true;
    build_bonus_tables();
    EXPECT_EQ(search_tables.cont_bonus[10], 2500);
    EXPECT_EQ(search_tables.history_bonus[10], 3500);
}

TEST_F(SearchTables, PositionalWeightFollowsDynamismThreadsAndMode) {
    struct Case {
        int dynamism, threads;
        bool mcts;
        int mg, eg;
    };
    const Case cases[] = {
        {125, 1, false, 160, 185},
        {100, 1, false, 128, 148},
        {100, 4, false, 140, 162},  // d = 100 + 5 log2(4)
        {0, 1, true, 160, 185},
    };
    for (const Case& c : cases) {
        eval_settings.dynamism = c.dynamism;
        thread_pool.count = c.threads;
        search_tables.mcts_mode = c.mcts;
        invalidate_mode_tables();
        build_mode_tables();
        EXPECT_EQ(eval_context.positional_weight[0], c.mg) << c.dynamism << " " << c.threads;
        EXPECT_EQ(eval_context.positional_weight[1], c.eg) << c.dynamism << " " << c.threads;
    }
}

TEST(SearchTablesConstants, ExchangeThresholdsFallWithPredictedDepth) {
    EXPECT_EQ(PruneExchangeThreshold[0], -50);
    EXPECT_EQ(PruneExchangeThreshold[6], -150);
    EXPECT_EQ(PruneExchangeThreshold[17], -1150);
    for (int p = 1; p < 18; ++p) EXPECT_LE(PruneExchangeThreshold[p], PruneExchangeThreshold[p - 1]);
}

}  // namespace
