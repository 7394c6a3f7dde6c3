// tests/tt_test.cpp: the transposition table: sizing and allocation failure, the store and
// replacement rules, busy marks, generations, the hash-full figure and the option handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/option_vars.h"
#include "tt/tt.h"

namespace {

// Keys that share cluster 5 and differ in their upper 32 bits.
constexpr Key key_in_cluster(uint32_t check, uint64_t cluster = 5) { return Key(check) << 32 | cluster; }

constexpr Move MoveA = make_move_word(12, 28);
constexpr Move MoveB = make_move_word(6, 21);

// Counts requests; fails every request above limit bytes.
size_t alloc_limit = SIZE_MAX;
int alloc_calls = 0;
size_t last_request = 0;
void* limited_allocator(size_t bytes) {
    ++alloc_calls;
    last_request = bytes;
    return bytes > alloc_limit ? nullptr : std::calloc(1, bytes);
}
void* failing_allocator(size_t) { return nullptr; }

class TTTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_hash = tt_settings.hash_mb;
        alloc_limit = SIZE_MAX;
        alloc_calls = 0;
        hash_table.allocator = limited_allocator;
        hash_table.analysis_mode = 0;
        hash_table.last_root_key = 0;
        tt_allocate(1);
    }
    void TearDown() override {
        tt_hash_handler(0);  // also forgets the handler's remembered size
        hash_table.allocator = saved_allocator;
        hash_table.analysis_mode = 0;
        tt_settings.hash_mb = saved_hash;
    }
    // Advances the generation by one (a search from a root not seen last).
    void next_generation() { tt_new_search(++root_counter * 0x9e3779b97f4a7c15ULL); }
    int saved_hash = 0;
    void* (*saved_allocator)(size_t) = hash_table.allocator;
    uint64_t root_counter = 0;
};

TEST_F(TTTest, SizesFollowTheHashValue) {
    struct Case { int mb; uint64_t clusters; size_t bytes; };
    const Case cases[] = {
        {192, 4194304, 201326592}, {128, 2097152, 100663296}, {256, 4194304, 201326592}, {1, 16384, 786432},
    };
    for (const Case& c : cases) {
        tt_allocate(c.mb);
        EXPECT_EQ(hash_table.cluster_count, c.clusters) << c.mb;
        EXPECT_EQ(hash_table.bytes, c.bytes) << c.mb;
        EXPECT_EQ(hash_table.mask, c.clusters - 1) << c.mb;
        EXPECT_EQ(last_request, c.bytes + 63) << c.mb;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(hash_table.table) % 64, 0u) << c.mb;
    }
}

TEST_F(TTTest, FailedAllocationHalvesUntilItFits) {
    alloc_limit = 1 << 20;  // 16384 clusters fit in a megabyte, 32768 do not
    alloc_calls = 0;
    ::testing::internal::CaptureStdout();
    tt_hash_handler(INT_MAX);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "info string Hash table size is now 2147483647 meg\n");
    ASSERT_NE(hash_table.table, nullptr);
    EXPECT_EQ(hash_table.cluster_count, 16384u);
    EXPECT_GT(alloc_calls, 20);  // from about 2^45 clusters down to 2^14
    EXPECT_EQ(tt_settings.hash_mb, INT_MAX);
    tt_store(key_in_cluster(9, hash_table.mask), 4, 10, BoundExact, MoveA, 2);  // the last cluster is usable
    TTHit hit{};
    EXPECT_TRUE(tt_probe(key_in_cluster(9, hash_table.mask), hit));
}

TEST_F(TTTest, AllocationThatNeverSucceedsEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    hash_table.allocator = failing_allocator;
    EXPECT_EXIT(tt_allocate(1), ::testing::ExitedWithCode(1), "Hash table must be bigger than 0");
}

