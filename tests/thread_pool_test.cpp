// tests/thread_pool_test.cpp: the search thread pool: building and resizing, starting and
// ending searches, the worker's own deepening and its early stops, shutting down while workers
// search, and the barrier. Run under ThreadSanitizer: every suite name starts with "Threads".
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/option_vars.h"
#include "search/search_thread.h"
#include "search/thread_pool.h"

namespace {

constexpr int MaxThreads = 128;

// What the stand-in searches see and do. Written by the test before a search starts (the
// start mutex orders it before the workers' reads), read by the workers.
Key expected_key = 0;
Move expected_first_move = 0;
int scripted_score = 0;
int scripted_from = 1;  // shallower iterations score 0
std::atomic<int> calls[MaxThreads];
std::atomic<int> calls_at[MaxThreads][8];  // [thread][depth] for the shallow depths the tests use
std::atomic<int> last_depth[MaxThreads];
std::atomic<int> entered{0};  // workers that have started their first search of the round
std::atomic<int> faults{0};

void reset_counters() {
    for (int i = 0; i < MaxThreads; ++i) {
        calls[i] = 0, last_depth[i] = 0;
        for (std::atomic<int>& n : calls_at[i]) n = 0;
    }
    entered = 0;
    faults = 0;
}

// Checks that the worker searches the published root through its own tables.
void check_root(const Position& root, int depth) {
    const SearchThread& t = thread_pool.threads[root.thread_id];
    const bool ok = root.thread_id > 0 && root.thread_id < thread_pool.count && root.key == expected_key &&
                    root.butterfly_history == &t.butterfly_history && root.cont_history == &t.continuation_history[0] &&
                    root.prev_cont_history == &t.continuation_history[0] && t.eval_cache != nullptr &&
                    root.eval_cache == t.eval_cache && root.pawn_hash == t.pawn_hash &&
                    root.mat_hash == t.mat_hash && t.root_moves[0].move == expected_first_move &&
                    t.root_moves[1].move == 0 && depth >= 1;
    faults += !ok;
}

int count_call(const Position& root, int depth) {
    last_depth[root.thread_id] = depth;
    if (depth >= 0 && depth < 8) ++calls_at[root.thread_id][depth];
    const int before = calls[root.thread_id]++;
    if (before == 0) ++entered;
    return before;
}

// Searches until told to stop, as a real iteration would.
void blocking_search(Position& root, int depth) {
    check_root(root, depth);
    const SearchThread& t = thread_pool.threads[root.thread_id];
    if (count_call(root, depth) == 0)  // a new search starts with fresh killers and counter moves
        faults += t.killers[0][0] != 0 || t.counter_moves[1][1][77] != 0;
    while (!stop_requested(root)) std::this_thread::yield();
}

// Finishes at once with scripted_score as the iteration's result.
void scripted_search(Position& root, int depth) {
    check_root(root, depth);
    thread_pool.threads[root.thread_id].iteration_scores()[depth] = depth >= scripted_from ? scripted_score : 0;
    count_call(root, depth);
    std::this_thread::yield();
}

void wait_until_at_least(const std::atomic<int>& value, int target) {
    while (value.load() < target) std::this_thread::yield();
}

int barrier_count(ThreadBarrier& b) {
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.count;
}

class ThreadsPool : public ::testing::Test {
protected:
    void SetUp() override {
        saved_threads = search_settings.threads;
        saved_memory = eval_settings.table_memory;
        saved_search = thread_pool.worker_search;
        had_pool = thread_pool.threads != nullptr;
        eval_settings.table_memory = 1;  // per-thread caches stay small even with 128 threads
        reset_counters();
    }
    void TearDown() override {
        thread_pool.worker_search = saved_search;
        stop_pool();
        restart_pool(false);
        eval_settings.table_memory = saved_memory;
        search_settings.threads = 1;
        if (had_pool) set_thread_count();
        search_settings.threads = saved_threads;
    }
    void resize(int n) {
        search_settings.threads = n;
        set_thread_count();
        ASSERT_EQ(thread_pool.count, n);
    }
    // One search on the pool with the given stand-in; waits until every worker has searched
    // once before ending it, so each round really exercises the wake-up and the stop.
    void run_search(void (*search)(Position&, int), Key key) {
        thread_pool.worker_search = search;
        expected_key = key;
        expected_first_move = Move(key & 0xfff) | 1;
        Position root{};
        root.key = key;
        RootMove moves[3] = {{expected_first_move, 0, 0}, {0, 0, 0}, {make_move_word(1, 2), 0, 0}};
        entered = 0;
        pool_start_search(root, moves);
        wait_until_at_least(entered, thread_pool.count - 1);
        pool_end_search();
    }
    void expect_idle_workers() {
        for (int i = 1; i < thread_pool.count; ++i) {
            EXPECT_EQ(thread_pool.threads[i].iteration, 0) << i;
            EXPECT_EQ(thread_pool.threads[i].stop_flag.load(), 0) << i;
        }
    }
    int saved_threads = 1, saved_memory = 512;
    void (*saved_search)(Position&, int) = nullptr;
    bool had_pool = false;
};

TEST_F(ThreadsPool, ResizesBetweenThreadCounts) {
    for (int n : {1, 2, 7, 128, 7, 2, 1, 128, 1}) {
        resize(n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(thread_pool.threads[i].butterfly_history[15][4095], HistoryNeutral) << n;
            EXPECT_EQ(thread_pool.threads[i].capture_history[9][10][11], CaptureHistoryNeutral) << n;
            EXPECT_EQ(thread_pool.threads[i].continuation_history[959][3][4], HistoryNeutral) << n;
        }
        EXPECT_NE(thread_pool.threads[0].eval_cache, nullptr);
        EXPECT_NE(thread_pool.threads[0].pawn_hash, nullptr);
        EXPECT_NE(thread_pool.threads[0].mat_hash, nullptr);
        reset_counters();
        run_search(blocking_search, 0x1234500000000000ULL + n);
        EXPECT_EQ(faults.load(), 0) << n;
        for (int i = 1; i < n; ++i) {
            EXPECT_EQ(calls[i].load(), 1) << n << " " << i;
            EXPECT_NE(thread_pool.threads[i].eval_cache, nullptr) << i;  // allocated by the worker itself
        }
        expect_idle_workers();
    }
}

TEST_F(ThreadsPool, SameCountKeepsTheRecordsAndTheirHistories) {
    resize(7);
    SearchThread* records = thread_pool.threads;
    thread_pool.threads[3].butterfly_history[2][100] = 12345;
    thread_pool.threads[3].killers[0][0] = 99;
    thread_pool.threads[3].counter_moves[1][1][77] = 98;
    resize(7);
    EXPECT_EQ(thread_pool.threads, records);
    EXPECT_EQ(thread_pool.threads[3].butterfly_history[2][100], 12345);
    run_search(blocking_search, 77);  // the worker's search clears its killers and counter moves
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(thread_pool.threads[3].butterfly_history[2][100], 12345);  // histories persist over searches
    resize(2);
    EXPECT_EQ(thread_pool.threads[1].butterfly_history[2][100], HistoryNeutral);  // a fresh array
}

TEST_F(ThreadsPool, StartsAndEndsSearchesManyTimes) {
    struct Case { int threads, idle_rounds, blocking_rounds; };
    const Case cases[] = {{1, 50, 10}, {2, 200, 50}, {7, 200, 30}, {128, 20, 4}};
    for (const Case& c : cases) {
        resize(c.threads);
        thread_pool.worker_search = idle_worker_search;
        Position root{};
        RootMove none[1] = {{0, 0, 0}};
        // Empty searches ended at once: many workers wake after the end was already called.
        for (int r = 0; r < c.idle_rounds; ++r) {
            root.key = Key(r + 1);
            pool_start_search(root, none);
            pool_set_depth(2 + r % 5);
            pool_end_search();
        }
        expect_idle_workers();
        for (int r = 0; r < c.blocking_rounds; ++r) {
            reset_counters();
            run_search(blocking_search, 0xabc0000000000000ULL + r);
            ASSERT_EQ(faults.load(), 0) << c.threads << " round " << r;
        }
        expect_idle_workers();
    }
}

// A worker deepens on its own at the main thread's depth until a mate score or depth 99;
// then it reports back at once and sleeps while the main thread searches on.
TEST_F(ThreadsPool, WorkerStopsEarlyAfterAMateScoreOrDepth99) {
    struct Case { int depth, score; };
    const Case cases[] = {{3, 31990}, {3, -31850}, {12, 31800}, {99, 0}, {99, 200}};
    resize(3);
    for (const Case& c : cases) {
        reset_counters();
        scripted_score = c.score;
        scripted_from = c.depth;
        thread_pool.worker_search = scripted_search;
        expected_key = 99;
        expected_first_move = make_move_word(8, 16);
        Position root{};
        root.key = expected_key;
        RootMove moves[2] = {{expected_first_move, 0, 0}, {0, 0, 0}};
        pool_start_search(root, moves);
        pool_set_depth(c.depth);
        // Both workers count down by themselves; only the main thread's place stays open.
        while (barrier_count(thread_pool.barrier) != 1) std::this_thread::yield();
        pool_end_search();
        EXPECT_EQ(faults.load(), 0) << c.depth << " " << c.score;
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(last_depth[i].load(), c.depth) << i;
            EXPECT_EQ(thread_pool.threads[i].iteration, c.depth + 1) << i;  // left by the early stop, not by the end step
        }
    }
}

