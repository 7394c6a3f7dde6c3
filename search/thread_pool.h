#pragma once
// search/thread_pool.h: the search threads. Thread 0 is whichever thread runs the search driver
// (the engine's search thread, or the caller of think); workers 1..n-1 sleep between searches
// and, while one runs, search the published root again and again at thread 0's current depth.
// Besides the transposition table they read the running search's record (search_state: limits,
// flags, clock) and write two of its fields, the aspiration centre and the fail-low mark.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "board/position.h"
#include "search/search_thread.h"

// A new round of k participants; anyone still waiting on the old round is released.
void barrier_reset(ThreadBarrier& b, int k);
// One participant is done; takes the lock for a moment but never waits for the others.
void barrier_count_down(ThreadBarrier& b);
// Counts down, then waits for the rest of the round (or a reset); returns at once on a spent round.
void barrier_arrive_and_wait(ThreadBarrier& b);


// Frees the records (after stop_pool) and, when build is set, builds thread_pool.count records,
// reusing the array when its length is unchanged, and starts the workers.
void restart_pool(bool build);
// stop_pool, thread_pool.count := "Threads" (1..128), restart_pool(true).
void set_thread_count();
// Stops and joins every worker. The records stay.
void stop_pool();
void worker_loop(int index);

// Work shared out between searches: task(index, count) runs once on each of the count threads
// of the pool (index 0 on the caller), and pool_run_on_all returns when every call has. With
// no workers it is task(0, 1). Never while a search runs.
void pool_run_on_all(PoolTask task);

// The root search's start and end steps on the main thread. Start publishes the root and the
// main thread's root moves (ended by a zero move), depth 1, and wakes the workers; the main
// thread then publishes each iteration's depth. End stops the workers and waits for them.
void pool_start_search(const Position& root, const RootMove* moves);
void pool_set_depth(int depth);
void pool_end_search();
