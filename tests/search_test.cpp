// tests/search_test.cpp: the alpha-beta search on fixed positions, without the root driver:
// terminal positions, forced mates, draws by repetition and the fifty-move rule, the null-move
// switch, repeatability of node counts, and clean runs over the bench positions.
#include "search/search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "engine/bench.h"
#include "engine/option_vars.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "search/search_tables.h"
#include "search/search_thread.h"
#include "search/thread_pool.h"
#include "support/allocation_counter.h"
#include "support/search_fixture.h"
#include "tt/tt.h"

namespace {

class Search : public ::testing::Test {
protected:
    void SetUp() override { prepare_search(); }
    void TearDown() override {
        search_tables.null_move_enabled = search_settings.null_move != 0;
        search_tables.mcts_mode = false;
    }
};

int table_score(const Position& pos, int ply, int* bound = nullptr) {
    TTHit hit{};
    if (!tt_probe(pos.key, hit)) return ScoreNone;
    if (bound) *bound = hit.bound;
    return score_from_tt(hit.score, ply);
}

// ---- Positions without a legal move ----

struct TerminalCase {
    const char* fen;
    bool mated;
};
const TerminalCase TerminalCases[] = {
    {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", true},     // queen mate, guarded by the king
    {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", true},  // back-rank mate
    {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},    // stalemate in the corner
    {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", false},     // stalemate on the other wing
    {"8/8/8/8/8/6k1/5q2/7K w - - 0 1", false},    // stalemate of the side that is behind
};

TEST_F(Search, PositionWithoutMovesScoresMateOrZeroAndStoresTerminalBound) {
    for (const TerminalCase& c : TerminalCases) {
        for (int ply : {0, 3, 10}) {
            const int expected = c.mated ? ply - MateScore : 0;
            Position pos;
            ASSERT_TRUE(root_from_fen(pos, c.fen)) << c.fen;
            const SearchOutcome pv_run = fixed_depth_search(pos, 2, ply);
            EXPECT_EQ(pv_run.score, expected) << c.fen << " ply " << ply;
            int bound = 0;
            EXPECT_EQ(table_score(pos, ply, &bound), expected) << c.fen;
            EXPECT_EQ(bound, BoundNoMoves) << c.fen;

            // The null-window search, with beta above the static value of the side to move so
            // no static return can answer first, reaches the same verdict.
            fresh_search_state();
            Move pv[PvLength];
            Position again;
            ASSERT_TRUE(root_from_fen(again, c.fen));
            const int beta = c.mated ? ply - MateScore + 1 : 1;
            for (bool cut : {false, true}) {
                fresh_search_state();
                EXPECT_EQ(search_nonpv(again, beta, 6, ply, pv, 0, false, cut), expected) << c.fen << " cut " << cut;
                bound = 0;
                EXPECT_EQ(table_score(again, ply, &bound), expected) << c.fen;
                EXPECT_EQ(bound, BoundNoMoves) << c.fen;
            }
        }
    }
}

// ---- Forced mates ----

// Mate distances and the first moves that achieve them were confirmed by an exhaustive
// mate-in-n solver over legal moves; the depth is one at which the search finds the exact score.
struct MateCase {
    const char* fen;
    int moves;          // mate in this many moves
    int plies;          // search depth
    const char* first;  // the only first move that mates this fast, or nullptr when several do
};
const MateCase MateCases[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 1, 3, "a1a8"},  // back rank
    {"8/5KPp/7k/6pp/8/8/8/8 w - - 0 1", 1, 10, "g7g8n"},     // only the knight promotion mates
    {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2, 6, nullptr},        // a quiet king move first
    {"7k/8/5K2/8/8/8/8/6R1 w - - 0 1", 2, 8, "f6f7"},        // quiet king move, then the rook
    {"8/8/8/8/8/8/1R6/k1K5 w - - 0 1", 3, 8, "b2b3"},        // a quiet rook move boxes the king in
    {"r1b3kr/ppp1Bp1p/1b6/n2P4/2p3q1/2Q2N2/P4PPP/RN2R1K1 w - - 0 1", 3, 8, "c3h8"},  // queen sacrifice
    {"5r1k/pp4pp/8/6N1/2Q5/8/PP3PPP/6K1 w - - 0 1", 4, 8, nullptr},                  // smothered mate
    {"5rk1/pp4pp/8/6N1/8/8/PP3PPP/2Q3K1 w - - 0 1", 5, 15, "c1c4"},                  // check first, then smothered
};

TEST_F(Search, FindsForcedMatesWithTheExactScore) {
    for (const MateCase& c : MateCases) {
        const SearchOutcome out = fixed_depth_search(c.fen, c.plies);
        EXPECT_EQ(out.score, MateScore - (2 * c.moves - 1)) << c.fen;
        if (c.first) { EXPECT_EQ(move_to_text(out.pv[0]), c.first) << c.fen; }
        // The mated side sees the same mate one ply later, from its own point of view (the
        // short mates; the longer ones need more depth from that side).
        if (c.moves < 2 || c.moves > 3) continue;
        Position pos;
        ASSERT_TRUE(root_from_fen(pos, c.fen));
        Position child;
        ASSERT_TRUE(make_move(pos, child, out.pv[0]));
        child.in_check = king_attacked(child, side_to_move(child));
        const SearchOutcome reply = fixed_depth_search(child, c.plies, 1);
        EXPECT_EQ(reply.score, -(MateScore - (2 * c.moves - 1))) << c.fen;
    }
}

TEST_F(Search, MonteCarloValuationFindsTheSameMates) {
    search_tables.mcts_mode = true;
    build_mode_tables();
    for (const MateCase& c : MateCases) {
        if (c.moves > 3) continue;
        Position pos;
        ASSERT_TRUE(root_from_fen(pos, c.fen));
        fresh_search_state();
        Move pv[PvLength];
        EXPECT_EQ(search_mcts(pos, -MateScore, MateScore, 2 * c.plies, 0, pv), MateScore - (2 * c.moves - 1)) << c.fen;
    }
    search_tables.mcts_mode = false;
    build_mode_tables();
}

// ---- Draws ----

// White, a knight against queen and rook, shuffles its knight while Black shuffles its rook;
// after one cycle the knight's move out repeats the position of four plies earlier.
constexpr const char* ShuffleFen = "kr6/q7/8/8/8/8/8/6NK w - - 0 1";
const std::vector<const char*> OneCycle = {"g1f3", "b8c8", "f3g1", "c8b8"};
const std::vector<const char*> TwoCycles = {"g1f3", "b8c8", "f3g1", "c8b8", "g1f3", "b8c8", "f3g1", "c8b8"};

struct RepetitionCase {
    const std::vector<const char*>* line;
    int ply;     // the node's distance from the root
    bool drawn;  // whether the lost side escapes into the repetition
};
const RepetitionCase RepetitionCases[] = {
    {&OneCycle, 2, true},                          // below ply 1 one earlier occurrence is enough
    {&OneCycle, 5, true},  {&OneCycle, 1, false},  // at ply 1 two are needed
    {&OneCycle, 0, false}, {&TwoCycles, 1, true}, {&TwoCycles, 0, true}, {&TwoCycles, 3, true},
};

TEST_F(Search, RepetitionDrawsNeedOneOccurrenceBelowPlyOneAndTwoAbove) {
    for (const RepetitionCase& c : RepetitionCases) {
        GameLine line;
        ASSERT_TRUE(play_line(line, ShuffleFen, *c.line));
        const SearchOutcome out = fixed_depth_search(line.last(), 3, c.ply);
        if (c.drawn) {
            EXPECT_EQ(out.score, 0) << c.line->size() << " moves, ply " << c.ply;
            EXPECT_EQ(move_to_text(out.pv[0]), "g1f3") << c.line->size() << " moves, ply " << c.ply;
            // A draw found through the path is not a property of the position: the node does
            // not record its result (only the interim bound of a move searched before the
            // draw). One ply deep no other node can reach this position.
            EXPECT_EQ(fixed_depth_search(line.last(), 1, c.ply).score, 0);
            int bound = 0;
            EXPECT_NE(table_score(line.last(), c.ply, &bound), 0);
            EXPECT_NE(bound & 3, BoundExact);
        } else {
            EXPECT_LT(out.score, -500) << c.line->size() << " moves, ply " << c.ply;
        }
    }
}

struct FiftyMoveCase {
    const char* fen;
    int rule50;
    int ply;
    int expected;
};
const FiftyMoveCase FiftyMoveCases[] = {
    {ShuffleFen, 99, 0, 0},  // every move of the lost side ends the game
    {ShuffleFen, 99, 4, 0},
    {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 99, 0, 31999},  // a mate on the hundredth ply still counts
    {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 99, 3, 31996},
};

TEST_F(Search, FiftyMoveRuleDrawsUnlessTheLastMoveMates) {
    for (const FiftyMoveCase& c : FiftyMoveCases) {
        Position pos;
        ASSERT_TRUE(root_from_fen(pos, c.fen));
        pos.rule50 = uint16_t(c.rule50);
        EXPECT_EQ(fixed_depth_search(pos, 3, c.ply).score, c.expected) << c.fen << " ply " << c.ply;
    }
}

// ---- The null-move switch ----

TEST_F(Search, NullMoveOptionStopsNullMovesButNotTheDepthCut) {
    Position pos;
    ASSERT_TRUE(root_from_fen(pos, "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2P5/1P3NP1/PB1PPPBP/RN1Q1RK1 w - -"));
    search_tables.null_move_enabled = true;
    uint64_t before = null_moves_made();
    fixed_depth_search(pos, 8);
    EXPECT_GT(null_moves_made(), before);
    search_tables.null_move_enabled = false;
    before = null_moves_made();
    fixed_depth_search(pos, 8);
    EXPECT_EQ(null_moves_made(), before);

    // A rook and three pawns up against a bare king: the node searches two plies less deep,
    // which shows in the depth of its table entry. Monte-Carlo mode keeps the full depth.
    Position ahead;
    ASSERT_TRUE(root_from_fen(ahead, "4k3/8/8/8/8/8/PPP5/R3K3 w - - 0 1"));
    struct Case {
        bool mcts;
        int stored_depth;
    };
    for (const Case c : {Case{false, 8}, Case{true, 10}}) {
        search_tables.mcts_mode = c.mcts;
        fresh_search_state();
        Move pv[PvLength];
        EXPECT_GE(search_nonpv(ahead, 100, 10, 2, pv, 0, false, false), 100);
        TTHit hit{};
        ASSERT_TRUE(tt_probe(ahead.key, hit));
        EXPECT_EQ(hit.depth, c.stored_depth) << "mcts " << c.mcts;
    }
    // With null moves on, the same node answers by its static value and stores nothing.
    search_tables.mcts_mode = false;
    search_tables.null_move_enabled = true;
    fresh_search_state();
    Move pv[PvLength];
    EXPECT_GE(search_nonpv(ahead, 100, 10, 2, pv, 0, false, false), 100);
    TTHit hit{};
    EXPECT_FALSE(tt_probe(ahead.key, hit));
}

// ---- Stop flag ----

TEST_F(Search, StoppedThreadUnwindsWithZeroAndStoresNothing) {
    Position pos;
    ASSERT_TRUE(root_from_fen(pos, MateCases[2].fen));
    fresh_search_state();
    thread_pool.threads[0].stop_flag.store(1);
    Move pv[PvLength];
    EXPECT_EQ(search_pv(pos, -ScoreNone, ScoreNone, 12, 0, pv, false), 0);
    EXPECT_EQ(search_nonpv(pos, 1, 12, 2, pv, 0, false, true), 0);
    EXPECT_EQ(search_mcts(pos, -ScoreNone, ScoreNone, 12, 0, pv), 0);
    EXPECT_EQ(thread_pool.threads[0].nodes.load(), 0u);
    EXPECT_EQ(table_score(pos, 0), ScoreNone);
    thread_pool.threads[0].stop_flag.store(0);
}

// ---- Repeatability and clean runs ----

// The node count of a fixed single-threaded search fingerprints the whole search, evaluation
// and move generation. Both processor variants run this test and must print the same count.
constexpr const char* SignatureFen = "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2P5/1P3NP1/PB1PPPBP/RN1Q1RK1 w - -";
constexpr int SignaturePlies = 9;
constexpr uint64_t SignatureNodes = 13492;

TEST_F(Search, FixedDepthSearchRepeatsItsNodeCountInBothBuilds) {
    const SearchOutcome first = fixed_depth_search(SignatureFen, SignaturePlies);
    const SearchOutcome second = fixed_depth_search(SignatureFen, SignaturePlies);
    EXPECT_EQ(first.nodes, second.nodes);
    EXPECT_EQ(first.score, second.score);
    EXPECT_EQ(moves_to_text(first.pv), moves_to_text(second.pv));
    EXPECT_EQ(first.nodes, SignatureNodes) << "score " << first.score << " pv " << moves_to_text(first.pv);
}

void search_bench_positions(int plies) {
    for (const char* fen : BenchPositions) {
        Position pos;
        ASSERT_TRUE(root_from_fen(pos, fen)) << fen;
        const SearchOutcome out = fixed_depth_search(pos, plies);
        EXPECT_GT(out.nodes, 0u) << fen;
        EXPECT_LE(std::abs(out.score), MateScore) << fen;
        ASSERT_NE(out.pv[0], 0u) << fen;
        // Every move of the principal variation is legal in turn.
        Position line[PvLength + 1];
        line[0] = pos;
        for (int i = 0; i < PvLength && out.pv[i]; ++i) {
            ASSERT_TRUE(is_pseudo_legal(line[i], out.pv[i])) << fen << " pv " << moves_to_text(out.pv);
            ASSERT_TRUE(make_move(line[i], line[i + 1], out.pv[i])) << fen << " pv " << moves_to_text(out.pv);
            line[i + 1].in_check = king_attacked(line[i + 1], side_to_move(line[i + 1]));
        }
    }
}

TEST_F(Search, BenchPositionsAtDepthSixAllocateNothing) {
    const uint64_t before = allocations_made();
    search_bench_positions(6);
    EXPECT_EQ(allocations_made(), before);
}

// The long suite: the same check at the bench's default depth.
class DeepSearch : public Search {};
TEST_F(DeepSearch, BenchPositionsAtDepthTwelve) { search_bench_positions(12); }

// ---- Several threads ----

// Three threads search the same root at once, sharing only the table. With more than two
// threads the helpers leave moves another thread is busy with for later; every thread must
// still come back with the exact mate.
TEST(ThreadsSearch, ThreeThreadsShareTheTableAndAgreeOnTheMate) {
    prepare_search();
    fresh_search_state();
    SearchThread* const pool_records = thread_pool.threads;
    const int pool_count = thread_pool.count;
    constexpr int Threads = 3;
    auto records = std::make_unique<SearchThread[]>(Threads);
    install_search_threads(records.get(), Threads);
    for (int i = 0; i < Threads; ++i) {
        allocate_eval_tables(records[i], Threads);
        reset_histories(records[i]);
    }

    const MateCase& mate = MateCases[5];  // the queen sacrifice, mate in three
    // The FEN reader writes the game's castling geometry, so the roots are set up here.
    Position roots[Threads];
    for (int i = 0; i < Threads; ++i) ASSERT_TRUE(root_from_fen(roots[i], mate.fen, i));
    int scores[Threads] = {};
    Move first_moves[Threads] = {};
    std::thread runners[Threads];
    for (int i = 0; i < Threads; ++i)
        runners[i] = std::thread([&, i] {
            Move pv[PvLength];
            scores[i] = search_pv(roots[i], -ScoreNone, ScoreNone, 2 * mate.plies, 0, pv, false);
            first_moves[i] = pv[0];
        });
    for (std::thread& t : runners) t.join();
    for (int i = 0; i < Threads; ++i) {
        EXPECT_EQ(scores[i], MateScore - 5) << "thread " << i;
        EXPECT_EQ(move_to_text(first_moves[i]), mate.first) << "thread " << i;
        EXPECT_GT(records[i].nodes.load(), 0u) << "thread " << i;
        free_eval_tables(records[i]);
    }

    install_search_threads(pool_records, pool_count);
    set_thread_count();  // thread 0's caches and the cache masks back to one thread's sizes
}

}  // namespace
