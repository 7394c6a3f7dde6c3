// search/search.cpp: the null-window search below the root, search_nonpv, with the full set of
// prunings and extensions as named pieces. The open-window search is in pv_search.cpp; both run
// on the calling thread's own Position chain and allocate nothing.
#include "search/search.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "board/attacks.h"
#include "board/keys.h"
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

// ---- Pieces of search_nonpv ----

// Static (reverse futility) returns near the horizon: the estimate stands so far above beta
// that no move has to be searched to prove the cut-off. True with the node's value in value.
// Where the shallow return was tried and refused the null move is ruled out too: a position
// that fails that test with a threat pending is no place to pass.
bool static_return(const Position& pos, int beta, int depth, int eval, int estimate, int phase, bool improving,
                   bool& null_allowed, int& value) {
    if (depth > 12 || beta < -9999 || eval < beta) return false;
    // After the opponent's pawn reached its seventh rank the shift is phase - 96 (zero or
    // below), and it is subtracted: the returns get up to a pawn more room as material comes off.
    const int seventh_rank_shift = last_move_reached_seventh(pos) ? phase - 96 : 0;
    if (estimate - seventh_rank_shift - (search_tables.static_margin - 10 * improving) * depth >= beta) {
        value = estimate;
        return true;
    }
    if (depth > 5) return false;
    const int shallow = estimate - 15 * depth - seventh_rank_shift;
    if (shallow >= beta && !opponent_threatens(pos)) {
        value = shallow;
        return true;
    }
    null_allowed = false;
    return false;
}

// The null move: if the opponent, moving twice, still cannot bring a reduced search below
// beta, the node fails high. True with the node's value in value (0 when the thread stopped,
// which the caller discards). depth grows by two when the threat found here answers a deep
// reduction of the parent.
bool null_move_cuts(Position& pos, int beta, int& depth, int ply, int eval, int estimate, int phase, bool cut_node,
                    int& value) {
    const bool parent_moved = pos.previous && pos.previous->last_move != 0;
    if (depth < 6 || !has_piece_material(pos, side_to_move(pos)) || !parent_moved ||
        (depth <= 22 && eval < beta - 7 * depth + 84))
        return false;
    // In half-plies: a quarter of the depth plus a base of 19/4 (the reduced search is never
    // trivially shallow), one more per 80 above beta up to five (the further ahead, the less
    // a pass can hide), and one more while pieces remain (phase above 23), where zugzwang,
    // the null move's blind spot, is rare.
    const int reduction = (depth + std::min(estimate - beta, 400) / 20 + 4 * (phase > 23) + 19) / 4;
    Position child;
    make_search_move(pos, child, 0);
    ++thread_of(pos).null_moves;
    Move child_pv[PvLength];
    const int child_value = depth - reduction > 1
                                ? search_nonpv(child, 1 - beta, depth - reduction, ply + 1, child_pv, NoExcludedMove,
                                               SkipEarlyPruning, !cut_node)
                                : qsearch(child, -beta, 1 - beta, 0, ply, child_pv);
    value = 0;
    if (stop_requested(pos)) return true;
    // A mate found after passing proves nothing about the real position.
    const int null_value = child_value < -29000 ? beta : -child_value;
    // The parent reduced the move to here, yet passing loses a lot: report the threat so the
    // parent searches that move again, or, after a deep reduction (marker 4 or more, see the
    // late-move reductions), look deeper here.
    const Position* parent = pos.previous;
    if (parent && parent->lmr_marker && null_value < beta - 125) {
        if (parent->lmr_marker < 4) {
            value = null_value;
            return true;
        }
        depth += 2;
    }
    if (null_value < beta) return false;
    value = null_value;
    if (depth < 15) return true;
    if (phase >= 9 && depth < 25) return true;
    // Few pieces (zugzwang) or a deep node: confirm with a real search.
    Move scratch[PvLength];
    const int verified =
        search_nonpv(pos, beta, depth - reduction - 2, ply, scratch, NoExcludedMove, SkipEarlyPruning, ExpectAll);
    value = 0;
    if (stop_requested(pos)) return true;
    pos.static_eval = eval;
    value = null_value;
    return verified >= beta;
}

