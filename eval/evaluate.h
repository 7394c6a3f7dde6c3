#pragma once
// eval/evaluate.h: the static evaluation and the three per-thread caches it owns.
#include <cstdint>

#include "board/position.h"

struct SearchThread;

struct EvalCacheEntry {  // 16 bytes
    Key key;
    int32_t score;  // side-to-move view, before the fifty-move fade
};
struct MaterialEntry {  // 16 bytes
    uint64_t key;
    float scale;
    int32_t value;  // white-relative, x 96, already scaled
};
struct PawnEntry {  // 48 bytes
    uint8_t passers[2][8];  // [colour] passer squares, ascending, 0 ends the list
    Key key;
    PackedScore score;      // white minus black
    int16_t shelter_index[2];
    uint8_t span[2];
    uint8_t wing;
    uint8_t open_files;
    uint8_t closed;
    int8_t rams;
};
static_assert(sizeof(EvalCacheEntry) == 16 && sizeof(MaterialEntry) == 16 && sizeof(PawnEntry) == 48);

constexpr int MaterialHashSize = 4096;  // entries; index material_key & 0xfff

// Index masks, global because every thread's tables have the same sizes.
extern uint64_t eval_cache_mask;
extern uint64_t pawn_hash_mask;

int evaluate(const Position& pos, int alpha, int beta);
// Sizes the thread's caches from "Table Memory" and the thread count; exits with -1 on failure.
void allocate_eval_tables(SearchThread& thread);
void free_eval_tables(SearchThread& thread);
