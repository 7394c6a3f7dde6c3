// eval/evaluate.cpp: the evaluation driver and its per-thread caches.
#include "eval/evaluate.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "board/bitboard.h"
#include "eval/eval_state.h"
#include "eval/eval_tables.h"
#include "eval/king_safety.h"
#include "eval/material.h"
#include "eval/passers.h"
#include "eval/pawns.h"
#include "eval/pieces.h"

EvalSettings eval_settings;
EvalContext eval_context;

namespace {

uint64_t power_of_two_at_least(uint64_t k) {
    uint64_t n = 1;
    while (n < k) n <<= 1;
    return n;
}


// Zero-filled, or the process ends: a thread without its caches cannot evaluate. Every page is
// written once here: fresh pages from the allocator would otherwise each fault on first use,
// inside the first search, and halve its speed. (A volatile store per page, since a compiler
// may turn a malloc and memset of zeros back into a calloc that touches nothing.) Huge pages,
// where the system grants them on request, make that a few hundred faults instead of tens of
// thousands, and spare the search address-cache misses on its random probes.
void* zeroed_or_exit(uint64_t bytes, const char* name) {
    void* p = std::calloc(1, bytes);
    if (!p) {
        std::fprintf(stderr, "Unable to allocate %d bytes of memory for %s\n", int(bytes), name);
        std::exit(-1);
    }
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + Huge - 1) & ~(Huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(Huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    volatile char* const page = static_cast<char*>(p);
    for (uint64_t i = 0; i < bytes; i += 4096) page[i] = 0;
    return p;
}

}  // namespace

// The pawn hash takes 45% of what is left after the material hash and the whole-evaluation
// cache the rest, split evenly over the threads; both round up to a power of two so a mask
// indexes them. The budget is at least one megabyte and reckoned in 64 bits: a budget below
// the material hash must not wrap around to gigabytes.
void allocate_eval_tables(ThreadTables& thread, int threads_in_use) {
    const uint64_t threads = threads_in_use > 0 ? uint64_t(threads_in_use) : 1;
    const uint64_t megabytes = eval_settings.table_memory > 1 ? uint64_t(eval_settings.table_memory) : 1;
    const uint64_t mat_bytes = MaterialHashSize * sizeof(MaterialEntry);
    const uint64_t memory = std::max(megabytes << 20, mat_bytes) - mat_bytes;
    thread.mat_hash = static_cast<MaterialEntry*>(zeroed_or_exit(mat_bytes, "mat_hash"));

    const uint64_t pawn_count = power_of_two_at_least(uint64_t(0.45 * double(memory) / double(threads)) / 96);
    const uint64_t pawn_bytes = pawn_count * sizeof(PawnEntry);
    thread.pawn_hash = static_cast<PawnEntry*>(zeroed_or_exit(pawn_bytes, "pawn_hash"));

    const int64_t rest = int64_t(memory) - int64_t(pawn_bytes);
    const uint64_t cache_count = power_of_two_at_least(rest > 0 ? uint64_t(rest) / threads / 32 : 1);
    thread.eval_cache = static_cast<EvalCacheEntry*>(zeroed_or_exit(cache_count * sizeof(EvalCacheEntry), "eval_cache"));

    std::lock_guard<std::mutex> lock(eval_context.mask_mutex);
    eval_context.pawn_hash_mask = pawn_count - 1;
    eval_context.eval_cache_mask = cache_count - 1;
}

void free_eval_tables(ThreadTables& thread) {
    std::free(thread.mat_hash);
    std::free(thread.pawn_hash);
    std::free(thread.eval_cache);
    thread.mat_hash = nullptr;
    thread.pawn_hash = nullptr;
    thread.eval_cache = nullptr;
}

void clear_eval_tables(ThreadTables& thread) {
    if (thread.mat_hash) std::memset(thread.mat_hash, 0, MaterialHashSize * sizeof(MaterialEntry));
    if (thread.pawn_hash) std::memset(thread.pawn_hash, 0, (eval_context.pawn_hash_mask + 1) * sizeof(PawnEntry));
    if (thread.eval_cache) std::memset(thread.eval_cache, 0, (eval_context.eval_cache_mask + 1) * sizeof(EvalCacheEntry));
}


void set_evaluation_contempt(int contempt) { eval_context.search_contempt = contempt; }

void set_contempt(int favoured_side, int contempt, bool mcts) {
    const int c = contempt;
    constexpr auto relaxed = std::memory_order_relaxed;
    eval_context.contempt_value[favoured_side].store(c, relaxed);
    eval_context.contempt_value[favoured_side ^ 1].store(-c, relaxed);
    eval_context.contempt_bonus[favoured_side].store(mcts ? 0 : make_packed(10 * c, 10 * c / 4), relaxed);
    eval_context.contempt_bonus[favoured_side ^ 1].store(mcts ? 0 : make_packed(-10 * c, -10 * c / 4), relaxed);
}

// Pawns on few files make the leading side's edge harder to convert, most in the endgame; at
// most 1.5 pawns of the lead count towards the discount.
int span_drawishness(int w, int p, int white_span, int black_span) {
    if (w > 0) return w - (w < 150 ? w : 150) * (PhaseFull - p) * SpanDraw[white_span] / 12288;
    if (w < 0) return w - (w > -150 ? w : -150) * (PhaseFull - p) * SpanDraw[black_span] / 12288;
    return w;
}

// Positions that make no progress drift towards the draw the fifty-move rule will force. The
// plies left before the claim are taken as 0 from a count of 101 on: a FEN may carry a count of
// 102 or more, and 101 - rule50 would then turn negative and flip the score's sign, so the
// side that is ahead would play to lose it. Any such position can be claimed as a draw, whose
// value is 0.
int fade_by_rule50(int value, int rule50, int threshold) {
    if (rule50 <= threshold) return value;
    const int left = rule50 < 101 ? 101 - rule50 : 0;
    return left * value / (100 - threshold);
}

namespace {

constexpr Bitboard Rank2BB = Rank1BB << 8;
constexpr Bitboard Rank7BB = Rank1BB << 48;
constexpr Bitboard FileHBB = FileABB << 7;
constexpr Bitboard DarkSquares = 0xaa55aa55aa55aa55ULL;  // a1's colour
// The corner squares from which a king stops a rook pawn: a7 b7 a8 b8, g7 h7 g8 h8 and the
// same next to a1 and h1.
constexpr Bitboard CornerA8 = 0x0303000000000000ULL, CornerH8 = 0xc0c0000000000000ULL;
constexpr Bitboard CornerA1 = 0x0000000000000303ULL, CornerH1 = 0x000000000000c0c0ULL;

// Integer division rounding half away from zero.
constexpr int round_div(int v, int d) { return v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d); }
static_assert(round_div(3840, 960) == 4 && round_div(-480, 960) == -1 && round_div(479, 960) == 0);

int for_side(int stm, int white_value) { return stm == White ? white_value : -white_value; }

// Blend of a packed pair by the phase: 96 times the millipawn value.
int blend(PackedScore s, int p) { return packed_mg(s) * p + packed_eg(s) * (PhaseFull - p); }

void store(const Position& pos, EvalCacheEntry& slot, int v) {
    slot.key = pos.key;
    slot.score = v;
}

// A bishop that does not control its rook pawn's queening square cannot drive a king out of
// that corner: White's dark bishop with a-pawns (a8 is light) or light bishop with h-pawns.
bool wrong_bishop_white(const Position& pos) {
    const Bitboard bishops = pos.pieces[White][Bishop], pawns = pos.pieces[White][Pawn];
    const Bitboard king = pos.pieces[Black][King];
    if (!bishops || pos.pieces[White][Knight]) return false;
    if (!(bishops & ~DarkSquares) && !(pawns & ~FileABB) && (king & CornerA8)) return true;
    return !(bishops & DarkSquares) && !(pawns & ~FileHBB) && (king & CornerH8);
}
bool wrong_bishop_black(const Position& pos) {
    const Bitboard bishops = pos.pieces[Black][Bishop], pawns = pos.pieces[Black][Pawn];
    const Bitboard king = pos.pieces[White][King];
    if (!bishops || pos.pieces[Black][Knight]) return false;
    if (!(bishops & ~DarkSquares) && !(pawns & ~FileHBB) && (king & CornerH1)) return true;
    return !(bishops & DarkSquares) && !(pawns & ~FileABB) && (king & CornerA1);
}

int wrong_bishop(const Position& pos, int v, int p) {
    if (p < 4 || p > 8) return v;
    if (v >= 31 && wrong_bishop_white(pos)) return 30;
    if (v <= -31 && wrong_bishop_black(pos)) return -30;
    return v;
}

// Lazy exit: the material and the last full evaluation's positional part, if far enough
// outside the window, are trusted without evaluating. Never with a pawn about to queen.
bool lazy_exit(const Position& pos, int mat, float scale, int p, int alpha, int beta, int& out) {
    if ((pos.pieces[White][Pawn] & Rank7BB) || (pos.pieces[Black][Pawn] & Rank2BB) || p < 7) return false;
    int e = round_div(int(scale * float(pos.eval_blend)) + mat, 960);
    if (mat >= -19199 && mat <= 19199) e = e * 88 / 100;
    e = for_side(side_to_move(pos), fade_by_rule50(e, pos.rule50, eval_settings.progress_threshold));
    out = e;
    return e < alpha || e > beta;
}

// The positional terms (pawns from their cache, pieces, king safety, threats, passers), scaled, with pawns, contempt
// and spans added; returns the phase blend (96 x millipawns).
int positional_blend(const Position& pos, int p, const PawnEntry*& pawns) {
    const PackedScore pawn_score = pawn_eval(pos, pawns);
    EvalState st{};
    st.pawns = pawns;
    st.phase = p;
    piece_eval(pos, st);
    king_safety_eval(pos, st);
    threat_eval(pos, st);
    passer_eval(pos, st);

    // With most pawns still on the board a draw is far off; the favoured side avoids trades.
    if (eval_context.search_contempt > 0 && popcount(pos.pieces[White][Pawn] | pos.pieces[Black][Pawn]) >= 15)
        st.score[White] = packed_sub(st.score[White], make_packed(eval_context.contempt_value[White].load(std::memory_order_relaxed), 0));

    const PackedScore s = packed_add(packed_sub(st.score[White], st.score[Black]), pos.psq);
    int mg = packed_mg(s) * eval_context.positional_weight[0] / 128, eg = packed_eg(s) * eval_context.positional_weight[1] / 128;
    mg += packed_mg(pawn_score) + packed_mg(eval_context.contempt_bonus[White].load(std::memory_order_relaxed));
    eg += packed_eg(pawn_score) + packed_eg(eval_context.contempt_bonus[White].load(std::memory_order_relaxed));
    if (p < 18) eg += SpanEndgame[pawns->span[White]] - SpanEndgame[pawns->span[Black]];
    return eg * (PhaseFull - p) + mg * p;
}

}  // namespace