// What the pruning tests decided about a move of a null-window node.
enum class QuietPrune {
    Search,       // search the move
    Drop,         // leave it out; it does not count as a tried move
    DropCounted,  // leave it out, but count it, so later moves are reduced as if it was tried
    DropRest,     // the same, and the rest of the quiet list goes too
};

// Late-move, history, futility and exchange pruning of a move that cannot cut off by force.
// count: moves tried so far; lmp: the move count after which late quiet moves go.
QuietPrune prune_move(const Position& pos, Move m, PickerStage stage, bool tactical, bool check_hint, int beta,
                      int depth, int phase, int eval, bool improving, bool in_check, int count, int lmp) {
    const bool quiet =
        !tactical && !(phase < 32 && pawn_reaches(pos, m, 5)) && stage != PickerStage::Checks && !check_hint;
    if (!quiet) return depth < 15 && see_below(pos, m, -42 * depth) ? QuietPrune::Drop : QuietPrune::Search;
    const int history = history_sum(pos, m);
    if (count > lmp && depth <= 20 && !in_check && history < 60000)
        return stage == PickerStage::Quiets && count + 1 >= 2 * lmp ? QuietPrune::DropRest : QuietPrune::DropCounted;
    // The depth the move would be searched to after its reduction, the scale of the tests below.
    const int predicted_depth =
        std::max(depth - 2 - search_tables.lmr_prune[improving][std::min(depth, 127)][std::min(count + 1, 63)], 0);
    if (predicted_depth <= 6 && history_is_weak(pos, m)) return QuietPrune::DropCounted;
    if (predicted_depth <= 12 && !in_check && eval + 32 * predicted_depth + 120 < beta) return QuietPrune::Drop;
    if (predicted_depth <= 16 && see_below(pos, m, PruneExchangeThreshold[predicted_depth]) && history < 60000)
        return QuietPrune::Drop;
    return QuietPrune::Search;
}

// Checks: one half-ply, more for a check with a strong history, for the table move near the
// horizon, and for a check that follows a check of the same side while a draw would do
// (beta <= 0): a series of checks, perhaps a perpetual, is seen to its end.
int check_extension(const Position& pos, Move m, Move tt_move, int beta, int depth) {
    const bool checked_before = pos.previous && pos.previous->in_check;
    return 1 + (history_sum(pos, m) > 72002) + (m == tt_move && depth <= 12) + (checked_before && beta <= 0);
}

// A pawn running to its sixth rank or beyond, past every enemy pawn that could stop it, in an
// ending, with the square ahead free of enemy pieces.
bool passer_push_extends(const Position& pos, Move m, PickerStage stage, Move tt_move, int depth, int phase, int us) {
    const Square to = move_to(m);
    if (phase > 24 || !is_pawn_move(pos, m) || relative_rank(us, to) < 5 || !beyond_enemy_pawns(pos, us, to) ||
        depth < 7 || depth > 12 || move_kind(m) != KindNormal || stage == PickerStage::PutBack)
        return false;
    if (m != tt_move && stage != PickerStage::Captures && stage != PickerStage::Evasions && is_bad_capture(pos, m))
        return false;
    const Piece front = pos.board[us == White ? to + 8 : to - 8];
    return front == 0 || piece_color(front) == us;
}

enum class SingularOutcome { Searched, Stopped, FailHigh };

