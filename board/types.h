#pragma once
// board/types.h: the numbering and the small value types every subsystem shares:
// squares, colours, pieces, bitboards, keys, move words, packed scores and score constants.
#include <cstdint>

using Bitboard = uint64_t;  // bit n = square n
using Key = uint64_t;
using Move = uint32_t;         // bits 0-5 to, 6-11 from, 12-14 kind, 16-31 signed ordering score
using PackedScore = uint64_t;  // high lane middle game, low lane endgame, 31 bits each

// a1 = 0, b1 = 1, ..., h8 = 63; file = s & 7, rank = s >> 3; north is + 8.
using Square = int;
enum Color : int { White = 0, Black = 1 };
enum PieceType : int { AllPieces = 0, Pawn = 1, Knight = 2, Bishop = 3, Rook = 4, Queen = 5, King = 6 };
// A coded piece is colour * 8 + type: white 1..6, black 9..14, 0 for an empty square.
using Piece = int;

constexpr Piece make_piece(int color, int type) { return color * 8 + type; }
constexpr int piece_type(Piece p) { return p & 7; }
constexpr int piece_color(Piece p) { return p >> 3; }
constexpr int file_of(Square s) { return s & 7; }
constexpr int rank_of(Square s) { return s >> 3; }

// Move word fields.
// The move itself, without the ordering score the generators and the picker keep above it.
constexpr Move MoveWordMask = 0xffff;
enum MoveKind : int {
    KindNormal = 0, KindDouble = 1, KindEnPassant = 2, KindCastle = 3,
    KindPromoQueen = 4, KindPromoKnight = 5, KindPromoRook = 6, KindPromoBishop = 7
};
constexpr Square move_to(Move m) { return Square(m & 63); }
constexpr Square move_from(Move m) { return Square((m >> 6) & 63); }
constexpr int move_kind(Move m) { return int((m >> 12) & 7); }
constexpr Move make_move_word(Square from, Square to, int kind = KindNormal) {
    return Move(to) | Move(from) << 6 | Move(kind) << 12;
}
// Promotion kinds 4..7 give queen, knight, rook, bishop.
constexpr int promotion_type(int kind) { return kind == 4 ? Queen : kind == 5 ? Knight : kind == 6 ? Rook : Bishop; }

// Largest move list any position the FEN reader accepts can produce. The reader allows at most
// 16 pieces a side; 15 queens and a king give at most 15 * 27 + 8 + 2 pseudo-legal moves.
constexpr int MaxMoves = 512;
// Longest game record the "position" command keeps (entries of the game's position stack).
constexpr int MaxGamePlies = 2048;
// Deepest search ply; per-ply tables of the search are sized for it.
constexpr int MaxPly = 100;

// Scores, in centipawns from the side to move's point of view.
constexpr int MateScore = 32000;        // mate at ply p is MateScore - p
constexpr int MateBound = 31800;        // |score| >= MateBound is a mate score
constexpr int TablebaseWin = 31799;
constexpr int ScoreNone = 32001;        // also the infinite bound
constexpr int StaticEvalUnset = 999999; // a freshly made position has not been evaluated

// PackedScore lanes: readers mask the carry guards (bits 31 and 63) and sign-extend 31 bits.
constexpr uint64_t PackedMask = 0x7fffffff7fffffffULL;
constexpr int lane_value(uint64_t lane31) {
    return int(int32_t(uint32_t(lane31 << 1)) >> 1);
}
constexpr int packed_mg(PackedScore s) { return lane_value((s & PackedMask) >> 32); }
constexpr int packed_eg(PackedScore s) { return lane_value(s & 0x7fffffffULL); }
constexpr PackedScore make_packed(int mg, int eg) {
    return ((uint64_t(uint32_t(mg)) & 0x7fffffffULL) << 32) | (uint64_t(uint32_t(eg)) & 0x7fffffffULL);
}
// Lane-wise add and subtract, modulo 2^31 per lane.
constexpr PackedScore packed_add(PackedScore a, PackedScore b) { return (a + b) & PackedMask; }
constexpr PackedScore packed_sub(PackedScore a, PackedScore b) {
    return (a + ((0x80000000ULL - b) & PackedMask)) & PackedMask;
}
static_assert(packed_mg(make_packed(-5, 7)) == -5 && packed_eg(make_packed(-5, 7)) == 7);
static_assert(packed_mg(packed_sub(make_packed(3, -4), make_packed(10, -10))) == -7);
static_assert(packed_eg(packed_sub(make_packed(3, -4), make_packed(10, -10))) == 6);