// Hash below 1 leaves no table; the search then runs without one.
TEST_F(TTTest, WithoutATableProbesMissAndStoresDoNothing) {
    for (int value : {0, -5}) {
        tt_hash_handler(value);
        EXPECT_EQ(hash_table.table, nullptr);
        tt_store(key_in_cluster(1), 4, 10, BoundExact, MoveA, 2);
        tt_mark_busy(key_in_cluster(1), true);
        tt_prefetch(key_in_cluster(1));
        tt_new_search(key_in_cluster(77));
        TTHit hit{};
        EXPECT_FALSE(tt_probe(key_in_cluster(1), hit));
        EXPECT_EQ(tt_hashfull(), 0);
        tt_clear_if_used();
    }
    tt_hash_handler(1);  // a later value allocates again
    EXPECT_NE(hash_table.table, nullptr);
}

TEST_F(TTTest, MateScoresAreStoredRelativeToTheNode) {
    struct Case { int score, ply, stored; };
    const Case cases[] = {
        {31990, 7, 31997}, {-31990, 7, -31997}, {31800, 3, 31803}, {-31800, 3, -31803},
        {31799, 9, 31799}, {-31799, 9, -31799}, {0, 12, 0}, {250, 4, 250},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(score_to_tt(c.score, c.ply), c.stored) << c.score;
        EXPECT_EQ(score_from_tt(c.stored, c.ply), c.score) << c.score;
    }
    // A mate found 7 plies from the root, met again at ply 2, is 5 plies nearer.
    tt_store(key_in_cluster(3), 6, score_to_tt(MateScore - 7, 7), BoundExact, MoveA, 2);
    TTHit hit{};
    ASSERT_TRUE(tt_probe(key_in_cluster(3), hit));
    EXPECT_EQ(score_from_tt(hit.score, 2), MateScore - 2);
}

TEST_F(TTTest, ScoresBeyondTheLimitAreDropped) {
    struct Case { int score; bool stored; };
    const Case cases[] = {{32501, false}, {-32501, false}, {32500, true}, {-32500, true}, {40000, false}};
    uint32_t check = 100;
    for (const Case& c : cases) {
        ++check;
        const Key key = key_in_cluster(check, check);
        tt_store(key, 8, c.score, BoundLower, MoveA, 1);
        TTHit hit{};
        ASSERT_EQ(tt_probe(key, hit), c.stored) << c.score;
        if (c.stored) {
            EXPECT_EQ(hit.score, c.score);
        }
    }
}

TEST_F(TTTest, ProbeUnpacksEveryField) {
    tt_store(key_in_cluster(7), -6, -1234, BoundNoMoves, 0, 0);
    tt_store(key_in_cluster(8), 300, 31000, BoundLower, MoveB | 0xabcd0000u, 5);
    TTHit hit{};
    ASSERT_TRUE(tt_probe(key_in_cluster(7), hit));
    EXPECT_EQ(hit.depth, -6);
    EXPECT_EQ(hit.score, -1234);
    EXPECT_EQ(hit.bound, BoundNoMoves);
    EXPECT_EQ(hit.move, 0u);
    ASSERT_TRUE(tt_probe(key_in_cluster(8), hit));
    EXPECT_EQ(hit.depth, 300);
    EXPECT_EQ(hit.score, 31000);
    EXPECT_EQ(hit.bound, BoundLower);
    EXPECT_EQ(hit.move, MoveB);  // the ordering score is not stored
    EXPECT_EQ(hit.priority, 5);
    EXPECT_EQ(hit.busy, 0);
    EXPECT_FALSE(tt_probe(key_in_cluster(9), hit));
    EXPECT_FALSE(tt_probe(key_in_cluster(7, 6), hit));  // same check, other cluster
}

