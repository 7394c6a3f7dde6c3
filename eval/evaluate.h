#pragma once
// eval/evaluate.h: the static evaluation and the three per-thread caches it owns.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "board/position.h"
#include "board/thread_tables.h"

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


// Static evaluation in centipawns for the side to move, well inside the mate range. (alpha,
// beta) only enables the lazy exit; pass (-35000, 35000) for the exact value. Writes the
// thread's caches and pos.eval_blend, nothing else.
int evaluate(const Position& pos, int alpha, int beta);
// Sizes a thread's caches from eval_settings.table_memory split over threads and zero-fills
// them, every page touched; exits with -1 on failure. Meant to run on the thread that will use
// the caches; several threads may allocate at once (no search may run meanwhile).
void allocate_eval_tables(ThreadTables& thread, int threads);
void free_eval_tables(ThreadTables& thread);
// Empties the three caches, as freshly allocated ones are. Cached evaluations steer the lazy
// evaluation of later positions, so a search that must repeat exactly starts from empty caches.
void clear_eval_tables(ThreadTables& thread);

// The options the evaluation reads, with their defaults; the protocol layer binds them.
struct EvalSettings {
    int32_t table_memory = 128;        // "Table Memory": megabytes for each thread's three caches
    int32_t king_safety = 72;         // "King Safety": weight of the king-attack table
    int32_t dynamism = 125;            // "Dynamism": scale of the positional terms, in per cent
    int32_t contempt = 16;            // "Contempt", centipawns
    int32_t white_contempt = 0;      // "White Contempt": contempt favours White, not the root side
    int32_t progress_threshold = 30;  // "Progress Threshold": fifty-move count where the fade starts
};
extern EvalSettings eval_settings;

// What the evaluation reads besides the position and the options: the settings of the running
// search, the noise seed and the sizes of the per-thread caches. One per process.
struct EvalContext {
    // The root search rewrites the contempt between iterations while workers evaluate, so
    // those two are atomics (relaxed on every read path).
    // [colour] packed bonus added to White's side of the sum (negative when Black is favoured).
    std::atomic<PackedScore> contempt_bonus[2] = {0, 0};
    // [colour] plain contempt, +c for the favoured side and -c for the other.
    std::atomic<int> contempt_value[2] = {0, 0};
    // Scale of the positional sum in 1/128, [middle game, endgame]; set by build_mode_eval_tables
    // (these are its values until the search's mode builder first runs).
    int positional_weight[2] = {128, 148};
    // Range of the per-position pseudo-random offset that weakens the play; 0 turns it off.
    int eval_noise = 0;
    // The "Contempt" the running search plays with (0 in analysis); set by the search before its
    // threads start. While it is positive the favoured side avoids trades with most pawns on.
    int search_contempt = 0;
    // Seed of the per-position noise; the protocol layer draws a new one for every game.
    uint64_t game_key = 0;
    // Index masks, shared because every thread's caches have the same sizes; each thread's
    // allocation writes them in turn, under the mutex.
    uint64_t eval_cache_mask = 0;
    uint64_t pawn_hash_mask = 0;
    std::mutex mask_mutex;
};
extern EvalContext eval_context;
void set_evaluation_contempt(int contempt);

// Contempt c for favoured_side (the side to move at the root, or White with "White Contempt"):
// that side's bonus is (10c, trunc(10c / 4)) millipawns, the other's the same from -c. In
// Monte-Carlo mode the packed bonuses are 0 and only the plain values remain.
void set_contempt(int favoured_side, int contempt, bool mcts);
// White-relative centipawns w less the discount for the leading side's pawn file span.
int span_drawishness(int w, int phase, int white_span, int black_span);
// The fifty-move fade: full value up to threshold, then linear to 0 at rule50 101.
int fade_by_rule50(int value, int rule50, int threshold);
