#pragma once
// search/search_thread.h: the per-thread search record. Each search thread owns one: its
// histories, killers, counter moves, iteration results, root moves and evaluation caches.
// The records live in one contiguous array owned by the thread pool.
#include <atomic>
#include <cstdint>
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

    // iteration_scores[d] for d = -1 .. MaxIterations; the slot of d - 1 centres depth d's window.
    int32_t* iteration_scores() { return iteration_score_slots + 1; }
};

// The pool's array and its length (the number of threads in use). Owned by search/thread_pool.
extern SearchThread* search_threads;
extern int thread_count;

// Makes records[0 .. n-1] the threads in use: search_threads, thread_count and the board's
// thread_tables, which are cleared past n (records null and n 0 clear them all).
void install_search_threads(SearchThread* records, int n);
// Raises the stop flag of every thread in use.
void stop_all_threads();
// The nodes of every thread in use, as they stand (relaxed reads).
uint64_t total_nodes();

inline SearchThread& thread_of(const Position& pos) { return search_threads[pos.thread_id]; }
inline bool stop_requested(const Position& pos) {
    return search_threads[pos.thread_id].stop_flag.load(std::memory_order_relaxed) != 0;
}
