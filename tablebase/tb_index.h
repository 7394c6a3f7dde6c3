#pragma once
// tablebase/tb_index.h: the index scheme of Syzygy tables: fixed square tables (built by the
// compiler) that fold a position by the board's symmetries and number piece placements, and
// the two index functions that turn an ordered square list into a table index.
#include <array>
#include <cstdint>
#include <utility>

#include "board/bitboard.h"
#include "board/types.h"

struct TbEncoding;

namespace tb_index {
constexpr int square_at(int file, int rank) { return 8 * rank + file; }
constexpr bool off_diagonal(int s) { return file_of(s) != rank_of(s); }

// [square] -> number of the square of the triangle a1-d1-d4 that the board's symmetries
// (files mirrored, ranks mirrored, the a1-h8 diagonal) bring it onto: b1 0, c1 1, d1 2, c2 3,
// d2 4, d3 5, a1 6, b2 7, c3 8, d4 9. The first king of a king pair is indexed by it.
inline constexpr std::array<int8_t, 64> TriangleClass = [] {
    constexpr int triangle[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};
    std::array<int8_t, 64> t{};
    for (int s = 0; s < 64; ++s) {
        int f = file_of(s), r = rank_of(s);
        if (f > 3) f = 7 - f;
        if (r > 3) r = 7 - r;
        if (r > f) std::swap(f, r);
        for (int i = 0; i < 10; ++i)
            if (triangle[i] == square_at(f, r)) t[s] = int8_t(i);
    }
    return t;
}();
static_assert(TriangleClass[1] == 0 && TriangleClass[63] == 6 && TriangleClass[36] == 9 && TriangleClass[46] == 3);

// [square] -> its mirror image in the a1-h8 diagonal.
inline constexpr std::array<int8_t, 64> DiagonalFlip = [] {
    std::array<int8_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = int8_t(square_at(rank_of(s), file_of(s)));
    return t;
}();

// [square] -> a1..h8 count 0..7, h1..a8 count 8..15, other squares 0.
inline constexpr std::array<int8_t, 64> DiagonalIndex = [] {
    std::array<int8_t, 64> t{};
    for (int i = 0; i < 8; ++i) {
        t[square_at(i, i)] = int8_t(i);
        t[square_at(7 - i, i)] = int8_t(8 + i);
    }
    return t;
}();

// [square] -> 0..27 for the squares below the a1-h8 diagonal in square order, the same number
// for their mirror images above it, 28 + file on the diagonal.
inline constexpr std::array<int8_t, 64> LowerIndex = [] {
    std::array<int8_t, 64> t{};
    int next = 0;
    for (int s = 0; s < 64; ++s)
        if (file_of(s) > rank_of(s)) t[s] = int8_t(next++);
    for (int s = 0; s < 64; ++s) {
        if (file_of(s) < rank_of(s)) t[s] = t[DiagonalFlip[s]];
        if (file_of(s) == rank_of(s)) t[s] = int8_t(28 + file_of(s));
    }
    return t;
}();
static_assert(LowerIndex[1] == 0 && LowerIndex[8] == 0 && LowerIndex[62] == 27 && LowerIndex[63] == 35);

// [triangle class of the first king][square of the second] -> 0..461, the legal king pairs up
// to symmetry; -1 for pairs that touch or that a symmetry maps elsewhere. With the first king
// on the diagonal the second is taken below it, and both on the diagonal come last.
inline constexpr std::array<std::array<int16_t, 64>, 10> KingPairIndex = [] {
    constexpr int triangle[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};
    std::array<std::array<int16_t, 64>, 10> t{};
    int next = 0;
    for (int c = 0; c < 10; ++c)
        for (int s = 0; s < 64; ++s) {
            const int k = triangle[c];
            t[c][s] = -1;
            if (s == k || (KingAttacks[k] & bit(s))) continue;
            if (c >= 6 && rank_of(s) >= file_of(s)) continue;
            t[c][s] = int16_t(next++);
        }
    for (int c = 6; c < 10; ++c)
        for (int s = 0; s < 64; ++s) {
            const int k = triangle[c];
            if (off_diagonal(s) || s == k || (KingAttacks[k] & bit(s))) continue;
            t[c][s] = int16_t(next++);
        }
    return t;
}();
static_assert(KingPairIndex[9][63] == 461 && KingPairIndex[6][18] == 441 && KingPairIndex[0][3] == 0);

// [square] -> rank of a leading pawn candidate: the pawn with the smallest number leads.
inline constexpr std::array<int8_t, 64> LeadPawnIndex = [] {
    std::array<int8_t, 64> t{};
    for (int s = 8; s < 56; ++s) {
        const int f = file_of(s);
        t[s] = int8_t(6 * (f < 7 - f ? f : 7 - f) + rank_of(s) - 1);
    }
    return t;
}();

// [square] -> order of the other leading pawns: mirror files share a column of 12 numbers,
// and within it the seventh rank comes first.
inline constexpr std::array<int8_t, 64> PawnOrder = [] {
    std::array<int8_t, 64> t{};
    for (int s = 8; s < 56; ++s) {
        const int f = file_of(s), r = rank_of(s);
        const int d = f < 4 ? 3 - f : f - 4;
        t[s] = int8_t(12 * d + 2 * (6 - r) + (f < 4 ? 1 : 0));
    }
    return t;
}();

// [file] -> file class of a leading pawn on it.
constexpr int FileFold[8] = {0, 1, 2, 3, 3, 2, 1, 0};

// [k][n] -> n choose k, k 0..6, n 0..63.
inline constexpr std::array<std::array<uint64_t, 64>, 7> Binomial = [] {
    std::array<std::array<uint64_t, 64>, 7> t{};
    for (int n = 0; n < 64; ++n) {
        t[0][n] = 1;
        for (int k = 1; k < 7; ++k) t[k][n] = n == 0 ? 0 : t[k - 1][n - 1] + t[k][n - 1];
    }
    return t;
}();
static_assert(Binomial[2][5] == 10 && Binomial[6][63] == 67945521 && Binomial[3][2] == 0);

// LeadPawnBase [g leading pawns][LeadPawnIndex of the leader] -> first index of that leader;
// LeadPawnFactor [g][file class] -> leading-pawn placements of the class.
struct LeadPawnTables {
    uint64_t base[7][24];
    uint64_t factor[7][4];
};
inline constexpr LeadPawnTables LeadPawn = [] {
    LeadPawnTables t{};
    for (int g = 1; g <= 6; ++g) {
        uint64_t sum = 0;
        for (int j = 0; j < 24; ++j) {
            t.base[g][j] = sum;
            sum += Binomial[g - 1][PawnOrder[square_at(j / 6, 1 + j % 6)]];
            if (j % 6 == 5) {
                t.factor[g][j / 6] = sum;
                sum = 0;
            }
        }
    }
    return t;
}();
static_assert(LeadPawn.factor[1][0] == 6 && LeadPawn.base[1][23] == 5);

}  // namespace tb_index

// Index of a pawnless position: sq holds the n squares in the encoding's piece order (changed
// in place: mirrored and sorted). two_king_lead selects the king-pair numbering of the lead.
uint64_t tb_index_pieces(const TbEncoding& enc, bool two_king_lead, int* sq, int n);
// Index of a pawn position: sq starts with the lead leading pawns (the one with the smallest
// LeadPawnIndex first), then other_pawns pawns of the other side, then the remaining pieces.
uint64_t tb_index_pawns(const TbEncoding& enc, int lead, int other_pawns, int* sq, int n);