// A second store into the key's own entry: what survives.
struct MatchedCase {
    const char* name;
    bool analysis, new_generation;
    int d1, s1, b1; Move m1;
    int d2, s2, b2; Move m2;
    int depth, score, bound; Move move;  // expected
};
const MatchedCase MatchedCases[] = {
    {"exact deeper keeps, move refreshed",    false, false, 10, 50, 3, MoveA, 6, 80, 2, MoveB, 10, 50, 3, MoveB},
    {"exact deeper keeps, move 0 keeps move", false, false, 10, 50, 3, MoveA, 6, 80, 2, 0,     10, 50, 3, MoveA},
    {"exact equal depth keeps",               false, false, 6, 50, 3, MoveA,  6, 80, 1, MoveB, 6, 50, 3, MoveB},
    {"no-moves result keeps",                 false, false, 6, 0, 7, 0,       4, 80, 2, MoveB, 6, 0, 7, MoveB},
    {"exact shallower is replaced",           false, false, 4, 50, 3, MoveA,  6, 80, 2, MoveB, 6, 80, 2, MoveB},
    {"exact of an older search is replaced",  false, true, 10, 50, 3, MoveA,  6, 80, 2, MoveB, 6, 80, 2, MoveB},
    {"higher lower bound keeps",              false, false, 10, 100, 2, MoveA, 6, 50, 2, MoveB, 10, 100, 2, MoveB},
    {"lower lower bound is replaced",         false, false, 10, 30, 2, MoveA, 6, 50, 2, MoveB, 6, 50, 2, MoveB},
    {"lower bound then upper is replaced",    false, false, 10, 100, 2, MoveA, 6, 50, 1, 0,    6, 50, 1, MoveA},
    {"lower upper bound keeps",               false, false, 10, 20, 1, MoveA, 6, 50, 1, MoveB, 10, 20, 1, MoveB},
    {"higher upper bound is replaced",        false, false, 10, 80, 1, MoveA, 6, 50, 1, MoveB, 6, 50, 1, MoveB},
    {"upper bound then lower is replaced",    false, false, 10, 20, 1, MoveA, 6, 50, 2, MoveB, 6, 50, 2, MoveB},
    {"deeper store always replaces",          false, false, 6, 20, 1, MoveA,  8, 90, 1, 0,     8, 90, 1, MoveA},
    {"move 0 keeps the old move",             false, false, 4, 20, 1, MoveA,  6, 70, 2, 0,     6, 70, 2, MoveA},
    {"analysis: old deep exact keeps",        true, true, 10, 50, 3, MoveA,   6, 80, 2, MoveB, 10, 50, 3, MoveB},
    {"analysis: old deep bound is replaced",  true, true, 10, 50, 2, MoveA,   6, 80, 1, MoveB, 6, 80, 1, MoveB},
    {"analysis: equal-depth exact falls through", true, true, 6, 50, 3, MoveA, 6, 80, 1, MoveB, 6, 80, 1, MoveB},
};

TEST_F(TTTest, MatchedStoreRules) {
    for (const MatchedCase& c : MatchedCases) {
        tt_clear();
        hash_table.analysis_mode = c.analysis;
        const Key key = key_in_cluster(42, 0);  // entry 0 of cluster 0, sampled by tt_hashfull
        tt_store(key, c.d1, c.s1, Bound(c.b1), c.m1, c.b1 - 1);
        if (c.new_generation) next_generation();
        tt_store(key, c.d2, c.s2, Bound(c.b2), c.m2, c.b2 - 1);
        TTHit hit{};
        ASSERT_TRUE(tt_probe(key, hit)) << c.name;
        EXPECT_EQ(hit.depth, c.depth) << c.name;
        EXPECT_EQ(hit.score, c.score) << c.name;
        EXPECT_EQ(hit.bound, c.bound) << c.name;
        EXPECT_EQ(hit.move, c.move) << c.name;
        // Whatever survived now carries the current generation.
        if (c.new_generation) {
            EXPECT_EQ(tt_hashfull(), 1) << c.name;
        }
    }
}

