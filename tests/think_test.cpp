// tests/think_test.cpp: the search driver in process. Iteration limits, the root move list
// (searchmoves, the single good move, the order left for the next iteration), the end of a
// search on a mate, positions without moves, thread 0's poll, and workers searching alongside.
#include "search/think.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "engine/log.h"
#include "engine/option_vars.h"
#include "engine/uci.h"
#include "eval/evaluate.h"
#include "search/search_tables.h"
#include "search/search_thread.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "support/move_checks.h"
#include "support/search_fixture.h"

namespace {

constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr const char* MateInOne = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -";

class Think : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_search();
        fresh_search_state();
        search_state.limits.quiet = true;  // no "info" and no "bestmove" lines
    }
    // think leaves its contempt in the evaluation; later tests expect the neutral start-up one.
    void TearDown() override {
        set_contempt(White, 0, false);
        search_state.limits.quiet = false;
    }
    // A depth-limited search without a clock, as the bench runs it.
    void run(const char* fen, int depth, const char* searchmoves = "") {
        Position pos;
        ASSERT_TRUE(set_position(pos, fen)) << fen;
        best_ = move_to_text(think(pos, depth_limits(depth, searchmoves)).best);
        EXPECT_EQ(search_state.active.load(), 0);
    }
    static const SearchThread& main_thread() { return thread_pool.threads[0]; }
    std::string best_;  // the move think returned, as the protocol writes it
};

bool is_quiet(const Position& pos, Move m) {
    return move_kind(m) < KindPromoQueen && move_kind(m) != KindEnPassant && pos.board[move_to(m)] == 0;
}

}  // namespace

TEST_F(Think, DepthLimitRunsExactlyThatManyIterations) {
    for (int limit : {1, 3, 6}) {
        fresh_search_state();
        run(Start, limit);
        const SearchThread& t = main_thread();
        for (int d = 1; d <= limit; ++d) EXPECT_NE(t.iteration_pvs[d][0], 0u) << "limit " << limit << " depth " << d;
        EXPECT_EQ(t.iteration_pvs[limit + 1][0], 0u) << "limit " << limit;
        EXPECT_EQ(std::string(best_), move_to_text(t.iteration_pvs[limit][0]));
        EXPECT_TRUE(legal_moves(Start).count(best_)) << best_;
    }
}

TEST_F(Think, BestMoveLeadsTheRootListAndQuietMovesFollowHistory) {
    const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
    run(fen, 7);
    const SearchThread& t = main_thread();
    Position pos;
    set_position(pos, fen);
    int count = 0;
    while (t.root_moves[count].move) ++count;
    EXPECT_EQ(count, search_state.root_move_count);
    EXPECT_EQ(size_t(count), legal_moves(fen).size());
    EXPECT_EQ(move_to_text(t.root_moves[0].move), std::string(best_));
    EXPECT_EQ(t.root_moves[0].score, 65000);
    EXPECT_EQ(t.root_moves[1].score, 65000);
    // From the third entry on the quiet moves stand in falling history order.
    int previous = 1 << 30;
    for (int i = 2; i < count; ++i) {
        if (!is_quiet(pos, t.root_moves[i].move)) continue;
        EXPECT_LE(t.root_moves[i].score, previous) << "entry " << i;
        previous = t.root_moves[i].score;
    }
}

TEST_F(Think, SearchmovesRestrictTheRootList) {
    struct Row {
        const char* moves;
        int count;
        std::set<std::string> allowed;
    };
    const Row rows[] = {
        {"", 20, legal_moves(Start)},
        {"e2e4 d2d4 ", 2, {"e2e4", "d2d4"}},
        {"b1c3 ", 1, {"b1c3"}},
        {"e2e5 ", 0, {"0000"}},  // matches no legal move: nothing is searched
    };
    for (const Row& r : rows) {
        fresh_search_state();
        run(Start, 4, r.moves);
        EXPECT_EQ(search_state.root_move_count, r.count) << "'" << r.moves << "'";
        EXPECT_TRUE(r.allowed.count(best_)) << "'" << r.moves << "': " << best_;
    }
}

TEST_F(Think, SingleGoodMoveIsTheLoneWinningCapture) {
    struct Row {
        const char* fen;
        const char* good;  // "" for none
    };
    const Row rows[] = {
        {"4k3/8/8/3q4/8/4N3/8/4K3 w - -", "e3d5"},  // the knight takes the loose queen
        {"4k3/8/8/3q4/8/4N3/7R/4K3 w - -", ""},     // a safe check (Rh8+) competes with it
        {"4k3/8/8/1r1q4/8/4N3/4B3/4K3 w - -", ""},  // a second winning capture, Bxb5
        {Start, ""},
    };
    for (const Row& r : rows) {
        fresh_search_state();
        run(r.fen, 1);
        Position pos;
        set_position(pos, r.fen);
        const Move want = r.good[0] ? move_from_text(pos, r.good) : 0;
        if (r.good[0]) { ASSERT_NE(want, 0u) << r.fen; }
        EXPECT_EQ(search_state.single_good_move & 0xffff, want) << r.fen;
    }
}

TEST_F(Think, MateEndsADepthLimitedSearch) {
    run(MateInOne, 10);
    const SearchThread& t = main_thread();
    EXPECT_EQ(std::string(best_), "a1a8");
    EXPECT_EQ(thread_pool.threads[0].iteration_scores()[1], MateScore - 1);
    EXPECT_EQ(t.iteration_pvs[2][0], 0u);  // no second iteration after the mate was found
}

