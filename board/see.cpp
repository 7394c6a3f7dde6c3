// board/see.cpp: static exchange evaluation and the cheap move tests built on it. Every
// variant plays the same swap on the target square and differs in its piece values, its early
// cuts and what it returns. Pure functions of a Position; owns no tables.
#include "board/see.h"

#include "board/attacks.h"

namespace {

// [piece type] -> value in each variant; the king is worth more than any material sum, so a
// balance beyond the variant's bound means a king was taken.
constexpr int BadCaptureValue[8] = {0, 1, 4, 4, 6, 12, 999, 0};
constexpr int BelowValue[8] = {0, 100, 400, 400, 600, 1200, 999999, 0};
constexpr int ThresholdValue[8] = {0, 2, 7, 7, 11, 21, 999, 0};
constexpr int EstimateValue[8] = {0, 2, 7, 8, 11, 22, 999, 0};
constexpr int SafetyValue[8] = {0, 1, 3, 3, 5, 9, 999, 0};

// least_valuable_attacker, inlined into every swap: the swaps are the hot path of the move
// picker's tests.
[[gnu::always_inline]] inline Square cheapest_attacker(const Position& pos, int color, Square s, Bitboard occ,
                                                      Bitboard excluded) {
    const Bitboard* p = pos.pieces[color];
    const Bitboard candidates = p[AllPieces] & occ & ~excluded;
    Bitboard b = board_tables.pawn_attacks[color ^ 1][s] & p[Pawn] & candidates;
    if (b) return lsb(b);
    if ((b = KnightAttacks[s] & p[Knight] & candidates)) return lsb(b);
    // A slider off the square's lines cannot attack it: look up only the lines that hold one.
    const Bitboard diagonal_sliders = (p[Bishop] | p[Queen]) & candidates & DiagonalLines[s];
    const Bitboard straight_sliders = (p[Rook] | p[Queen]) & candidates & StraightLines[s];
    const Bitboard diagonal = diagonal_sliders ? bishop_lookup(s, occ) & diagonal_sliders : 0;
    if ((b = diagonal & p[Bishop])) return lsb(b);
    const Bitboard straight = straight_sliders ? rook_lookup(s, occ) & straight_sliders : 0;
    if ((b = straight & p[Rook])) return lsb(b);
    if ((b = (diagonal | straight) & p[Queen])) return lsb(b);
    if ((b = KingAttacks[s] & p[King] & candidates)) return lsb(b);
    return 64;
}

// The exchange on one square: who is to capture there, what stays on the board, every piece of
// either colour that attacks the target through it, and which of the opponent's pieces were
// found pinned to their king. The attackers are found once; a capture that clears a line to
// the target looks that line up again for the sliders behind it.
struct Swap {
    const Position& pos;
    int mover, opponent;
    Square target;
    Bitboard occ;
    Bitboard pinned;
    Bitboard attackers;
    Bitboard diagonal_sliders, straight_sliders;  // bishops and queens, rooks and queens of both colours
};

[[gnu::always_inline]] inline Swap start_swap(const Position& pos, Move m) {
    const Square from = move_from(m), to = move_to(m);
    const Bitboard(*p)[7] = pos.pieces;
    const Bitboard queens = p[White][Queen] | p[Black][Queen];
    Swap sw{pos,
            side_to_move(pos),
            side_to_move(pos) ^ 1,
            to,
            pos.occupied & ~bit(from) & ~bit(to),
            0,
            0,
            p[White][Bishop] | p[Black][Bishop] | queens,
            p[White][Rook] | p[Black][Rook] | queens};
    sw.attackers = (board_tables.pawn_attacks[Black][to] & p[White][Pawn]) | (board_tables.pawn_attacks[White][to] & p[Black][Pawn]) |
                   (KnightAttacks[to] & (p[White][Knight] | p[Black][Knight])) |
                   (KingAttacks[to] & (p[White][King] | p[Black][King]));
    // A slider off the square's lines cannot attack it: look up only the lines that hold one.
    if (sw.diagonal_sliders & DiagonalLines[to]) sw.attackers |= bishop_lookup(to, sw.occ) & sw.diagonal_sliders;
    if (sw.straight_sliders & StraightLines[to]) sw.attackers |= rook_lookup(to, sw.occ) & sw.straight_sliders;
    return sw;
}

// The piece on a has captured on the target and left its square: sliders behind it on the
// same line now reach the target.
[[gnu::always_inline]] inline void take(Swap& sw, Square a) {
    sw.occ &= ~bit(a);
    const Square t = sw.target;
    if ((DiagonalLines[t] & bit(a)) && (sw.diagonal_sliders & sw.occ & DiagonalLines[t]))
        sw.attackers |= bishop_lookup(t, sw.occ) & sw.diagonal_sliders;
    else if ((StraightLines[t] & bit(a)) && (sw.straight_sliders & sw.occ & StraightLines[t]))
        sw.attackers |= rook_lookup(t, sw.occ) & sw.straight_sliders;
}

// The cheapest piece of the colour still attacking the target, pawns first and the king last,
// the lowest square within a type; 64 if none.
[[gnu::always_inline]] inline Square swap_attacker(const Swap& sw, int color, Bitboard excluded) {
    const Bitboard* p = sw.pos.pieces[color];
    const Bitboard candidates = sw.attackers & sw.occ & p[AllPieces] & ~excluded;
    if (!candidates) return 64;
    for (int type = Pawn; type <= King; ++type)
        if (const Bitboard b = candidates & p[type]) return lsb(b);
    return 64;
}

int type_on(const Position& pos, Square s) { return piece_type(pos.board[s]); }

// Would taking on the target with the piece on a expose the opponent's king to one of the
// mover's sliders still on the board? The target counts as occupied by the capturer.
// Only sliders on the king's lines can attack it, so the lookups are made only for those.
[[gnu::always_inline]] inline bool pinned_to_king(const Swap& sw, Square a) {
    const Position& pos = sw.pos;
    const Square king = lsb(pos.pieces[sw.opponent][King]);
    const Bitboard live = sw.occ & ~bit(sw.target);
    const Bitboard queens = pos.pieces[sw.mover][Queen];
    const Bitboard diagonal = (pos.pieces[sw.mover][Bishop] | queens) & live & DiagonalLines[king];
    const Bitboard straight = (pos.pieces[sw.mover][Rook] | queens) & live & StraightLines[king];
    if (!diagonal && !straight) return false;
    const Bitboard occ = (sw.occ & ~bit(a)) | bit(sw.target);
    return (diagonal && (bishop_lookup(king, occ) & diagonal)) || (straight && (rook_lookup(king, occ) & straight));
}

// The opponent's cheapest capture on the target, skipping pinned pieces; 64 if none.
[[gnu::always_inline]] inline Square opponent_capture(Swap& sw, bool pin_test) {
    for (;;) {
        const Square a = swap_attacker(sw, sw.opponent, sw.pinned);
        if (a == 64 || !pin_test || !pinned_to_king(sw, a)) return a;
        sw.pinned |= bit(a);
    }
}

[[gnu::always_inline]] inline Square mover_capture(const Swap& sw) { return swap_attacker(sw, sw.mover, 0); }

// The swap shared by is_bad_capture and see_below: g is the mover's balance, s the value of
// the mover's piece on the target. True when the mover comes out below zero.
[[gnu::always_inline]] inline bool swap_loses(Swap& sw, int g, int s, const int* value, int bound) {
    for (;;) {
        if (sw.occ) {
            const Square a = opponent_capture(sw, s < bound);
            if (a != 64) {
                g -= s;
                if (g < -bound) return true;
                s = value[type_on(sw.pos, a)];
                take(sw, a);
                if (g + s < 0) return true;  // even retaking cannot restore the balance
            }
        }
        if (g >= 0) return false;  // the mover may stop here
        if (!sw.occ) return true;
        const Square b = mover_capture(sw);
        if (b == 64) return true;
        g += s;
        if (g > bound) return false;
        s = value[type_on(sw.pos, b)];
        take(sw, b);
        if (g < 0) return true;
    }
}

int victim_type(const Position& pos, Move m) {
    return move_kind(m) == KindCastle ? 0 : type_on(pos, move_to(m));
}

}  // namespace

