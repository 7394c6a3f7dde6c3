// tests/evaluate_test.cpp: the evaluation driver, its caches and their sizing.
#include "eval/evaluate.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/option_vars.h"
#include "engine/uci.h"
#include "eval/eval_tables.h"
#include "eval/material.h"
#include "search/search_thread.h"
#include "support/eval_position.h"

namespace {

struct CacheSizeCase {
    int table_memory, threads;
    uint64_t pawn_entries, cache_entries;
};
// 128 MB over two threads is the documented example; the others check the rounding up to a
// power of two (16 MB / 3 threads: 24548 pawn entries round to 2^15) and the smallest settings.
constexpr CacheSizeCase CacheSizeCases[] = {
    {128, 2, 1u << 19, 1u << 21},
    {16, 3, 1u << 15, 1u << 18},
    {1, 1, 1u << 13, 1u << 15},
    // Below one megabyte (a "Table Memory" of 0 reached through a "Hash" of 0) the budget is one
    // megabyte; reckoned in 32 bits it would wrap around to about 4 GB.
    {0, 1, 1u << 13, 1u << 15},
    {-7, 2, 1u << 12, 1u << 14},
};

TEST(EvalTables, CacheSizesFollowTableMemoryAndThreads) {
    const int saved_memory = eval_settings.table_memory, saved_threads = thread_pool.count;
    for (const CacheSizeCase& c : CacheSizeCases) {
        eval_settings.table_memory = c.table_memory;
        thread_pool.count = c.threads;
        auto thread = std::make_unique<SearchThread>();
        allocate_eval_tables(*thread, thread_pool.count);
        ASSERT_NE(thread->mat_hash, nullptr);
        ASSERT_NE(thread->pawn_hash, nullptr);
        ASSERT_NE(thread->eval_cache, nullptr);
        EXPECT_EQ(eval_context.pawn_hash_mask + 1, c.pawn_entries) << c.table_memory << " MB";
        EXPECT_EQ(eval_context.eval_cache_mask + 1, c.cache_entries) << c.table_memory << " MB";
        // Zero-filled: the last entry of each table reads as empty.
        EXPECT_EQ(thread->mat_hash[MaterialHashSize - 1].key, 0u);
        EXPECT_EQ(thread->pawn_hash[eval_context.pawn_hash_mask].key, 0u);
        EXPECT_EQ(thread->eval_cache[eval_context.eval_cache_mask].key, 0u);
        free_eval_tables(*thread);
        EXPECT_EQ(thread->eval_cache, nullptr);
    }
    eval_settings.table_memory = saved_memory;
    thread_pool.count = saved_threads;
}

// Saves and restores every global the evaluation reads, and starts from empty caches.
class Evaluate : public testing::Test {
protected:
    void SetUp() override {
        clear_eval_caches();
        saved_bonus_[0] = eval_context.contempt_bonus[0];
        saved_bonus_[1] = eval_context.contempt_bonus[1];
        saved_value_[0] = eval_context.contempt_value[0];
        saved_value_[1] = eval_context.contempt_value[1];
        saved_contempt_ = eval_context.search_contempt;
        saved_threshold_ = eval_settings.progress_threshold;
        saved_noise_ = eval_context.eval_noise;
        saved_game_key_ = eval_context.game_key;
        set_contempt(White, 0, false);
        eval_settings.progress_threshold = 30;
        eval_context.eval_noise = 0;
    }
    void TearDown() override {
        eval_context.contempt_bonus[0] = saved_bonus_[0];
        eval_context.contempt_bonus[1] = saved_bonus_[1];
        eval_context.contempt_value[0] = saved_value_[0];
        eval_context.contempt_value[1] = saved_value_[1];
        set_evaluation_contempt(saved_contempt_);
        eval_settings.progress_threshold = saved_threshold_;
        eval_context.eval_noise = saved_noise_;
        eval_context.game_key = saved_game_key_;
    }
    static int exact(const Position& pos) { return evaluate(pos, -35000, 35000); }
    static bool cached(const Position& pos) { return pos.eval_cache[pos.key & eval_context.eval_cache_mask].key == pos.key; }

private:
    PackedScore saved_bonus_[2];
    int saved_value_[2], saved_contempt_, saved_threshold_, saved_noise_;
    uint64_t saved_game_key_;
};

constexpr const char* BareKings = "4k3/8/8/8/8/8/8/4K3 w - -";
constexpr const char* BareKingsBlack = "4k3/8/8/8/8/8/8/4K3 b - -";

struct ExactCase {
    const char* fen;
    int favoured, contempt;
    bool mcts;
    int expected;
    const char* why;
};
// clang-format off
const ExactCase ExactCases[] = {
    {BareKings, White, 16, false, 4, "contempt 16 for White, White to move: round(96 x 40 / 960)"},
    {BareKingsBlack, White, 16, false, -4, "the same seen by Black"},
    {BareKings, Black, 16, false, -4, "Black is the root side"},
    {BareKings, White, 16, true, 0, "no packed contempt in Monte-Carlo mode"},
    {BareKings, White, -100, false, -25, "negative contempt"},
    {"4k3/8/8/8/8/8/8/1N2K3 w - -", White, 0, false, 1, "knight against bare king"},
    {"4k3/8/8/8/8/8/8/1N2K3 b - -", White, 0, false, -1, "knight against bare king, Black to move"},
    {"k7/8/1K6/3N4/8/8/8/2B5 w - -", White, 0, false, 332, "KBNK: 3320 x 96 / 960"},
};
// clang-format on

TEST_F(Evaluate, ExactMaterialResults) {
    for (const ExactCase& c : ExactCases) {
        clear_eval_caches();
        set_contempt(c.favoured, c.contempt, c.mcts);
        const Position pos = eval_position(c.fen);
        EXPECT_EQ(exact(pos), c.expected) << c.why;
        EXPECT_TRUE(cached(pos)) << c.why;
    }
}

struct FadeCase {
    int value, rule50, threshold, faded;
};
constexpr FadeCase FadeCases[] = {
    {100, 101, 30, 0},   {100, 31, 30, 100}, {100, 30, 30, 100}, {100, 66, 30, 50},
    {-100, 66, 30, -50}, {100, 100, 99, 100}, {100, 101, 99, 0},  {7, 0, 10, 7},
};
TEST_F(Evaluate, FiftyMoveFade) {
    for (const FadeCase& c : FadeCases)
        EXPECT_EQ(fade_by_rule50(c.value, c.rule50, c.threshold), c.faded) << c.value << " at " << c.rule50;
    set_contempt(White, 100, false);  // bare kings then evaluate to 25
    EXPECT_EQ(exact(eval_position(BareKings, 101)), 0);
    EXPECT_EQ(exact(eval_position(BareKings, 31)), 25);
    EXPECT_EQ(exact(eval_position(BareKings, 66)), 12);
}

// The key leaves rule50 out, so a cached score meets whatever clock the position now has.
TEST_F(Evaluate, CachedScoreIsFadedByTheCurrentClock) {
    const Position fresh = eval_position("4k3/8/8/8/8/8/8/Q3K3 w - -", 0);
    exact(fresh);
    ASSERT_TRUE(cached(fresh));
    fresh.eval_cache[fresh.key & eval_context.eval_cache_mask].score = 700;
    EXPECT_EQ(exact(fresh), 700);
    EXPECT_EQ(exact(eval_position("4k3/8/8/8/8/8/8/Q3K3 w - -", 80)), 210);
}

int round_div(int v, int d) { return v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d); }

