// search/search.cpp: the principal-variation search below the root. search_nonpv searches
// null windows with the full set of prunings; search_pv searches open windows and builds the
// principal variation. Both run on the calling thread's own Position chain and allocate nothing.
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
#include "search/qsearch.h"
#include "search/search_settings.h"
#include "search/search_tables.h"
#include "search/search_thread.h"
#include "search/tb_search.h"
#include "search/think.h"
#include "tt/tt.h"

namespace {

// Killers are kept for plies 0..MaxPly-1 and every node clears those of ply + 2; deeper nodes
// (long chains of extended checks) finish in the quiescence search instead.
constexpr int DeepestSearchPly = MaxPly - 4;

std::atomic<uint64_t> null_move_counter{0};

// What the table knows about a node, with the score already converted to this ply.
struct TableInfo {
    bool found;
    Move move;
    int score;
    int depth;
    Bound bound;
};

TableInfo probe_table(Key key, int ply) {
    TTHit hit{};
    if (!tt_probe(key, hit)) return {false, 0, ScoreNone, -100, BoundNone};
    return {true, hit.move, score_from_tt(hit.score, ply), hit.depth, hit.bound};
}

// The singular search leaves one move out, so its results must not mix with the node's own
// entries. Type 7 rows of the piece keys are never part of a position key.
Key excluded_key(Key key, Move excluded) {
    return key ^ ZobristPiece[0][7][move_to(excluded)] ^ ZobristPiece[1][7][move_from(excluded)];
}

// The tables answer for a node when it has few enough pieces and enough depth left to pay for
// the probe. Below the piece limit "Smart Syzygy" probes from depth 3 on: an exact value there
// replaces a whole subtree for the price of one lookup.
bool should_probe_tablebase(const Position& pos, int depth, int ply) {
    if (ply < 2) return false;
    const int pieces = pos.piece_count;
    return (depth >= 3 && search_settings.smart_syzygy && pieces < tb_piece_limit) ||
           (pieces <= tb_piece_limit && depth >= search_settings.syzygy_probe_depth);
}

bool probe_tablebase(const Position& pos, int ply, int& value) {
    return tb_search_score(pos, ply, search_settings.syzygy_50_move_rule != 0, value);
}

int bonus_index(int depth) { return std::clamp(depth, 0, BonusDepths - 1); }

bool has_piece_material(const Position& pos, int c) {
    return (pos.pieces[c][AllPieces] & ~pos.pieces[c][Pawn] & ~pos.pieces[c][King]) != 0;
}

// The opponent can hardly strike back: no queen and no pawn on its sixth or seventh rank.
bool opponent_is_harmless(const Position& pos) {
    const int o = side_to_move(pos) ^ 1;
    const Bitboard advanced = o == White ? 0x00ffff0000000000ULL : 0x0000000000ffff00ULL;
    return pos.pieces[o][Queen] == 0 && (pos.pieces[o][Pawn] & advanced) == 0;
}

// The opponent's last move put a pawn on its seventh rank: a promotion is near.
bool last_move_reached_seventh(const Position& pos) {
    const int o = side_to_move(pos) ^ 1;
    return pos.last_move != 0 && pos.moved_type == Pawn && relative_rank(o, move_to(pos.last_move)) == 6;
}

// Whether the piece on from can take something in targets with a winning exchange. The
// exchange is seen from the opponent's side, so it is judged on a copy with the turn passed.
bool wins_material_on(const Position& as_opponent, Square from, Bitboard targets) {
    while (targets) {
        const Square t = pop_lsb(targets);
        if (see_to_threshold(as_opponent, make_move_word(from, t), 1) > 0) return true;
    }
    return false;
}

// After a quiet move by the opponent, does the piece it moved threaten something that a
// static return would overlook?
bool opponent_threatens(const Position& pos) {
    const Move last = pos.last_move;
    if (last == 0 || move_kind(last) == KindCastle) return false;
    const Square to = move_to(last);
    const int them = side_to_move(pos) ^ 1, us = them ^ 1;
    const Piece mover = pos.board[to];
    if (mover == 0 || piece_color(mover) != them) return false;
    const Bitboard occ = pos.occupied;
    const Bitboard pawns = pos.pieces[us][Pawn], knights = pos.pieces[us][Knight];
    const Bitboard bishops = pos.pieces[us][Bishop], rooks = pos.pieces[us][Rook], queens = pos.pieces[us][Queen];
    Position flipped = pos;  // the opponent to move, for its exchanges
    flipped.ply ^= 1;
    switch (piece_type(mover)) {
        case Pawn: {
            if (PawnAttacks[them][to] & (knights | bishops | rooks | queens)) return true;
            if (relative_rank(them, to) != 6) return false;
            const Square ahead = them == White ? to + 8 : to - 8;
            return pos.board[ahead] == 0 &&
                   see_to_threshold(flipped, make_move_word(to, ahead, KindPromoQueen), 0) >= 0;
        }
        case Knight: {
            const Bitboard attacks = KnightAttacks[to];
            return (attacks & (rooks | queens)) || wins_material_on(flipped, to, attacks & (pawns | bishops));
        }
        case Bishop: {
            const Bitboard attacks = bishop_attacks(to, occ);
            return (attacks & (rooks | queens)) || wins_material_on(flipped, to, attacks & (pawns | knights));
        }
        case Rook: {
            const Bitboard attacks = rook_attacks(to, occ);
            return (attacks & queens) || wins_material_on(flipped, to, attacks & (pawns | knights | bishops));
        }
        case Queen:
            return wins_material_on(flipped, to, queen_attacks(to, occ) & (pawns | knights | bishops | rooks));
        default:
            return wins_material_on(flipped, to, KingAttacks[to] & pos.pieces[us][AllPieces]);
    }
}

// A quiet move whose continuation histories (or, when a row is missing, its butterfly
// history) are all below neutral: it has not worked in this kind of position.
bool history_is_weak(const Position& pos, Move m) {
    const Piece p = pos.board[move_from(m)];
    const Square to = move_to(m);
    bool missing = false;
    if (pos.cont_history) {
        if ((*pos.cont_history)[p][to] >= HistoryNeutral) return false;
    } else {
        missing = true;
    }
    if (pos.prev_cont_history) {
        if ((*pos.prev_cont_history)[p][to] >= HistoryNeutral) return false;
    } else {
        missing = true;
    }
    return !missing || (*pos.butterfly_history)[p][m & 4095] < HistoryNeutral;
}

// A destination no enemy pawn can stop by blocking or capturing: no enemy pawn ahead of it on
// its own or a neighbouring file.
bool beyond_enemy_pawns(const Position& pos, int us, Square to) {
    const int f = file_of(to), r = rank_of(to);
    Bitboard files = FileABB << f;
    if (f > 0) files |= FileABB << (f - 1);
    if (f < 7) files |= FileABB << (f + 1);
    const Bitboard ahead = us == White ? (r < 7 ? ~Bitboard(0) << (8 * (r + 1)) : 0) : (Bitboard(1) << (8 * r)) - 1;
    return (pos.pieces[us ^ 1][Pawn] & files & ahead) == 0;
}

// The reverse of the side's own previous quiet move, when going back would merely repeat:
// nothing moved into its old square or across its way back, and no castling right was lost.
Move reverse_move(const Position& pos, int beta, int ply) {
    if (pos.rule50 < 2 || beta <= 0 || ply < 2 || pos.in_check || !pos.previous) return 0;
    const Position& parent = *pos.previous;
    const Move previous_move = parent.last_move;
    if (previous_move == 0 || move_kind(previous_move) != KindNormal) return 0;
    const int them = side_to_move(pos) ^ 1;
    const Square from = move_from(previous_move), to = move_to(previous_move);
    if (pos.board[from] != 0 && piece_color(pos.board[from]) == them) return 0;
    const Move last = pos.last_move;
    if (last && (Between[move_from(last)][move_to(last)] & bit(from))) return 0;
    if (parent.castling_lost != pos.castling_lost) return 0;
    return make_move_word(to, from);
}

// The history sum of a quiet move, centred, becomes the move's record for its children and
// shifts its reduction: one step per 9600, two more when it contradicts the parent's move.
int history_adjustment(Position& pos, Move m) {
    const int centred = history_sum(pos, m) - history_offset;
    pos.move_history_score = centred;
    int adjustment = -(centred / 9600);
    if (!mcts_mode && pos.previous) {
        const int parent = pos.previous->move_history_score;
        if (centred >= 0 && parent < 0) adjustment -= 2;
        if (centred < 0 && parent >= 0) adjustment += 2;
    }
    return adjustment;
}

// End-of-node capture history: the capture that produced the best move gains, the others lose.
void update_capture_histories(SearchThread& thread, const Position& pos, const Move* captures, int count, Move best,
                              int depth) {
    const int bonus = history_bonus_table[bonus_index(depth)] / 6;
    for (int i = 0; i < count; ++i) {
        if (captures[i] == best)
            capture_history_bonus(thread, pos, captures[i], bonus);
        else
            capture_history_malus(thread, pos, captures[i], bonus);
    }
}

bool has_legal_move(const Position& pos) {
    Move list[MaxMoves];
    const int count = generate_all(pos, list);
    for (int i = 0; i < count; ++i) {
        Position child;
        if (make_move(pos, child, list[i] & MoveWordMask)) return true;
    }
    return false;
}

// The evaluation has not fallen since this side's previous turn. A grandparent the search left
// unevaluated (ScoreNone: it was in check) does not count against improving. A position made
// outside the search still holds make_move's StaticEvalUnset (the Monte-Carlo tree's nodes, from
// whose children the valuations start): no evaluation reaches it, so it reads as not improving.
// The two values are kept apart for that reason.
bool improving_at(const Position& pos, int ply, int eval) {
    if (ply < 2 || !pos.previous || !pos.previous->previous) return true;
    const int old = pos.previous->previous->static_eval;
    return old == ScoreNone || eval >= old - 10;
}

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
    if (estimate - seventh_rank_shift - (static_margin - 10 * improving) * depth >= beta) {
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
    null_move_counter.fetch_add(1, std::memory_order_relaxed);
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
        std::max(depth - 2 - lmr_prune_table[improving][std::min(depth, 127)][std::min(count + 1, 63)], 0);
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

uint64_t null_moves_made() { return null_move_counter.load(std::memory_order_relaxed); }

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
            record_tt_cutoff(thread, pos, ply, tt.move, history_bonus_table[bonus_index(depth)],
                             cont_bonus_table[bonus_index(depth)]);
        return tt.score;
    }

