// eval/pawns.cpp: pawn structure, passed pawns and king shelter, cached in pawn_hash.
//
// The entry's structural facts (spans, rams, the closed flag, wing, open files, passer lists)
// are filled here for the driver; the scored terms (weaknesses, passer and candidate values,
// shelter and storm, with shelter_index) are still to be written, and score is 0 until then.
#include "eval/pawns.h"

#include "board/bitboard.h"
#include "eval/evaluate.h"

namespace {

constexpr Bitboard FileBB[8] = {FileABB,      FileABB << 1, FileABB << 2, FileABB << 3,
                                FileABB << 4, FileABB << 5, FileABB << 6, FileABB << 7};
constexpr Bitboard RankBB(int r) { return Rank1BB << (8 * r); }

int file_span(Bitboard pawns) {
    int lo = 8, hi = -1;
    for (int f = 0; f < 8; ++f)
        if (pawns & FileBB[f]) {
            if (lo == 8) lo = f;
            hi = f;
        }
    return hi < 0 ? 0 : hi - lo + 1;
}

// Squares in front of s (towards the enemy) on its own and the neighbouring files.
Bitboard front_span(int side, Square s) {
    Bitboard files = FileBB[file_of(s)];
    if (file_of(s) > 0) files |= FileBB[file_of(s) - 1];
    if (file_of(s) < 7) files |= FileBB[file_of(s) + 1];
    const int r = rank_of(s);
    const Bitboard ahead = side == White ? (r == 7 ? 0 : ~Bitboard(0) << (8 * (r + 1)))
                                         : (r == 0 ? 0 : ~Bitboard(0) >> (8 * (8 - r)));
    return files & ahead;
}

// Passed pawns: the frontmost pawn of its file with no enemy pawn ahead on the same or a
// neighbouring file. Listed in increasing square order, 0 ending the list.
void list_passers(const Position& pos, int side, PawnEntry& e) {
    const Bitboard own = pos.pieces[side][Pawn], enemy = pos.pieces[side ^ 1][Pawn];
    int n = 0;
    for (Bitboard b = own; b;) {
        const Square s = pop_lsb(b);
        const Bitboard ahead_on_file = front_span(side, s) & FileBB[file_of(s)];
        if ((ahead_on_file & own) || (front_span(side, s) & enemy)) continue;
        e.passers[side][n++] = uint8_t(s);
    }
}

// A file is open for play when one side has no pawn there and the other's has not left home.
// Fewer than two such chances (an empty file gives two) and the position is closed.
uint8_t closed_flag(Bitboard white, Bitboard black) {
    int chances = 0;
    for (int f = 0; f < 8; ++f) {
        const Bitboard w = white & FileBB[f], b = black & FileBB[f];
        chances += !b && !(w & ~RankBB(1));
        chances += !w && !(b & ~RankBB(6));
    }
    return chances < 2;
}

void fill_structure(const Position& pos, PawnEntry& e) {
    const Bitboard white = pos.pieces[White][Pawn], black = pos.pieces[Black][Pawn];
    e = PawnEntry{};
    e.key = pos.pawn_key;
    const int wkf = file_of(lsb(pos.pieces[White][King])), bkf = file_of(lsb(pos.pieces[Black][King]));
    e.wing = wkf >= 4 && bkf >= 4 ? 1 : wkf <= 3 && bkf <= 3 ? 2 : 0;
    e.span[White] = uint8_t(file_span(white));
    e.span[Black] = uint8_t(file_span(black));
    for (int f = 0; f < 8; ++f) e.open_files += !((white | black) & FileBB[f]);
    e.rams = int8_t(popcount((white << 8) & black));
    e.closed = closed_flag(white, black);
    list_passers(pos, White, e);
    list_passers(pos, Black, e);
}

}  // namespace

PackedScore pawn_eval(const Position& pos, const PawnEntry*& entry) {
    PawnEntry& e = pos.pawn_table[pos.pawn_key & pawn_hash_mask];
    entry = &e;
    if (e.key == pos.pawn_key) return e.score;
    fill_structure(pos, e);
    return e.score;
}
