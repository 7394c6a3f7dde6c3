#pragma once
// board/bitboard.h: square-set primitives and the fixed geometry tables (knight and king
// moves, lines, between-sets, square colours). Every table here is built by the compiler.
#include <array>
#include <cstdint>

#include "board/types.h"

constexpr Bitboard NotFileA = 0xfefefefefefefefeULL;
constexpr Bitboard NotFileH = 0x7f7f7f7f7f7f7f7fULL;
constexpr Bitboard NotFileAB = 0xfcfcfcfcfcfcfcfcULL;
constexpr Bitboard NotFileGH = 0x3f3f3f3f3f3f3f3fULL;
constexpr Bitboard FileABB = 0x0101010101010101ULL;
constexpr Bitboard Rank1BB = 0xffULL;

constexpr Bitboard bit(Square s) { return Bitboard(1) << s; }

// The board's tables filled at start-up by init_board_tables.
struct BoardTables {
    // Set from CPUID; call sites may pick the hardware or the portable count.
    bool hardware_popcount = false;
    // [square] -> 1 << square.
    Bitboard square_bit[64];
    // [colour][square] -> squares a pawn of that colour on the square attacks.
    Bitboard pawn_attacks[2][64];
};
extern BoardTables board_tables;

inline int popcount(Bitboard b) { return __builtin_popcountll(b); }
// The portable count: pairs, nibbles, then a multiply that sums the bytes into the top byte.
constexpr int popcount_swar(Bitboard b) {
    b = b - ((b >> 1) & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return int((b * 0x0101010101010101ULL) >> 56);
}
inline Square lsb(Bitboard b) { return Square(__builtin_ctzll(b)); }
inline Square msb(Bitboard b) { return Square(63 - __builtin_clzll(b)); }
inline Square pop_lsb(Bitboard& b) {
    const Square s = lsb(b);
    b &= b - 1;
    return s;
}
constexpr bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }

// Whole-set pawn attacks by shifts: white captures go +7 / +9, black -9 / -7.
constexpr Bitboard white_pawn_attacks(Bitboard p) { return ((p << 7) & NotFileH) | ((p << 9) & NotFileA); }
constexpr Bitboard black_pawn_attacks(Bitboard p) { return ((p >> 9) & NotFileH) | ((p >> 7) & NotFileA); }
constexpr Bitboard pawn_set_attacks(int color, Bitboard p) {
    return color == White ? white_pawn_attacks(p) : black_pawn_attacks(p);
}

namespace geometry {
constexpr bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
constexpr Bitboard leaper(Square s, const int (*d)[2], int n) {
    Bitboard b = 0;
    for (int k = 0; k < n; ++k) {
        const int f = file_of(s) + d[k][0], r = rank_of(s) + d[k][1];
        if (on_board(f, r)) b |= bit(r * 8 + f);
    }
    return b;
}
constexpr int KnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int KingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int RookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int BishopDirs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
// Squares reached along the four directions, up to and including the first occupied square.
constexpr Bitboard slide(Square s, Bitboard occ, const int (*d)[2]) {
    Bitboard a = 0;
    for (int k = 0; k < 4; ++k) {
        int f = file_of(s), r = rank_of(s);
        for (;;) {
            f += d[k][0];
            r += d[k][1];
            if (!on_board(f, r)) break;
            a |= bit(r * 8 + f);
            if (occ & bit(r * 8 + f)) break;
        }
    }
    return a;
}
// The relevant occupancy: the rays without their last (edge) square.
constexpr Bitboard relevant_mask(Square s, const int (*d)[2]) {
    Bitboard m = 0;
    for (int k = 0; k < 4; ++k) {
        int f = file_of(s) + d[k][0], r = rank_of(s) + d[k][1];
        while (on_board(f + d[k][0], r + d[k][1])) {
            m |= bit(r * 8 + f);
            f += d[k][0];
            r += d[k][1];
        }
    }
    return m;
}
}  // namespace geometry

