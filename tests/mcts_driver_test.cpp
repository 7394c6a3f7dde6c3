// tests/mcts_driver_test.cpp: whole Monte-Carlo searches in process, through think: a table
// that fills ends the search normally and nothing is written past it; the search allocates
// nothing once the table exists; two and four threads grow one tree without losing an update;
// the early-stop rule; without a table "Use MCTS" searches with alpha-beta.
#include "mcts/driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "search/search_settings.h"
#include "search/search_thread.h"
#include "search/think.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "support/allocation_counter.h"
#include "support/move_checks.h"
#include "support/search_fixture.h"

namespace {

// King and pawn against king: few moves, so trees grow fast even under a sanitizer.
constexpr const char* PawnEnding = "4k3/8/8/8/8/8/4P3/4K3 w - -";

class MctsDriver : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_search();
        fresh_search_state();
        saved_capacity = mcts_state.table.capacity;
        mcts_install_hooks();
        search_settings.use_mcts = 1;
    }
    void TearDown() override {
        search_settings.use_mcts = 0;
        if (thread_pool.count != 1) {
            search_settings.threads = 1;
            set_thread_count();
        }
        mcts_resize_nodes(saved_capacity ? saved_capacity : 16384);
    }
    // A search on threads threads until the table of nodes is full: infinite (no clock, no
    // early stop) but already told to stop, so it answers as soon as the tree is full. The
    // target only sets the valuation budgets, kept small here. Returns the search's output.
    std::string fill_table(const char* fen, uint64_t nodes, int threads = 1, uint64_t* allocations = nullptr) {
        EXPECT_TRUE(mcts_resize_nodes(nodes));
        if (thread_pool.count != threads) {
            search_settings.threads = threads;
            set_thread_count();
        }
        fresh_search_state();
        Position pos;
        EXPECT_TRUE(root_from_fen(pos, fen));
        RootMove moves[MaxRootMoves];
        Move list[MaxMoves];
        const int n = generate_all(pos, list);
        int count = 0;
        for (int i = 0; i < n; ++i) {
            Position child;
            if (make_move(pos, child, list[i] & 0xffff)) moves[count++] = RootMove{list[i] & 0xffff, 0, 0};
        }
        moves[count] = RootMove{0, 0, 0};
        search_state.stop.store(1);
        ::testing::internal::CaptureStdout();
        const uint64_t before = allocations_made();
        const MonteCarloChoice choice = mcts_search(pos, moves, count, MonteCarloRun{true, 0.02, 99, false, 1});
        if (allocations) *allocations = allocations_made() - before;
        search_state.stop.store(0);
        ::testing::internal::GetCapturedStdout();
        return move_to_text(choice.best);
    }
    uint64_t saved_capacity = 0;
};

// Every node reachable from the root lies inside the table; at rest a node's N equals its V
// (each completed visit adds one to both; virtual losses are all taken back). Returns the
// number of nodes reached.
uint64_t check_tree(const MctsNode* node, bool is_root) {
    const MctsNode* begin = mcts_state.table.nodes;
    const MctsNode* end = begin + mcts_state.table.capacity;
    EXPECT_TRUE(node >= begin && node < end);
    if (!is_root) {
        EXPECT_GE(node->visits, 1u);
        EXPECT_NEAR(node->weighted_count, double(node->visits), 1e-6);
        EXPECT_EQ(node->lock, 0);
    }
    uint64_t count = 1;
    for (const MctsNode* c = node->first_child; c; c = c->next_sibling) count += check_tree(c, false);
    return count;
}

TEST_F(MctsDriver, FullTableEndsTheSearchNormally) {
    const std::string best = fill_table(PawnEnding, 700);
    EXPECT_TRUE(legal_moves(PawnEnding).count(best)) << best;
    const uint64_t used = mcts_state.tree_nodes.load();
    EXPECT_LE(used, mcts_state.table.capacity);
    EXPECT_GT(used, tree_stop_count(1) - MaxRootChildren);  // it did fill
    EXPECT_LE(check_tree(tree_root(), true), used);
    EXPECT_EQ(search_state.active.load(), 0);
}

TEST_F(MctsDriver, SearchAllocatesNothingOnceTheTableExists) {
    uint64_t allocations = 1;
    const std::string best = fill_table(PawnEnding, 500, 1, &allocations);
    EXPECT_TRUE(legal_moves(PawnEnding).count(best)) << best;
    EXPECT_EQ(allocations, 0u);
}

TEST_F(MctsDriver, MissingTableFallsBackToAlphaBeta) {
    mcts_free();
    Position pos;
    ASSERT_TRUE(set_position(pos, PawnEnding));
    ::testing::internal::CaptureStdout();
    const std::string best = move_to_text(think(pos, depth_limits(3, "", false)).best);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(legal_moves(PawnEnding).count(best)) << out;
    search_state.limits.quiet = true;
    EXPECT_EQ(out.find("info nodes "), std::string::npos);  // no Monte-Carlo report
}

TEST_F(MctsDriver, EarlyStopWhenTheLeaderCannotBeCaught) {
    ASSERT_TRUE(mcts_resize_nodes(64));
    Position pos;
    ASSERT_TRUE(root_from_fen(pos, PawnEnding));
    RootMove moves[3];
    int n = 0;
    for (const char* t : {"e2e4", "e1d2", "e1f2"}) moves[n++] = RootMove{move_from_text(pos, t), 0, 0};
    ASSERT_EQ(build_root(pos, moves, n), 3);
    MctsNode* a = tree_root()->first_child;
    MctsNode* b = a->next_sibling;
    MctsNode* c = b->next_sibling;
    a->visits = 1000;
    b->visits = 990;
    c->visits = 100;
    tree_root()->visits = 1000;
    // 1000 visits in 1 s: 3000 a second counted, a quarter of that over the 1 s left: 750.
    EXPECT_FALSE(early_stop(1.0, 0.0, 2.0, false));  // 10 behind is catchable
    EXPECT_EQ(mcts_state.root_excluded[0].load() + mcts_state.root_excluded[1].load(), 0);
    EXPECT_EQ(mcts_state.root_excluded[2].load(), 1);  // 900 behind is not
    b->visits = 200;
    EXPECT_TRUE(early_stop(1.0, 0.0, 2.0, false));
    EXPECT_FALSE(early_stop(1.0, 0.0, 2.0, true));  // never while pondering
    EXPECT_FALSE(early_stop(3.0, 0.0, 2.0, false));  // past the target: no decision here
}

// Threads* tests run under ThreadSanitizer too.
class ThreadsMcts : public MctsDriver {};

TEST_F(ThreadsMcts, TwoAndFourThreadsGrowOneTreeWithoutLosingUpdates) {
    for (int threads : {2, 4}) {
        const std::string best = fill_table(PawnEnding, 1200, threads);
        EXPECT_EQ(thread_pool.count, threads);
        EXPECT_TRUE(legal_moves(PawnEnding).count(best)) << best;
        EXPECT_LE(mcts_state.tree_nodes.load(), mcts_state.table.capacity);
        EXPECT_GT(mcts_state.tree_nodes.load(), tree_stop_count(threads) - MaxRootChildren);
        EXPECT_LE(check_tree(tree_root(), true), mcts_state.tree_nodes.load());
    }
}

}  // namespace
