// search/pv_search.cpp: the open-window search below the root. search_pv walks a node's moves
// with a PvNode record, searching the first move with the full window and the others with a
// null window first, and builds the principal variation; search_mcts is its form for the
// Monte-Carlo tree's valuations.
#include "search/search.h"

#include <algorithm>
#include <cstdlib>

#include "board/attacks.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "search/move_picker.h"
#include "search/node_tools.h"
#include "search/qsearch.h"
#include "search/search_settings.h"
#include "search/search_tables.h"
#include "search/search_thread.h"
#include "search/tb_search.h"
#include "search/think.h"
#include "tt/tt.h"

namespace {

// Everything one open-window node keeps while it walks its moves.
struct PvNode {
    Position* pos;
    SearchThread* thread;
    int alpha, beta, depth, ply;
    int phase, us, eval;
    bool in_check, improving, mcts_entry;
    Move* pv;
    TableInfo tt;
    Move killer1, killer2, counter;
    int best, count, searched, best_quiet;
    bool draw_result, cut_off;
    Move quiets[64], captures[32];
    int quiet_count, capture_count;
};

// Moves a PV node leaves unsearched at low depth: late quiet moves with poor history, and
// quiet moves onto squares where they lose material.
bool pv_prunes(const PvNode& node, Move m, bool check) {
    const Position& pos = *node.pos;
    const int kind = move_kind(m);
    const bool quiet = kind == KindNormal || kind == KindDouble ? pos.board[move_to(m)] == 0 : false;
    if (!quiet || check) return false;
    const int hs = history_sum(pos, m);
    if (hs >= 48000) return false;
    bool exempt_push = false;
    if (node.phase < 32 && is_pawn_move(pos, m)) {
        const int rr = relative_rank(node.us, move_to(m));
        const bool unattackable = (board_tables.pawn_attacks[node.us][move_to(m)] & pos.pieces[node.us ^ 1][Pawn]) == 0;
        exempt_push = rr == 5 || rr == 6 || (rr == 4 && unattackable);
    }
    if (m != node.killer1 && m != node.killer2 && m != node.counter && node.count >= node.depth + 5 && !exempt_push)
        return true;
    return is_bad_capture(pos, m);
}

enum class MoveOutcome { Skipped, Deferred, Searched, Stopped, CutOff };

// One move of a PV node: make, extend, search (reduced, null-window, then open), and book-keep.
// defer: on this pass a move another thread is already searching is put back.
MoveOutcome pv_search_move(PvNode& node, Move m, PickerStage stage, bool defer, bool mark_busy) {
    Position& pos = *node.pos;
    if (node.depth < 20 && is_under_promotion(m)) return MoveOutcome::Skipped;
    if (node.best > -MateBound && node.depth < 6 && !node.in_check && pv_prunes(node, m, gives_check(pos, m)))
        return MoveOutcome::Skipped;

    Position child;
    if (!make_search_move(pos, child, m)) return MoveOutcome::Skipped;
    const bool check = king_attacked(child, side_to_move(child));
    child.in_check = check;
    const bool tactical = is_tactical(pos, m);
    if (defer && node.count > 0 && stage != PickerStage::Captures) {
        TTHit hit{};
        if (tt_probe(child.key, hit) && hit.busy) return MoveOutcome::Deferred;
    }
    const bool listed_quiet = !node.in_check && !tactical && node.quiet_count < 63;
    if (listed_quiet) node.quiets[node.quiet_count++] = m;
    if (!node.in_check && tactical && node.capture_count < 31) node.captures[node.capture_count++] = m;

    int value;
    bool is_draw = false;
    Move child_pv[PvLength];
    child_pv[0] = 0;
    const int alpha = node.alpha, beta = node.beta, depth = node.depth, ply = node.ply;
    if (!tactical && child_is_draw(child, ply <= 1 ? 2 : 1)) {
        value = 0;
        is_draw = true;
    } else {
        // Extensions, bounded along the line by the extension counter: the sum of the line's
        // extensions in half-plies, -8 at the root. Below 2 x ply - ply / 2 a line may extend
        // about three half-plies for every two plies it travels, plus four plies of credit from the
        // root: a PV line follows its checks and singular moves, but a chain of them cannot
        // grow without end.
        int extension = 0;
        if (pos.extension_counter < 2 * ply - ply / 2) {
            if (check && (m == node.tt.move || !is_bad_capture(pos, m))) {
                extension = 2;
            } else if (!node.mcts_entry && m == node.tt.move && depth > 17 && bound_is_lower(node.tt.bound) &&
                       node.tt.depth >= depth - 7 && std::abs(node.tt.score) < 3900 && (ply < 50 || !node.in_check)) {
                const int singular_beta = node.tt.score - depth / 2;
                Move scratch[PvLength];
                const int singular_value =
                    search_nonpv(pos, singular_beta + 1, depth - 10, ply, scratch, m, SkipEarlyPruning, ExpectAll);
                if (stop_requested(pos)) return MoveOutcome::Stopped;
                pos.static_eval = node.eval;
                if (singular_value <= singular_beta) extension = 2;
            }
            if (child.phase == 0 && child.captured_type >= Knight) extension = 4;  // into a pawn ending
        }
        child.extension_counter = int16_t(child.extension_counter + extension);

        const int full = depth + extension - 2;
        const int open_depth = move_depth(m, full);
        if (mark_busy) tt_mark_busy(child.key, true);
        if (node.count == 0 || depth + extension < 4) {
            value = -search_pv(child, -beta, -alpha, full, ply + 1, child_pv, WithIid);
        } else {
            int reduction = 0;
            if (depth + extension > 5 && !tactical) {
                reduction = search_tables.lmr_prune[node.improving][std::min(depth, 127)][std::min(node.count + 1, 63)];
                if (m == node.counter || m == node.killer1 || m == node.killer2 || pawn_reaches(pos, m, 5))
                    reduction -= 2;
                reduction = std::max(reduction + history_adjustment(pos, m), 0);
                if (reduction >= 2 && depth <= 15 && piece_offered_in_middle_game(pos, m, node.phase)) reduction -= 2;
            }
            bool done = false;
            if (reduction >= 2) {
                const int reduced_depth = std::max(full - reduction, 2);
                value = reduced_search(pos, child, alpha, move_depth(m, reduced_depth), reduction, ply + 1, child_pv);
                done = value <= alpha || stop_requested(pos);
            }
            if (!done) {
                value = -search_nonpv(child, -alpha, full, ply + 1, child_pv, NoExcludedMove, EarlyPruning, ExpectCut);
                if (value > alpha && !stop_requested(pos))
                    value = -search_pv(child, -beta, -alpha, open_depth, ply + 1, child_pv, WithIid);
            }
        }
        if (mark_busy) tt_mark_busy(child.key, false);
        if (stop_requested(pos)) return MoveOutcome::Stopped;
    }

    // The first move failing low was ordered too high by its continuation history.
    if (node.count == 0 && !tactical && !node.in_check && depth <= 30 && value <= alpha)
        continuation_malus(pos, m, search_tables.cont_bonus[bonus_index(depth)]);
    ++node.count;
    ++node.searched;

    if (value > node.best) {
        node.best = value;
        node.draw_result = is_draw;
        if (ply == 1 && value <= alpha) copy_pv(node.pv, m, child_pv);  // the root still shows a line
        if (value > alpha) {
            copy_pv(node.pv, m, child_pv);
            node.alpha = value;
            if (listed_quiet) node.best_quiet = node.quiet_count - 1;
            if (value < beta) {
                // The interim lower bound lets other threads see the progress; a repetition
                // depends on the path, so it is not recorded.
                if (!is_draw) tt_store(pos.key, depth, score_to_tt(value, ply), BoundLower, m, 2);
            } else {
                if (node.in_check)
                    record_check_cutoff(*node.thread, ply, m);
                else if (!tactical)
                    record_quiet_cutoff(*node.thread, pos, ply, m);
                node.cut_off = true;
                return MoveOutcome::CutOff;
            }
        }
    }
    return MoveOutcome::Searched;
}

int pv_node(Position& pos, int alpha, int beta, int depth, int ply, Move* pv, bool no_iid, bool mcts_entry) {
    SearchThread& thread = thread_of(pos);

    // 1. Entry.
    pv[0] = 0;
    if (stop_requested(pos)) return 0;
    pos.lmr_marker = 0;
    pos.move_history_score = 0;
    pos.search_ply = uint8_t(ply);
    if (pos.thread_id == 0 && periodic_check()) return 0;
    pos.static_eval = ScoreNone;
    const bool in_check = pos.in_check != 0;
    // Mate-distance bounds. The store at the end judges the result by the caller's alpha.
    const int window_alpha = std::max(alpha, ply - MateScore);
    beta = std::min(beta, MateScore - 1 - ply);
    if (window_alpha >= beta) return window_alpha;
    if (depth < 2 || ply >= DeepestSearchPly) return qsearch(pos, window_alpha, beta, 0, ply, pv);

    // 2-3. Table (only a position without moves is final here), tablebases, evaluation.
    TableInfo tt = probe_table(pos.key, ply);
    if (tt.found && bound_has_no_moves(tt.bound)) return tt.score;
    int tb_value;
    if (tablebase_score(pos, depth, ply, tb_value)) return tb_value;
    int eval = ScoreNone;
    if (!in_check) {
        eval = evaluate(pos, -35000, 35000);
        pos.static_eval = eval;
    }

    // 4. Hopeless at low depth: the quiescence search decides.
    if (depth < 4 && !in_check && eval + 125 < window_alpha) return qsearch(pos, window_alpha, beta, 0, ply, pv);

    // 5. Internal iterative deepening.
    if (!mcts_entry && depth >= 12 && !no_iid && !(tt.move && tt.depth >= depth / 2)) {
        Move scratch[PvLength];
        search_pv(pos, window_alpha - 5, beta, depth - 4, ply, scratch, NoIid);
        if (stop_requested(pos)) return 0;
        pos.static_eval = eval;
        pos.search_ply = uint8_t(ply);
        tt = probe_table(pos.key, ply);
    }

    // Move loop.
    PvNode node;
    node.pos = &pos;
    node.thread = &thread;
    node.alpha = window_alpha;
    node.beta = beta;
    node.depth = depth;
    node.ply = ply;
    node.phase = std::min<int>(pos.phase, 96);
    node.us = side_to_move(pos);
    node.eval = eval;
    node.in_check = in_check;
    node.improving = improving_at(pos, ply, eval);
    node.mcts_entry = mcts_entry;
    node.pv = pv;
    node.tt = tt;
    // In check the last in-check cut-off is the first killer for the whole node.
    node.killer1 = in_check ? Move(thread.killers[ply][2]) : Move(thread.killers[ply][0]);
    node.killer2 = in_check ? Move(thread.killers[ply][0]) : Move(thread.killers[ply][1]);
    clear_grandchild_killers(thread, ply);
    node.counter = counter_move_of(thread, pos);
    node.best = -ScoreNone;
    node.count = node.searched = 0;
    node.best_quiet = -1;
    node.draw_result = node.cut_off = false;
    node.quiet_count = node.capture_count = 0;

    MovePicker picker;
    picker_start(picker, pos, in_check ? PickerMode::Evasions : PickerMode::Plain, depth, tt.move, node.killer1,
                 node.killer2, node.counter);

    // With several helpers, a worker leaves moves that another thread is searching for later,
    // so the threads spread over different subtrees.
    const bool spread = thread_pool.count > 2 && !search_tables.mcts_mode && !mcts_entry;
    const bool defer = spread && pos.thread_id != 0;
    Move deferred[MaxMoves];
    int deferred_count = 0;
    for (Move m = next_move(picker); m != 0; m = next_move(picker)) {
        const MoveOutcome outcome = pv_search_move(node, m, picker.stage, defer, spread);
        if (outcome == MoveOutcome::Stopped) return 0;
        if (outcome == MoveOutcome::CutOff) break;
        if (outcome == MoveOutcome::Deferred && deferred_count < MaxMoves) deferred[deferred_count++] = m;
    }
    for (int i = 0; i < deferred_count && !node.cut_off && node.best < beta; ++i) {
        const MoveOutcome outcome = pv_search_move(node, deferred[i], PickerStage::None, false, spread);
        if (outcome == MoveOutcome::Stopped) return 0;
    }

    // Histories, then the store.
    if (stop_requested(pos)) return 0;
    if (node.searched == 0) {
        const int result = in_check ? ply - MateScore : 0;
        tt_store(pos.key, depth, score_to_tt(result, ply), BoundNoMoves, 0, 0);
        return result;
    }
    if (node.capture_count && pv[0])
        update_capture_histories(thread, pos, node.captures, node.capture_count, pv[0], depth);
    if (depth <= 30 && node.best_quiet >= 0) {
        const int butterfly_bonus = search_tables.history_bonus[bonus_index(depth)];
        const int cont_bonus = search_tables.cont_bonus[bonus_index(depth)];
        for (int i = 0; i < node.quiet_count; ++i) {
            if (i == node.best_quiet)
                quiet_history_bonus(pos, node.quiets[i], butterfly_bonus, cont_bonus);
            else
                quiet_history_malus(pos, node.quiets[i], butterfly_bonus, cont_bonus);
        }
    }
    if (node.draw_result) return node.best;
    if (node.best > alpha) {
        if (node.best < beta)
            tt_store(pos.key, depth, score_to_tt(node.best, ply), BoundExact, pv[0], 2);
        else
            tt_store(pos.key, depth, score_to_tt(node.best, ply), BoundLower, pv[0], 1);
    } else {
        tt_store(pos.key, depth, score_to_tt(node.best, ply), BoundUpper, 0, 0);
    }
    return node.best;
}

}  // namespace

int search_pv(Position& pos, int alpha, int beta, int depth, int ply, Move* pv, bool no_iid) {
    return pv_node(pos, alpha, beta, depth, ply, pv, no_iid, false);
}

int search_mcts(Position& pos, int alpha, int beta, int depth, int ply, Move* pv) {
    return pv_node(pos, alpha, beta, depth, ply, pv, true, true);
}