TEST_F(Think, NoLegalMoveLeavesTheNullMove) {
    for (const char* fen : {"R5k1/5ppp/8/8/8/8/5PPP/6K1 b - -", "7k/5Q2/6K1/8/8/8/8/8 b - -"}) {
        fresh_search_state();
        run(fen, 5);
        EXPECT_EQ(search_state.root_move_count, 0) << fen;
        EXPECT_EQ(std::string(best_), "0000") << fen;
    }
}

// A root move that promotes with check from the new piece: the child must be searched as in
// check, or a null move there lets the other side take the king (seen in self-play games).
TEST_F(Think, PromotionCheckAtTheRootIsSearchedAsCheck) {
    struct Case {
        const char* fen;
        const char* move;   // reached through a move, so the root has a last move and null
        const char* after;  // moves are allowed one ply below it
    };
    const Case cases[] = {
        {"4b2k/7p/8/3B4/5P2/8/1p1K2P1/8 w - -", "d2c2", "4b2k/7p/8/3B4/5P2/8/1pK3P1/8 b - -"},
        {"8/1P6/8/2k5/7p/2K3b1/6B1/8 b - -", "c5b6", "8/1P6/1k6/8/7p/2K3b1/6B1/8 w - -"},
    };
    for (const Case& c : cases) {
        Position game;
        ASSERT_TRUE(set_position(game, c.fen));
        Position root;
        ASSERT_TRUE(apply_move_text(game, root, c.move));
        best_ = move_to_text(think(root, depth_limits(14)).best);
        EXPECT_TRUE(legal_moves(c.after).count(best_)) << c.after << ": " << best_;
    }
}

TEST_F(Think, PeriodicCheckPollsEvery4096CallsAndHonoursPondering) {
    SearchThread& t = thread_pool.threads[0];
    set_time_points(search_state.timing.clock, now_seconds(), TimeUnlimited, TimeUnlimited, false, 100);
    search_state.next_report_time = now_seconds() + 1000;
    struct Row {
        bool time_is_up;
        bool pondering;
        int stops;  // polls of 8192 calls that report a stop
    };
    const Row rows[] = {{false, false, 0}, {true, false, 1}, {true, true, 0}};
    for (const Row& r : rows) {
        t.stop_flag.store(0);
        search_state.time_up = r.time_is_up;
        search_state.pondering = r.pondering;
        int stops = 0;
        for (int i = 0; i < 8192; ++i) stops += periodic_check();
        // Once stopped, every later poll reports the stop again: two polls in 8192 calls.
        EXPECT_EQ(stops, r.stops * 2) << r.time_is_up << r.pondering;
        EXPECT_EQ(t.stop_flag.load() != 0, r.stops > 0);
    }
    // A clock past the maximum stops the search too, but not while pondering.
    set_time_points(search_state.timing.clock, now_seconds() - 10, 1.0, TimeUnlimited, false, 100);
    search_state.time_up = 0;
    for (bool pondering : {true, false}) {
        t.stop_flag.store(0);
        search_state.pondering = pondering;
        int stops = 0;
        for (int i = 0; i < 4096; ++i) stops += periodic_check();
        EXPECT_EQ(stops, pondering ? 0 : 1);
    }
    search_state.pondering = 0;
    t.stop_flag.store(0);
}

// Its own suite so that the thread sanitizer run sees it.
class ThreadsThink : public Think {};

// An infinite search runs on a thread of its own, as the engine runs it, until every worker has
// counted nodes of its own; only then does "stop" end it. The wait is on that state, with a
// time-out only against a hang.
TEST_F(ThreadsThink, WorkersSearchAlongsideTheMainThread) {
    search_settings.threads = 3;  // start_search resizes the pool itself
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";
    Position pos;
    ASSERT_TRUE(set_position(pos, fen));
    SearchLimits limits = depth_limits(DepthUnlimited);
    limits.infinite = true;
    start_search(pos, limits);
    ASSERT_EQ(thread_pool.count, 3);
    SearchResult result;
    std::thread searcher([&] { result = run_search(pos); });
    auto every_worker_searched = [] {
        for (int i = 1; i < thread_pool.count; ++i)
            if (thread_pool.threads[i].nodes.load() == 0) return false;
        return true;
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!every_worker_searched() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop_search();
    searcher.join();
    EXPECT_TRUE(every_worker_searched());
    EXPECT_TRUE(legal_moves(fen).count(move_to_text(result.best))) << move_to_text(result.best);
    EXPECT_EQ(search_state.active.load(), 0);
    search_settings.threads = 1;
    prepare_search();
}

// "Threads" changed between two searches, as when the change was sent during the first: the
// second search resizes the pool before it builds the tables that depend on the thread count.
TEST_F(ThreadsThink, TablesAreBuiltForTheNewThreadCount) {
    run(Start, 2);
    ASSERT_EQ(thread_pool.count, 1);
    search_settings.threads = 2;
    invalidate_mode_tables();  // what the option change leaves for the next search
    run(Start, 2);
    EXPECT_EQ(thread_pool.count, 2);
    const int d = eval_settings.dynamism + 5;  // five per doubling of the threads
    EXPECT_EQ(eval_context.positional_weight[0], d * 128 / 100);
    EXPECT_EQ(eval_context.positional_weight[1], d * 148 / 100);
    search_settings.threads = 1;
    prepare_search();
}
