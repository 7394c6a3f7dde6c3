// eval/endgames.cpp: the recognised endgames that look at the board. Each finds its strong
// side from the material, computes from that side's view and negates for Black.
#include "eval/endgames.h"

#include <cstdlib>

#include "board/bitboard.h"
#include "eval/kpk.h"

namespace {

int distance(Square a, Square b) {
    const int df = std::abs(file_of(a) - file_of(b)), dr = std::abs(rank_of(a) - rank_of(b));
    return df > dr ? df : dr;
}
int manhattan(Square a, Square b) { return std::abs(file_of(a) - file_of(b)) + std::abs(rank_of(a) - rank_of(b)); }
// Rank counted from the strong side's first rank.
int relative_rank(int side, Square s) { return side == White ? rank_of(s) : 7 - rank_of(s); }
int white_view(int side, int value) { return side == White ? value : -value; }
Square king_square(const Position& pos, int side) { return lsb(pos.pieces[side][King]); }

}  // namespace

// Mate needs the weak king in a corner the bishop covers; the kings close together and the
// knight near the defender help.
int endgame_kbnk(const Position& pos, float& scale) {
    scale = 0.0f;
    const int strong = pos.pieces[White][Knight] ? White : Black;
    const Square weak_king = king_square(pos, strong ^ 1);
    const bool dark = (SquareColor[lsb(pos.pieces[strong][Bishop])]) != 0;
    const Square corner_a = dark ? 0 : 56, corner_b = dark ? 63 : 7;  // a1/h8 or a8/h1
    const int to_a = manhattan(weak_king, corner_a), to_b = manhattan(weak_king, corner_b);
    const int corner = to_a < to_b ? to_a : to_b;
    const int value = 5000 - 200 * corner - 80 * distance(king_square(pos, strong), weak_king) -
                      40 * distance(lsb(pos.pieces[strong][Knight]), weak_king);
    return white_view(strong, value);
}

// A rook pawn on its seventh with the defending king next to the queening square is a draw
// (the knight cannot drive the king out of the corner); otherwise the pawn should queen.
int endgame_knpk(const Position& pos, float& scale) {
    scale = 0.0f;
    const int strong = pos.pieces[White][Knight] ? White : Black;
    const Square pawn = lsb(pos.pieces[strong][Pawn]);
    const Square strong_king = king_square(pos, strong), weak_king = king_square(pos, strong ^ 1);
    const Square promo = strong == White ? 56 + file_of(pawn) : file_of(pawn);
    const int rank = relative_rank(strong, pawn);
    int value;
    if ((file_of(pawn) == 0 || file_of(pawn) == 7) && rank == 6 && distance(weak_king, promo) <= 1)
        value = 50 - 5 * distance(strong_king, promo);
    else
        value = 4200 + 10 * (5 * distance(weak_king, pawn) - 5 * distance(strong_king, pawn) - 10 * (7 - rank) -
                             3 * distance(lsb(pos.pieces[strong][Knight]), pawn));
    return white_view(strong, value);
}

// With the defending king on the pawn's file in front of it, the classic defences hold: the
// rook checking from behind against an advanced pawn, or guarding the third rank against a
// pawn still short of it.
int endgame_krpkr(const Position& pos, float& scale) {
    const int strong = pos.pieces[White][Pawn] ? White : Black;
    const Square pawn = lsb(pos.pieces[strong][Pawn]);
    const Square weak_king = king_square(pos, strong ^ 1);
    const Square weak_rook = lsb(pos.pieces[strong ^ 1][Rook]);
    const int pawn_rank = relative_rank(strong, pawn), king_rank = relative_rank(strong, weak_king);
    const int rook_rank = relative_rank(strong, weak_rook);
    scale = 0.5f;
    int value = 500;
    if (king_rank >= 6 && file_of(weak_king) == file_of(pawn)) {
        if ((rook_rank <= 1 && pawn_rank >= 5) || (rook_rank == 5 && pawn_rank <= 4)) {
            value = 50;
            scale = 0.158f;
        } else {
            value = 300;
            scale = 0.387f;
        }
    }
    return white_view(strong, value);
}

int endgame_kpk(const Position& pos, float& scale) {
    scale = 0.0f;
    const int strong = pos.pieces[White][Pawn] ? White : Black;
    // The table has the pawn moving up the board: flip the ranks when Black owns it.
    const int flip = strong == White ? 0 : 56;
    const Square pawn = lsb(pos.pieces[strong][Pawn]) ^ flip;
    const bool wins = kpk_wins(king_square(pos, strong) ^ flip, pawn, king_square(pos, strong ^ 1) ^ flip,
                               side_to_move(pos) == strong);
    return white_view(strong, wins ? 6500 + 160 * rank_of(pawn) : 30);
}