// Four other positions fill the cluster; the fifth store replaces the entry with the largest
// age x 6 - depth - priority, the lowest entry on ties.
struct ReplaceCase {
    const char* name;
    int age[4], depth[4], priority[4];
    int victim;
};
const ReplaceCase ReplaceCases[] = {
    {"shallowest goes",          {0, 0, 0, 0}, {10, 4, 8, 6}, {0, 0, 0, 0}, 1},
    {"all equal: entry 0",       {0, 0, 0, 0}, {5, 5, 5, 5},  {0, 0, 0, 0}, 0},
    {"tie: lower entry",         {0, 0, 0, 0}, {9, 3, 7, 3},  {0, 0, 0, 0}, 1},
    {"priority protects",        {0, 0, 0, 0}, {4, 4, 4, 4},  {2, 2, 0, 1}, 2},
    {"priority and depth add",   {0, 0, 0, 0}, {3, 4, 9, 9},  {2, 0, 0, 0}, 1},
    {"one generation old",       {0, 1, 0, 0}, {10, 14, 10, 10}, {0, 0, 0, 0}, 1},
    {"age outweighs depth",      {2, 0, 0, 0}, {20, 4, 6, 5}, {0, 0, 0, 0}, 1},
    {"old and deep vs new",      {3, 0, 0, 0}, {12, 9, 9, 9}, {1, 0, 0, 0}, 0},
    {"negative depths",          {0, 0, 0, 0}, {-2, 0, -6, -6}, {0, 0, 0, 1}, 2},
};

TEST_F(TTTest, ReplacementScoreChoosesTheVictim) {
    for (const ReplaceCase& c : ReplaceCases) {
        tt_clear();
        int oldest = 0;
        for (int a : c.age) oldest = a > oldest ? a : oldest;
        for (int g = 0; g <= oldest; ++g) {  // entries of age a are written a generations back
            for (int i = 0; i < 4; ++i)
                if (c.age[i] == oldest - g)
                    tt_store(key_in_cluster(10 + i), c.depth[i], 5, BoundLower, MoveA, c.priority[i]);
            if (g < oldest) next_generation();
        }
        tt_mark_busy(key_in_cluster(10 + c.victim), true);
        tt_store(key_in_cluster(99), 1, 7, BoundUpper, 0, 0);
        TTHit hit{};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(tt_probe(key_in_cluster(10 + i), hit), i != c.victim) << c.name << i;
        ASSERT_TRUE(tt_probe(key_in_cluster(99), hit)) << c.name;
        EXPECT_EQ(hit.move, 0u) << c.name;  // nothing inherited from the position it displaced...
        EXPECT_EQ(hit.busy, 1) << c.name;   // ...except the busy mark of the slot
    }
}

TEST_F(TTTest, StoreTakesTheFirstEmptyOrOwnEntry) {
    tt_store(key_in_cluster(1), 20, 1, BoundExact, MoveA, 2);
    tt_store(key_in_cluster(2), 20, 2, BoundExact, MoveA, 2);
    tt_store(key_in_cluster(3), 1, 3, BoundUpper, MoveA, 0);
    tt_store(key_in_cluster(2), 25, 4, BoundExact, MoveB, 2);  // own entry, not the empty one
    tt_store(key_in_cluster(4), 20, 5, BoundExact, MoveA, 2);  // the last empty entry
    TTHit hit{};
    for (uint32_t c = 1; c <= 4; ++c) EXPECT_TRUE(tt_probe(key_in_cluster(c), hit)) << c;
    ASSERT_TRUE(tt_probe(key_in_cluster(2), hit));
    EXPECT_EQ(hit.score, 4);
    EXPECT_EQ(hit.depth, 25);
    tt_store(key_in_cluster(5), 20, 6, BoundExact, MoveA, 2);  // full: the shallow entry 2 goes
    EXPECT_FALSE(tt_probe(key_in_cluster(3), hit));
    EXPECT_TRUE(tt_probe(key_in_cluster(5), hit));
}

