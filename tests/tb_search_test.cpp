// tests/tb_search_test.cpp: the tablebases as search decisions, on the real tables of the shared
// folder: which root moves the distance and win/draw/loss filters keep and in what order, the
// root's score (wins, cursed wins, draws, losses the rule may save), the repetition test, the
// in-search score by ply and fifty-move rule, and a whole search with the tables on and off.
#include "search/tb_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "search/search_settings.h"
#include "search/search_tables.h"
#include "search/think.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "support/board_fixture.h"
#include "support/search_fixture.h"
#include "support/tb_fixture.h"
#include "tablebase/tb_decode.h"
#include "tablebase/tb_files.h"
#include "tablebase/tb_probe.h"

namespace {

class TbSearch : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_search();
        tb_init(syzygy_dir());
        ASSERT_EQ(tb_counters.largest, 5) << "the shared Syzygy folder is missing: " << syzygy_dir();
    }
    void TearDown() override { tb_init(""); }
};

// The first random position of the table (first-named side White, side to move as asked) for
// which accept holds; fails the test when none of 20000 does.
Position find_position(const char* table, bool black_to_move, const std::function<bool(const Position&)>& accept) {
    std::mt19937_64 rng(2024);
    for (int i = 0; i < 20000; ++i) {
        const Position pos = random_tb_position(rng, table, false, black_to_move);
        if (accept(pos)) return pos;
    }
    ADD_FAILURE() << "no " << table << " position found";
    return random_tb_position(rng, table, false, black_to_move);
}

int wdl_of(const Position& pos) {
    int success;
    const int w = tb_wdl(pos, success);
    EXPECT_NE(success, 0) << position_to_fen(pos);
    return w;
}
int dtz_of(const Position& pos) {
    int success;
    const int d = tb_dtz(pos, success);
    EXPECT_NE(success, 0) << position_to_fen(pos);
    return d;
}

int count_list(const RootMove* list) {
    int n = 0;
    while (list[n].move) ++n;
    return n;
}

Position child_of(const Position& pos, Move m) {
    Position child;
    EXPECT_TRUE(make_move(pos, child, m));
    return child;
}

bool is_mate(const Position& pos) { return king_attacked(pos, side_to_move(pos)) && !has_legal_evasion(pos); }

}  // namespace

TEST_F(TbSearch, WonRootKeepsOnlyWinsWithinTheRuleBestFirst) {
    // Several KQvK positions with the queen's side to move: score 31799, every kept move still
    // wins within the fifty moves, every move that lets the win slip is gone, quickest first.
    std::mt19937_64 rng(11);
    int removed = 0;
    for (int i = 0; i < 40; ++i) {
        const Position pos = random_tb_position(rng, "KQvK", false, false);
        if (wdl_of(pos) != 2) continue;
        RootMove list[MaxRootMoves];
        int score = 0;
        const int n = tb_root_dtz(pos, list, score);
        ASSERT_GT(n, 0) << position_to_fen(pos);
        EXPECT_EQ(count_list(list), n);
        EXPECT_EQ(score, TablebaseWin);
        for (int k = 0; k < n; ++k) {
            const Position child = child_of(pos, list[k].move);
            EXPECT_EQ(wdl_of(child), -2) << position_to_fen(pos) << " " << move_to_text(list[k].move);
            EXPECT_GT(list[k].score, 0);
            EXPECT_LE(list[k].score, 99);
            if (k) { EXPECT_LE(list[k - 1].score, list[k].score) << "quicker wins first"; }
        }
        Move legal[MaxMoves];
        const int all = legal_root_candidates(pos, legal);
        for (int k = 0; k < all; ++k) {
            const bool kept = std::any_of(list, list + n, [&](const RootMove& r) { return r.move == legal[k]; });
            if (wdl_of(child_of(pos, legal[k])) != -2) { EXPECT_FALSE(kept) << move_to_text(legal[k]); }
        }
        removed += all - n;
    }
    EXPECT_GT(removed, 0) << "some queen move should have given the win away";
}

