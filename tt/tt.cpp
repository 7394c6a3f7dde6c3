// tt/tt.cpp: the shared transposition table: sizing, clearing, probe, store with its
// replacement rule, busy marks, generations, the hash-full figure and the option handlers.
#include "tt/tt.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

TranspositionTable hash_table;
TTSettings tt_settings;

// The table's pages are touched as soon as it is made (tt_touch_part), so a size the machine
// cannot hold would not wait to fail: a block above half the physical memory counts as an
// allocation that failed, and the caller halves the table. Huge pages are asked for where the
// system grants them on request: a probe lands anywhere in the table, and with 2 MB pages far
// fewer of them miss the address cache, and making the table costs far fewer page faults.
void* tt_zeroed_block(size_t bytes) {
    const long pages = sysconf(_SC_PHYS_PAGES), page_bytes = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_bytes > 0 && bytes > uint64_t(pages) * uint64_t(page_bytes) / 2) return nullptr;
    void* block = std::calloc(1, bytes);
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + Huge - 1) & ~(Huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(Huge - 1);
    if (block && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    return block;
}

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

// The unpacked data word.
struct Fields {
    int score, move, depth, bound, priority, busy, generation;
};

Fields unpack(uint32_t lo, uint32_t hi) {
    return {int16_t(lo & 0xffff), int(lo >> 16),         int16_t(hi & 0xffff),  int((hi >> 16) & 15),
            int((hi >> 20) & 7),  int((hi >> 23) & 1),   int(hi >> 24)};
}
uint32_t pack_lo(int score, Move move) { return uint32_t(uint16_t(score)) | (move & MoveWordMask) << 16; }
uint32_t pack_hi(int depth, int bound, int priority, int busy, int generation) {
    return uint32_t(uint16_t(depth)) | uint32_t(bound & 15) << 16 | uint32_t(priority & 7) << 20 |
           uint32_t(busy & 1) << 23 | uint32_t(generation & 255) << 24;
}

TTCluster& cluster_of(Key key) { return hash_table.table[key & hash_table.mask]; }
uint32_t check_of(Key key) { return uint32_t(key >> 32); }

// Old, shallow, low-priority entries go first: age in generations counts 6, depth and
// priority count against replacement. Ties go to the lower entry.
int replacement_slot(const TTCluster& c, int generation) {
    int best = 0, best_value = INT32_MIN;
    for (int i = 0; i < 4; ++i) {
        const Fields f = unpack(c.entry[i].data_lo.load(Relaxed), c.entry[i].data_hi.load(Relaxed));
        const int value = ((generation - f.generation) & 255) * 6 - f.depth - f.priority;
        if (value > best_value) best = i, best_value = value;
    }
    return best;
}

void write_entry(TTEntry& e, uint32_t check, uint32_t lo, uint32_t hi) {
    e.check.store(check, Relaxed);
    e.data_lo.store(lo, Relaxed);
    e.data_hi.store(hi, Relaxed);
}

// A matched entry of the search that keeps its score and depth: the new result is shallower
// and no better informed. Only its move (and, in analysis, its age) is refreshed.
bool keeps_matched_entry(const Fields& f, int depth, int score, Bound bound, int generation) {
    const Bound old_kind = score_bound(Bound(f.bound)), new_kind = score_bound(bound);
    if (hash_table.analysis_mode && old_kind == BoundExact && f.depth > depth) return true;
    if (f.generation != generation || f.depth < depth) return false;
    if (old_kind == BoundExact) return true;
    if (old_kind == BoundLower && new_kind == BoundLower && f.score > score) return true;  // already higher
    // An upper bound already lower; an entry without a bound (a busy mark's placeholder) counts
    // as one.
    return old_kind <= BoundUpper && new_kind == BoundUpper && f.score < score;
}

// Cluster count for megabytes: about half the memory asked for, rounded up to a power of two.
uint64_t cluster_count_for(int megabytes) {
    const uint64_t n = uint64_t(double(uint64_t(double(megabytes) * 1048576.0 / 48.0)) * 0.51);
    uint64_t count = 1;
    while (count < n) count <<= 1;
    return count;
}

}  // namespace

