#pragma once
// board/geometry.h: the evaluation's board geometry: file and rank masks, forward spans of a
// square, passed-pawn and pawn-attack spans, three-file masks, fills and king distances. Every
// table is built by the compiler.
#include <array>

#include "board/bitboard.h"

// [file] and [rank] -> the squares of that line.
inline constexpr std::array<Bitboard, 8> FileMask = [] {
    std::array<Bitboard, 8> t{};
    for (int f = 0; f < 8; ++f) t[f] = FileABB << f;
    return t;
}();
inline constexpr std::array<Bitboard, 8> RankMask = [] {
    std::array<Bitboard, 8> t{};
    for (int r = 0; r < 8; ++r) t[r] = Rank1BB << (8 * r);
    return t;
}();
static_assert(FileMask[7] == 0x8080808080808080ULL && RankMask[7] == 0xff00000000000000ULL);

// [file] -> the neighbouring files (one at the edge), and the same with the file itself.
inline constexpr std::array<Bitboard, 8> AdjacentFiles = [] {
    std::array<Bitboard, 8> t{};
    for (int f = 0; f < 8; ++f) t[f] = (f > 0 ? FileMask[f - 1] : 0) | (f < 7 ? FileMask[f + 1] : 0);
    return t;
}();
inline constexpr std::array<Bitboard, 8> ThreeFiles = [] {
    std::array<Bitboard, 8> t{};
    for (int f = 0; f < 8; ++f) t[f] = AdjacentFiles[f] | FileMask[f];
    return t;
}();
static_assert(AdjacentFiles[0] == FileMask[1] && ThreeFiles[7] == (FileMask[6] | FileMask[7]));

// [colour][rank] -> every square on the ranks strictly in front of that rank, seen by that colour.
inline constexpr std::array<std::array<Bitboard, 8>, 2> RanksAhead = [] {
    std::array<std::array<Bitboard, 8>, 2> t{};
    for (int r = 0; r < 8; ++r) {
        for (int q = r + 1; q < 8; ++q) t[White][r] |= RankMask[q];
        for (int q = 0; q < r; ++q) t[Black][r] |= RankMask[q];
    }
    return t;
}();
static_assert(RanksAhead[White][0] == ~Rank1BB && RanksAhead[Black][0] == 0);

// [colour][square] -> squares in front of the square on its own file (the way of a pawn).
inline constexpr std::array<std::array<Bitboard, 64>, 2> ForwardFile = [] {
    std::array<std::array<Bitboard, 64>, 2> t{};
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 64; ++s) t[c][s] = RanksAhead[c][rank_of(s)] & FileMask[file_of(s)];
    return t;
}();
// [colour][square] -> squares in front on the neighbouring files: where enemy pawns can stop a
// pawn by capture, and what the pawn itself can ever attack.
inline constexpr std::array<std::array<Bitboard, 64>, 2> AttackSpan = [] {
    std::array<std::array<Bitboard, 64>, 2> t{};
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 64; ++s) t[c][s] = RanksAhead[c][rank_of(s)] & AdjacentFiles[file_of(s)];
    return t;
}();
// [colour][square] -> the two above together: an enemy pawn here keeps the pawn from passing.
inline constexpr std::array<std::array<Bitboard, 64>, 2> PassedSpan = [] {
    std::array<std::array<Bitboard, 64>, 2> t{};
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 64; ++s) t[c][s] = ForwardFile[c][s] | AttackSpan[c][s];
    return t;
}();
// A pawn of colour c on s is passed when no pawn of either side stands ahead of it on its file
// and no enemy pawn on the neighbouring files ahead of it: only pieces can stop it then.
constexpr bool is_passed_pawn(int c, Square s, Bitboard all_pawns, Bitboard enemy_pawns) {
    return !(ForwardFile[c][s] & all_pawns) && !(PassedSpan[c][s] & enemy_pawns);
}
static_assert(ForwardFile[White][8] == 0x0101010101010000ULL && ForwardFile[Black][8] == 0x1ULL);
static_assert(PassedSpan[White][52] == 0x3800000000000000ULL);  // e7: d8, e8 and f8
static_assert(AttackSpan[Black][60] == 0x0028282828282828ULL);  // e8: d- and f-files below

// [a][b] -> Chebyshev (king-move) distance.
inline constexpr std::array<std::array<uint8_t, 64>, 64> Distance = [] {
    std::array<std::array<uint8_t, 64>, 64> t{};
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            const int df = file_of(a) > file_of(b) ? file_of(a) - file_of(b) : file_of(b) - file_of(a);
            const int dr = rank_of(a) > rank_of(b) ? rank_of(a) - rank_of(b) : rank_of(b) - rank_of(a);
            t[a][b] = uint8_t(df > dr ? df : dr);
        }
    return t;
}();
static_assert(Distance[0][63] == 7 && Distance[4][52] == 6);

// A set and every square in front of it (towards the colour's enemy), and behind it.
constexpr Bitboard fill_north(Bitboard b) {
    b |= b << 8;
    b |= b << 16;
    return b | b << 32;
}
constexpr Bitboard fill_south(Bitboard b) {
    b |= b >> 8;
    b |= b >> 16;
    return b | b >> 32;
}
constexpr Bitboard fill_forward(int color, Bitboard b) { return color == White ? fill_north(b) : fill_south(b); }
constexpr Bitboard fill_backward(int color, Bitboard b) { return color == White ? fill_south(b) : fill_north(b); }
// One rank towards the colour's enemy, and back.
constexpr Bitboard push(int color, Bitboard b) { return color == White ? b << 8 : b >> 8; }
constexpr Bitboard push_back(int color, Bitboard b) { return color == White ? b >> 8 : b << 8; }
static_assert(fill_north(bit(9)) == 0x0202020202020200ULL && fill_south(bit(9)) == 0x202ULL);

// Rank of a square counted from the colour's own first rank (0..7).
constexpr int relative_rank(int color, Square s) { return color == White ? rank_of(s) : 7 - rank_of(s); }
// [colour][relative rank] -> the absolute rank's squares.
constexpr Bitboard relative_rank_mask(int color, int r) { return RankMask[color == White ? r : 7 - r]; }
// The square of the same file and rank from the other side's point of view.
constexpr Square flip_rank(Square s) { return s ^ 56; }
