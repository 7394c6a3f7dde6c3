// search/root_search.cpp: the root of the alpha-beta search. The root move list (the picker's
// order, legal moves only, restricted by "searchmoves"), the root move loop with its own
// reductions, and the re-ordering of the list for the next iteration.
#include "search/root_search.h"

#include <algorithm>
#include <cstring>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "search/move_picker.h"
#include "search/multipv.h"
#include "search/search.h"
#include "search/search_hooks.h"
#include "search/search_settings.h"
#include "search/search_tables.h"
#include "search/search_thread.h"
#include "search/think.h"
#include "search/time_manager.h"
#include "tt/tt.h"

namespace {

bool is_capture(const Position& pos, Move m) {
    const Piece p = pos.board[move_to(m)];
    return p != 0 && piece_color(p) != side_to_move(pos) && move_kind(m) != KindCastle;
}
bool is_quiet_root_move(const Position& pos, Move m) {
    return !is_promotion(m) && move_kind(m) != KindEnPassant && pos.board[move_to(m)] == 0;
}

// Squares of a side's sixth to eighth ranks that no enemy pawn can reach or attack by advancing:
// a pawn arriving there can only be stopped by pieces.
Bitboard passed_pawn_zone(const Position& pos, int side) {
    Bitboard path = pos.pieces[side ^ 1][Pawn];  // the enemy pawns and every square ahead of them
    if (side == White) {
        for (int i = 0; i < 6; ++i) path |= path >> 8;
        return 0xffffff0000000000ULL & ~(path | black_pawn_attacks(path));
    }
    for (int i = 0; i < 6; ++i) path |= path << 8;
    return 0x0000000000ffffffULL & ~(path | white_pawn_attacks(path));
}


// After each root search: the best move first, then captures and promotions in their
// current order, then quiet moves by butterfly history, so that the next iteration meets the
// likely refutations of alpha early.
void reorder_root_moves(SearchThread& th, const Position& root, Move best) {
    RootMove* rm = th.root_moves;
    int count = 0;
    while (rm[count].move) ++count;
    int best_index = 0;
    for (int i = 0; i < count; ++i)
        if ((rm[i].move & MoveWordMask) == (best & MoveWordMask)) best_index = i;
    const RootMove moved = rm[best_index];
    for (int i = best_index; i > 0; --i) rm[i] = rm[i - 1];
    rm[0] = moved;

    int i = 0;
    for (; i < count && (i < 2 || is_capture(root, rm[i].move) || is_promotion(rm[i].move) ||
                         move_kind(rm[i].move) == KindEnPassant);
         ++i)
        rm[i].score = 65000;
    for (; i < count; ++i) {
        const Move m = rm[i].move;
        rm[i].score = (*root.butterfly_history)[root.board[move_from(m)]][m & 4095];
    }
    for (int a = 2; a < count; ++a) {
        if (!is_quiet_root_move(root, rm[a].move)) continue;
        for (int b = a + 1; b < count; ++b)
            if (is_quiet_root_move(root, rm[b].move) && rm[b].score > rm[a].score) std::swap(rm[a], rm[b]);
    }
}

}  // namespace

int build_root_moves(const Position& root, const char* searchmoves, RootMove* out) {
    TTHit hit{};
    const Move tt_move = tt_probe(root.key, hit) ? (hit.move & MoveWordMask) : 0;
    MovePicker mp;
    picker_start(mp, root, PickerMode::Plain, 20, tt_move, 0, 0, 0);
    int count = 0, winning = 0, safe_checks = 0;
    Move winning_move = 0, check_move = 0;
    const bool restricted = searchmoves && searchmoves[0];
    for (Move m = next_move(mp); m; m = next_move(mp)) {
        m &= MoveWordMask;
        Position child;
        if (!make_move(root, child, m)) continue;
        if (see_value(root, m) > 0) {
            ++winning;
            winning_move = m;
        }
        if (gives_check(root, m) && !is_bad_capture(root, m)) {
            ++safe_checks;
            check_move = m;
        }
        if (restricted && !std::strstr(searchmoves, move_to_text(m).c_str())) continue;
        if (count < MaxRootMoves - 1) out[count++] = RootMove{m, 0, 0};
    }
    out[count] = RootMove{0, 0, 0};
    search_state.single_good_move = 0;
    if (winning == 1 && (safe_checks == 0 || (safe_checks == 1 && check_move == winning_move)))
        search_state.single_good_move = winning_move;
    return count;
}