TEST_F(TTTest, BusyMarks) {
    // On the key's own entry only the busy bit changes, and a later store keeps it.
    tt_store(key_in_cluster(1), 8, 33, BoundLower, MoveA, 1);
    tt_mark_busy(key_in_cluster(1), true);
    TTHit hit{};
    ASSERT_TRUE(tt_probe(key_in_cluster(1), hit));
    EXPECT_EQ(hit.busy, 1);
    EXPECT_EQ(hit.score, 33);
    EXPECT_EQ(hit.depth, 8);
    EXPECT_EQ(hit.move, MoveA);
    tt_store(key_in_cluster(1), 10, 44, BoundExact, MoveB, 2);
    ASSERT_TRUE(tt_probe(key_in_cluster(1), hit));
    EXPECT_EQ(hit.busy, 1);
    EXPECT_EQ(hit.score, 44);
    tt_mark_busy(key_in_cluster(1), false);
    ASSERT_TRUE(tt_probe(key_in_cluster(1), hit));
    EXPECT_EQ(hit.busy, 0);
    EXPECT_EQ(hit.score, 44);

    // A new key gets a placeholder in the replacement slot; empty entries are not preferred.
    tt_clear();
    tt_store(key_in_cluster(2), -5, 12, BoundUpper, MoveA, 0);  // scores 5, empties 0
    tt_mark_busy(key_in_cluster(3), true);
    EXPECT_FALSE(tt_probe(key_in_cluster(2), hit));
    ASSERT_TRUE(tt_probe(key_in_cluster(3), hit));
    EXPECT_EQ(hit.busy, 1);
    EXPECT_EQ(hit.depth, -10);
    EXPECT_EQ(hit.score, 0);
    EXPECT_EQ(hit.bound, 0);
    EXPECT_EQ(hit.move, 0u);
}

TEST_F(TTTest, GenerationFollowsTheRoot) {
    EXPECT_EQ(hash_table.generation.load(), 0);
    tt_new_search(key_in_cluster(1000));
    EXPECT_EQ(hash_table.generation.load(), 1);
    EXPECT_EQ(hash_table.last_root_key, key_in_cluster(1000));
    tt_new_search(key_in_cluster(1000));  // the same root again
    EXPECT_EQ(hash_table.generation.load(), 1);
    EXPECT_EQ(hash_table.used, 1);
    for (int i = 0; i < 256; ++i) next_generation();
    EXPECT_EQ(hash_table.generation.load(), 1);  // wrapped to the same byte
}

TEST_F(TTTest, HashfullCountsCurrentEntriesOfTheFirstThousandClusters) {
    EXPECT_EQ(tt_hashfull(), 1000);  // empty entries carry generation 0
    tt_new_search(key_in_cluster(1));
    EXPECT_EQ(tt_hashfull(), 0);
    for (uint64_t c = 0; c < 300; ++c) tt_store(key_in_cluster(7, c), 3, 0, BoundUpper, 0, 0);
    for (uint64_t c = 1000; c < 1400; ++c) tt_store(key_in_cluster(7, c), 3, 0, BoundUpper, 0, 0);  // not sampled
    for (uint64_t c = 0; c < 300; ++c) tt_store(key_in_cluster(8, c), 3, 0, BoundUpper, 0, 0);  // entry 1
    EXPECT_EQ(tt_hashfull(), 300);
    next_generation();
    EXPECT_EQ(tt_hashfull(), 0);
}

TEST_F(TTTest, ClearHashRestartsTheGenerations) {
    tt_new_search(key_in_cluster(1));
    tt_new_search(key_in_cluster(2));
    tt_store(key_in_cluster(3), 5, 1, BoundExact, MoveA, 2);
    ::testing::internal::CaptureStdout();
    tt_clear_hash_handler();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "info string Clearing Hash\n");
    TTHit hit{};
    EXPECT_FALSE(tt_probe(key_in_cluster(3), hit));
    EXPECT_EQ(hash_table.generation.load(), 0);
    EXPECT_EQ(hash_table.used, 0);

    // The same root as before: generation 0 stays and every empty entry counts.
    tt_new_search(key_in_cluster(2));
    EXPECT_EQ(hash_table.generation.load(), 0);
    EXPECT_EQ(tt_hashfull(), 1000);
    // A new root: generation 1, and only this search's entries count.
    tt_new_search(key_in_cluster(4));
    EXPECT_EQ(hash_table.generation.load(), 1);
    for (uint64_t c = 0; c < 25; ++c) tt_store(key_in_cluster(9, c), 3, 0, BoundUpper, 0, 0);
    EXPECT_EQ(tt_hashfull(), 25);
}

