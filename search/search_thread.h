#pragma once
// search/search_thread.h: the per-thread search record. Each search thread owns one: its
// histories, killers, counter moves, iteration results, root moves and evaluation caches.
// The records live in one contiguous array owned by the thread pool.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "board/position.h"
#include "board/thread_tables.h"

struct RootMove {
    Move move;
    int32_t score;
    uint64_t nodes;  // nodes spent below this root move
};
static_assert(sizeof(RootMove) == 16);

constexpr int MaxRootMoves = 220;
// Length of every principal-variation buffer, terminating 0 included.
constexpr int PvLength = 64;
// The deepest iteration a search runs: the per-iteration tables below hold depths 0..99, so a
// larger depth limit ("go depth 150") is searched to this depth and no further.
constexpr int MaxIterations = 99;
constexpr int HistoryNeutral = 16000;
constexpr int CaptureHistoryNeutral = 8000;

// The record begins with the board's ThreadTables (its node count, stop flag, histories and
// cache pointers), so the search reads them as the thread's own fields while make_move and the
// generators reach them through thread_tables without knowing this record.
struct SearchThread : ThreadTables {
    int32_t iteration;                      // depth a worker is searching; 0 while idle
    int32_t iteration_score_slots[MaxIterations + 2];  // slot 0 is "before depth 0"; use iteration_scores()
    Move iteration_pvs[MaxIterations + 1][PvLength];   // [depth][ply], zero-terminated
    RootMove root_moves[MaxRootMoves];      // ended by a zero move
    int32_t killers[MaxPly][3];             // [ply] killer 1, killer 2, cut-off move while in check
    int32_t counter_moves[2][7][4096];      // [side][previous moved type][previous from-to]
    std::thread handle;                     // empty for thread 0
    uint8_t start_flag;                     // guarded by the pool's start mutex
    uint64_t null_moves;                    // null moves this thread has tried, for tests

    // iteration_scores[d] for d = -1 .. MaxIterations; the slot of d - 1 centres depth d's window.
    int32_t* iteration_scores() { return iteration_score_slots + 1; }
};

// Waits for the main thread and the workers at the end of a search and at shutdown.
// count and generation are guarded by the mutex.
struct ThreadBarrier {
    int count = 0;
    int generation = 0;
    std::mutex mutex;
    std::condition_variable wake;
};
// Work shared out between searches: task(index, count) runs once on each thread of the pool.
using PoolTask = void (*)(int index, int count);

// Yields the processor and returns: what a worker searches until a search installs its own.
void idle_worker_search(Position& root, int depth);

// The search threads: their records and everything the pool uses to start, feed and stop them.
// One per process; search/thread_pool builds and runs it.
struct ThreadPool {
    SearchThread* threads = nullptr;  // the records, thread 0 first
    int count = 0;                    // threads in use
    int length = 0;                   // records in threads; equals count while the pool is built
    ThreadBarrier barrier;
    // What the workers search: written by thread 0 before it raises the start flags (the start
    // mutex orders these writes before the workers' reads); published_depth is rewritten during
    // the search and read by each worker when it begins its next iteration.
    Position published_root;
    RootMove published_root_moves[MaxRootMoves];
    std::atomic<int> published_depth{0};
    std::atomic<int> shutting_down{0};
    // start_flag of every worker and task are guarded by start_mutex.
    std::mutex start_mutex;
    std::condition_variable start_wake;
    PoolTask task = nullptr;  // set while pool_run_on_all runs; a woken worker runs it, not a search
    // The workers' search of one iteration (the root search's iteration_search). Until the
    // search installs itself here, a worker runs the stand-in, so the pool can be built,
    // started and stopped on its own.
    void (*worker_search)(Position& root, int depth) = idle_worker_search;
};
extern ThreadPool thread_pool;

// Makes records[0 .. n-1] the threads in use: thread_pool.threads, thread_pool.count and the board's
// thread_tables, which are cleared past n (records null and n 0 clear them all).
void install_search_threads(SearchThread* records, int n);
// Raises the stop flag of every thread in use.
void stop_all_threads();
// The nodes of every thread in use, as they stand (relaxed reads).
uint64_t total_nodes();

inline SearchThread& thread_of(const Position& pos) { return thread_pool.threads[pos.thread_id]; }
inline bool stop_requested(const Position& pos) {
    return thread_pool.threads[pos.thread_id].stop_flag.load(std::memory_order_relaxed) != 0;
}
