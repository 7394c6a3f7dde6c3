// board/make_move.cpp: copy-make with incremental keys, piece-square sum, phase and counts;
// the legality test after the move; the check-evasion test and the draw rules.
#include "board/make_move.h"

#include "board/board_settings.h"
#include "board/copy_make.h"
#include "board/movegen.h"

namespace copy_make_parts {

// The king moves onto its own rook's square in the move word; the rook's square decides the
// wing, and in Chess960 either piece may already stand on its destination.
bool make_castling(Position& child, int c, Square from, Square to) {
    const Square base = from & 56;
    const Square king_to = base + (to > from ? 6 : 2), rook_to = base + (to > from ? 5 : 3);
    const uint8_t rook = child.board[to];
    if (king_to != from) shift_piece(child, c, King, from, king_to);
    update_castling_rights(child, from, to);
    if (rook_to != to) {
        child.key ^= ZobristPiece[c][Rook][to] ^ ZobristPiece[c][Rook][rook_to];
        child.psq = packed_sub(packed_add(child.psq, PSQ[c][Rook][rook_to]), PSQ[c][Rook][to]);
        const Bitboard both = bit(to) | bit(rook_to);
        child.pieces[c][Rook] ^= both;
        child.pieces[c][AllPieces] ^= both;
        child.board[rook_to] = rook;
        if (to != king_to) child.board[to] = 0;
    }
    child.ply += 1;
    child.occupied = child.pieces[White][AllPieces] | child.pieces[Black][AllPieces];
    // The generator tested the king's path with the rook still in place; in Chess960 the rook
    // may have shielded the destination, so the king is tested where it lands.
    return !board_settings.chess960 || !square_attacked(child, king_to, c ^ 1);
}

// En passant and promotions, kept out of make_move's common path so that its registers stay
// with ordinary moves and double steps.
bool make_special_move(const Position& parent, Position& child, Move m, int c) {
    const int o = c ^ 1, kind = move_kind(m);
    const Square from = move_from(m), to = move_to(m);
    const int victim = kind == KindEnPassant ? 0 : piece_type(parent.board[to]);
    if (victim) {
        remove_piece(child, o, victim, to);
        child.captured_type = uint16_t(victim);
    }
    shift_piece(child, c, Pawn, from, to);
    update_castling_rights(child, from, to);
    if (kind == KindEnPassant) {
        remove_piece(child, o, Pawn, (from & 56) | (to & 7));
    } else {
        // The pawn leaves the board and the new piece arrives; the count of men is unchanged.
        const int promoted = promotion_type(kind);
        remove_piece(child, c, Pawn, to);
        child.piece_count += 1;
        child.material_key += MaterialDelta[c][promoted][SquareColor[to]];
        child.tb_material_key += MaterialDelta[c][promoted][0];
        child.key ^= ZobristPiece[c][promoted][to];
        child.psq = packed_add(child.psq, PSQ[c][promoted][to]);
        child.pieces[c][promoted] |= bit(to);
        child.pieces[c][AllPieces] |= bit(to);
        child.board[to] = uint8_t(make_piece(c, promoted));
        child.phase = int16_t(child.phase + PhaseWeight[promoted]);
    }
    child.rule50 = 0;
    return finish_move(child, c);
}

}  // namespace copy_make_parts

BoardSettings board_settings;
PackedScore PSQ[2][8][64];
ThreadTables* thread_tables[MaxThreads];

bool make_move(const Position& parent, Position& child, Move m) { return copy_make(parent, child, m); }

void attach_thread_tables(Position& pos, int index) {
    ThreadTables* const t = index >= 0 && index < MaxThreads ? thread_tables[index] : nullptr;
    if (!t) return;
    pos.thread_id = int16_t(index);
    pos.butterfly_history = &t->butterfly_history;
    pos.cont_history = &t->continuation_history[0];
    pos.prev_cont_history = &t->continuation_history[0];
    pos.eval_cache = t->eval_cache;
    pos.pawn_hash = t->pawn_hash;
    pos.mat_hash = t->mat_hash;
}

PackedScore psq_sum(const Position& pos) {
    PackedScore sum = 0;
    for (int c = 0; c < 2; ++c)
        for (int t = Pawn; t <= King; ++t)
            for (Bitboard b = pos.pieces[c][t]; b;) sum = packed_add(sum, PSQ[c][t][pop_lsb(b)]);
    return sum;
}

int phase_sum(const Position& pos) {
    int phase = 0;
    for (int c = 0; c < 2; ++c)
        for (int t = Knight; t <= Queen; ++t) phase += copy_make_parts::PhaseWeight[t] * popcount(pos.pieces[c][t]);
    return phase;
}

bool has_legal_evasion(const Position& pos) {
    Move list[MaxMoves];
    const int n = generate_evasions(pos, list);
    Position child;
    for (int i = 0; i < n; ++i)
        if (make_move(pos, child, list[i] & 0xffff)) return true;
    return false;
}

bool is_repetition(const Position& pos, int n) {
    if (pos.rule50 < 4) return false;
    const Position* p = pos.previous ? pos.previous->previous : nullptr;
    int count = 0;
    for (int distance = 4; distance <= pos.rule50; distance += 2) {
        if (!p || !p->previous || !p->previous->previous) return false;
        p = p->previous->previous;
        if (p->key == pos.key && ++count >= n) return true;
    }
    return false;
}

bool fifty_move_draw(const Position& pos) {
    if (pos.rule50 < 100) return false;
    // Mate on the hundredth half-move still counts as mate.
    return !(pos.rule50 == 100 && pos.in_check && !has_legal_evasion(pos));
}
