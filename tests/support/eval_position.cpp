// tests/support/eval_position.cpp: see eval_position.h.
#include "support/eval_position.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "engine/option_vars.h"
#include "eval/eval_tables.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "search/search_thread.h"

namespace {

// Created once by prepare_eval_tests and never freed; while it is null the helper has not been
// prepared, which is what makes prepare_eval_tests idempotent.
SearchThread* caches = nullptr;  // only its three cache pointers are used
// The index masks are global and other tests size tables of their own, so ours are put back
// before every use.
uint64_t own_cache_mask = 0, own_pawn_mask = 0;

// Called before every use of the caches, so lookups and the memset sizes in clear_eval_caches
// follow the sizes of our tables, not of another suite's.
void restore_masks() {
    eval_context.eval_cache_mask = own_cache_mask;
    eval_context.pawn_hash_mask = own_pawn_mask;
}

// Sums Weight at each piece's type index over both colours, for the types from Knight to Queen;
// pawns and kings are never counted.
int phase_of(const Position& pos) {
    constexpr int Weight[7] = {0, 0, 3, 4, 8, 18, 0};
    int phase = 0;
    for (int c = 0; c < 2; ++c)
        for (int t = Knight; t <= Queen; ++t) phase += Weight[t] * popcount(pos.pieces[c][t]);
    return phase;
}

// Adds the PSQ entry for colour, type and square of every occupied square; empty squares (board
// value 0) are skipped, so an empty board sums to 0.
PackedScore psq_of(const Position& pos) {
    PackedScore sum = 0;
    for (int s = 0; s < 64; ++s)
        if (pos.board[s]) sum = packed_add(sum, PSQ[piece_color(pos.board[s])][piece_type(pos.board[s])][s]);
    return sum;
}

}  // namespace

// Returns at once once the caches exist, so the tables are built and allocated only on the first
// call.
void prepare_eval_tests() {
    if (caches) return;
    init_board_tables();
    build_fixed_eval_tables();
    build_recognisers();
    // The global settings are lowered only for this allocation (small tables, one thread) and put
    // back afterwards, so other suites still see their own values.
    const int saved_memory = eval_settings.table_memory, saved_threads = thread_pool.count;
    eval_settings.table_memory = 4;
    thread_pool.count = 1;
    caches = new SearchThread();
    allocate_eval_tables(*caches, 1);
    // Captured right after allocation, while the global masks still describe these tables.
    own_cache_mask = eval_context.eval_cache_mask;
    own_pawn_mask = eval_context.pawn_hash_mask;
    eval_settings.table_memory = saved_memory;
    thread_pool.count = saved_threads;
}

void clear_eval_caches() {
    prepare_eval_tests();
    restore_masks();
    std::memset(caches->mat_hash, 0, MaterialHashSize * sizeof(MaterialEntry));
    // The byte counts come from the masks (mask + 1 entries), which is why restore_masks runs
    // first.
    std::memset(caches->pawn_hash, 0, (eval_context.pawn_hash_mask + 1) * sizeof(PawnEntry));
    std::memset(caches->eval_cache, 0, (eval_context.eval_cache_mask + 1) * sizeof(EvalCacheEntry));
}

Position eval_position(const char* fen, int rule50) {
    prepare_eval_tests();
    restore_masks();
    Position pos;
    // Zeroing first leaves every field the FEN does not set at zero; a refused FEN records a
    // failure but still returns the position.
    std::memset(&pos, 0, sizeof pos);
    EXPECT_TRUE(set_position(pos, fen)) << fen;
    pos.eval_cache = caches->eval_cache;
    pos.pawn_hash = caches->pawn_hash;
    pos.mat_hash = caches->mat_hash;
    pos.psq = psq_of(pos);
    pos.phase = int16_t(phase_of(pos));
    pos.rule50 = uint16_t(rule50);
    return pos;
}