Square least_valuable_attacker(const Position& pos, int color, Square s, Bitboard occ, Bitboard excluded) {
    return cheapest_attacker(pos, color, s, occ, excluded);
}

bool is_bad_capture(const Position& pos, Move m) {
    const int kind = move_kind(m), mover = type_on(pos, move_from(m));
    if (kind == KindEnPassant || mover == King) return false;
    const int g = BadCaptureValue[victim_type(pos, m)], s = BadCaptureValue[mover];
    if (g >= s) return false;
    Swap sw = start_swap(pos, m);
    return swap_loses(sw, g, s, BadCaptureValue, 100);
}

bool see_below(const Position& pos, Move m, int threshold) {
    const int kind = move_kind(m), mover = type_on(pos, move_from(m));
    if (kind == KindEnPassant || mover == King) return false;
    const int g = BelowValue[victim_type(pos, m)] - threshold, s = BelowValue[mover];
    if (g >= s) return false;
    if (g < 0) return true;
    Swap sw = start_swap(pos, m);
    return swap_loses(sw, g, s, BelowValue, 99999);
}

int see_to_threshold(const Position& pos, Move m, int threshold) {
    if (move_kind(m) == KindEnPassant) return 2;
    const int* v = ThresholdValue;
    const int victim = v[victim_type(pos, m)], mover = v[type_on(pos, move_from(m))];
    if (victim - mover >= threshold) return victim - mover;
    if (victim < threshold) return victim;
    constexpr int Bound = 100;
    int g = victim, s = mover;
    Swap sw = start_swap(pos, m);
    for (;;) {
        if (sw.occ) {
            const Square a = opponent_capture(sw, true);
            if (a != 64) {
                g -= s;
                if (g < -Bound) return g;
                s = v[type_on(pos, a)];
                take(sw, a);
                if (g + s < threshold) return g + s;
            }
        }
        if (g >= threshold) return g;
        const Square b = mover_capture(sw);
        if (b == 64) return g;
        g += s;
        if (g > Bound) return g;
        s = v[type_on(pos, b)];
        take(sw, b);
        if (g < threshold) return g;
    }
}

