// tablebase/tb_probe.cpp: tb_wdl with its capture search and the en-passant rules, and tb_dtz
// with the pawn-move test and the one-ply search for files that store the other side to move.
// Child positions live on the stack; nothing here allocates.
#include "tablebase/tb_probe.h"

#include <climits>
#include <cstdio>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "tablebase/tb_decode.h"

namespace {

inline bool in_check(const Position& pos) { return king_attacked(pos, side_to_move(pos)); }

inline bool is_capture(const Position& pos, Move m) {
    return move_kind(m) == KindEnPassant || pos.board[move_to(m)] != 0;
}

// Every capture of the position, en passant included. In check: the captures among the
// evasions. Otherwise the tactical moves, completed by the capture promotions that generator
// leaves out (rook, bishop, and the knight when it does not check): in a table ending the
// piece chosen can decide the game (a queen that stalemates where a rook wins).
int captures_of(const Position& pos, Move* list) {
    Move all[MaxMoves];
    const bool check = in_check(pos);
    const int n = check ? generate_evasions(pos, all) : generate_tactical(pos, all);
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (is_capture(pos, all[i] & 0xffff)) list[count++] = all[i] & 0xffff;
    if (check) return count;
    const int c = side_to_move(pos);
    const Bitboard seventh = c == White ? 0x00ff000000000000ULL : 0xff00ULL;
    const Square enemy_king = lsb(pos.pieces[c ^ 1][King]);
    for (Bitboard pawns = pos.pieces[c][Pawn] & seventh; pawns;) {
        const Square from = pop_lsb(pawns);
        for (Bitboard t = board_tables.pawn_attacks[c][from] & pos.pieces[c ^ 1][AllPieces]; t;) {
            const Square to = pop_lsb(t);
            if (!(KnightAttacks[to] & bit(enemy_king))) list[count++] = make_move_word(from, to, KindPromoKnight);
            list[count++] = make_move_word(from, to, KindPromoRook);
            list[count++] = make_move_word(from, to, KindPromoBishop);
        }
    }
    return count;
}

// Value of the position with captures resolved, inside the window (alpha, beta).
int capture_search(const Position& pos, int alpha, int beta, int& success) {
    Move list[MaxMoves];
    const int n = captures_of(pos, list);
    for (int i = 0; i < n; ++i) {
        Position child;
        if (!make_move(pos, child, list[i])) continue;
        const int x = -capture_search(child, -beta, -alpha, success);
        if (success == 0) return 0;
        if (x > alpha) {
            alpha = x;
            if (x >= beta) return x;
        }
    }
    const int v = tb_lookup_wdl(pos, success);
    if (success == 0) return 0;
    return alpha > v ? alpha : v;
}

// True when no move but en-passant captures is legal: without the en-passant right the
// position would be stalemate.
bool only_en_passant_moves(const Position& pos) {
    Move list[MaxMoves];
    const int n = generate_all(pos, list);
    for (int i = 0; i < n; ++i) {
        const Move m = list[i] & 0xffff;
        Position child;
        if (move_kind(m) != KindEnPassant && make_move(pos, child, m)) return false;
    }
    return true;
}

// Every legal move of the position in generate_all order. The full list, so that no
// under-promotion is missing where the search here needs it.
int full_list(const Position& pos, Move* list) {
    const int n = generate_all(pos, list);
    for (int i = 0; i < n; ++i) list[i] &= 0xffff;
    return n;
}

}  // namespace

int tb_wdl(const Position& pos, int& success) {
    success = 1;
    // Tables hold no castling rights; the value of such a position is not theirs.
    if (pos.castling_lost != 15) return success = 0;
    const int v = tb_lookup_wdl(pos, success);
    if (success == 0) return 0;

    Move list[MaxMoves];
    const int n = captures_of(pos, list);
    int best_cap = -3, best_ep = -3;
    for (int i = 0; i < n; ++i) {
        Position child;
        if (!make_move(pos, child, list[i])) continue;
        const int x = -capture_search(child, -2, -best_cap, success);
        if (success == 0) return 0;
        if (x <= best_cap) continue;
        if (x == 2) {
            success = 2;
            return 2;
        }
        if (move_kind(list[i]) == KindEnPassant) best_ep = best_ep > x ? best_ep : x;
        else best_cap = x;
    }
    // An en-passant capture counts only where it beats the table, which knows no en passant.
    if (best_ep > best_cap) {
        if (best_ep > v) {
            success = 2;
            return best_ep;
        }
        best_cap = best_ep;
    }
    if (best_cap >= v) {
        success = best_cap > 0 ? 2 : 1;
        return best_cap;
    }
    // The table reads the position without the en-passant right; if that would be stalemate
    // (a draw), the en-passant capture is forced and its value stands.
    if (v == 0 && best_ep > -3 && only_en_passant_moves(pos)) {
        success = 2;
        return best_ep;
    }
    success = 1;
    return v;
}

int tb_dtz(const Position& pos, int& success) {
    const int w = tb_wdl(pos, success);
    if (w == 0 || success == 0) return 0;
    if (success == 2) return DtzOfWdl[w + 2];

    // A winning pawn push zeroes at once.
    Move list[MaxMoves];
    int n = 0;
    if (w > 0) {
        n = full_list(pos, list);
        for (int i = 0; i < n; ++i) {
            const Move m = list[i];
            Position child;
            if (piece_type(pos.board[move_from(m)]) != Pawn || is_capture(pos, m) || !make_move(pos, child, m)) continue;
            const int x = tb_wdl(child, success);
            if (success == 0) return 0;
            if (-x == w) return DtzOfWdl[w + 2];
        }
    }

    success = 1;
    const int d = tb_lookup_dtz(pos, w, success);
    if (success >= 0) return w > 0 ? DtzOfWdl[w + 2] + d : DtzOfWdl[w + 2] - d;

    // The file stores the other side to move: one ply over the moves that do not zero.
    int best = w > 0 ? INT_MAX : DtzOfWdl[w + 2];
    if (w < 0) n = full_list(pos, list);
    for (int i = 0; i < n; ++i) {
        const Move m = list[i];
        Position child;
        if (piece_type(pos.board[move_from(m)]) == Pawn || is_capture(pos, m) || !make_move(pos, child, m)) continue;
        const int x = tb_dtz(child, success);
        if (success == 0) return 0;
        if (x == -1 && is_mated(child)) best = 1;
        else if (w > 0 && x < 0) best = best < 1 - x ? best : 1 - x;
        else if (w < 0) best = best < -x - 1 ? best : -x - 1;
    }
    // A win always has a move that keeps it. None here means the two files contradict each
    // other (one is damaged): there is no distance to give, and the sentinel must not escape
    // as one, since callers negate and double it.
    if (best == INT_MAX) return success = 0;
    success = 1;
    return best;
}

std::string tb_probe_line(const Position& pos) {
    int success;
    const int w = tb_wdl(pos, success);
    if (success == 0) return "info string tbprobe none\n";
    const int d = tb_dtz(pos, success);
    char line[64];
    if (success == 0) std::snprintf(line, sizeof line, "info string tbprobe wdl %d dtz none\n", w);
    else std::snprintf(line, sizeof line, "info string tbprobe wdl %d dtz %d\n", w, d);
    return line;
}
