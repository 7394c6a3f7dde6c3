// tests/mcts_tree_test.cpp: the Monte-Carlo tree in process: table sizing and its allocation
// failure, node reservation at the table's end, the value scale, the tree's draw rule, the
// shallower valuations, the selection penalties, and mcts_visit's life cycle of a node (first
// value, two deeper valuations, expansion, terminal positions that never expand).
#include "mcts/tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "search/search_thread.h"
#include "support/search_fixture.h"

namespace {

class MctsTree : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_search();
        fresh_search_state();
        saved_capacity = mcts_state.table.capacity;
        ASSERT_TRUE(mcts_resize_nodes(4096));
        mcts_state.params = MctsParams{0.4f, 0.2, 0.3, 2000, 4000, 0.95};
        for (auto& e : mcts_state.root_excluded) e.store(0);
    }
    void TearDown() override { ASSERT_TRUE(mcts_resize_nodes(saved_capacity ? saved_capacity : 16384)); }

    // A node with the given statistics, taken from the table like any other.
    static MctsNode* leaf(Move m, double w, uint64_t v, float prior = 0.0f) {
        MctsNode* n = mcts_reserve(1);
        *n = MctsNode{w, prior, nullptr, nullptr, m, double(v), v, 0};
        return n;
    }
    static int child_count(const MctsNode* n) {
        int k = 0;
        for (const MctsNode* c = first_child_of(n); c; c = next_sibling_of(c)) ++k;
        return k;
    }
    uint64_t saved_capacity = 0;
};

int legal_count(const Position& pos) {
    Move list[MaxMoves];
    const int n = generate_all(pos, list);
    int legal = 0;
    for (int i = 0; i < n; ++i) {
        Position child;
        legal += make_move(pos, child, list[i] & 0xffff);
    }
    return legal;
}

TEST_F(MctsTree, HashOptionSizesTheTableInSixteenThousandNodesPerMegabyte) {
    ::testing::internal::CaptureStdout();
    mcts_hash_handler(128);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(mcts_state.table.capacity, 2097152u);
    EXPECT_EQ(out, "info string MCTS Hash table size is now 128 meg\n");
    // The table arrives zeroed: the last node reads as empty.
    const MctsNode& last = mcts_state.table.nodes[mcts_state.table.capacity - 1];
    EXPECT_EQ(last.first_child, nullptr);
    EXPECT_EQ(last.visits, 0u);
}

TEST_F(MctsTree, FailedAllocationKeepsTheOldTableAndSaysSo) {
    MctsNode* before = mcts_state.table.nodes;
    EXPECT_FALSE(mcts_resize_nodes(uint64_t(1) << 60));  // more bytes than any machine has
    EXPECT_EQ(mcts_state.table.nodes, before);
    EXPECT_EQ(mcts_state.table.capacity, 4096u);

    ::testing::internal::CaptureStdout();
    mcts_hash_handler(2147483647);  // the handler takes the value unclamped
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("info string MCTS Hash: no memory for 2147483647 meg", 0), 0u) << out;
    EXPECT_EQ(mcts_state.table.nodes, before);

    ::testing::internal::CaptureStdout();
    mcts_hash_handler(0);  // not positive: nothing happens
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(mcts_state.table.capacity, 4096u);
}

TEST_F(MctsTree, ReservationsNeverPassTheTableEnd) {
    ASSERT_TRUE(mcts_resize_nodes(100));
    EXPECT_EQ(mcts_reserve(60), mcts_state.table.nodes);
    EXPECT_EQ(mcts_reserve(41), nullptr);  // refused whole, nothing taken
    EXPECT_EQ(mcts_state.tree_nodes.load(), 60u);
    EXPECT_EQ(mcts_reserve(40), mcts_state.table.nodes + 60);
    EXPECT_EQ(mcts_reserve(1), nullptr);
    EXPECT_EQ(mcts_state.tree_nodes.load(), 100u);
}

TEST_F(MctsTree, ValueScaleIsSymmetricAroundTheDraw) {
    EXPECT_DOUBLE_EQ(value_of_score(0), 0.5);
    for (int s : {1, 35, 90, 400, 3000}) {
        EXPECT_NEAR(value_of_score(s) + value_of_score(-s), 1.0, 1e-12) << s;
        EXPECT_GT(value_of_score(s), value_of_score(s - 1)) << s;
        EXPECT_NEAR(score_of_value(value_of_score(s), 3.14159), s, 1) << s;
    }
    EXPECT_NEAR(value_of_score(90), std::atan(1.0) / 3.14159 + 0.5, 1e-12);
    // A nearer mate is worth more, and any mate more than any score.
    EXPECT_GT(mate_value(1), mate_value(5));
    EXPECT_GT(mate_value(40), value_of_score(25000));
    EXPECT_EQ(score_of_value(0.999999999, 3.14159), 25000);
    EXPECT_EQ(score_of_value(0.0, 3.14159), -25000);
}