TEST_F(ThreadsPool, WorkerCarriesItsScoreToTheNextDepth) {
    resize(3);
    reset_counters();
    scripted_score = 100;
    scripted_from = 1;
    thread_pool.worker_search = scripted_search;
    expected_key = 5;
    expected_first_move = make_move_word(12, 28);
    Position root{};
    root.key = expected_key;
    RootMove moves[2] = {{expected_first_move, 0, 0}, {0, 0, 0}};
    pool_start_search(root, moves);
    pool_set_depth(3);
    // Every worker must search depth 3 itself before the depth moves on; counting calls alone
    // could be met by repeats of depth 1 on a busy machine.
    for (int i = 1; i < 3; ++i) wait_until_at_least(calls_at[i][3], 1);
    pool_set_depth(5);  // picked up at the next iteration, without a new start
    // A second search at depth 5 means the first one's score was carried forward.
    for (int i = 1; i < 3; ++i) wait_until_at_least(calls_at[i][5], 2);
    pool_end_search();
    EXPECT_EQ(faults.load(), 0);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(thread_pool.threads[i].iteration_scores()[4], 100) << i;
        EXPECT_EQ(thread_pool.threads[i].iteration_scores()[6], 100) << i;  // depth 5's score centres depth 6
        EXPECT_EQ(thread_pool.threads[i].iteration, 0) << i;
    }
}

