#pragma once
// tt/tt.h: the transposition table shared by all search threads, read and written without locks.
// Owns the table memory, its generation, the store and replacement rules and the "Hash" and
// "Clear Hash" handlers.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"

// 12 bytes: the upper 32 bits of the key, then the 64-bit data word (little-endian, so data_lo
// holds bits 0-31). The word is split in two 32-bit halves because a 64-bit atomic would need
// 8-byte alignment and break the 12-byte entry that the hash file images. Every field is a
// relaxed atomic: threads race on entries deliberately, and a reader may meet a check paired with
// another position's data, or halves from two different stores. Readers treat what they find
// as a hint (a table move is tested for pseudo-legality before use).
//   data bits  0-15 score (signed, mate scores relative to the entry's position)
//             16-31 move (low 16 bits of the Move, 0 for none)
//             32-47 depth (signed, half-plies)
//             48-51 bound: 1 upper, 2 lower, 3 exact, 7 exact without legal moves
//             52-54 priority: subtracted in the replacement score, higher survives longer
//             55    busy: some thread is searching this position
//             56-63 generation of the last write
struct TTEntry {
    std::atomic<uint32_t> check;
    std::atomic<uint32_t> data_lo;
    std::atomic<uint32_t> data_hi;
};
struct TTCluster {  // a key addresses one cluster: key & hash_table.mask
    TTEntry entry[4];
};
static_assert(sizeof(TTEntry) == 12 && sizeof(TTCluster) == 48);

// What a stored score says about the true value, as bits 48-51 of the data word hold it: bit 0
// an upper bound, bit 1 a lower bound (both: exact), bit 2 the position has no legal move (the
// score is then exact: mated or stalemate). Hash files on disk hold these bits, so the values
// are fixed.
enum Bound : uint8_t {
    BoundNone = 0,
    BoundUpper = 1,
    BoundLower = 2,
    BoundExact = 3,
    BoundNoMoves = 7,
};
constexpr int BoundNoMovesFlag = 4;
// The tests read the bits, so an exact or no-moves entry is both an upper and a lower bound.
constexpr bool bound_is_upper(Bound b) { return (b & BoundUpper) != 0; }
constexpr bool bound_is_lower(Bound b) { return (b & BoundLower) != 0; }
constexpr bool bound_has_no_moves(Bound b) { return (b & BoundNoMovesFlag) != 0; }
// The upper / lower / exact part, without the no-moves flag.
constexpr Bound score_bound(Bound b) { return Bound(b & BoundExact); }
static_assert(score_bound(BoundNoMoves) == BoundExact && bound_has_no_moves(BoundNoMoves));
constexpr int TTScoreLimit = 32500;  // stores beyond +-32500 are dropped

// What a probe hands back, unpacked. The score is as stored: convert it with score_from_tt.
struct TTHit {
    int score;
    Move move;
    int depth;
    Bound bound;
    int priority;
    int busy;
};

// Zero-filled memory released with std::free: the default allocator of the table.
void* tt_zeroed_block(size_t bytes);

// The table: cluster array (64-byte aligned) and index mask, and what the searches leave in it.
// With no table (a "Hash" value below 1), table is null: probes miss, stores and busy marks do
// nothing and the search runs on its own, so "go" still answers with a legal move. One per
// process, shared by every search thread.
struct TranspositionTable {
    TTCluster* table = nullptr;
    uint64_t mask = 0;
    uint64_t cluster_count = 0;
    size_t bytes = 0;                     // cluster count x 48, the hash file's size
    std::atomic<uint8_t> generation{0};   // read by every search thread
    int used = 0;                         // set when a search starts; an option change then clears
    Key last_root_key = 0;                // root of the last search; a new root advances the generation
    int analysis_mode = 0;                // set by think; deep exact entries keep their score
    void* block = nullptr;                // what the allocator returned; table is its 64-byte aligned start
    int remembered_mb = -1;               // size of the last allocation made by the "Hash" handler; -1 none
    bool loaded_from_file = false;        // a hash file filled it; the next search keeps its generation
    void* (*allocator)(size_t bytes) = tt_zeroed_block;  // tests swap it to inject allocation failures
};
extern TranspositionTable hash_table;

// Sizes and allocates the table for megabytes (releasing any old one); below 1 leaves no table.
// Halves the cluster count while allocation fails (a block above half the physical memory
// fails) and exits with status 1 below 8 clusters. The memory is zero but not yet touched.
void tt_allocate(int megabytes);
void tt_free();
// Zeroes every entry, generation 0, hash_table.used cleared. Safe while a search runs.
void tt_clear();
// After every slice has been cleared (tt_clear_part): the generation, the last root and the
// used mark as in a table never searched.
void tt_forget_searches();
// Zeroes the part-th of parts equal slices of the clusters and nothing else, so that several
// threads can share a clear.
void tt_clear_part(int part, int parts);
// Writes a zero into every memory page of the part-th of parts slices of an empty table (as
// tt_allocate leaves it): its pages then exist before the first search, which would otherwise
// stall on a page fault at nearly every probe of its first seconds.
void tt_touch_part(int part, int parts);
bool tt_probe(Key key, TTHit& hit);
// The score is already converted for storage (score_to_tt).
void tt_store(Key key, int depth, int score, Bound bound, Move move, int priority);
void tt_mark_busy(Key key, bool busy);
void tt_new_search(Key root_key);
int tt_hashfull();

// The table's size in megabytes ("Hash"; 0 means no table). The protocol layer binds the option
// to it; tt_hash_handler writes it before it resizes.
struct TTSettings {
    int32_t hash_mb = 192;
};
extern TTSettings tt_settings;

// "Hash" and "Clear Hash" option handlers. The "Hash" handler takes the value as given and
// returns true when it made a new table, whose pages the caller then touches (tt_touch_part).
bool tt_hash_handler(int value);
void tt_clear_hash_handler();
// The "Clear Hash" answer, for a caller that has emptied the table its own way.
void tt_say_cleared();
// Clears a table that a search has used; run when the option-dependent tables are rebuilt.
void tt_clear_if_used();

// Mate scores are stored relative to the storing node, so they stay right wherever the
// position is met again; ply is the node's distance from the root.
constexpr int score_to_tt(int score, int ply) {
    return score >= MateBound ? score + ply : score <= -MateBound ? score - ply : score;
}
constexpr int score_from_tt(int score, int ply) {
    return score >= MateBound ? score - ply : score <= -MateBound ? score + ply : score;
}

// make_move asks for the child's cluster early so the load overlaps the legality test.
inline void tt_prefetch(Key key) {
    if (hash_table.table) __builtin_prefetch(&hash_table.table[key & hash_table.mask], 0, 0);
}
