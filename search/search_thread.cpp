// search/search_thread.cpp: the pool's array pointer and length; the thread pool sets them.
#include "search/search_thread.h"

ThreadPool thread_pool;

void install_search_threads(SearchThread* records, int n) {
    thread_pool.threads = records;
    thread_pool.count = n;
    // Every one of the MaxThreads board slots is rewritten, so a pool that shrank leaves no slot
    // pointing at a record it no longer uses.
    for (int i = 0; i < MaxThreads; ++i) thread_tables[i] = records && i < n ? &records[i] : nullptr;
}

void stop_all_threads() {
    // With no records installed the loop stops before index 0, so a call before the pool is built
    // does nothing.
    for (int i = 0; i < thread_pool.count && thread_pool.threads; ++i) thread_pool.threads[i].stop_flag.exchange(1);
}

uint64_t total_nodes() {
    uint64_t sum = 0;
    // With no records installed this returns 0.
    for (int i = 0; thread_pool.threads && i < thread_pool.count; ++i) sum += thread_pool.threads[i].nodes.load(std::memory_order_relaxed);
    return sum;
}
