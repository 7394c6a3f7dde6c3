#pragma once
// tt/tt.h: the transposition table shared by all search threads, read and written without locks.
#include <atomic>
#include <cstdint>

#include "board/types.h"

struct TTEntry {  // 12 bytes: check, then the packed data word
    std::atomic<uint32_t> check;
    std::atomic<uint32_t> data_lo;  // the 64-bit data word as two halves keeps the entry 12 bytes
    std::atomic<uint32_t> data_hi;
};
struct TTCluster {
    TTEntry entry[4];
};
static_assert(sizeof(TTEntry) == 12 && sizeof(TTCluster) == 48);

// What a probe hands back, unpacked.
struct TTHit {
    int score;  // converted back by ply by the caller
    Move move;
    int depth;
    int bound;
    int busy;
};

// The table: cluster array (64-byte aligned) and index mask; null/0 while unallocated.
extern TTCluster* tt_table;
extern uint64_t tt_mask;

// make_move asks for the child's cluster early so the load overlaps the legality test.
inline void tt_prefetch(Key key) {
    if (tt_table) __builtin_prefetch(&tt_table[key & tt_mask], 0, 0);
}
