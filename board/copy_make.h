#pragma once
// board/copy_make.h: the body of make_move, kept in a header so that perft's leaf loop, which
// makes every leaf move, has it inlined instead of paying a call and a register save per leaf.
// make_move (board/make_move.cpp) is the same code out of line; castling, en passant and
// promotions stay out of line in both.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <cstring>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "board/keys.h"
#include "board/psq.h"
#include "board/thread_tables.h"

namespace copy_make_parts {

// [piece type] -> game-phase weight.
inline constexpr int PhaseWeight[8] = {0, 0, 3, 4, 8, 18, 0, 0};

// The block copy of the parent. On x86-64 a string-move instruction has a start-up cost larger
// than the whole copy of this size, so it is done as 21 unaligned 16-byte moves. Elsewhere
// (ARM, WebAssembly) the compiler's own fixed-size copy is as good as anything written by hand.
static_assert(sizeof(Position) % 16 == 0, "copied in 16-byte blocks");
inline void copy_position(Position& to, const Position& from) {
#if defined(__SSE2__)
    const __m128i* src = reinterpret_cast<const __m128i*>(&from);
    __m128i* dst = reinterpret_cast<__m128i*>(&to);
#pragma GCC unroll 21
    for (size_t i = 0; i < sizeof(Position) / 16; ++i) _mm_storeu_si128(dst + i, _mm_loadu_si128(src + i));
#else
    std::memcpy(&to, &from, sizeof(Position));
#endif
}

// The owning thread's continuation rows for the child and its node count. Only the owning
// thread writes its counter (others just read it for reports), so a relaxed load and store count
// exactly like an atomic increment without its locked instruction, which would cost more than
// the rest of a make_move's stores. Without the thread's tables there are no rows and no counter.
[[gnu::always_inline]] inline void enter_thread(const Position& parent, Position& child, Move m) {
    ThreadTables* const tables = thread_tables[parent.thread_id];
    if (!tables) {
        child.cont_history = child.prev_cont_history = nullptr;
        return;
    }
    ThreadTables& t = *tables;
    ContinuationRow* const rows = t.continuation_history;
    child.cont_history = rows + (m ? parent.board[move_from(m)] * 64 + move_to(m) : 0);
    child.prev_cont_history = rows + (parent.last_move ? parent.moved_piece * 64 + move_to(parent.last_move) : 0);
    if (!t.stop_flag.load(std::memory_order_relaxed))
        t.nodes.store(t.nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Moves a piece of colour c and type t on every board structure except material keys. Every
// make_move runs it, so it is always inlined.
[[gnu::always_inline]] inline void shift_piece(Position& p, int c, int type, Square from, Square to) {
    p.key ^= ZobristPiece[c][type][from] ^ ZobristPiece[c][type][to];
    p.pawn_key ^= ZobristPawn[c][type][from] ^ ZobristPawn[c][type][to];
    p.psq = packed_sub(packed_add(p.psq, PSQ[c][type][to]), PSQ[c][type][from]);
    const Bitboard both = bit(from) | bit(to);
    p.pieces[c][type] ^= both;
    p.pieces[c][AllPieces] ^= both;
    p.board[to] = p.board[from];
    p.board[from] = 0;
}

// Takes a piece off the board: keys, material keys, psq, bitboards, board, phase and count.
inline void remove_piece(Position& p, int c, int type, Square s) {
    p.key ^= ZobristPiece[c][type][s];
    p.pawn_key ^= ZobristPawn[c][type][s];
    p.material_key -= MaterialDelta[c][type][SquareColor[s]];
    p.tb_material_key -= MaterialDelta[c][type][0];
    p.psq = packed_sub(p.psq, PSQ[c][type][s]);
    p.pieces[c][type] &= ~bit(s);
    p.pieces[c][AllPieces] &= ~bit(s);
    p.board[s] = 0;
    p.phase = int16_t(p.phase - PhaseWeight[type]);
    p.piece_count -= 1;
}

inline void update_castling_rights(Position& p, Square from, Square to) {
    const uint8_t lost = p.castling_lost | castling_geometry.loss[from] | castling_geometry.loss[to];
    if (lost == p.castling_lost) return;
    p.key ^= ZobristCastle[p.castling_lost] ^ ZobristCastle[lost];
    p.pawn_key ^= ZobristCastle[p.castling_lost] ^ ZobristCastle[lost];
    p.castling_lost = lost;
}

// The end of every move but castling: the legality test.
[[gnu::always_inline]] inline bool finish_move(Position& child, int c) {
    child.occupied = child.pieces[White][AllPieces] | child.pieces[Black][AllPieces];
    if (square_attacked(child, lsb(child.pieces[c][King]), c ^ 1)) return false;
    child.ply += 1;
    return true;
}

bool make_castling(Position& child, int c, Square from, Square to);
bool make_special_move(const Position& parent, Position& child, Move m, int c);

}  // namespace copy_make_parts

// make_move's body: copy the parent, update the child, test legality.
[[gnu::always_inline]] inline bool copy_make(const Position& parent, Position& child, Move m) {
    using namespace copy_make_parts;
    m &= 0xffff;
    copy_position(child, parent);
    child.previous = &parent;
    child.captured_type = 0;
    child.moved_type = 0;
    child.moved_piece = 0;
    child.last_move = m;
    child.static_eval = StaticEvalUnset;
    child.rule50 += 1;
    enter_thread(parent, child, m);

    if (parent.ep_square) {
        child.key ^= ZobristPiece[1][0][lsb(parent.ep_square)];
        child.ep_square = 0;
    }
    child.key ^= ZobristPiece[0][0][0] ^ ZobristPiece[0][0][1];

    if (!m) {
        child.ply += 1;
        child.in_check = 0;
        return true;
    }

    const Square from = move_from(m), to = move_to(m);
    const int kind = move_kind(m), c = side_to_move(parent);
    const int type = piece_type(parent.board[from]);
    child.moved_piece = parent.board[from];
    child.moved_type = uint16_t(type);
    if (kind == KindCastle) return make_castling(child, c, from, to);
    if (kind >= KindEnPassant) return make_special_move(parent, child, m, c);

    // Ordinary moves and double steps.
    if (const int victim = piece_type(parent.board[to])) {
        remove_piece(child, c ^ 1, victim, to);
        child.captured_type = uint16_t(victim);
        child.rule50 = 0;
    }
    shift_piece(child, c, type, from, to);
    update_castling_rights(child, from, to);
    if (kind == KindDouble) {
        // Record the target only when an enemy pawn can take, so that equal positions get equal keys.
        const Bitboard beside = ((bit(to) << 1) & NotFileA) | ((bit(to) >> 1) & NotFileH);
        if (beside & parent.pieces[c ^ 1][Pawn]) {
            const Square target = (from + to) / 2;
            child.ep_square = bit(target);
            child.key ^= ZobristPiece[1][0][target];
        }
    }
    if (type == Pawn) child.rule50 = 0;
    return finish_move(child, c);
}