int see_value(const Position& pos, Move m) {
    if (move_kind(m) == KindEnPassant) return 2;
    const int* v = EstimateValue;
    const int victim_t = victim_type(pos, m);
    if (!victim_t) return 0;
    const int victim = v[victim_t], mover = v[type_on(pos, move_from(m))];
    if (victim > mover) return victim - mover;
    constexpr int Bound = 100;
    int g = victim, s = mover;
    Swap sw = start_swap(pos, m);
    for (;;) {
        if (sw.occ) {
            const Square a = opponent_capture(sw, s < Bound);
            if (a != 64) {
                g -= s;
                if (g < -Bound) return g;
                s = v[type_on(pos, a)];
                take(sw, a);
                if (g + s <= 0) return g + s;
            }
        }
        if (g > 0 || !sw.occ) return g;
        const Square b = mover_capture(sw);
        if (b == 64) return g;
        g += s;
        if (g > Bound) return g;
        s = v[type_on(pos, b)];
        take(sw, b);
        if (g < 1) return g;
    }
}

bool is_square_safe(const Position& pos, Move m) {
    const Square s = move_from(m);
    const int ours = piece_color(pos.board[s]), theirs = ours ^ 1;
    Bitboard occ = pos.occupied & ~bit(s);
    int g = 0, on_square = SafetyValue[type_on(pos, s)];
    for (;;) {
        const Square a = least_valuable_attacker(pos, theirs, s, occ, 0);
        if (a == 64) return true;
        g -= on_square;
        if (g < -50) return false;
        if (g >= 0) return true;
        occ &= ~bit(a);
        const Square b = least_valuable_attacker(pos, ours, s, occ, 0);
        if (b == 64) return false;
        g += SafetyValue[type_on(pos, a)];
        if (g > 50) return true;
        on_square = SafetyValue[type_on(pos, b)];
        occ &= ~bit(b);
        if (g < 0) return false;
    }
}

bool gives_check(const Position& pos, Move m) {
    const int c = side_to_move(pos);
    const Square king = lsb(pos.pieces[c ^ 1][King]);
    const Square from = move_from(m), to = move_to(m);
    const int kind = move_kind(m);
    const Bitboard diagonal_sliders = (pos.pieces[c][Bishop] | pos.pieces[c][Queen]) & ~bit(from);
    const Bitboard straight_sliders = (pos.pieces[c][Rook] | pos.pieces[c][Queen]) & ~bit(from);
    Bitboard occ = pos.occupied;

    // 1. En passant: the taken pawn may have been the last piece on a line to the king.
    if (kind == KindEnPassant) {
        const Square taken = (from & 56) | (to & 7);
        occ &= ~bit(taken);
        if ((DiagonalLines[king] & bit(taken)) && (bishop_lookup(king, occ) & diagonal_sliders)) return true;
        if ((StraightLines[king] & bit(taken)) && (rook_lookup(king, occ) & straight_sliders)) return true;
    }
    // 2. Direct check by the moved piece; a promotion is judged as the pawn.
    switch (type_on(pos, from)) {
        case Pawn:
            if (board_tables.pawn_attacks[c][to] & bit(king)) return true;
            break;
        case Knight:
            if (KnightAttacks[to] & bit(king)) return true;
            break;
        case Bishop:
        case Rook:
        case Queen: {
            const int type = type_on(pos, from);
            const Bitboard lines = type == Bishop ? DiagonalLines[to] : type == Rook ? StraightLines[to] : QueenLines[to];
            if ((lines & bit(king)) && !(Between[king][to] & occ)) return true;
            break;
        }
        case King:
            if (kind == KindCastle) {
                const Square base = from & 56, rook_to = base + (to > from ? 5 : 3);
                const Square king_to = base + (to > from ? 6 : 2);
                const Bitboard after = (occ & ~bit(from) & ~bit(to)) | bit(king_to) | bit(rook_to);
                if ((StraightLines[rook_to] & bit(king)) && !(Between[rook_to][king] & after)) return true;
            } else if (KingAttacks[to] & bit(king)) {
                return true;
            }
            break;
        default:
            break;
    }
    // 3. Discovered check: the move opens a line from one of our sliders through the from-square.
    if (kind == KindCastle) return false;
    const Bitboard opened = (occ & ~bit(from)) | bit(to);
    if ((DiagonalLines[king] & bit(from)) && (bishop_lookup(king, opened) & diagonal_sliders)) return true;
    if ((StraightLines[king] & bit(from)) && (rook_lookup(king, opened) & straight_sliders)) return true;
    return false;
}