TEST_F(TbSearch, MateComesFirst) {
    // Black's king on a8, White's on b6: a queen check along the eighth rank mates. The mate
    // zeroes nothing, yet it leads the list with value 1.
    const Position pos = fen_position("k7/8/1K6/8/8/8/7Q/8 w - - 0 1");
    RootMove list[MaxRootMoves];
    int score = 0;
    ASSERT_GT(tb_root_dtz(pos, list, score), 0);
    EXPECT_EQ(list[0].score, 1);
    EXPECT_TRUE(is_mate(child_of(pos, list[0].move))) << move_to_text(list[0].move);
}

TEST_F(TbSearch, CursedWinRootScoresBetweenDrawAndWin) {
    // A KRvK win of d plies with c plies already on the count and d + c > 100: the rule draws it,
    // and the score is (200 - c - d) / 2. Only the quickest moves stay, so the game moves on.
    const Position found = find_position("KRvK", false, [](const Position& p) {
        const int d = dtz_of(p);
        return wdl_of(p) == 2 && d >= 10 && d <= 30;
    });
    const int d = dtz_of(found);
    for (const int c : {101 - d, 99}) {
        Position pos = found;
        pos.rule50 = uint16_t(c);
        RootMove list[MaxRootMoves];
        int score = 0;
        const int n = tb_root_dtz(pos, list, score);
        ASSERT_GT(n, 0);
        EXPECT_EQ(score, (200 - c - d) / 2) << "c " << c << " d " << d;
        for (int k = 0; k < n; ++k) EXPECT_EQ(list[k].score, list[0].score);
    }
    // Without the extra count the same position is a plain win.
    RootMove list[MaxRootMoves];
    int score = 0;
    ASSERT_GT(tb_root_dtz(found, list, score), 0);
    EXPECT_EQ(score, TablebaseWin);
}

TEST_F(TbSearch, DrawnRootKeepsOnlyDrawingMoves) {
    // KRvKR drawn, where some rook move hangs the rook: only the moves that keep the draw remain.
    const Position pos = find_position("KRvKR", false, [](const Position& p) {
        if (wdl_of(p) != 0) return false;
        Move legal[MaxMoves];
        const int n = legal_root_candidates(p, legal);
        for (int k = 0; k < n; ++k)
            if (wdl_of(child_of(p, legal[k])) != 0) return true;
        return false;
    });
    RootMove list[MaxRootMoves];
    int score = 7;
    const int n = tb_root_dtz(pos, list, score);
    ASSERT_GT(n, 0);
    EXPECT_EQ(score, 0);
    Move legal[MaxMoves];
    EXPECT_LT(n, legal_root_candidates(pos, legal));
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(list[k].score, 0);
        EXPECT_EQ(wdl_of(child_of(pos, list[k].move)), 0) << move_to_text(list[k].move);
    }
}

TEST_F(TbSearch, LostRootResistsLongestOnlyWhenTheRuleCanSaveIt) {
    // Black to move in KQvK, lost in 20 plies or more. With an empty count every move may be
    // played; with c - 2b >= 100 only the longest resistance remains.
    const Position found = find_position("KQvK", true, [](const Position& p) {
        Move legal[MaxMoves];
        return wdl_of(p) == -2 && dtz_of(p) <= -20 && legal_root_candidates(p, legal) >= 3;
    });
    Move legal[MaxMoves];
    const int all = legal_root_candidates(found, legal);
    RootMove list[MaxRootMoves];
    int score = 0;
    EXPECT_EQ(tb_root_dtz(found, list, score), all);
    EXPECT_EQ(score, -TablebaseWin);
    int b = 0;
    for (int k = 0; k < all; ++k) b = std::min(b, list[k].score);
    EXPECT_EQ(list[0].score, b) << "the longest resistance comes first";

    Position pos = found;
    pos.rule50 = uint16_t(std::max(0, 100 + 2 * b));
    const int n = tb_root_dtz(pos, list, score);
    ASSERT_GT(n, 0);
    EXPECT_LT(n, all);
    for (int k = 0; k < n; ++k) EXPECT_EQ(list[k].score, b);
}