// [square] -> knight moves.
inline constexpr std::array<Bitboard, 64> KnightAttacks = [] {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = geometry::leaper(s, geometry::KnightSteps, 8);
    return t;
}();
static_assert(KnightAttacks[0] == 0x20400ULL && KnightAttacks[63] == 0x0020400000000000ULL);
// [square] -> king moves.
inline constexpr std::array<Bitboard, 64> KingAttacks = [] {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = geometry::leaper(s, geometry::KingSteps, 8);
    return t;
}();
static_assert(KingAttacks[0] == 0x302ULL);
// [square] -> relevant occupancy of a rook / bishop (rays without their edge squares).
inline constexpr std::array<Bitboard, 64> RookMask = [] {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = geometry::relevant_mask(s, geometry::RookDirs);
    return t;
}();
inline constexpr std::array<Bitboard, 64> BishopMask = [] {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = geometry::relevant_mask(s, geometry::BishopDirs);
    return t;
}();
static_assert(RookMask[0] == 0x000101010101017eULL);
// [square] -> both diagonals / the rank and file / all four lines through the square, itself included.
inline constexpr std::array<Bitboard, 64> DiagonalLines = [] {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = geometry::slide(s, 0, geometry::BishopDirs) | bit(s);
    return t;
}();
inline constexpr std::array<Bitboard, 64> StraightLines = [] {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = geometry::slide(s, 0, geometry::RookDirs) | bit(s);
    return t;
}();
inline constexpr std::array<Bitboard, 64> QueenLines = [] {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = DiagonalLines[s] | StraightLines[s];
    return t;
}();
static_assert(QueenLines[0] == 0x81412111090503ffULL);
// [a][b] -> squares strictly between a and b on a shared line, else 0.
inline constexpr std::array<std::array<Bitboard, 64>, 64> Between = [] {
    std::array<std::array<Bitboard, 64>, 64> t{};
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            if (a == b) continue;
            const int df = file_of(b) - file_of(a), dr = rank_of(b) - rank_of(a);
            if (df != 0 && dr != 0 && df != dr && df != -dr) continue;
            const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
            Bitboard m = 0;
            for (int f = file_of(a) + sf, r = rank_of(a) + sr; r * 8 + f != b; f += sf, r += sr) m |= bit(r * 8 + f);
            t[a][b] = m;
        }
    return t;
}();
static_assert(Between[0][63] == 0x0040201008040200ULL && Between[0][17] == 0 && Between[5][5] == 0);
// [square] -> 1 for squares of a1's colour (file + rank even).
inline constexpr std::array<int32_t, 64> SquareColor = [] {
    std::array<int32_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = ((file_of(s) + rank_of(s)) & 1) == 0;
    return t;
}();

// A pawn of the other colour attacks the king from the squares a king-coloured pawn on the
// king's square would attack; it gets there by a single push or, from its second rank, a
// double step. Origins on the first or last rank cannot hold pawns and are left out.
// [king colour][king square] -> origins of enemy pawn pushes that give check.
inline constexpr std::array<std::array<Bitboard, 64>, 2> PawnPushChecks = [] {
    std::array<std::array<Bitboard, 64>, 2> t{};
    for (int kc = 0; kc < 2; ++kc)
        for (int k = 0; k < 64; ++k) {
            Bitboard from = 0, targets = pawn_set_attacks(kc, bit(k));
            const int step = kc == Black ? -8 : 8;  // the pawn is white when the king is black
            for (int a = 0; a < 64; ++a) {
                if (!(targets & bit(a))) continue;
                const int single = a + step, dbl = a + 2 * step;
                if (single >= 8 && single < 56) from |= bit(single);
                if (dbl >= 8 && dbl < 56 && rank_of(dbl) == (kc == Black ? 1 : 6)) from |= bit(dbl);
            }
            t[kc][k] = from;
        }
    return t;
}();
static_assert(PawnPushChecks[Black][32] == (bit(17) | bit(9)));  // black king a5: b3 and b2
