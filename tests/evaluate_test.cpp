// tests/evaluate_test.cpp: the evaluation driver, its caches and their sizing.
#include "eval/evaluate.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/option_vars.h"
#include "search/search_thread.h"

namespace {

struct CacheSizeCase {
    int table_memory, threads;
    uint64_t pawn_entries, cache_entries;
};
// 128 MB over two threads is the documented example; the others check the rounding up to a
// power of two (16 MB / 3 threads: 24548 pawn entries round to 2^15) and the smallest setting.
constexpr CacheSizeCase CacheSizeCases[] = {
    {128, 2, 1u << 19, 1u << 21},
    {16, 3, 1u << 15, 1u << 18},
    {1, 1, 1u << 13, 1u << 15},
};

TEST(EvalTables, CacheSizesFollowTableMemoryAndThreads) {
    const int saved_memory = option_table_memory, saved_threads = thread_count;
    for (const CacheSizeCase& c : CacheSizeCases) {
        option_table_memory = c.table_memory;
        thread_count = c.threads;
        auto thread = std::make_unique<SearchThread>();
        allocate_eval_tables(*thread);
        ASSERT_NE(thread->mat_hash, nullptr);
        ASSERT_NE(thread->pawn_hash, nullptr);
        ASSERT_NE(thread->eval_cache, nullptr);
        EXPECT_EQ(pawn_hash_mask + 1, c.pawn_entries) << c.table_memory << " MB";
        EXPECT_EQ(eval_cache_mask + 1, c.cache_entries) << c.table_memory << " MB";
        // Zero-filled: the last entry of each table reads as empty.
        EXPECT_EQ(thread->mat_hash[MaterialHashSize - 1].key, 0u);
        EXPECT_EQ(thread->pawn_hash[pawn_hash_mask].key, 0u);
        EXPECT_EQ(thread->eval_cache[eval_cache_mask].key, 0u);
        free_eval_tables(*thread);
        EXPECT_EQ(thread->eval_cache, nullptr);
    }
    option_table_memory = saved_memory;
    thread_count = saved_threads;
}

}  // namespace