TEST_F(TTTest, OptionChangesClearOnlyAUsedTable) {
    tt_store(key_in_cluster(3), 5, 1, BoundExact, MoveA, 2);
    TTHit hit{};
    tt_clear_if_used();
    EXPECT_TRUE(tt_probe(key_in_cluster(3), hit));  // no search yet: kept
    tt_new_search(key_in_cluster(5));
    tt_store(key_in_cluster(4), 5, 1, BoundExact, MoveA, 2);
    tt_clear_if_used();
    EXPECT_FALSE(tt_probe(key_in_cluster(3), hit));
    EXPECT_FALSE(tt_probe(key_in_cluster(4), hit));
    EXPECT_EQ(hash_table.generation.load(), 0);
    EXPECT_EQ(hash_table.used, 0);
}

TEST_F(TTTest, HashHandlerClearsWhenTheSizeIsSetAgain) {
    ::testing::internal::CaptureStdout();
    tt_hash_handler(64);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "info string Hash table size is now 64 meg\n");
    EXPECT_EQ(tt_settings.hash_mb, 64);
    EXPECT_EQ(hash_table.bytes, 1048576u * 48);
    const TTCluster* table = hash_table.table;
    tt_new_search(key_in_cluster(1));
    tt_store(key_in_cluster(3), 5, 1, BoundExact, MoveA, 2);
    const int calls = alloc_calls;

    ::testing::internal::CaptureStdout();
    tt_hash_handler(64);  // "064" reaches the handler as 64
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(alloc_calls, calls);
    EXPECT_EQ(hash_table.table, table);
    TTHit hit{};
    EXPECT_FALSE(tt_probe(key_in_cluster(3), hit));
    EXPECT_EQ(hash_table.generation.load(), 0);
    EXPECT_EQ(hash_table.used, 0);

    tt_hash_handler(32);  // a different size reallocates
    EXPECT_EQ(alloc_calls, calls + 1);
    EXPECT_EQ(hash_table.bytes, 524288u * 48);
}

TEST_F(TTTest, StartUpAllocationIsNotRememberedByTheHandler) {
    tt_allocate(1);  // as start-up does
    const int calls = alloc_calls;
    ::testing::internal::CaptureStdout();
    tt_hash_handler(1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "info string Hash table size is now 1 meg\n");
    EXPECT_EQ(alloc_calls, calls + 1);
    tt_hash_handler(0);  // released: the next 1 allocates rather than clearing nothing
    EXPECT_EQ(hash_table.table, nullptr);
    tt_hash_handler(1);
    EXPECT_NE(hash_table.table, nullptr);
    EXPECT_EQ(alloc_calls, calls + 2);
}

using ThreadsTT = TTTest;

// Threads store and probe the same clusters at once. Entries may mix, but nothing the probe
// returns may be outside what some thread wrote, and ThreadSanitizer must see no race.
TEST_F(ThreadsTT, StoreAndProbeWithoutLocks) {
    constexpr int Threads = 4;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t, &bad] {
            TTHit hit{};
            for (int i = 0; i < 20000; ++i) {
                const Key key = key_in_cluster(1 + (i % 7), i % 3);
                tt_store(key, t + 1, 100 * (t + 1), BoundLower, MoveA, 1);
                if (i % 5 == 0) tt_mark_busy(key, i % 2);
                if (tt_probe(key_in_cluster(1 + (i * 3 % 7), i % 3), hit)) {
                    // Halves of different stores may meet: a placeholder's depth with a score.
                    const bool sane = hit.score % 100 == 0 && hit.score >= 0 && hit.score <= 100 * Threads &&
                                      (hit.move == MoveA || hit.move == 0) &&
                                      (hit.depth == -10 || (hit.depth >= 1 && hit.depth <= Threads));
                    bad += !sane;
                }
                if (i % 1000 == 0) tt_hashfull();
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