TEST_F(TbSearch, WinDrawLossFilterServesTablesWithoutDistanceFiles) {
    // KQRvKB has only its .rtbw file here. The distance filter fails, the win/draw/loss filter
    // keeps the winning moves and the root still scores as a win.
    const Position pos = find_position("KQRvKB", false, [](const Position& p) { return wdl_of(p) == 2; });
    RootMove list[MaxRootMoves];
    int score = 0;
    EXPECT_EQ(tb_root_dtz(pos, list, score), 0);
    for (const bool rule : {true, false}) {
        const int n = tb_root_filter(pos, list, score, rule);
        ASSERT_GT(n, 0);
        EXPECT_EQ(score, TablebaseWin);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(list[k].score, 2);
            EXPECT_EQ(wdl_of(child_of(pos, list[k].move)), -2);
        }
    }
}

TEST_F(TbSearch, SearchScoreByPlyAndRule) {
    const Position won = find_position("KRvK", false, [](const Position& p) { return wdl_of(p) == 2; });
    const Position lost = find_position("KRvK", true, [](const Position& p) { return wdl_of(p) == -2; });
    const Position drawn = find_position("KRvKR", false, [](const Position& p) { return wdl_of(p) == 0; });
    struct Case {
        const Position* pos;
        int ply;
        bool rule;
        int expected;
    };
    const Case cases[] = {
        {&won, 10, true, 31790},  {&won, 10, false, 31790}, {&won, 3, true, 31797},
        {&lost, 10, true, -31790}, {&lost, 4, false, -31796}, {&drawn, 10, true, 0},
    };
    for (const Case& c : cases) {
        int score = 12345;
        EXPECT_TRUE(tb_search_score(*c.pos, c.ply, c.rule, score));
        EXPECT_EQ(score, c.expected) << position_to_fen(*c.pos) << " ply " << c.ply;
    }
    // A six-man position has no table.
    int score = 0;
    EXPECT_FALSE(tb_search_score(fen_position("4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1"), 10, true, score));
}

TEST_F(TbSearch, CursedWinAndBlessedLossFollowTheRule) {
    // A KRBvKR win that needs more than fifty moves to its next zeroing move: 2 with the rule, a
    // win without it, at any ply; the reply of a move that keeps it is a blessed loss.
    const Position cursed = fen_position("8/6k1/8/2B2K2/8/8/6r1/3R4 w - - 0 1");
    ASSERT_EQ(wdl_of(cursed), 1);
    int score = 0;
    ASSERT_TRUE(tb_search_score(cursed, 10, true, score));
    EXPECT_EQ(score, 2);
    ASSERT_TRUE(tb_search_score(cursed, 10, false, score));
    EXPECT_EQ(score, 31790);

    // Its distance is beyond a hundred plies, so the root scores 2, and every kept move keeps
    // the cursed win.
    RootMove list[MaxRootMoves];
    const int n = tb_root_dtz(cursed, list, score);
    ASSERT_GT(n, 0);
    EXPECT_GT(dtz_of(cursed), 100);
    EXPECT_EQ(score, 2);
    const Position blessed = child_of(cursed, list[0].move);
    EXPECT_EQ(wdl_of(blessed), -1);
    ASSERT_TRUE(tb_search_score(blessed, 7, true, score));
    EXPECT_EQ(score, -2);
    ASSERT_TRUE(tb_search_score(blessed, 7, false, score));
    EXPECT_EQ(score, -31793);

    // The win/draw/loss filter keeps the cursed wins as value 1 with the rule and scores the root
    // 2; without the rule the same moves are wins, value 2.
    ASSERT_GT(tb_root_wdl(cursed, list, score, true), 0);
    EXPECT_EQ(score, 2);
    EXPECT_EQ(list[0].score, 1);
    ASSERT_GT(tb_root_wdl(cursed, list, score, false), 0);
    EXPECT_EQ(list[0].score, 2);
}

