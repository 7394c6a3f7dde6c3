// tests/mcts_report_test.cpp: the Monte-Carlo search's lines on hand-built trees: the move
// played is the greatest value sum, the ponder move the best mean reply, the principal
// variation follows visits, the multi-PV lines come in visit order, and buffers never overrun.
#include "mcts/report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/types.h"

namespace {

Move mv(Square from, Square to) { return make_move_word(from, to); }
constexpr Square E2 = 12, E4 = 28, D2 = 11, D4 = 27, G1 = 6, F3 = 21, E7 = 52, E5 = 36, C7 = 50, C5 = 34;

class MctsReport : public ::testing::Test {
protected:
    void SetUp() override {
        saved = mcts_state.table.capacity;
        ASSERT_TRUE(mcts_resize_nodes(64));
        root = node(0, 0.0, 30);
    }
    void TearDown() override { mcts_resize_nodes(saved ? saved : 16384); }

    static MctsNode* node(Move m, double w, uint64_t v) {
        MctsNode* n = mcts_reserve(1);
        *n = MctsNode{w, 0.0f, nullptr, nullptr, m, double(v), v, 0};
        return n;
    }
    // Links children under parent in the given order.
    static void link(MctsNode* parent, std::initializer_list<MctsNode*> children) {
        MctsNode* previous = nullptr;
        for (MctsNode* c : children) {
            (previous ? previous->next_sibling : parent->first_child) = c;
            previous = c;
        }
    }
    std::string text(void (*f)(TextBuffer&, const MctsNode*, const ReportFacts&), const MctsNode* n,
                     const ReportFacts& facts) {
        TextBuffer b{buffer, sizeof buffer, 0};
        f(b, n, facts);
        return std::string(buffer, b.length);
    }
    uint64_t saved = 0;
    MctsNode* root = nullptr;
    char buffer[4096];
};

TEST_F(MctsReport, PlaysTheGreatestValueSumNotTheMostVisitedMove) {
    MctsNode* e4 = node(mv(E2, E4), 6.0, 12);  // most visits, mean 0.5
    MctsNode* d4 = node(mv(D2, D4), 6.3, 9);   // greatest sum, mean 0.7
    MctsNode* nf3 = node(mv(G1, F3), 4.5, 5);  // best mean, 0.9
    link(root, {e4, d4, nf3});
    EXPECT_EQ(best_sum_child(root), d4);
    EXPECT_EQ(best_mean_child(root), nf3);

    MctsNode* e5 = node(mv(E7, E5), 2.0, 4);   // mean 0.5, most visited
    MctsNode* c5 = node(mv(C7, C5), 1.8, 3);   // mean 0.6: the ponder move
    link(d4, {e5, c5});
    const MonteCarloChoice played = choice_of(best_sum_child(root));
    EXPECT_EQ(played.best, mv(D2, D4));
    EXPECT_EQ(played.reply, mv(C7, C5));

    const MonteCarloChoice unanswered = choice_of(e4);  // no replies yet
    EXPECT_EQ(unanswered.best, mv(E2, E4));
    EXPECT_EQ(unanswered.reply, Move(0));
    const MonteCarloChoice none = choice_of(nullptr);  // no legal move at the root
    EXPECT_EQ(none.best, Move(0));
    EXPECT_EQ(none.reply, Move(0));
}

TEST_F(MctsReport, PeriodicLineFollowsTheMostVisitedLine) {
    MctsNode* e4 = node(mv(E2, E4), 6.0, 12);
    MctsNode* d4 = node(mv(D2, D4), 6.3, 9);
    link(root, {e4, d4});
    MctsNode* e5 = node(mv(E7, E5), 2.0, 4);
    MctsNode* c5 = node(mv(C7, C5), 3.0, 7);
    link(e4, {e5, c5});
    mcts_state.tree_nodes.store(110);  // log base 1.6 of 110 is 10.0
    mcts_state.tree_seldepth.store(3);
    const ReportFacts facts{2.0, 0, 0, 1};
    // Best mean is d4 (0.7): the score is tan(0.2 pi) x 90 = 65.
    EXPECT_EQ(text(format_periodic_report, root, facts),
              "info depth 10 seldepth 3 time 2000 score cp 65 nodes 110 nps 55 pv e2e4 c7c5\n");
}

TEST_F(MctsReport, MultiPvLinesComeInVisitOrder) {
    MctsNode* e4 = node(mv(E2, E4), 3.0, 6);
    MctsNode* d4 = node(mv(D2, D4), 5.0, 10);
    MctsNode* nf3 = node(mv(G1, F3), 4.0, 10);  // ties d4 on visits: after it
    MctsNode* c4 = node(mv(10, 26), 1.0, 2);
    link(root, {e4, d4, nf3, c4});
    mcts_state.tree_nodes.store(1000);
    mcts_state.tree_seldepth.store(2);
    const ReportFacts facts{0.5, 7, 0, 3};
    const std::string out = text(format_periodic_report, root, facts);
    EXPECT_EQ(out,
              "info multipv 1 depth 14 seldepth 2 time 500 nodes 1000 nps 2000 score cp 0 tbhits 7 pv d2d4\n"
              "info multipv 2 depth 14 seldepth 2 time 500 nodes 1000 nps 2000 score cp -29 tbhits 7 pv g1f3\n"
              "info multipv 3 depth 14 seldepth 2 time 500 nodes 1000 nps 2000 score cp 0 tbhits 7 pv e2e4\n");
}

TEST_F(MctsReport, FinalReportNamesThePlayedMoveAndItsLine) {
    MctsNode* d4 = node(mv(D2, D4), 6.3, 9);
    link(root, {d4});
    MctsNode* e5 = node(mv(E7, E5), 2.0, 4);
    link(d4, {e5});
    mcts_state.tree_nodes.store(20);
    mcts_state.tree_seldepth.store(5);
    const ReportFacts facts{0.0, 3, 12, 1};  // time is never below a millisecond
    EXPECT_EQ(text(format_final_report, d4, facts),
              "info nodes 20\n"
              "info depth 6 seldepth 5 time 1 nodes 20 nps 20000 score cp 65 tbhits 3 hashfull 12 pv d2d4 e7e5\n");
}

TEST_F(MctsReport, PrincipalVariationStopsAfterSixtyThreeMoves) {
    // A chain of 70 nodes, each the only child of the one before.
    ASSERT_TRUE(mcts_resize_nodes(80));
    MctsNode* top = node(0, 0.0, 1);
    MctsNode* at = top;
    for (int i = 0; i < 70; ++i) {
        MctsNode* c = node(mv(E2, E4), 0.5, 1);
        at->first_child = c;
        at = c;
    }
    TextBuffer b{buffer, sizeof buffer, 0};
    put_tree_pv(b, top);
    EXPECT_EQ(b.length, 63u * 5);
}

TEST_F(MctsReport, BufferCutsInsteadOfOverrunning) {
    char small[8];
    std::memset(small, 'x', sizeof small);
    TextBuffer b{small, 6, 0};
    put_text(b, "%s", "bestmove e2e4");
    EXPECT_EQ(b.length, 5u);
    EXPECT_STREQ(small, "bestm");
    EXPECT_EQ(small[6], 'x');
    put_text(b, "more");
    EXPECT_EQ(b.length, 5u);
}

}  // namespace