// The lazy estimate: scaled last positional blend plus material, as the evaluation forms it.
int lazy_estimate(const Position& pos) {
    float scale;
    const int mat = material_eval(pos, scale);
    int e = round_div(int(scale * float(pos.eval_blend)) + mat, 960);
    if (mat > -19200 && mat < 19200) e = e * 88 / 100;
    return side_to_move(pos) == White ? e : -e;
}

// Rook and knight against rook, pawns on e6 (not yet on the seventh): far from any recogniser.
constexpr const char* LazyFen = "r3k3/8/4P3/8/8/8/8/R3K1N1 w - -";

TEST_F(Evaluate, LazyExitOnlyStrictlyOutsideTheWindow) {
    Position pos = eval_position(LazyFen);
    pos.eval_blend = 96 * 4000;
    const int e = lazy_estimate(pos);
    struct Window {
        int alpha, beta;
        bool lazy;
    };
    const Window windows[] = {{e + 1, e + 100, true}, {e - 100, e - 1, true}, {e, e + 100, false},
                              {e - 100, e, false},   {-35000, 35000, false}};
    for (const Window& w : windows) {
        clear_eval_caches();
        Position p = pos;
        const int v = evaluate(p, w.alpha, w.beta);
        EXPECT_EQ(!cached(p), w.lazy) << w.alpha << " " << w.beta;
        if (w.lazy) {
            EXPECT_EQ(v, e);
            EXPECT_EQ(p.eval_blend, 96 * 4000);  // a lazy exit writes nothing
        }
    }
}