int root_search(Position& root, int depth, int alpha, int beta, Move* pv) {
    SearchThread& th = thread_of(root);
    const bool main = root.thread_id == 0;
    pv[0] = 0;
    if (stop_requested(root)) return 0;

    root.static_eval = root.in_check ? ScoreNone : evaluate(root, -35000, 35000);
    root.search_ply = 0;
    root.extension_counter = -8;
    root.move_history_score = 0;

    const int multipv = search_settings.multipv;
    if (main) {
        if (depth == 2 || depth == 3) multipv_reset();
        search_state.currmove_reporting = depth >= 12 && search_settings.minimal_reporting == 0 &&
                             now_seconds() - search_state.timing.clock.start > 3.0 && !search_state.limits.quiet;
        if (periodic_check()) return 0;
        search_state.current_root_move = 0;
    }

    const int us = side_to_move(root);
    const int phase = std::min<int>(root.phase, 96);
    const Bitboard passer_zone = phase < 49 ? passed_pawn_zone(root, us) : 0;
    const Move killer1 = Move(th.killers[0][0]) & MoveWordMask;
    const Move killer2 = Move(th.killers[0][1]) & MoveWordMask;

    int best = -ScoreNone;
    int c = 0;
    int exact = 0;
    Move last_move = 0;
    int last_score = 0;
    Move last_pv[PvLength] = {0};

    for (int i = 0; th.root_moves[i].move; ++i) {
        const Move m = th.root_moves[i].move & MoveWordMask;
        const uint64_t start_nodes = th.nodes.load(std::memory_order_relaxed);
        Position child;
        if (!make_search_move(root, child, m)) continue;
        // Judged on the child's board: the cheap pre-move test reads a promotion as the pawn,
        // and a child wrongly marked "not in check" would let the search make a null move
        // there and then capture the king.
        const bool check = king_attacked(child, side_to_move(child));
        child.in_check = check;
        ++c;
        if (main) {
            search_state.current_root_move = c;
            if (search_state.currmove_reporting) search_hooks.report_currmove(m, c);
        }

        Move child_pv[PvLength];
        child_pv[0] = 0;
        int v;
        if (child_is_draw(child, 2)) {
            v = 0;
        } else {
            const int e = check && !is_bad_capture(root, m) ? 2 : 0;
            const bool pawn_move = piece_type(root.board[move_from(m)]) == Pawn;
            const bool passed_push = pawn_move && (passer_zone >> move_to(m) & 1);
            child.extension_counter = int16_t(child.extension_counter + e);
            const int full_depth = move_depth(m, depth - 2 + e);
            bool done = false;

            const bool full_window = c - 1 < multipv || (multipv > 1 && exact < multipv) || depth - 2 + e < 2;
            if (full_window) {
                v = -search_pv(child, -beta, -alpha, full_depth, 1, child_pv, WithIid);
                done = true;
            } else {
                // Late quiet moves are first searched shallower; only those that beat alpha
                // there earn the full depth.
                const int kind = move_kind(m);
                if (child.captured_type == 0 && !is_promotion(m) && !root.in_check && c > 2 &&
                    kind != KindEnPassant && kind != KindCastle && multipv < 2 && depth > 5 &&
                    best >= -TablebaseWin && m != killer1 && m != killer2) {
                    int r = search_tables.lmr_prune[0][std::min(depth, 127)][std::min(c, 63)];
                    if (pawn_reaches(root, m, 5)) r -= 2;  // as in the PV node
                    const int s = history_sum(root, m);
                    int n = r + 1;
                    if (s / 3 >= search_tables.score_drop[c - 1] && !is_bad_capture(root, m)) n = r;
                    // A good history buys back depth in steps that add up: a half-ply above the
                    // neutral sum (3 x 16000), a full ply more near the top of the scale.
                    if (passed_push)
                        n -= 2;
                    else
                        n -= (s > 47999) + 2 * (s > 83999);
                    if (n > 0 && depth <= 15 && piece_offered_in_middle_game(root, m, phase)) n -= 2;
                    root.move_history_score = s - search_tables.history_offset;
                    // Depths count half-plies and the root iterates in whole plies: an odd
                    // reduction is rounded up to a whole ply, so the reduced search lands on a
                    // depth the iterations also use, and meets their table entries.
                    if (n & 1) ++n;
                    if (n >= 2) {
                        v = reduced_search(root, child, alpha, std::max(depth - 2 + e - n, 2), n, 1, child_pv);
                        if (stop_requested(root)) return 0;
                        if (v <= alpha) done = true;
                    }
                }
                if (!done) {
                    v = -search_nonpv(child, -alpha, full_depth, 1, child_pv, NoExcludedMove, EarlyPruning, ExpectCut);
                    if (v > alpha && !stop_requested(root))
                        v = -search_pv(child, -beta, -alpha, full_depth, 1, child_pv, WithIid);
                }
            }
        }

        if (stop_requested(root)) break;
        th.root_moves[i].nodes = th.nodes.load(std::memory_order_relaxed) - start_nodes;
        th.root_moves[i].score = v;

        Move line[PvLength];
        copy_pv(line, m, child_pv);
        if (multipv > 1) {
            // A score is exact when it lies inside the window it was searched with, which is alpha
            // before multipv_update moves it to the new MultiPV-th score. Judged against the moved
            // alpha, a move that has just become the last listed line (its own score is then the
            // new alpha) would not count, and later moves would get full-window searches that
            // the listed lines no longer need.
            const int alpha_before = alpha;
            if (main) multipv_update(depth, alpha, beta, c, v, m, line, false);
            if (v >= beta) return v;
            if (alpha_before < v && v < beta) ++exact;
            last_move = m;
            last_score = v;
            std::memcpy(last_pv, line, sizeof line);
        }

        const bool new_best = multipv > 1 ? v > best : (c == 1 || v > alpha);
        if (new_best) {
            if (main && c > 1) search_state.best_move_changes += 1.0;
            search_state.aspiration_centre.store(v, std::memory_order_relaxed);
            std::memcpy(pv, line, sizeof line);
            std::memcpy(th.iteration_pvs[depth / 2], line, sizeof line);
            th.iteration_scores()[depth / 2] = v;
            if (Move(th.killers[0][0]) != m) {
                th.killers[0][1] = th.killers[0][0];
                th.killers[0][0] = int32_t(m);
            }
            if (multipv == 1) {
                const Bound bound = v >= beta ? BoundLower : v <= alpha ? BoundUpper : BoundExact;
                if (main && !search_state.limits.quiet && depth / 2 > search_settings.minimal_reporting) {
                    search_hooks.report_iteration(depth / 2, root.rule50 >= 100 ? 0 : v, pv, bound);
                    search_state.last_bound = bound;
                }
                if (c == 1 && v < alpha) alpha = v;
                alpha = std::max(alpha, v);
                best = v;
                if (v >= beta) break;
            } else {
                best = v;
            }
        }
    }

    if (stop_requested(root)) return 0;
    if (pv[0]) reorder_root_moves(th, root, pv[0]);

    const int result = c > 0 ? best : root.in_check ? -MateScore : 0;
    search_state.aspiration_centre.store(result, std::memory_order_relaxed);
    if (main && depth > 9 && multipv > 1 && last_move)
        multipv_update(depth, alpha, beta, c, last_score, last_move, last_pv, true);
    return result;
}
