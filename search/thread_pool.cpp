// search/thread_pool.cpp: building, starting, stopping and joining the search threads, and
// the worker's loop. The pool's locks are taken only when workers start, stop or meet at the
// barrier; inside an iteration no thread waits for another.
#include "search/thread_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "eval/evaluate.h"
#include "search/history.h"
#include "search/search_settings.h"

// Yielding keeps a pool without a search from starving the main thread: a worker calls this
// again and again until its stop flag is raised.
void idle_worker_search(Position&, int) { std::this_thread::yield(); }

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

bool stop_raised(const SearchThread& t) { return t.stop_flag.load(Relaxed) != 0; }

// Returns the task to run, or null for a search (or the pool's end).
PoolTask wait_for_start(SearchThread& t) {
    std::unique_lock<std::mutex> lock(thread_pool.start_mutex);
    thread_pool.start_wake.wait(lock, [&] { return t.start_flag != 0; });
    t.start_flag = 0;
    return thread_pool.task;
}

int live_workers() {
    int live = 0;
    for (int i = 1; i < thread_pool.length; ++i) live += thread_pool.threads[i].handle.joinable();
    return live;
}

SearchThread* build_records(int n) {
    SearchThread* records = new (std::nothrow) SearchThread[n]();  // zeroed as a whole
    if (!records) {
        std::fprintf(stderr, "Unable to allocate %zu bytes of memory for search threads\n", n * sizeof(SearchThread));
        std::exit(-1);
    }
    for (int i = 0; i < n; ++i) {
        reset_histories(records[i]);
    }
    return records;
}

// Copies the main thread's list up to its zero move; the copy always ends with one.
void copy_root_moves(RootMove* to, const RootMove* from) {
    int i = 0;
    for (; i < MaxRootMoves - 1 && from[i].move != 0; ++i) to[i] = from[i];
    to[i] = RootMove{0, 0, 0};
}

// Searches at the published depth until stopped. Keeps deepening on its own at the depth
// the main thread works on, but gives up after the last iteration or a mate score: deeper searches
// could not improve on that. Returns true when the pool is shutting down.
bool search_until_stopped(SearchThread& t, Position& root) {
    for (;;) {
        // A worker woken after the search already ended only reports back.
        if (!stop_raised(t) && !thread_pool.shutting_down.load(Relaxed)) thread_pool.worker_search(root, t.iteration);
        const bool shutdown = thread_pool.shutting_down.load(Relaxed) != 0;
        if (shutdown || stop_raised(t)) {
            t.iteration = 0;
            barrier_count_down(thread_pool.barrier);
            return shutdown;
        }
        const int p = t.iteration;
        t.iteration = p + 1;
        if (p >= MaxIterations || p < 0) break;
        const int s = t.iteration_scores()[p];
        if (s >= MateBound || s <= -MateBound) break;
        t.iteration_scores()[p + 1] = s;
        t.iteration = thread_pool.published_depth.load(Relaxed);
    }
    barrier_count_down(thread_pool.barrier);  // finished early; the main thread keeps searching
    return false;
}

}  // namespace

void barrier_reset(ThreadBarrier& b, int k) {
    std::lock_guard<std::mutex> lock(b.mutex);
    ++b.generation;
    if (b.count > 0) b.wake.notify_all();
    b.count = k;
}

void barrier_count_down(ThreadBarrier& b) {
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.count > 0 && --b.count == 0) b.wake.notify_all();
}

void barrier_arrive_and_wait(ThreadBarrier& b) {
    std::unique_lock<std::mutex> lock(b.mutex);
    if (b.count == 0) return;
    if (--b.count == 0) {
        b.wake.notify_all();
        return;
    }
    const int generation = b.generation;
    b.wake.wait(lock, [&] { return b.count == 0 || b.generation != generation; });
}

void worker_loop(int index) {
    SearchThread& t = thread_pool.threads[index];
    // Each thread fills its own caches, all at once: the pages are touched here, in parallel,
    // rather than one by one inside the first search.
    allocate_eval_tables(t, thread_pool.count);
    barrier_count_down(thread_pool.barrier);  // restart_pool waits for every worker's caches
    for (;;) {
        if (const PoolTask task = wait_for_start(t)) {
            task(index, thread_pool.count);
            barrier_count_down(thread_pool.barrier);
            continue;
        }
        const int depth = thread_pool.published_depth.load(Relaxed);
        if (depth == 0) {
            t.iteration = 0;
            t.iteration_scores()[0] = t.iteration_scores()[-1];
            if (!thread_pool.shutting_down.load(Relaxed)) continue;
            barrier_count_down(thread_pool.barrier);
            break;
        }
        Position root = thread_pool.published_root;
        attach_thread_tables(root, index);
        t.nodes.store(0, Relaxed);
        std::memcpy(t.root_moves, thread_pool.published_root_moves, sizeof(t.root_moves));
        clear_killers_and_counters(t);
        t.iteration_scores()[1] = t.iteration_scores()[0];
        t.iteration = depth;
        if (search_until_stopped(t, root)) break;
    }
    free_eval_tables(t);
}