void tt_free() {
    std::free(hash_table.block);
    hash_table.block = nullptr;
    hash_table.table = nullptr;
    hash_table.mask = 0;
    hash_table.cluster_count = 0;
    hash_table.bytes = 0;
}

void tt_allocate(int megabytes) {
    tt_free();
    if (megabytes < 1) return;
    uint64_t count = cluster_count_for(megabytes);
    for (;;) {
        hash_table.block = hash_table.allocator(size_t(count) * sizeof(TTCluster) + 63);
        if (hash_table.block) break;
        if (count <= 7) {
            std::fputs("Hash table must be bigger than 0\n", stderr);
            std::exit(1);
        }
        count /= 2;
    }
    hash_table.table = reinterpret_cast<TTCluster*>((reinterpret_cast<uintptr_t>(hash_table.block) + 63) & ~uintptr_t(63));
    hash_table.cluster_count = count;
    hash_table.mask = count - 1;
    hash_table.bytes = size_t(count) * sizeof(TTCluster);
    hash_table.generation.store(0, Relaxed);
    hash_table.used = 0;
}

// Field by field rather than memset: a "Clear Hash" may arrive while the search threads are
// still reading and writing entries.
void tt_clear_part(int part, int parts) {
    if (parts < 1 || part < 0 || part >= parts) return;
    const uint64_t begin = hash_table.cluster_count * uint64_t(part) / uint64_t(parts);
    const uint64_t end = hash_table.cluster_count * uint64_t(part + 1) / uint64_t(parts);
    for (uint64_t i = begin; i < end; ++i)
        for (TTEntry& e : hash_table.table[i].entry) write_entry(e, 0, 0, 0);
}

// Stores a zero in the first entry of every 85th cluster (85 x 48 = 4080 bytes, less than a
// page) and in the last cluster, so every page of the slice is written once.
void tt_touch_part(int part, int parts) {
    if (parts < 1 || part < 0 || part >= parts) return;
    const uint64_t begin = hash_table.cluster_count * uint64_t(part) / uint64_t(parts);
    const uint64_t end = hash_table.cluster_count * uint64_t(part + 1) / uint64_t(parts);
    for (uint64_t i = begin; i < end; i += 85) hash_table.table[i].entry[0].check.store(0, Relaxed);
    if (end > begin) hash_table.table[end - 1].entry[0].check.store(0, Relaxed);
}

void tt_clear() {
    tt_clear_part(0, 1);
    hash_table.generation.store(0, Relaxed);
    hash_table.used = 0;
}

void tt_forget_searches() {
    hash_table.loaded_from_file = false;
    hash_table.generation.store(0, Relaxed);
    hash_table.used = 0;
    hash_table.last_root_key = 0;
}

bool tt_probe(Key key, TTHit& hit) {
    if (!hash_table.table) return false;
    const TTCluster& c = cluster_of(key);
    const uint32_t check = check_of(key);
    for (const TTEntry& e : c.entry) {
        if (e.check.load(Relaxed) != check) continue;
        const Fields f = unpack(e.data_lo.load(Relaxed), e.data_hi.load(Relaxed));
        hit = {f.score, Move(f.move), f.depth, Bound(f.bound), f.priority, f.busy};
        return true;
    }
    return false;
}

