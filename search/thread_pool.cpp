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

ThreadBarrier pool_barrier;
Position published_root;
RootMove published_root_moves[MaxRootMoves];
std::atomic<int> published_depth{0};
std::atomic<int> shutting_down{0};

// Yielding keeps a pool without a search from starving the main thread: a worker calls this
// again and again until its stop flag is raised.
void idle_worker_search(Position&, int) { std::this_thread::yield(); }
void (*worker_search)(Position& root, int depth) = idle_worker_search;

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

// start_flag of every worker and pool_task are guarded by start_mutex.
std::mutex start_mutex;
std::condition_variable start_wake;
int pool_length = 0;  // records in search_threads; equals thread_count while the pool is built
PoolTask pool_task = nullptr;  // set while pool_run_on_all runs; a woken worker runs it, not a search

bool stop_raised(const SearchThread& t) { return t.stop_flag.load(Relaxed) != 0; }

// Returns the task to run, or null for a search (or the pool's end).
PoolTask wait_for_start(SearchThread& t) {
    std::unique_lock<std::mutex> lock(start_mutex);
    start_wake.wait(lock, [&] { return t.start_flag != 0; });
    t.start_flag = 0;
    return pool_task;
}

int live_workers() {
    int live = 0;
    for (int i = 1; i < pool_length; ++i) live += search_threads[i].handle.joinable();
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
        if (!stop_raised(t) && !shutting_down.load(Relaxed)) worker_search(root, t.iteration);
        const bool shutdown = shutting_down.load(Relaxed) != 0;
        if (shutdown || stop_raised(t)) {
            t.iteration = 0;
            barrier_count_down(pool_barrier);
            return shutdown;
        }
        const int p = t.iteration;
        t.iteration = p + 1;
        if (p >= MaxIterations || p < 0) break;
        const int s = t.iteration_scores()[p];
        if (s >= MateBound || s <= -MateBound) break;
        t.iteration_scores()[p + 1] = s;
        t.iteration = published_depth.load(Relaxed);
    }
    barrier_count_down(pool_barrier);  // finished early; the main thread keeps searching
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
    SearchThread& t = search_threads[index];
    // Each thread fills its own caches, all at once: the pages are touched here, in parallel,
    // rather than one by one inside the first search.
    allocate_eval_tables(t, thread_count);
    barrier_count_down(pool_barrier);  // restart_pool waits for every worker's caches
    for (;;) {
        if (const PoolTask task = wait_for_start(t)) {
            task(index, thread_count);
            barrier_count_down(pool_barrier);
            continue;
        }
        const int depth = published_depth.load(Relaxed);
        if (depth == 0) {
            t.iteration = 0;
            t.iteration_scores()[0] = t.iteration_scores()[-1];
            if (!shutting_down.load(Relaxed)) continue;
            barrier_count_down(pool_barrier);
            break;
        }
        Position root = published_root;
        attach_thread_tables(root, index);
        t.nodes.store(0, Relaxed);
        std::memcpy(t.root_moves, published_root_moves, sizeof(t.root_moves));
        clear_killers_and_counters(t);
        t.iteration_scores()[1] = t.iteration_scores()[0];
        t.iteration = depth;
        if (search_until_stopped(t, root)) break;
    }
    free_eval_tables(t);
}

void restart_pool(bool build) {
    stop_pool();  // every caller stops the pool first; this makes a missed stop harmless
    const int n = thread_count < 1 ? 1 : thread_count > MaxThreads ? MaxThreads : thread_count;
    // 1. Free the old array unless it can be reused as it is. Workers freed their own caches.
    if (search_threads && !(build && pool_length == n)) {
        for (int i = pool_length - 1; i >= 0; --i) free_eval_tables(search_threads[i]);
        SearchThread* const old = search_threads;
        const int count = thread_count;  // the number asked for outlives the records
        install_search_threads(nullptr, 0);
        thread_count = count;
        delete[] old;
        pool_length = 0;
    }
    if (!build) return;
    // 2. Build n records with neutral histories.
    if (!search_threads) {
        install_search_threads(build_records(n), n);
        pool_length = n;
    }
    thread_count = n;
    // 3. Thread 0's caches, sized for the "Table Memory" now in force and n threads.
    free_eval_tables(search_threads[0]);
    allocate_eval_tables(search_threads[0], thread_count);
    // 4. Workers; each allocates its own caches first. A start flag left raised by a stop
    // that met a worker mid-search must not wake the new one.
    barrier_reset(pool_barrier, n);
    for (int i = 1; i < n; ++i) {
        search_threads[i].start_flag = 0;
        search_threads[i].handle = std::thread(worker_loop, i);
    }
    barrier_arrive_and_wait(pool_barrier);
}

void set_thread_count() {
    stop_pool();
    thread_count = search_settings.threads < 1            ? 1
                   : search_settings.threads > MaxThreads ? MaxThreads
                                                          : search_settings.threads;
    restart_pool(true);
}

void stop_pool() {
    const int workers = live_workers();
    if (workers == 0) return;  // nothing to stop; the barrier would wait for no one
    barrier_reset(pool_barrier, workers + 1);
    barrier_count_down(pool_barrier);
    shutting_down.exchange(1);
    {
        std::lock_guard<std::mutex> lock(start_mutex);
        for (int i = 1; i < pool_length; ++i) {
            search_threads[i].stop_flag.exchange(1);
            search_threads[i].start_flag = 1;
        }
        published_depth.store(0, Relaxed);
    }
    start_wake.notify_all();
    barrier_arrive_and_wait(pool_barrier);
    for (int i = 1; i < pool_length; ++i)
        if (search_threads[i].handle.joinable()) search_threads[i].handle.join();
    shutting_down.exchange(0);
}

void pool_run_on_all(PoolTask task) {
    // Each worker runs task(index, thread_count): all of them must be there to share the work.
    const int n = thread_count;
    if (n < 2 || live_workers() != n - 1 || pool_length != n) {
        task(0, 1);
        return;
    }
    barrier_reset(pool_barrier, n);
    {
        std::lock_guard<std::mutex> lock(start_mutex);
        pool_task = task;
        for (int i = 1; i < n; ++i) search_threads[i].start_flag = 1;
    }
    start_wake.notify_all();
    task(0, n);
    barrier_arrive_and_wait(pool_barrier);
    std::lock_guard<std::mutex> lock(start_mutex);
    pool_task = nullptr;
}

void pool_start_search(const Position& root, const RootMove* moves) {
    published_root = root;
    copy_root_moves(published_root_moves, moves);
    published_depth.store(1, Relaxed);
    barrier_reset(pool_barrier, thread_count);
    if (thread_count < 2) return;
    {
        std::lock_guard<std::mutex> lock(start_mutex);
        for (int i = 1; i < thread_count; ++i) {
            search_threads[i].stop_flag.exchange(0);
            search_threads[i].start_flag = 1;
        }
    }
    start_wake.notify_all();
}

void pool_set_depth(int depth) { published_depth.store(depth, Relaxed); }

void pool_end_search() {
    for (int i = 1; i < thread_count; ++i) search_threads[i].stop_flag.exchange(1);
    barrier_arrive_and_wait(pool_barrier);
    for (int i = 1; i < thread_count; ++i) search_threads[i].stop_flag.exchange(0);
}