TEST_F(ThreadsPool, ShutsDownWhileWorkersSearch) {
    for (int n : {2, 7, 128}) {
        resize(n);
        reset_counters();
        thread_pool.worker_search = blocking_search;
        expected_key = 0xfeed;
        expected_first_move = make_move_word(1, 18);
        Position root{};
        root.key = expected_key;
        RootMove moves[2] = {{expected_first_move, 0, 0}, {0, 0, 0}};
        pool_start_search(root, moves);
        wait_until_at_least(entered, n - 1);
        stop_pool();  // as "quit" does in the middle of a search
        for (int i = 1; i < n; ++i) EXPECT_FALSE(thread_pool.threads[i].handle.joinable()) << i;
        EXPECT_EQ(thread_pool.shutting_down.load(), 0);
        EXPECT_EQ(faults.load(), 0);
        // The pool comes back and searches again on the same records.
        restart_pool(true);
        reset_counters();
        run_search(blocking_search, 0xbeef);
        EXPECT_EQ(faults.load(), 0);
        expect_idle_workers();
    }
    stop_pool();
    restart_pool(false);
    EXPECT_EQ(thread_pool.threads, nullptr);
}

TEST(ThreadsBarrier, ReleasesWhenTheLastParticipantArrives) {
    ThreadBarrier b;
    barrier_arrive_and_wait(b);  // a spent round returns at once
    barrier_count_down(b);       // and counting down never goes below 0
    EXPECT_EQ(barrier_count(b), 0);

    barrier_reset(b, 3);
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i) workers.emplace_back([&b] { barrier_count_down(b); });
    barrier_arrive_and_wait(b);
    EXPECT_EQ(barrier_count(b), 0);
    for (std::thread& w : workers) w.join();

    barrier_reset(b, 2);  // everyone waits for everyone
    std::thread other([&b] { barrier_arrive_and_wait(b); });
    barrier_arrive_and_wait(b);
    other.join();
    EXPECT_EQ(barrier_count(b), 0);
}

TEST(ThreadsBarrier, ResetReleasesTheOldRound) {
    ThreadBarrier b;
    barrier_reset(b, 2);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        barrier_arrive_and_wait(b);
        returned = true;
    });
    while (barrier_count(b) != 1) std::this_thread::yield();  // it has arrived and waits
    EXPECT_FALSE(returned.load());
    barrier_reset(b, 5);
    waiter.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(barrier_count(b), 5);
}

}  // namespace
