// eval/passers.cpp: what a passed pawn is worth once the pieces are on the board: how far it
// has come, whether its path is free, controlled or defended, rooks behind it and knights near
// its stop square; and in pawn endings the most advanced passer and the kings' race to it.
#include "eval/passers.h"

#include "board/bitboard.h"
#include "board/geometry.h"
#include "eval/eval_state.h"
#include "eval/evaluate.h"

namespace {

// Indexed by j = relative rank - 1; f(j) = max(j (j - 1), 1) grows with the square of the rank.
constexpr int rank_factor(int j) { return j * (j - 1) > 1 ? j * (j - 1) : 1; }
constexpr std::array<PackedScore, 7> rank_table(int mg, int eg, bool square_eg) {
    std::array<PackedScore, 7> t{};
    for (int j = 0; j < 7; ++j)
        t[j] = make_packed(mg * rank_factor(j), square_eg ? eg * (j * j + 1) : eg * rank_factor(j));
    return t;
}
// clang-format off
constexpr auto PasserRank               = rank_table(42, 34, true);
constexpr auto PasserRankQueens         = rank_table(44, 44, true);  // queen endings: passers decide
constexpr auto PasserFreeDefended       = rank_table(28, 67, false);
constexpr auto PasserFree               = rank_table(25, 60, false);
constexpr auto PasserControlledDefended = rank_table(25, 36, false);
constexpr auto PasserEmptyPath          = rank_table(1, 3, false);
constexpr auto PasserStopDefended       = rank_table(2, 8, false);
constexpr PackedScore KnightNearStop    = make_packed(0, 50);
constexpr PackedScore RookBehindPasser  = make_packed(62, 274);
// clang-format on
static_assert(PasserRank[5] == make_packed(840, 884) && PasserRankQueens[5] == make_packed(880, 1144));

// [square] -> the 5 x 5 block centred there, clipped at the edges.
constexpr std::array<Bitboard, 64> Block5 = [] {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; ++s)
        for (int x = 0; x < 64; ++x)
            if (Distance[s][x] <= 2) t[s] |= bit(x);
    return t;
}();

constexpr int forward_step(int side) { return side == White ? 8 : -8; }

// A rook or queen behind the passer, with only more of them in between, attacks every square
// of the path through the pawn.
bool heavy_piece_behind(const Position& pos, int side, Square sq) {
    const int o = side ^ 1;
    const Bitboard behind = ForwardFile[o][sq] & pos.occupied;
    if (!behind) return false;
    const Square nearest = side == White ? msb(behind) : lsb(behind);
    return (pos.pieces[o][Rook] | pos.pieces[o][Queen]) & bit(nearest);
}

// Rank 3 and up: blockade by knights, rooks behind, and the way to the last rank.
PackedScore advanced_passer(const Position& pos, const EvalState& st, int side, Square sq, int j,
                            PackedScore& credit_enemy) {
    const int o = side ^ 1;
    const Square stop = sq + forward_step(side);
    PackedScore v = 0;
    if (Block5[stop] & pos.pieces[o][Knight]) credit_enemy = packed_add(credit_enemy, KnightNearStop);
    const Bitboard behind = ForwardFile[o][sq];
    if (behind & pos.pieces[side][Rook]) v = packed_add(v, RookBehindPasser);
    if (behind & pos.pieces[o][Rook]) credit_enemy = packed_add(credit_enemy, RookBehindPasser);
    if (pos.occupied & bit(stop)) return v;

    const Bitboard path = ForwardFile[side][sq];
    const Bitboard controlled = heavy_piece_behind(pos, side, sq)
                                    ? path
                                    : path & (pos.pieces[o][AllPieces] | st.attacks_with_king[o]);
    const Bitboard defended = path & st.attacks_with_king[side];
    if (!controlled) v = packed_add(v, defended == path ? PasserFreeDefended[j] : PasserFree[j]);
    else if (!(controlled & ~defended)) v = packed_add(v, PasserControlledDefended[j]);
    if (!(path & pos.pieces[side][AllPieces])) v = packed_add(v, PasserEmptyPath[j]);
    if ((defended & bit(stop)) && !(controlled & bit(stop))) v = packed_add(v, PasserStopDefended[j]);
    return v;
}

// Kings and pawns only: the furthest passer and the kings' distances to every passer's stop square.
void pawn_ending(const Position& pos, EvalState& st, const int largest_j[2]) {
    for (int s = 0; s < 2; ++s) {
        const Square own_king = lsb(pos.pieces[s][King]), enemy_king = lsb(pos.pieces[s ^ 1][King]);
        int eg = 40 * largest_j[s];
        for (const uint8_t* p = st.pawns->passers[s]; p < st.pawns->passers[s] + 8 && *p; ++p) {
            const int r = relative_rank(s, *p);
            if (r < 2) continue;
            const Square stop = *p + forward_step(s);
            eg += EndingOwnKing[r][Distance[stop][own_king]] + EndingEnemyKing[r][Distance[stop][enemy_king]];
        }
        credit(st, s, make_packed(0, eg));
    }
}

}  // namespace

void passer_eval(const Position& pos, EvalState& st) {
    const bool queen_ending = pos.phase == 36 && pos.pieces[White][Queen] && pos.pieces[Black][Queen];
    const auto& rank_values = queen_ending ? PasserRankQueens : PasserRank;
    int largest_j[2] = {0, 0};
    for (int s = 0; s < 2; ++s) {
        PackedScore v = 0, to_enemy = 0;
        for (const uint8_t* p = st.pawns->passers[s]; p < st.pawns->passers[s] + 8 && *p; ++p) {
            const int j = relative_rank(s, *p) - 1;
            if (j > largest_j[s]) largest_j[s] = j;
            v = packed_add(v, rank_values[j]);
            if (j >= 2) v = packed_add(v, advanced_passer(pos, st, s, *p, j, to_enemy));
        }
        credit(st, s, v);
        credit(st, s ^ 1, to_enemy);
    }
    if (pos.phase == 0) pawn_ending(pos, st, largest_j);
}