void tt_store(Key key, int depth, int score, Bound bound, Move move, int priority) {
    if (!hash_table.table || score < -TTScoreLimit || score > TTScoreLimit) return;
    TTCluster& c = cluster_of(key);
    const uint32_t check = check_of(key);
    const int generation = hash_table.generation.load(Relaxed);
    move &= MoveWordMask;

    // An empty entry or the key's own entry, in entry order; else the best one to replace,
    // which inherits nothing from the position it held.
    int slot = -1;
    bool matched = false;
    for (int i = 0; i < 4 && slot < 0; ++i) {
        const uint32_t held = c.entry[i].check.load(Relaxed);
        if (held == 0 || held == check) slot = i, matched = held == check;
    }
    if (slot < 0) slot = replacement_slot(c, generation);
    TTEntry& e = c.entry[slot];
    const Fields f = unpack(e.data_lo.load(Relaxed), e.data_hi.load(Relaxed));
    const bool replacing = e.check.load(Relaxed) != 0 && !matched;
    if (move == 0 && !replacing) move = Move(f.move);  // a result without a move keeps the old one

    if (matched && keeps_matched_entry(f, depth, score, bound, generation)) {
        // Kept entries are current: either already of this generation or refreshed to it.
        e.data_lo.store(pack_lo(f.score, move), Relaxed);
        e.data_hi.store(pack_hi(f.depth, f.bound, f.priority, f.busy, generation), Relaxed);
        return;
    }
    // The busy mark belongs to the slot: another thread may still be searching below it.
    write_entry(e, check, pack_lo(score, move), pack_hi(depth, bound, priority, f.busy, generation));
}

void tt_mark_busy(Key key, bool busy) {
    if (!hash_table.table) return;
    TTCluster& c = cluster_of(key);
    const uint32_t check = check_of(key);
    for (TTEntry& e : c.entry) {
        if (e.check.load(Relaxed) != check) continue;
        const uint32_t hi = e.data_hi.load(Relaxed);
        e.data_hi.store(busy ? hi | 1u << 23 : hi & ~(1u << 23), Relaxed);
        return;
    }
    // A placeholder: depth -10 and no bound make it useless to a probe and first to go.
    const int generation = hash_table.generation.load(Relaxed);
    write_entry(c.entry[replacement_slot(c, generation)], check, 0, pack_hi(-10, BoundNone, 0, busy, generation));
}

// A second search of the same root keeps the generation, so its entries stay current.
void tt_new_search(Key root_key) {
    hash_table.used = 1;
    if (!hash_table.table || root_key == hash_table.last_root_key) return;
    hash_table.generation.store(uint8_t(hash_table.generation.load(Relaxed) + 1), Relaxed);
    hash_table.last_root_key = root_key;
}

// Samples entry 0 of the first 1000 clusters. Empty entries carry generation 0, so while
// the generation is 0 they count as current.
int tt_hashfull() {
    if (!hash_table.table) return 0;
    const int sample = hash_table.cluster_count < 1000 ? int(hash_table.cluster_count) : 1000;
    const uint32_t generation = hash_table.generation.load(Relaxed);
    int current = 0;
    for (int i = 0; i < sample; ++i) current += (hash_table.table[i].entry[0].data_hi.load(Relaxed) >> 24) == generation;
    return current * 1000 / sample;
}

// Setting the size the handler last allocated (64 again, also written 064) only clears.
// Releasing the table forgets that size, so a later equal value allocates again rather than
// clearing a table that no longer exists.
bool tt_hash_handler(int value) {
    tt_settings.hash_mb = value;
    if (value == hash_table.remembered_mb && hash_table.table) {
        tt_clear();
        return false;
    }
    tt_free();
    hash_table.remembered_mb = -1;
    if (value < 1) return false;
    tt_allocate(value);
    std::printf("info string Hash table size is now %d meg\n", value);
    std::fflush(stdout);
    hash_table.remembered_mb = value;
    return true;
}

void tt_clear_hash_handler() {
    if (hash_table.table) tt_clear();
    hash_table.generation.store(0, Relaxed);
    hash_table.used = 0;
    tt_say_cleared();
}

void tt_say_cleared() {
    std::printf("info string Clearing Hash\n");
    std::fflush(stdout);
}

void tt_clear_if_used() {
    if (hash_table.used && hash_table.table) tt_clear();
}
