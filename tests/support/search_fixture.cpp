// tests/support/search_fixture.cpp: the in-process search set-up shared by the search tests.
#include "support/search_fixture.h"

#include <cstring>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "engine/log.h"
#include "engine/option_vars.h"
#include "engine/options.h"
#include "engine/report.h"
#include "eval/eval_tables.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "search/history.h"
#include "search/search_tables.h"
#include "search/search_thread.h"
#include "search/think.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "tt/tt.h"

namespace {
size_t tt_bytes_for_16_mb() { return size_t(262144) * sizeof(TTCluster); }
}  // namespace

void prepare_search() {
    static bool board_ready = false;
    if (!board_ready) {
        install_search_hooks();
        init_board_tables();
        build_recognisers();
        board_ready = true;
    }
    if (thread_pool.count != 1 || !thread_pool.threads || !thread_pool.threads[0].eval_cache || eval_settings.table_memory != 16) {
        search_settings.threads = 1;
        eval_settings.table_memory = 16;
        set_thread_count();
    }
    // 16 MB give a table of 12 MB; other suites may have left a larger or smaller one behind.
    if (!hash_table.table || hash_table.bytes != tt_bytes_for_16_mb()) tt_allocate(16);
    // Alpha-beta mode tables, whatever mode an earlier suite searched in.
    search_tables.mcts_mode = false;
    invalidate_mode_tables();
    build_mode_tables();
    // No contempt: a search run by an earlier suite leaves its root's contempt behind.
    set_contempt(White, 0, false);
    search_tables.null_move_enabled = search_settings.null_move != 0;
    search_tables.tb_piece_limit = 0;
    rebuild_evaluation_tables();
    build_bonus_tables();
}

bool root_from_fen(Position& pos, const char* fen, int thread) {
    if (!set_position(pos, fen)) return false;
    attach_thread_tables(pos, thread);
    pos.psq = psq_sum(pos);
    pos.phase = int16_t(phase_sum(pos));
    pos.extension_counter = -8;
    pos.static_eval = ScoreNone;
    return true;
}

void fresh_search_state() {
    tt_clear();
    // The generation steers replacement; suites that load or age the table leave others behind.
    hash_table.generation.store(0);
    SearchThread& t = thread_pool.threads[0];
    reset_histories(t);
    clear_killers_and_counters(t);
    t.nodes.store(0);
    // Cached evaluations steer the lazy evaluation of later positions, so they go too.
    std::memset(t.eval_cache, 0, (eval_context.eval_cache_mask + 1) * sizeof(EvalCacheEntry));
    std::memset(t.pawn_hash, 0, (eval_context.pawn_hash_mask + 1) * sizeof(PawnEntry));
    std::memset(t.mat_hash, 0, MaterialHashSize * sizeof(MaterialEntry));
    t.stop_flag.store(0);
    // No clock and no reports: the poll of thread 0 must never end a test search.
    set_time_points(search_state.timing.clock, now_seconds(), TimeUnlimited, TimeUnlimited, false, 100);
    search_state.time_up = 0;
    search_state.limits.quiet = true;
}

SearchLimits depth_limits(int depth, const char* searchmoves, bool quiet) {
    SearchLimits limits;
    limits.depth = depth;
    limits.searchmoves = searchmoves;
    limits.quiet = quiet;
    return limits;
}

Move move_from_text(const Position& pos, const char* text) {
    Move list[MaxMoves];
    const int n = generate_all(pos, list);
    for (int i = 0; i < n; ++i) {
        const Move m = list[i] & 0xffff;
        Position child;
        if (move_to_text(m) == text && make_move(pos, child, m)) return m;
    }
    return 0;
}

bool play_line(GameLine& line, const char* fen, const std::vector<const char*>& moves) {
    line.positions.clear();
    line.positions.reserve(moves.size() + 1);
    line.positions.emplace_back();
    if (!root_from_fen(line.positions[0], fen)) return false;
    for (const char* text : moves) {
        const Position& parent = line.positions.back();
        const Move m = move_from_text(parent, text);
        if (!m) return false;
        line.positions.emplace_back();
        Position& child = line.positions.back();
        make_move(parent, child, m);
        child.in_check = king_attacked(child, side_to_move(child));
    }
    Position& last = line.last();
    last.extension_counter = -8;
    last.static_eval = ScoreNone;
    return true;
}

SearchOutcome fixed_depth_search(Position& pos, int plies, int ply) {
    fresh_search_state();
    SearchOutcome out{};
    out.score = search_pv(pos, -ScoreNone, ScoreNone, 2 * plies, ply, out.pv, false);
    out.nodes = thread_pool.threads[0].nodes.load();
    return out;
}

SearchOutcome fixed_depth_search(const char* fen, int plies) {
    Position pos;
    if (!root_from_fen(pos, fen)) return SearchOutcome{ScoreNone, 0, {}};
    return fixed_depth_search(pos, plies, 0);
}
