// search/qsearch.cpp: the quiescence search. Stand pat on the static evaluation, then captures
// (and, at the first level, quiet checks and pawn pushes) until the position is quiet.
#include "search/qsearch.h"

#include <algorithm>

#include "board/make_move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/eval_tables.h"
#include "eval/evaluate.h"
#include "search/move_picker.h"
#include "search/search.h"
#include "search/search_thread.h"
#include "search/think.h"
#include "tt/tt.h"

namespace {

// A capture that must not be given up to delta pruning: the opponent's last pawn, or a pawn one
// step from promoting. Losing either changes the game far more than its material value says.
bool is_vital_pawn_capture(const Position& pos, Move m) {
    if (captured_type_of(pos, m) != Pawn) return false;
    const int opponent = side_to_move(pos) ^ 1;
    if (popcount(pos.pieces[opponent][Pawn]) == 1) return true;
    return move_kind(m) != KindEnPassant && relative_rank(opponent, move_to(m)) == 6;
}

inline bool is_plain_capture(const Position& pos, Move m) {
    return move_kind(m) == KindNormal && pos.board[move_to(m)] != 0;
}

}  // namespace

int qsearch(Position& pos, int alpha, int beta, int qs_depth, int ply, Move* pv) {
    // 1. Entry: a stopped thread unwinds with 0.
    pv[0] = 0;
    if (stop_requested(pos)) return 0;
    if (pos.thread_id == 0 && periodic_check()) return 0;

    // 2. Mate-distance bounds: no line from here beats a mate at this ply.
    beta = std::min(beta, MateScore - 1 - ply);
    int window_alpha = std::max(alpha, ply - MateScore);  // raised as moves improve on it
    if (window_alpha >= beta) return window_alpha;
    const bool pv_call = beta != window_alpha + 1;
    const int phase = std::min<int>(pos.phase, 96);
    const int table_depth = qs_depth >= 0 ? 0 : -2;
    const bool in_check = pos.in_check != 0;

    // 3. Table probe. The first level and the levels below keep separate depths, because the
    // first level also searched checks.
    TTHit hit{};
    const bool found = tt_probe(pos.key, hit);
    const Move tt_move = found ? hit.move : 0;
    const int tt_score = found ? score_from_tt(hit.score, ply) : ScoreNone;
    if (found && hit.depth >= (qs_depth < -1 ? -2 : 0)) {
        if (score_bound(hit.bound) == BoundExact || (tt_score >= beta && bound_is_lower(hit.bound)) ||
            (tt_score <= window_alpha && bound_is_upper(hit.bound)))
            return tt_score;
    }

    // 4. Stand pat, or all evasions when in check.
    int best = -ScoreNone;
    int static_value = 0;
    bool stand_pat = false;
    bool checks_allowed = false;
    PickerMode mode = PickerMode::Evasions;
    if (!in_check) {
        static_value = pv_call ? evaluate(pos, -35000, 35000) : evaluate(pos, window_alpha - 164, beta + 164);
        pos.static_eval = static_value;
        // Near the root of a PV line the table value is not trusted to replace the evaluation.
        if (found && !(ply < 5 && pv_call)) {
            if ((bound_is_lower(hit.bound) && tt_score > static_value) ||
                (bound_is_upper(hit.bound) && tt_score < static_value))
                static_value = tt_score;
        }
        if (static_value < window_alpha - 1200) return window_alpha;
        if (qs_depth < -59) return static_value;
        if (static_value >= beta) return static_value;
        stand_pat = true;
        window_alpha = std::max(window_alpha, static_value);
        best = static_value;
        checks_allowed = qs_depth == 0;
        if (qs_depth != 0)
            mode = PickerMode::QsCaptures;
        else
            mode = window_alpha - 75 < static_value ? PickerMode::QsChecks : PickerMode::QsQueenChecks;
    }

    // 5. The picker: the table move first, then the mode's stages.
    MovePicker picker;
    picker_start(picker, pos, mode, 0, tt_move, 0, 0, 0);
    const int pv_bonus = pv_call ? 50 : 0;
    bool searched = false;
    bool draw_result = false;
    Move child_pv[2];

    // 6. The move loop.
    for (Move m = next_move_qs(picker); m != 0; m = next_move_qs(picker)) {
        const PickerStage stage = picker.stage;
        if (is_under_promotion(m)) continue;
        const bool is_tt = m == tt_move;
        const bool check_hint = gives_check(pos, m);  // a promotion counts as the pawn here

        // 6b. Delta pruning: a capture that cannot lift the score to alpha even if nothing is
        // recaptured is not searched; its optimistic value still bounds the result.
        bool admitted_by_gain = false;
        if (!in_check && !is_tt && !is_promotion(m) && !(check_hint && checks_allowed)) {
            const bool vital = is_vital_pawn_capture(pos, m);
            const int optimistic = phase_tables.capture_value[phase][captured_type_of(pos, m)] + static_value + pv_bonus;
            if (optimistic < window_alpha && !vital) {
                best = std::max(best, optimistic);
                continue;
            }
            if (static_value + 60 + pv_bonus < window_alpha && is_plain_capture(pos, m)) {
                if (!vital && see_value(pos, m) <= 0) {
                    best = std::max(best, static_value + 60 + pv_bonus);
                    continue;
                }
                admitted_by_gain = true;
            }
        }
        // 6c. Losing captures are not searched; the picker's own losing-capture stage and the
        // table move were already judged.
        if (!in_check && !is_tt && !admitted_by_gain && stage != PickerStage::TTMove && stage != PickerStage::PutBack &&
            is_bad_capture(pos, m))
            continue;
        // 6d. Deep in the quiescence search only recaptures still matter.
        if (!in_check && qs_depth < -16 && move_to(m) != move_to(pos.last_move)) continue;
        // 6e. Once an evasion has saved the king, quiet evasions that lose material are not tried.
        if (in_check && best >= -(MateBound) && move_kind(m) == KindNormal && pos.board[move_to(m)] == 0) {
            if (stage == PickerStage::PutBack) continue;
            if (is_tt && is_bad_capture(pos, m)) continue;
        }

        // 6f. Make the move.
        Position child;
        if (!make_search_move(pos, child, m)) continue;
        const bool check = king_attacked(child, side_to_move(child));
        child.in_check = check;
        const bool tactical = is_tactical(pos, m);

        // 6g-i. Draws score 0; quiet moves are searched only in check, as the table move, or as
        // a pawn step to the seventh rank.
        int value;
        bool is_draw = false;
        if (!tactical && child_is_draw(child, 1)) {
            value = 0;
            is_draw = true;
        } else {
            if (!tactical && !check && !in_check && !(is_tt && checks_allowed) && !pawn_reaches(pos, m, 6)) continue;
            value = -qsearch(child, -beta, -window_alpha, qs_depth - 2, ply + 1, child_pv);
            if (stop_requested(pos)) return 0;
        }
        searched = true;

        // 6j. Best and bounds.
        if (value > best) {
            best = value;
            draw_result = is_draw;
            if (value > window_alpha) {
                pv[0] = m;
                pv[1] = 0;
                if (value >= beta) break;
                window_alpha = value;
            }
        }
    }

    // 7-9. Store and return. A draw by repetition depends on the path, so it is never stored.
    if (stop_requested(pos)) return 0;
    if (stand_pat || searched) {
        if (!draw_result) {
            if (best >= beta)
                tt_store(pos.key, table_depth, score_to_tt(best, ply), BoundLower, pv[0], 1);
            else if (best > alpha)
                tt_store(pos.key, table_depth, score_to_tt(best, ply), BoundExact, pv[0], 2);
            else
                tt_store(pos.key, table_depth, score_to_tt(best, ply), BoundUpper, 0, 0);
        }
        return best;
    }
    const int mated = ply - MateScore;
    tt_store(pos.key, table_depth, score_to_tt(mated, ply), BoundExact, 0, 0);
    return mated;
}