void restart_pool(bool build) {
    stop_pool();  // every caller stops the pool first; this makes a missed stop harmless
    const int n = thread_pool.count < 1 ? 1 : thread_pool.count > MaxThreads ? MaxThreads : thread_pool.count;
    // 1. Free the old array unless it can be reused as it is. Workers freed their own caches.
    if (thread_pool.threads && !(build && thread_pool.length == n)) {
        for (int i = thread_pool.length - 1; i >= 0; --i) free_eval_tables(thread_pool.threads[i]);
        SearchThread* const old = thread_pool.threads;
        const int count = thread_pool.count;  // the number asked for outlives the records
        install_search_threads(nullptr, 0);
        thread_pool.count = count;
        delete[] old;
        thread_pool.length = 0;
    }
    if (!build) return;
    // 2. Build n records with neutral histories.
    if (!thread_pool.threads) {
        install_search_threads(build_records(n), n);
        thread_pool.length = n;
    }
    thread_pool.count = n;
    // 3. Thread 0's caches, sized for the "Table Memory" now in force and n threads.
    free_eval_tables(thread_pool.threads[0]);
    allocate_eval_tables(thread_pool.threads[0], thread_pool.count);
    // 4. Workers; each allocates its own caches first. A start flag left raised by a stop
    // that met a worker mid-search must not wake the new one.
    barrier_reset(thread_pool.barrier, n);
    for (int i = 1; i < n; ++i) {
        thread_pool.threads[i].start_flag = 0;
        thread_pool.threads[i].handle = std::thread(worker_loop, i);
    }
    barrier_arrive_and_wait(thread_pool.barrier);
}

void set_thread_count() {
    stop_pool();
    thread_pool.count = search_settings.threads < 1            ? 1
                   : search_settings.threads > MaxThreads ? MaxThreads
                                                          : search_settings.threads;
    restart_pool(true);
}

void stop_pool() {
    const int workers = live_workers();
    if (workers == 0) return;  // nothing to stop; the barrier would wait for no one
    barrier_reset(thread_pool.barrier, workers + 1);
    barrier_count_down(thread_pool.barrier);
    thread_pool.shutting_down.exchange(1);
    {
        std::lock_guard<std::mutex> lock(thread_pool.start_mutex);
        for (int i = 1; i < thread_pool.length; ++i) {
            thread_pool.threads[i].stop_flag.exchange(1);
            thread_pool.threads[i].start_flag = 1;
        }
        thread_pool.published_depth.store(0, Relaxed);
    }
    thread_pool.start_wake.notify_all();
    barrier_arrive_and_wait(thread_pool.barrier);
    for (int i = 1; i < thread_pool.length; ++i)
        if (thread_pool.threads[i].handle.joinable()) thread_pool.threads[i].handle.join();
    thread_pool.shutting_down.exchange(0);
}

void pool_run_on_all(PoolTask task) {
    // Each worker runs task(index, thread_pool.count): all of them must be there to share the work.
    const int n = thread_pool.count;
    if (n < 2 || live_workers() != n - 1 || thread_pool.length != n) {
        task(0, 1);
        return;
    }
    barrier_reset(thread_pool.barrier, n);
    {
        std::lock_guard<std::mutex> lock(thread_pool.start_mutex);
        thread_pool.task = task;
        for (int i = 1; i < n; ++i) thread_pool.threads[i].start_flag = 1;
    }
    thread_pool.start_wake.notify_all();
    task(0, n);
    barrier_arrive_and_wait(thread_pool.barrier);
    std::lock_guard<std::mutex> lock(thread_pool.start_mutex);
    thread_pool.task = nullptr;
}

void pool_start_search(const Position& root, const RootMove* moves) {
    thread_pool.published_root = root;
    copy_root_moves(thread_pool.published_root_moves, moves);
    thread_pool.published_depth.store(1, Relaxed);
    barrier_reset(thread_pool.barrier, thread_pool.count);
    if (thread_pool.count < 2) return;
    {
        std::lock_guard<std::mutex> lock(thread_pool.start_mutex);
        for (int i = 1; i < thread_pool.count; ++i) {
            thread_pool.threads[i].stop_flag.exchange(0);
            thread_pool.threads[i].start_flag = 1;
        }
    }
    thread_pool.start_wake.notify_all();
}

void pool_set_depth(int depth) { thread_pool.published_depth.store(depth, Relaxed); }

void pool_end_search() {
    for (int i = 1; i < thread_pool.count; ++i) thread_pool.threads[i].stop_flag.exchange(1);
    barrier_arrive_and_wait(thread_pool.barrier);
    for (int i = 1; i < thread_pool.count; ++i) thread_pool.threads[i].stop_flag.exchange(0);
}