TEST_F(MctsTree, MateOnTheHundredthHalfMoveIsNoDraw) {
    struct Case {
        const char* fen;
        int clock;  // the FEN reader starts every clock at 0; the game would have reached this
        const char* move;
        bool draw;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 99, "a1a8", false},  // back-rank mate on move 100
        {"6k1/5pp1/8/8/8/8/8/R5K1 w - -", 99, "a1a8", true},   // check, but h7 is free
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 99, "a1a2", true},   // a quiet move on move 100
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 98, "a1a2", false},
    };
    for (const Case& c : cases) {
        Position root, child;
        ASSERT_TRUE(root_from_fen(root, c.fen)) << c.fen;
        root.rule50 = uint16_t(c.clock);
        ASSERT_TRUE(make_move(root, child, move_from_text(root, c.move))) << c.fen;
        child.in_check = king_attacked(child, side_to_move(child));
        for (int d : {0, 1, 5}) EXPECT_EQ(tree_draw(child, d), c.draw) << c.fen << " " << c.move << " d " << d;
    }
}

TEST_F(MctsTree, RepetitionNeedsTwoEarlierOccurrencesNearTheRootOnlyOneDeeper) {
    GameLine once;
    ASSERT_TRUE(play_line(once, "4k3/8/8/8/8/8/8/4K2R w - - 0 1", {"h1h2", "e8d8", "h2h1", "d8e8"}));
    EXPECT_FALSE(tree_draw(once.last(), 0));
    EXPECT_FALSE(tree_draw(once.last(), 1));
    EXPECT_TRUE(tree_draw(once.last(), 2));
    GameLine twice;
    ASSERT_TRUE(play_line(twice, "4k3/8/8/8/8/8/8/4K2R w - - 0 1",
                          {"h1h2", "e8d8", "h2h1", "d8e8", "h1h2", "e8d8", "h2h1", "d8e8"}));
    EXPECT_TRUE(tree_draw(twice.last(), 1));
}

// Node counts of a valuation from a fresh state: what the search depth shows.
uint64_t probe_nodes(Position& child, bool bad_exchange) {
    fresh_search_state();
    mcts_probe_value(child, 1, bad_exchange);
    return thread_pool.threads[0].nodes.load();
}

TEST_F(MctsTree, UnderPromotionsAndBadExchangesGetTheShallowerFirstValue) {
    Position root;
    ASSERT_TRUE(root_from_fen(root, "8/4P1k1/8/8/8/2n5/8/4K3 w - - 0 1"));
    Position queen, knight;
    ASSERT_TRUE(make_move(root, queen, move_from_text(root, "e7e8q")));
    ASSERT_TRUE(make_move(root, knight, move_from_text(root, "e7e8n")));
    queen.in_check = king_attacked(queen, side_to_move(queen));
    knight.in_check = king_attacked(knight, side_to_move(knight));
    // The flag takes two plies off the queen's valuation; the knight has them off already.
    EXPECT_LT(probe_nodes(queen, true), probe_nodes(queen, false));
    EXPECT_EQ(probe_nodes(knight, false), probe_nodes(knight, true));
}

TEST_F(MctsTree, SelectionPenalisesUnderPromotionsAndSkipsExcludedRootChildren) {
    Position pos;
    ASSERT_TRUE(root_from_fen(pos, "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1"));
    MctsNode* parent = leaf(0, 0.0, 10);
    MctsNode* knight = leaf(move_from_text(pos, "e7e8n"), 0.6, 4, 0.5f);
    MctsNode* queen = leaf(move_from_text(pos, "e7e8q"), 0.6 - 0.05, 4, 0.5f);
    knight->next_sibling = queen;
    parent->first_child = knight;
    int k = -1;
    // The knight's better mean and its check would win, but for the flat 0.1 penalty.
    EXPECT_EQ(mcts_select(parent, pos, 0, k), queen);
    EXPECT_EQ(k, 1);
    // Alone, the knight is chosen even so (the first best score beats -1).
    parent->first_child = knight;
    knight->next_sibling = nullptr;
    EXPECT_EQ(mcts_select(parent, pos, 1, k), knight);
    mcts_state.root_excluded[0].store(1);
    EXPECT_EQ(mcts_select(parent, pos, 0, k), nullptr);  // excluded at the root only
    EXPECT_EQ(mcts_select(parent, pos, 1, k), knight);
}

