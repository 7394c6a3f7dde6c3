// tests/tablebase_threads_test.cpp: two threads probing every table at once, starting from
// unloaded files, so that the lazy loading under the mutex and the lock-free reads are seen by
// ThreadSanitizer; their answers must equal the single-threaded ones.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "support/tb_fixture.h"
#include "tablebase/tb_files.h"

TEST(ThreadsTablebase, TwoThreadsFromUnloadedTablesAgreeWithOne) {
    std::mt19937_64 rng(2024);
    std::vector<Position> positions;
    for (const std::string& name : syzygy_tables(false))
        for (int i = 0; i < 8; ++i) positions.push_back(random_tb_position(rng, name, i & 1, i & 2));
    ASSERT_GE(positions.size(), 56u * 8);

    tb_init(syzygy_dir());
    std::vector<TbAnswer> alone;
    for (const Position& p : positions) alone.push_back(probe_both(p));

    tb_init(syzygy_dir());  // every file unmapped again
    std::vector<TbAnswer> answers[2];
    auto probe_all = [&](int t) {
        answers[t].resize(positions.size());
        // One thread forwards, the other backwards: both meet every table while it loads.
        for (size_t k = 0; k < positions.size(); ++k) {
            const size_t i = t == 0 ? k : positions.size() - 1 - k;
            answers[t][i] = probe_both(positions[i]);
        }
    };
    std::thread other(probe_all, 1);
    probe_all(0);
    other.join();
    for (size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(answers[0][i], alone[i]) << i;
        EXPECT_EQ(answers[1][i], alone[i]) << i;
    }
}