// The table move's extensions: one half-ply when its entry is deep enough, two more when the
// singular test finds every other move clearly worse. With every other move failing high too,
// a node expected to cut off does so at once (FailHigh). Adds to extension.
SingularOutcome table_move_extension(Position& pos, Move m, const TableInfo& tt, int beta, int depth, int ply,
                                     int eval, int estimate, bool tt_lower_singular, bool cut_node, int& extension) {
    const bool eval_far = std::abs(estimate) > 399 || estimate >= beta + 65;
    const bool tt_deep = tt.depth >= depth - 8 || (bound_is_lower(tt.bound) && tt.depth >= depth - 11);
    if (extension == 0 && !eval_far && !(depth > 12 && bound_is_lower(tt.bound))) extension += tt_deep;
    const bool tt_strong = tt.score >= beta + 50 || std::abs(tt.score) > 3899;
    if (extension > 1 || !tt_lower_singular || tt_strong || depth <= 12) return SingularOutcome::Searched;
    const int singular_beta = tt.score - std::max(depth / 2, 8);
    int singular_depth = depth - depth / 4 - 6;
    if (singular_depth & 1) singular_depth -= 1;
    Move scratch[PvLength];
    const int singular_value =
        search_nonpv(pos, singular_beta + 1, singular_depth, ply, scratch, m, SkipEarlyPruning, cut_node);
    if (stop_requested(pos)) return SingularOutcome::Stopped;
    pos.static_eval = eval;
    if (singular_value <= singular_beta)
        extension += 2;
    else if (singular_value > beta && cut_node)
        return SingularOutcome::FailHigh;
    return SingularOutcome::Searched;
}

}  // namespace

uint64_t null_moves_made() {
    uint64_t sum = 0;
    for (int i = 0; i < thread_pool.count; ++i) sum += thread_pool.threads[i].null_moves;
    return sum;
}

