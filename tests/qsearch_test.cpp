// tests/qsearch_test.cpp: the quiescence search's early returns, its table store when mated,
// delta pruning, the recapture-only levels and the under-promotions it never searches.
#include "search/qsearch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/eval_tables.h"
#include "eval/evaluate.h"
#include "search/search.h"
#include "search/search_thread.h"
#include "support/search_fixture.h"
#include "tt/tt.h"

namespace {

class QSearch : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_search();
        fresh_search_state();
    }
    uint64_t nodes() const { return thread_pool.threads[0].nodes.load(); }
};

TEST_F(QSearch, MatedPositionScoresByPlyAndIsStoredExactAtTheLevelDepth) {
    struct Case {
        int q, ply, table_depth;
    };
    for (const Case c : {Case{0, 0, 0}, Case{0, 7, 0}, Case{-2, 7, -2}, Case{-30, 12, -2}}) {
        fresh_search_state();
        Position pos;
        ASSERT_TRUE(root_from_fen(pos, "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"));
        Move pv[2];
        EXPECT_EQ(qsearch(pos, -ScoreNone, ScoreNone, c.q, c.ply, pv), c.ply - MateScore) << c.q;
        EXPECT_EQ(pv[0], 0u);
        TTHit hit{};
        ASSERT_TRUE(tt_probe(pos.key, hit));
        EXPECT_EQ(hit.bound, BoundExact);
        EXPECT_EQ(hit.depth, c.table_depth);
        EXPECT_EQ(score_from_tt(hit.score, c.ply), c.ply - MateScore);
    }
}

TEST_F(QSearch, HopelessStaticValueReturnsAlphaWithoutSearching) {
    // Knight against queen and rook: far more than twelve pawns below an alpha of 0.
    Position pos;
    ASSERT_TRUE(root_from_fen(pos, "kr6/q7/8/8/8/8/8/6NK w - - 0 1"));
    Position probe = pos;
    ASSERT_LT(evaluate(probe, -35000, 35000), -1200);
    fresh_search_state();
    Move pv[2];
    EXPECT_EQ(qsearch(pos, 0, 1, 0, 5, pv), 0);
    EXPECT_EQ(nodes(), 0u);
    // Within reach of alpha the same position is searched.
    EXPECT_LT(qsearch(pos, -2000, -1999, 0, 5, pv), -1000);
}

TEST_F(QSearch, BelowTheLastLevelTheStaticValueIsReturned) {
    // Captures are available (both knights hang), yet nothing is searched below level -59.
    const char* fen = "4k3/8/8/3n4/8/2N5/8/4K3 w - - 0 1";
    Position pos, copy;
    ASSERT_TRUE(root_from_fen(pos, fen));
    copy = pos;
    Move pv[2];
    const int deep = qsearch(pos, -30000, 30000, -60, 0, pv);
    EXPECT_EQ(nodes(), 0u);
    fresh_search_state();
    EXPECT_EQ(deep, evaluate(copy, -35000, 35000));
    // One level higher the capture is searched.
    fresh_search_state();
    ASSERT_TRUE(root_from_fen(pos, fen));
    qsearch(pos, -30000, 30000, -2, 0, pv);
    EXPECT_GT(nodes(), 0u);
}

TEST_F(QSearch, StandPatAtOrAboveBetaReturnsTheStaticValue) {
    Position pos, copy;
    ASSERT_TRUE(root_from_fen(pos, "4k3/8/8/3n4/8/2N5/8/4K3 w - - 0 1"));
    copy = pos;
    Move pv[2];
    const int v = qsearch(pos, -1000, -999, 0, 3, pv);
    fresh_search_state();
    EXPECT_EQ(v, evaluate(copy, -1000 - 164, -999 + 164));
    EXPECT_EQ(nodes(), 0u);
}

// After White's knight takes on e5, Black may retake with the pawn or take the rook on a1.
// The deep levels look only at the retake; the first levels take the rook.
TEST_F(QSearch, LowLevelsSearchOnlyRecapturesOnTheLastMovesSquare) {
    struct Case {
        int q;
        const char* best;
    };
    for (const Case c : {Case{-2, "a8a1"}, Case{-16, "a8a1"}, Case{-18, "d6e5"}, Case{-40, "d6e5"}}) {
        GameLine line;
        ASSERT_TRUE(play_line(line, "r3k3/8/3p4/4n3/8/5N2/7K/R7 w - - 0 1", {"f3e5"}));
        fresh_search_state();
        Move pv[2];
        qsearch(line.last(), -30000, 30000, c.q, 1, pv);
        EXPECT_EQ(move_to_text(pv[0]), c.best) << "level " << c.q;
    }
}

// A pawn capture that cannot lift the score to alpha is not searched; its optimistic value is
// the result. The opponent's last pawn is exempt: losing it decides too much.
TEST_F(QSearch, DeltaPruningSkipsHopelessCapturesButNotTheLastPawn) {
    struct Case {
        const char* fen;
        bool pruned;
    };
    const Case cases[] = {
        {"4k3/7p/8/3p4/4P3/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        fresh_search_state();
        Position pos;
        ASSERT_TRUE(root_from_fen(pos, c.fen));
        const Position copy = pos;
        Move pv[2];
        const int v = qsearch(pos, 500, 501, -2, 3, pv);
        if (c.pruned) {
            EXPECT_EQ(nodes(), 0u) << c.fen;
            fresh_search_state();
            Position again = copy;
            const int w = evaluate(again, 500 - 164, 501 + 164);
            EXPECT_EQ(v, phase_tables.capture_value[std::min<int>(copy.phase, 96)][Pawn] + w) << c.fen;
        } else {
            EXPECT_EQ(nodes(), 1u) << c.fen;
        }
    }
}

TEST_F(QSearch, UnderPromotionsAreNeverSearched) {
    // The knight promotion on a8 gives check, so the generator offers it with the queen's.
    Position pos;
    ASSERT_TRUE(root_from_fen(pos, "8/P1k5/8/8/8/7K/8/8 w - - 0 1"));
    const Move queen = move_from_text(pos, "a7a8q"), knight = move_from_text(pos, "a7a8n");
    ASSERT_NE(queen, 0u);
    ASSERT_NE(knight, 0u);
    Position to_queen, to_knight;
    ASSERT_TRUE(make_move(pos, to_queen, queen));
    ASSERT_TRUE(make_move(pos, to_knight, knight));
    for (int q : {0, -2}) {
        fresh_search_state();
        Move pv[2];
        qsearch(pos, -30000, 30000, q, 0, pv);
        EXPECT_EQ(move_to_text(pv[0]), "a7a8q") << q;
        TTHit hit{};
        EXPECT_TRUE(tt_probe(to_queen.key, hit)) << q;
        EXPECT_FALSE(tt_probe(to_knight.key, hit)) << q;
    }
}

TEST_F(QSearch, StoppedThreadReturnsZero) {
    Position pos;
    ASSERT_TRUE(root_from_fen(pos, "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"));
    thread_pool.threads[0].stop_flag.store(1);
    Move pv[2];
    EXPECT_EQ(qsearch(pos, -ScoreNone, ScoreNone, 0, 4, pv), 0);
    thread_pool.threads[0].stop_flag.store(0);
    TTHit hit{};
    EXPECT_FALSE(tt_probe(pos.key, hit));
}

}  // namespace