TEST_F(Evaluate, NoLazyExitWithAPawnOnItsSeventh) {
    for (const char* fen : {"r3k3/4P3/8/8/8/8/8/R3K1N1 w - -", "r3k1n1/8/8/8/8/8/4p3/R3K3 b - -"}) {
        Position pos = eval_position(fen);
        const int full = exact(pos);
        clear_eval_caches();
        pos = eval_position(fen);
        pos.eval_blend = 96 * 100000;  // an estimate far outside any window
        EXPECT_EQ(evaluate(pos, -1, 1), full) << fen;
        EXPECT_TRUE(cached(pos)) << fen;
    }
}

TEST_F(Evaluate, FullEvaluationStoresItsBlend) {
    Position pos = eval_position(LazyFen);
    pos.eval_blend = 777;
    exact(pos);
    EXPECT_NE(pos.eval_blend, 777);
}

struct SpanCase {
    int w, phase, white_span, black_span, expected;
};
constexpr SpanCase SpanCases[] = {
    {150, 0, 1, 5, 139},    // 150 x 96 x 10 / 12288 = 11.7: 11 centipawns off
    {-150, 0, 5, 1, -139},  // Black leading, Black's span counts
    {300, 0, 1, 1, 289},    // at most 150 of the lead enters
    {150, 96, 1, 1, 150},   // nothing with all pieces on
    {150, 0, 8, 8, 154},    // pawns on both wings: a bonus
    {0, 0, 0, 0, 0},
};
TEST_F(Evaluate, PawnSpanDrawishness) {
    for (const SpanCase& c : SpanCases)
        EXPECT_EQ(span_drawishness(c.w, c.phase, c.white_span, c.black_span), c.expected) << c.w;
}

struct WrongBishopCase {
    const char* fen;
    bool capped;
    const char* why;
};
// clang-format off
const WrongBishopCase WrongBishopCases[] = {
    {"k7/8/8/8/8/8/P7/2B1K3 w - -", true, "dark bishop, a-pawn, king in the corner"},
    {"8/7k/8/8/8/8/7P/3BK3 w - -", true, "light bishop, h-pawn, king on h7"},
    {"2b1k3/p7/8/8/8/8/8/K7 b - -", true, "Black: light bishop, a-pawn, king on a1"},
    {"k7/8/8/8/8/8/P7/3BK3 w - -", false, "right bishop"},
    {"8/8/8/8/4k3/8/P7/2B1K3 w - -", false, "king far from the corner"},
    {"k7/8/8/8/8/8/PP6/2B1K3 w - -", false, "a b-pawn as well"},
};
// clang-format on

// Capped at 30 millipawns before the tempo (30 at phase 4): round(60 / 10) = 6 for the side to move.
TEST_F(Evaluate, WrongBishopRookPawn) {
    for (const WrongBishopCase& c : WrongBishopCases) {
        clear_eval_caches();
        const int v = exact(eval_position(c.fen));
        if (c.capped)
            EXPECT_EQ(v, 6) << c.why;
        else
            EXPECT_GT(v, 30) << c.why;
    }
}

// The offset depends only on eval_context.game_key and the position key, so it repeats within a game.
TEST_F(Evaluate, NoiseOffsetFromGameKey) {
    const char* fen = "4k3/8/8/8/8/8/8/Q3K3 w - -";
    const int plain = exact(eval_position(fen));
    for (uint64_t key : {0x1234567ull, 0xfedcba9876543210ull}) {
        clear_eval_caches();
        eval_context.game_key = key;
        eval_context.eval_noise = 10;
        const Position pos = eval_position(fen);
        const int expected = plain - 5 + int((key ^ pos.key) % 10);
        EXPECT_EQ(exact(pos), expected) << key;
        eval_context.eval_noise = 0;
    }
}

// With most pawns on the board the favoured side's plain contempt is taken from its middle game.
TEST_F(Evaluate, PawnCountContemptCorrection) {
    const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    set_contempt(White, 50, true);  // plain contempt only
    set_evaluation_contempt(0);     // as in analysis
    const int off = exact(eval_position(fen));
    clear_eval_caches();
    set_evaluation_contempt(50);
    const int on = exact(eval_position(fen));
    EXPECT_LT(on, off);
}

}  // namespace