int search_nonpv(Position& pos, int beta, int depth, int ply, Move* pv, Move excluded, bool skip_early_pruning,
                 bool cut_node) {
    SearchThread& thread = thread_of(pos);

    // 1. Entry. The killers are read before any nested search of this ply can change them.
    const Move killer1 = thread.killers[ply][0], killer2 = thread.killers[ply][1];
    const Move check_cutoff_move = thread.killers[ply][2];
    pv[0] = 0;
    if (stop_requested(pos)) return 0;
    pos.lmr_marker = 0;
    pos.move_history_score = 0;
    if (pos.thread_id == 0 && periodic_check()) return 0;

    // 2. Mate-distance pruning: no line from here beats a mate at this ply.
    pos.static_eval = ScoreNone;
    const int mate_alpha = std::max(beta - 1, ply - MateScore);
    beta = std::min(beta, MateScore - 1 - ply);
    if (mate_alpha >= beta) return mate_alpha;
    if (ply >= DeepestSearchPly) return qsearch(pos, beta - 1, beta, 0, ply, pv);

    // 3-4. The singular search keeps its own entries; the horizon is the quiescence search's.
    const Key key = excluded ? excluded_key(pos.key, excluded) : pos.key;
    if (depth <= 1) return qsearch(pos, beta - 1, beta, 0, ply, pv);
    const bool in_check = pos.in_check != 0;
    const int us = side_to_move(pos);
    const int phase = std::min<int>(pos.phase, 96);

    // 5. Table cut-off. A quiet table move that cuts is treated like a searched cut-off.
    TableInfo tt = probe_table(key, ply);
    if (tt.found && tt.depth >= depth &&
        ((tt.score < beta && bound_is_upper(tt.bound)) || (tt.score >= beta && bound_is_lower(tt.bound)))) {
        if (tt.move && bound_is_lower(tt.bound) && tt.score >= beta && pos.board[move_to(tt.move)] == 0 &&
            move_kind(tt.move) <= KindDouble)
            record_tt_cutoff(thread, pos, ply, tt.move, search_tables.history_bonus[bonus_index(depth)],
                             search_tables.cont_bonus[bonus_index(depth)]);
        return tt.score;
    }

    // 6. Tablebases.
    int tb_value;
    if (tablebase_score(pos, depth, ply, tb_value)) return tb_value;

    // 7. Static evaluation: the lazy window widens with depth, since deeper nodes use the value
    // for larger margins. The estimate is the evaluation moved to the table's score where the
    // entry's bound says the true value lies beyond it.
    int eval = ScoreNone;
    if (!in_check) {
        if (depth >= 18)
            eval = evaluate(pos, -35000, 35000);
        else if (depth >= 5)
            eval = evaluate(pos, beta - 10 * depth - 253, beta + 10 * depth + 253);
        else
            eval = evaluate(pos, beta - 200, beta + 200);
        pos.static_eval = eval;
    }
    int estimate = eval;
    if (!in_check && tt.found &&
        ((bound_is_lower(tt.bound) && tt.score > eval) || (bound_is_upper(tt.bound) && tt.score < eval)))
        estimate = tt.score;
    const bool improving = improving_at(pos, ply, eval);

    // 8. Early pruning, not in check.
    if (!in_check) {
        // 8a. Far ahead against a harmless opponent: look less deep.
        if (eval > beta && depth >= 5 && estimate >= 351 && eval >= 351 && opponent_is_harmless(pos) && !search_tables.mcts_mode)
            depth -= 2;

        // 8b. Static returns and the null move.
        if (!skip_early_pruning && estimate >= beta && std::abs(beta) <= TablebaseWin && search_tables.null_move_enabled) {
            bool null_allowed = true;
            int value;
            if (static_return(pos, beta, depth, eval, estimate, phase, improving, null_allowed, value)) return value;
            if (null_allowed && null_move_cuts(pos, beta, depth, ply, eval, estimate, phase, cut_node, value))
                return value;
        }
    }

    // 9. Internal iterative deepening: find a move to search first.
    if (depth >= 13 && !skip_early_pruning && (!tt.move || tt.depth < depth / 2 - 4) && eval + 100 >= beta) {
        int iid_depth = 3 * depth / 4 - 4;
        if (iid_depth & 1) iid_depth -= 1;
        Move scratch[PvLength];
        search_nonpv(pos, beta, iid_depth, ply, scratch, NoExcludedMove, SkipEarlyPruning, cut_node);
        if (stop_requested(pos)) return 0;
        pos.static_eval = eval;
        tt = probe_table(key, ply);
    }
    // Judged here, after the depth changes of step 8 and the re-probe of step 9, rather than at
    // the first probe: the singular test runs at this node's final depth (its depth > 12 test,
    // the reduced depth and the margin all use it), so the entry must be deep enough for that
    // depth. An entry written by another thread since the first probe counts too; an entry from
    // the iterative deepening above never does (its depth is at most 3 x depth / 4 - 4, below
    // depth - 7 for every depth above 12).
    const bool tt_lower_singular =
        tt.found && bound_is_lower(tt.bound) && !excluded && tt.move && tt.depth >= depth - 7;

    // 10. Move loop set-up. In check the last in-check cut-off leads the killers.
    clear_grandchild_killers(thread, ply);
    const Move counter = counter_move_of(thread, pos);
    int best = -ScoreNone;
    bool futile = false, pawn_rule = false;
    PickerMode mode = PickerMode::Plain;
    Move pick_killer1 = killer1, pick_killer2 = killer2;
    if (in_check) {
        mode = PickerMode::Evasions;
        pick_killer1 = check_cutoff_move;
        pick_killer2 = killer1;
    } else if (depth <= 13 && eval + 32 * depth - 23 < beta && has_piece_material(pos, us ^ 1)) {
        // A futile node: quiet moves cannot reach beta; try captures, checks and pushes, and
        // let the estimate stand as the result if nothing beats it.
        futile = true;
        if (eval + 32 * depth + 27 >= beta)
            mode = depth <= 5 ? PickerMode::FutileKillers : PickerMode::FutileKillersPutBack;
        else
            mode = depth <= 5 ? PickerMode::Futile : PickerMode::FutilePutBack;
        best = eval + (32 * depth - 23) / 2;
        pawn_rule = depth < 8 && eval + 42 * depth + 57 < beta;
    }
    MovePicker picker;
    picker_start(picker, pos, mode, depth, tt.move, pick_killer1, pick_killer2, counter);
    const int lmp = search_tables.lmp[improving][std::min(depth - int(cut_node) - 1, 23)];
    const Move reverse = reverse_move(pos, beta, ply);

    Move quiets[64], captures[32];
    int quiet_count = 0, capture_count = 0, best_quiet = -1;
    int count = 0, searched = 0;
    bool tt_capture = false, draw_result = false, reverse_skipped = false;
    Move child_pv[PvLength];

    // 11. The move loop.
    for (Move m = next_move(picker); m != 0; m = next_move(picker)) {
        const PickerStage stage = picker.stage;

        // 11a. Moves left out.
        if (m == excluded) continue;
        if (depth < 31 && is_under_promotion(m)) continue;
        // Before the move is made, checks are judged by the cheap test (a promotion counts as
        // the pawn); after it, by the child's king itself.
        const bool check_hint = gives_check(pos, m);
        if (pawn_rule && is_pawn_move(pos, m) && relative_rank(us, move_from(m)) != 6 && !check_hint) {
            ++count;
            continue;
        }
        if (m == reverse) {
            reverse_skipped = true;
            continue;
        }
        const bool tactical = is_tactical(pos, m);

        // 11b. Late-move, history, futility and exchange pruning.
        if (best > -MateBound && stage != PickerStage::Captures && depth <= 23) {
            const QuietPrune prune = prune_move(pos, m, stage, tactical, check_hint, beta, depth, phase, eval,
                                                improving, in_check, count, lmp);
            if (prune != QuietPrune::Search) {
                if (prune != QuietPrune::Drop) ++count;
                if (prune == QuietPrune::DropRest) picker.cursor = picker.end;
                continue;
            }
        }

        // 11c. Make the move and classify it.
        Position child;
        if (!make_search_move(pos, child, m)) continue;
        const bool check = king_attacked(child, side_to_move(child));
        child.in_check = check;
        if (!in_check && !tactical && quiet_count < 63) quiets[quiet_count++] = m;
        if (!in_check && tactical && capture_count < 31) captures[capture_count++] = m;
        if (m == tt.move && tactical) tt_capture = true;

        int value;
        bool is_draw = false;
        child_pv[0] = 0;
        // 11d. Draws. Near the root a single repetition may be a line the game never takes,
        // so two are needed there.
        if (!tactical && child_is_draw(child, ply <= 1 ? 2 : 1)) {
            value = 0;
            is_draw = true;
        } else {
            // 11e. Extensions, at most two half-plies; a capture into a pawn ending gets four.
            int extension = check ? check_extension(pos, m, tt.move, beta, depth) : 0;
            if (extension <= 1 && passer_push_extends(pos, m, stage, tt.move, depth, phase, us)) extension += 2;
            if (m == tt.move && depth > 3 && !in_check) {
                const SingularOutcome singular = table_move_extension(pos, m, tt, beta, depth, ply, eval, estimate,
                                                                      tt_lower_singular, cut_node, extension);
                if (singular == SingularOutcome::Stopped) return 0;
                if (singular == SingularOutcome::FailHigh) return beta;
            }
            extension = std::min(extension, 2);
            int new_depth = depth + extension;
            if (child.phase == 0 && child.captured_type >= Knight) new_depth = depth + 4;

            // 11f. Late-move reductions.
            const bool reducible = count > 0 && new_depth >= 7 && stage != PickerStage::Captures &&
                                   !(tactical && check && !in_check) && !(tactical && stage == PickerStage::Evasions);
            if (reducible) {
                int reduction = search_tables.lmr[improving][std::min(depth, 127)][std::min(count, 63)];
                if (tactical) reduction -= 5;
                reduction += tt_capture;
                if (cut_node) reduction += !in_check && depth > 10 ? 2 + (depth > 14) + (depth > 21) : 1;
                if (!tactical) {
                    if (depth < 23 && pawn_reaches(pos, m, 5))
                        reduction -= 2;
                    else if (m == killer1 || m == killer2 || m == counter)
                        reduction -= 1;
                    reduction += history_adjustment(pos, m);
                    if (!in_check && reduction > 1 && !cut_node && piece_offered_in_middle_game(pos, m, phase))
                        reduction -= 2;
                }
                if (reduction < 2) reduction = 0;
                const int reduced_depth = move_depth(m, new_depth - 2 - reduction);
                value = reduced_search(pos, child, beta - 1, reduced_depth, reduction, ply + 1, child_pv);
                if (stop_requested(pos)) return 0;
                if (reduction > 7 && value >= beta && new_depth > 9) {
                    // A heavily reduced move that held: check it four half-plies short of full
                    // depth (new_depth - 6 against new_depth - 2), and mark it so: a marker of 4
                    // or more makes the child's null move look deeper instead of returning.
                    pos.lmr_marker = 4;
                    value = -search_nonpv(child, 1 - beta, new_depth - 6, ply + 1, child_pv, NoExcludedMove,
                                          EarlyPruning, ExpectCut);
                    pos.lmr_marker = 0;
                    if (stop_requested(pos)) return 0;
                }
                if (reduction >= 1 && value >= beta)
                    value = -search_nonpv(child, 1 - beta, new_depth - 2, ply + 1, child_pv, NoExcludedMove,
                                          SkipEarlyPruning, !cut_node);
            } else {
                const int child_depth = move_depth(m, new_depth - 2);
                value = -search_nonpv(child, 1 - beta, child_depth, ply + 1, child_pv, NoExcludedMove, EarlyPruning,
                                      !cut_node);
                if (count == 0 && !tactical && !in_check && !excluded && depth < 32 && value < beta &&
                    eval > beta - 55 && !stop_requested(pos))
                    continuation_malus(pos, m, search_tables.cont_bonus[bonus_index(depth)]);
            }
            if (stop_requested(pos)) return 0;
        }
        ++count;
        ++searched;

        // 11g. Best and cut-off.
        if (value > best) {
            best = value;
            draw_result = is_draw;
            if (value >= beta) {
                pv[0] = m;
                pv[1] = 0;
                if (in_check) {
                    record_check_cutoff(thread, ply, m);
                } else if (!tactical && !excluded) {
                    record_quiet_cutoff(thread, pos, ply, m);
                    best_quiet = quiet_count - 1;
                }
                break;
            }
        }
    }

    // 12. Result: mate or stalemate, histories, the store.
    if (stop_requested(pos)) return 0;
    int result = best;
    if (excluded) {
        result = std::max(best, beta - 1);
    } else if (searched == 0 && (!futile || !has_legal_move(pos))) {
        // Only the reverse move was left: nothing is known, and nothing is stored.
        if (reverse_skipped) return beta - 1;
        // A futile node generates no plain quiet moves, so it asks whether any move exists
        // before it calls the position stalemate; otherwise the estimate stands below.
        result = in_check ? ply - MateScore : 0;
        tt_store(key, depth, score_to_tt(result, ply), BoundNoMoves, 0, cut_node);
        return result;
    }
    if (capture_count && pv[0]) update_capture_histories(thread, pos, captures, capture_count, pv[0], depth);
    if (depth < 31 && best_quiet >= 0) {
        const int butterfly_bonus = search_tables.history_bonus[bonus_index(depth - 1)];
        const int cont_bonus = search_tables.cont_bonus[bonus_index(depth)];
        if (eval > beta - 55)
            for (int i = 0; i < best_quiet; ++i) quiet_history_malus(pos, quiets[i], butterfly_bonus, cont_bonus);
        quiet_history_bonus(pos, quiets[best_quiet], butterfly_bonus, cont_bonus);
    }
    if (draw_result) return result;
    if (result < beta)
        tt_store(key, depth, score_to_tt(result, ply), BoundUpper, 0, cut_node);
    else
        tt_store(key, depth, score_to_tt(result, ply), BoundLower, pv[0], cut_node);
    return result;
}
