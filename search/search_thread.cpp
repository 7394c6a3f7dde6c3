// search/search_thread.cpp: the pool's array pointer and length; the thread pool sets them.
#include "search/search_thread.h"

SearchThread* search_threads = nullptr;
int thread_count = 0;

void install_search_threads(SearchThread* records, int n) {
    search_threads = records;
    thread_count = n;
    for (int i = 0; i < MaxThreads; ++i) thread_tables[i] = records && i < n ? &records[i] : nullptr;
}

void stop_all_threads() {
    for (int i = 0; i < thread_count && search_threads; ++i) search_threads[i].stop_flag.exchange(1);
}

uint64_t total_nodes() {
    uint64_t sum = 0;
    for (int i = 0; search_threads && i < thread_count; ++i) sum += search_threads[i].nodes.load(std::memory_order_relaxed);
    return sum;
}