TEST_F(MctsTree, LockedChildLosesItsVirtualMean) {
    Position pos;
    ASSERT_TRUE(root_from_fen(pos, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1"));
    MctsNode* parent = leaf(0, 0.0, 10);
    MctsNode* a = leaf(move_from_text(pos, "a1a2"), 2.0, 4, 0.5f);
    MctsNode* b = leaf(move_from_text(pos, "a1a3"), 1.8, 4, 0.5f);
    parent->first_child = a;
    a->next_sibling = b;
    int k = -1;
    EXPECT_EQ(mcts_select(parent, pos, 1, k), a);
    a->lock = 1;
    EXPECT_EQ(mcts_select(parent, pos, 1, k), b);
    a->lock = 0;
}

TEST_F(MctsTree, NodeIsRevaluedTwiceThenExpandedOnItsFourthVisit) {
    Position root;
    ASSERT_TRUE(root_from_fen(root, "7k/8/8/8/8/8/8/K5R1 w - - 0 1"));
    MctsNode* node = leaf(0, 1.5, 3);  // the root: expanded at once
    const uint64_t before = mcts_state.tree_nodes.load();
    VisitResult r = mcts_visit(node, root, 0);
    ASSERT_EQ(r.status, 1);
    const int n = legal_count(root);
    ASSERT_EQ(child_count(node), n);
    EXPECT_EQ(mcts_state.tree_nodes.load(), before + uint64_t(n));
    double prior_sum = 0.0;
    for (const MctsNode* c = first_child_of(node); c; c = next_sibling_of(c)) {
        EXPECT_GE(c->visits, 1u);
        prior_sum += c->prior;
    }
    EXPECT_NEAR(prior_sum, 1.0, 1e-5);

    // The visit that expanded went on to the selected child's second valuation.
    const MctsNode* picked = nullptr;
    for (const MctsNode* c = first_child_of(node); c; c = next_sibling_of(c))
        if (c->visits == 2) picked = c;
    ASSERT_NE(picked, nullptr);
    EXPECT_DOUBLE_EQ(picked->weighted_count, 2.0);
    EXPECT_NEAR(picked->value_sum / 2, 1.0 - r.value, 1e-12);  // W = V x v, returned as 1 - v

    // Keep visiting one child only: valued again with the third budget, then expanded.
    MctsNode* only = const_cast<MctsNode*>(picked);
    only->next_sibling = nullptr;
    node->first_child = only;
    Position child;
    make_move(root, child, only->move);
    child.in_check = king_attacked(child, side_to_move(child));
    thread_pool.threads[0].nodes.store(0);
    r = mcts_visit(node, root, 0);
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(only->visits, 3u);
    EXPECT_EQ(only->first_child, nullptr);
    EXPECT_GE(thread_pool.threads[0].nodes.load(), mcts_state.params.budget3);  // the third budget was spent

    r = mcts_visit(node, root, 0);  // V = 3: descends and expands the child
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(child_count(only), legal_count(child));
    EXPECT_EQ(only->visits, 4u);
    EXPECT_NEAR(only->weighted_count, 4.0, 1e-9);  // the virtual loss is gone again
}

TEST_F(MctsTree, PositionsWithoutMovesAreNeverExpanded) {
    struct Case {
        const char* fen;
        bool mate;
    };
    const Case cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", true},  // mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},    // stalemate
    };
    for (const Case& c : cases) {
        Position pos;
        ASSERT_TRUE(root_from_fen(pos, c.fen)) << c.fen;
        pos.in_check = king_attacked(pos, side_to_move(pos));
        MctsNode* node = leaf(0, 2.9, 3);
        const uint64_t before = mcts_state.tree_nodes.load();
        for (int visit = 0; visit < 3; ++visit) {
            const VisitResult r = mcts_visit(node, pos, 4);
            EXPECT_EQ(r.status, 1) << c.fen;
            EXPECT_DOUBLE_EQ(r.value, c.mate ? mate_value(4) : 0.5) << c.fen;
        }
        EXPECT_EQ(node->first_child, nullptr) << c.fen;
        EXPECT_EQ(mcts_state.tree_nodes.load(), before) << c.fen;
    }
}

TEST_F(MctsTree, FullTableLeavesTheNodeALeaf) {
    Position root;
    ASSERT_TRUE(root_from_fen(root, "7k/8/8/8/8/8/8/K5R1 w - - 0 1"));
    ASSERT_TRUE(mcts_resize_nodes(8));  // fewer nodes than the position has moves
    MctsNode* node = leaf(0, 1.5, 3);
    const VisitResult r = mcts_visit(node, root, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_DOUBLE_EQ(r.value, 0.5);  // W / V of the leaf
    EXPECT_EQ(node->first_child, nullptr);
    EXPECT_EQ(mcts_state.tree_nodes.load(), 1u);
}

TEST_F(MctsTree, StopDuringExpansionPublishesNoChildren) {
    Position root;
    ASSERT_TRUE(root_from_fen(root, "7k/8/8/8/8/8/8/K5R1 w - - 0 1"));
    MctsNode* node = leaf(0, 1.5, 3);
    thread_pool.threads[0].stop_flag.store(1);
    const VisitResult r = mcts_visit(node, root, 0);
    thread_pool.threads[0].stop_flag.store(0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(node->first_child, nullptr);
    EXPECT_EQ(node->lock, 0);
}

}  // namespace