int evaluate(const Position& pos, int alpha, int beta) {
    const int stm = side_to_move(pos);
    const int threshold = eval_settings.progress_threshold;
    EvalCacheEntry& slot = pos.eval_cache[pos.key & eval_context.eval_cache_mask];
    if (slot.key == pos.key) return fade_by_rule50(slot.score, pos.rule50, threshold);

    // 1. Material, and the exact results of known material.
    float scale;
    const int mat = material_eval(pos, scale);
    const int p = pos.phase < PhaseFull ? pos.phase : PhaseFull;
    if (scale == 0.0f) {
        const int v = round_div(for_side(stm, mat + blend(eval_context.contempt_bonus[White].load(std::memory_order_relaxed), p)), 960);
        store(pos, slot, v);
        return fade_by_rule50(v, pos.rule50, threshold);
    }
    int lazy;
    if (lazy_exit(pos, mat, scale, p, alpha, beta, lazy)) return lazy;

    // 2. Positional terms, remembered for the next lazy exit.
    const PawnEntry* pawns;
    const int positional = positional_blend(pos, p, pawns);
    pos.eval_blend = positional;

    // 3. Scale and round: drawish material, no queens and no passers, locked pawns, rams.
    if (!(pos.pieces[White][Queen] | pos.pieces[Black][Queen]) && !pawns->passers[White][0] &&
        !pawns->passers[Black][0])
        scale = float(scale * 0.9);
    int v = int(float(positional) * scale);
    if (pawns->closed) v = int(v * 0.9);
    v = int(float(v + mat) * RamScale[pawns->rams < 8 ? pawns->rams : 8]);
    v = round_div(v, 96);
    v = wrong_bishop(pos, v, p);

    // 4. Side to move, tempo, centipawns, noise.
    v = round_div(for_side(stm, v) + Tempo[p], 10);
    if (eval_context.eval_noise != 0) v = v - eval_context.eval_noise / 2 + int((eval_context.game_key ^ pos.key) % uint64_t(eval_context.eval_noise));

    // 5. Drawishness, the overall damping of a level material balance, cache, fade.
    v = for_side(stm, span_drawishness(for_side(stm, v), p, pawns->span[White], pawns->span[Black]));
    if (mat > -19200 && mat < 19200) v = v * 88 / 100;
    store(pos, slot, v);
    return fade_by_rule50(v, pos.rule50, threshold);
}