    // 6. Tablebases.
    int tb_value;
    if (should_probe_tablebase(pos, depth, ply) && probe_tablebase(pos, ply, tb_value)) {
        pos.static_eval = tb_value;
        return tb_value;
    }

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
        if (eval > beta && depth >= 5 && estimate >= 351 && eval >= 351 && opponent_is_harmless(pos) && !mcts_mode)
            depth -= 2;

        // 8b. Static returns and the null move.
        if (!skip_early_pruning && estimate >= beta && std::abs(beta) <= TablebaseWin && null_move_enabled) {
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
    const int lmp = lmp_table[improving][std::min(depth - int(cut_node) - 1, 23)];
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
                int reduction = lmr_table[improving][std::min(depth, 127)][std::min(count, 63)];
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
                    continuation_malus(pos, m, cont_bonus_table[bonus_index(depth)]);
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
        const int butterfly_bonus = history_bonus_table[bonus_index(depth - 1)];
        const int cont_bonus = cont_bonus_table[bonus_index(depth)];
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
        const bool unattackable = (PawnAttacks[node.us][move_to(m)] & pos.pieces[node.us ^ 1][Pawn]) == 0;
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
                reduction = lmr_prune_table[node.improving][std::min(depth, 127)][std::min(node.count + 1, 63)];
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
        continuation_malus(pos, m, cont_bonus_table[bonus_index(depth)]);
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
    if (should_probe_tablebase(pos, depth, ply) && probe_tablebase(pos, ply, tb_value)) {
        pos.static_eval = tb_value;
        return tb_value;
    }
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
    const bool spread = thread_count > 2 && !mcts_mode && !mcts_entry;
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
        const int butterfly_bonus = history_bonus_table[bonus_index(depth)];
        const int cont_bonus = cont_bonus_table[bonus_index(depth)];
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