TEST(TbRepetition, HasRepeatedLooksBackToTheLastZeroingMove) {
    prepare_search();
    constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    struct Case {
        std::vector<const char*> moves;
        bool repeated;
    };
    const Case cases[] = {
        {{}, false},
        {{"g1f3", "g8f6", "f3g1"}, false},
        {{"g1f3", "g8f6", "f3g1", "f6g8"}, true},              // the start position again
        {{"g1f3", "g8f6", "f3g1", "f6g8", "b1c3"}, true},      // a predecessor repeated
        {{"g1f3", "g8f6", "f3g1", "f6g8", "e2e4"}, false},     // a pawn move closes the past
        {{"e2e4", "g8f6", "g1f3", "f6g8"}, false},             // Black's knight is back, White's not
        {{"e2e4", "g8f6", "g1f3", "f6g8", "f3g1"}, true},      // the position right after e2e4
        {{"e2e4", "g8f6", "g1f3", "f6g8", "f3g1", "b8c6"}, true},
    };
    for (const Case& c : cases) {
        GameLine line;
        ASSERT_TRUE(play_line(line, Start, c.moves));
        EXPECT_EQ(has_repeated(line.last()), c.repeated) << c.moves.size() << " moves";
    }
}

// A whole search on a position of the tables, with the options as a GUI would set them.
class TbThink : public TbSearch {
protected:
    void SetUp() override {
        TbSearch::SetUp();
        fresh_search_state();
        saved_ = search_settings;
        search_state.limits.quiet = true;
    }
    void TearDown() override {
        search_settings = saved_;
        search_state.limits.quiet = false;
        search_state.root_tb_score = RootTbNone;
        TbSearch::TearDown();
    }
    void run(const char* fen, int depth, const char* searchmoves = "") {
        Position pos;
        ASSERT_TRUE(set_position(pos, fen)) << fen;
        best_ = move_to_text(think(pos, depth_limits(depth, searchmoves)).best);
    }
    SearchSettings saved_;
    std::string best_;  // the move think returned
};

constexpr const char* KrpvkrWin = "8/8/1k6/8/8/2K5/2P5/4R2r w - - 0 1";

TEST_F(TbThink, ResolvedRootScoresAndCountsHits) {
    const Position pos = fen_position(KrpvkrWin);
    ASSERT_EQ(wdl_of(pos), 2);
    run(KrpvkrWin, 4);
    EXPECT_EQ(search_state.root_tb_score, TablebaseWin);
    EXPECT_GT(tablebase_hits(), 0u);
    for (int i = 0; thread_pool.threads[0].root_moves[i].move; ++i)
        EXPECT_EQ(wdl_of(child_of(pos, thread_pool.threads[0].root_moves[i].move)), -2);
}

TEST_F(TbThink, UseSyzygyOffProbesNothing) {
    search_settings.use_syzygy = 0;
    run(KrpvkrWin, 6);
    EXPECT_EQ(search_state.root_tb_score, RootTbNone);
    EXPECT_EQ(tablebase_hits(), 0u);
}

TEST_F(TbThink, SixMenProbeInsideTheSearch) {
    // Six men: the root is beyond the tables, the captures below it are not.
    run("8/8/1k6/3p4/8/2K5/2P5/4R2r w - - 0 1", 8);
    EXPECT_EQ(search_state.root_tb_score, RootTbNone);
    EXPECT_GT(tablebase_hits(), 0u);
    // With a probe limit of four only the smaller tables answer, and with zero none.
    search_settings.syzygy_probe_limit = 0;
    run("8/8/1k6/3p4/8/2K5/2P5/4R2r w - - 0 1", 8);
    EXPECT_EQ(tablebase_hits(), 0u);
}

TEST_F(TbThink, SearchmovesKeepTheRootToTheMovesAsked) {
    // The tables would keep only Rxh1-like winning moves; the user asked about e1e2 alone.
    run(KrpvkrWin, 4, "e1e2");
    EXPECT_EQ(search_state.root_tb_score, RootTbNone);
    EXPECT_EQ(std::string(best_), "e1e2");
}
