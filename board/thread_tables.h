#pragma once
// board/thread_tables.h: the per-thread tables that make_move and the move generators read and
// write: node count, stop flag, histories and the evaluation cache pointers. Each search
// thread's record begins with one; the board finds it by thread id in thread_tables.
#include <atomic>
#include <cstdint>

#include "board/position.h"

// Most threads a pool may hold ("Threads" is 1..128).
constexpr int MaxThreads = 128;
// Rows of the continuation history: [previous piece << 6 | to]; row 0 stands for "no move".
constexpr int ContinuationRows = 960;

struct ThreadTables {
    std::atomic<uint64_t> nodes;            // relaxed; other threads only read it for reports
    std::atomic<uint8_t> stop_flag;         // thread 0's flag is the search-wide stop
    ButterflyTable butterfly_history;       // [piece][from << 6 | to], 0..32000, neutral 16000
    int32_t capture_history[16][64][16];    // [moving piece][to][captured piece], neutral 8000
    uint16_t continuation_history[ContinuationRows][16][64];  // [previous piece << 6 | to][piece][to]
    EvalCacheEntry* eval_cache;             // the evaluation's three caches, owned by the thread
    PawnEntry* pawn_hash;
    MaterialEntry* mat_hash;
};

// [thread id] -> that thread's tables, null where no thread exists (before the pool is built,
// so perft and the "position" command then see no histories and count no nodes). The thread
// pool fills and clears it.
extern ThreadTables* thread_tables[MaxThreads];

// Points pos's table fields at thread index's tables, with row 0 of the continuation history
// for both rows (the position has no previous move in this search). Without that thread's
// tables pos is left as it is.
void attach_thread_tables(Position& pos, int index);
