// eval/evaluate.cpp: the evaluation driver and its per-thread caches.
#include "eval/evaluate.h"

#include <cstdio>
#include <cstdlib>

#include "engine/option_vars.h"
#include "search/search_thread.h"

uint64_t eval_cache_mask = 0;
uint64_t pawn_hash_mask = 0;

namespace {

uint64_t power_of_two_at_least(uint64_t k) {
    uint64_t n = 1;
    while (n < k) n <<= 1;
    return n;
}

// Zero-filled, or the process ends: a thread without its caches cannot evaluate.
void* zeroed_or_exit(uint64_t bytes, const char* name) {
    void* p = std::calloc(1, bytes);
    if (!p) {
        std::fprintf(stderr, "Unable to allocate %d bytes of memory for %s\n", int(bytes), name);
        std::exit(-1);
    }
    return p;
}

}  // namespace

// The pawn hash takes 45% of what is left after the material hash and the whole-evaluation
// cache the rest, split evenly over the threads; both round up to a power of two so a mask
// indexes them.
void allocate_eval_tables(SearchThread& thread) {
    const uint64_t threads = thread_count > 0 ? uint64_t(thread_count) : 1;
    uint32_t memory = uint32_t(option_table_memory) << 20;
    thread.mat_hash = static_cast<MaterialEntry*>(zeroed_or_exit(MaterialHashSize * sizeof(MaterialEntry), "mat_hash"));
    memory -= MaterialHashSize * sizeof(MaterialEntry);

    const uint64_t pawn_count = power_of_two_at_least(uint64_t(0.45 * double(memory) / double(threads)) / 96);
    const uint64_t pawn_bytes = pawn_count * sizeof(PawnEntry);
    thread.pawn_hash = static_cast<PawnEntry*>(zeroed_or_exit(pawn_bytes, "pawn_hash"));
    pawn_hash_mask = pawn_count - 1;

    const int64_t rest = int64_t(memory) - int64_t(pawn_bytes);
    const uint64_t cache_count = power_of_two_at_least(rest > 0 ? uint64_t(rest) / threads / 32 : 1);
    thread.eval_cache = static_cast<EvalCacheEntry*>(zeroed_or_exit(cache_count * sizeof(EvalCacheEntry), "eval_cache"));
    eval_cache_mask = cache_count - 1;
}

void free_eval_tables(SearchThread& thread) {
    std::free(thread.mat_hash);
    std::free(thread.pawn_hash);
    std::free(thread.eval_cache);
    thread.mat_hash = nullptr;
    thread.pawn_hash = nullptr;
    thread.eval_cache = nullptr;
}
