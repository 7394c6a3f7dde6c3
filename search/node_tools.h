#pragma once
// search/node_tools.h: what the interior searches (search.cpp's null-window nodes and
// pv_search.cpp's open-window nodes) ask of the table, the tablebases, the histories and the
// position. Inline, so both node functions keep them as cheap as their own code.
#include <algorithm>
#include <cstdlib>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/movegen.h"
#include "board/see.h"
#include "search/history.h"
#include "search/search.h"
#include "search/search_settings.h"
#include "search/search_tables.h"
#include "search/search_thread.h"
#include "search/tb_search.h"
#include "tt/tt.h"

// Killers are kept for plies 0..MaxPly-1 and every node clears those of ply + 2; deeper nodes
// (long chains of extended checks) finish in the quiescence search instead.
constexpr int DeepestSearchPly = MaxPly - 4;


// What the table knows about a node, with the score already converted to this ply.
struct TableInfo {
    bool found;
    Move move;
    int score;
    int depth;
    Bound bound;
};

inline TableInfo probe_table(Key key, int ply) {
    TTHit hit{};
    if (!tt_probe(key, hit)) return {false, 0, ScoreNone, -100, BoundNone};
    return {true, hit.move, score_from_tt(hit.score, ply), hit.depth, hit.bound};
}

// The singular search leaves one move out, so its results must not mix with the node's own
// entries. Type 7 rows of the piece keys are never part of a position key.
inline Key excluded_key(Key key, Move excluded) {
    return key ^ ZobristPiece[0][7][move_to(excluded)] ^ ZobristPiece[1][7][move_from(excluded)];
}

// The tables answer for a node when it has few enough pieces and enough depth left to pay for
// the probe. Below the piece limit "Smart Syzygy" probes from depth 3 on: an exact value there
// replaces a whole subtree for the price of one lookup.
inline bool should_probe_tablebase(const Position& pos, int depth, int ply) {
    if (ply < 2) return false;
    const int pieces = pos.piece_count;
    return (depth >= 3 && search_settings.smart_syzygy && pieces < search_tables.tb_piece_limit) ||
           (pieces <= search_tables.tb_piece_limit && depth >= search_settings.syzygy_probe_depth);
}

inline bool probe_tablebase(const Position& pos, int ply, int& value) {
    return tb_search_score(pos, ply, search_settings.syzygy_50_move_rule != 0, value);
}

// The tables' exact score for a node that qualifies; it also stands as the node's static
// evaluation, for the children's "improving" test.
inline bool tablebase_score(Position& pos, int depth, int ply, int& value) {
    if (!should_probe_tablebase(pos, depth, ply) || !probe_tablebase(pos, ply, value)) return false;
    pos.static_eval = value;
    return true;
}

inline int bonus_index(int depth) { return std::clamp(depth, 0, BonusDepths - 1); }

inline bool has_piece_material(const Position& pos, int c) {
    return (pos.pieces[c][AllPieces] & ~pos.pieces[c][Pawn] & ~pos.pieces[c][King]) != 0;
}

// The opponent can hardly strike back: no queen and no pawn on its sixth or seventh rank.
inline bool opponent_is_harmless(const Position& pos) {
    const int o = side_to_move(pos) ^ 1;
    const Bitboard advanced = o == White ? 0x00ffff0000000000ULL : 0x0000000000ffff00ULL;
    return pos.pieces[o][Queen] == 0 && (pos.pieces[o][Pawn] & advanced) == 0;
}

// The opponent's last move put a pawn on its seventh rank: a promotion is near.
inline bool last_move_reached_seventh(const Position& pos) {
    const int o = side_to_move(pos) ^ 1;
    return pos.last_move != 0 && pos.moved_type == Pawn && relative_rank(o, move_to(pos.last_move)) == 6;
}

// Whether the piece on from can take something in targets with a winning exchange. The
// exchange is seen from the opponent's side, so it is judged on a copy with the turn passed.
inline bool wins_material_on(const Position& as_opponent, Square from, Bitboard targets) {
    while (targets) {
        const Square t = pop_lsb(targets);
        if (see_to_threshold(as_opponent, make_move_word(from, t), 1) > 0) return true;
    }
    return false;
}

// After a quiet move by the opponent, does the piece it moved threaten something that a
// static return would overlook?
inline bool opponent_threatens(const Position& pos) {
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
            if (board_tables.pawn_attacks[them][to] & (knights | bishops | rooks | queens)) return true;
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
inline bool history_is_weak(const Position& pos, Move m) {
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
inline bool beyond_enemy_pawns(const Position& pos, int us, Square to) {
    const int f = file_of(to), r = rank_of(to);
    Bitboard files = FileABB << f;
    if (f > 0) files |= FileABB << (f - 1);
    if (f < 7) files |= FileABB << (f + 1);
    const Bitboard ahead = us == White ? (r < 7 ? ~Bitboard(0) << (8 * (r + 1)) : 0) : (Bitboard(1) << (8 * r)) - 1;
    return (pos.pieces[us ^ 1][Pawn] & files & ahead) == 0;
}

// The reverse of the side's own previous quiet move, when going back would merely repeat:
// nothing moved into its old square or across its way back, and no castling right was lost.
inline Move reverse_move(const Position& pos, int beta, int ply) {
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
inline int history_adjustment(Position& pos, Move m) {
    const int centred = history_sum(pos, m) - search_tables.history_offset;
    pos.move_history_score = centred;
    int adjustment = -(centred / 9600);
    if (!search_tables.mcts_mode && pos.previous) {
        const int parent = pos.previous->move_history_score;
        if (centred >= 0 && parent < 0) adjustment -= 2;
        if (centred < 0 && parent >= 0) adjustment += 2;
    }
    return adjustment;
}

// End-of-node capture history: the capture that produced the best move gains, the others lose.
inline void update_capture_histories(SearchThread& thread, const Position& pos, const Move* captures, int count, Move best,
                              int depth) {
    const int bonus = search_tables.history_bonus[bonus_index(depth)] / 6;
    for (int i = 0; i < count; ++i) {
        if (captures[i] == best)
            capture_history_bonus(thread, pos, captures[i], bonus);
        else
            capture_history_malus(thread, pos, captures[i], bonus);
    }
}

inline bool has_legal_move(const Position& pos) {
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
inline bool improving_at(const Position& pos, int ply, int eval) {
    if (ply < 2 || !pos.previous || !pos.previous->previous) return true;
    const int old = pos.previous->previous->static_eval;
    return old == ScoreNone || eval >= old - 10;
}
