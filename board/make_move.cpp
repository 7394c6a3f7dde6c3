// board/make_move.cpp: copy-make with incremental keys, piece-square sum, phase and counts;
// the legality test after the move; the check-evasion test and the draw rules.
#include "board/make_move.h"

#include <emmintrin.h>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/keys.h"
#include "board/movegen.h"
#include "engine/option_vars.h"
#include "eval/eval_tables.h"
#include "eval/evaluate.h"
#include "search/search_thread.h"
#include "tt/tt.h"

namespace {

// [piece type] -> game-phase weight.
constexpr int PhaseWeight[8] = {0, 0, 3, 4, 8, 18, 0, 0};

// The block copy of the parent. A string-move instruction has a start-up cost larger than
// the whole copy of this size, so it is done as 21 unaligned 16-byte moves.
static_assert(sizeof(Position) % 16 == 0, "copied in 16-byte blocks");
inline void copy_position(Position& to, const Position& from) {
    const __m128i* src = reinterpret_cast<const __m128i*>(&from);
    __m128i* dst = reinterpret_cast<__m128i*>(&to);
#pragma GCC unroll 21
    for (size_t i = 0; i < sizeof(Position) / 16; ++i) _mm_storeu_si128(dst + i, _mm_loadu_si128(src + i));
}

// The owning thread's continuation rows for the child and its node count. Only the owning
// thread writes its counter (others just read it for reports), so a relaxed load and store count
// exactly like an atomic increment without its locked instruction, which would cost more than
// the rest of a make_move's stores. Without a thread pool there are no rows and no counter.
[[gnu::always_inline]] inline void enter_thread(const Position& parent, Position& child, Move m) {
    SearchThread* const threads = search_threads;
    if (!threads) {
        child.cont_history = child.prev_cont_history = nullptr;
        return;
    }
    SearchThread& t = threads[parent.thread_id];
    ContinuationRow* const rows = t.continuation_history;
    child.cont_history = rows + (m ? parent.board[move_from(m)] * 64 + move_to(m) : 0);
    child.prev_cont_history = rows + (parent.last_move ? parent.moved_piece * 64 + move_to(parent.last_move) : 0);
    if (!t.stop_flag.load(std::memory_order_relaxed))
        t.nodes.store(t.nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void prefetch_entries(const Position& pos, bool pawns) {
    tt_prefetch(pos.key);
    if (pos.eval_cache) __builtin_prefetch(&pos.eval_cache[pos.key & eval_cache_mask], 0, 0);
    if (pawns && pos.pawn_table) __builtin_prefetch(&pos.pawn_table[pos.pawn_key & pawn_hash_mask], 0, 0);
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
void remove_piece(Position& p, int c, int type, Square s) {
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

void update_castling_rights(Position& p, Square from, Square to) {
    const uint8_t lost = p.castling_lost | CastlingLoss[from] | CastlingLoss[to];
    if (lost == p.castling_lost) return;
    p.key ^= ZobristCastle[p.castling_lost] ^ ZobristCastle[lost];
    p.pawn_key ^= ZobristCastle[p.castling_lost] ^ ZobristCastle[lost];
    p.castling_lost = lost;
}

// A slider can only attack the square from one of its lines, so the attack lookups are made
// only for sliders standing on the square's diagonals or on its rank and file; most moves
// leave none there, and the answer is the same as from the lookups alone.
inline bool square_attacked(const Position& p, Square k, int by) {
    const Bitboard* enemy = p.pieces[by];
    if ((KnightAttacks[k] & enemy[Knight]) || (KingAttacks[k] & enemy[King]) || (PawnAttacks[by ^ 1][k] & enemy[Pawn]))
        return true;
    const Bitboard diagonal = (enemy[Bishop] | enemy[Queen]) & DiagonalLines[k];
    const Bitboard straight = (enemy[Rook] | enemy[Queen]) & StraightLines[k];
    return (diagonal && (bishop_lookup(k, p.occupied) & diagonal)) ||
           (straight && (rook_lookup(k, p.occupied) & straight));
}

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
    return !option_chess960 || !square_attacked(child, king_to, c ^ 1);
}

}  // namespace

namespace {

// The end of every move but castling: prefetch the child's table entries, then the legality test.
[[gnu::always_inline]] inline bool finish_move(Position& child, int c) {
    prefetch_entries(child, true);
    child.occupied = child.pieces[White][AllPieces] | child.pieces[Black][AllPieces];
    if (square_attacked(child, lsb(child.pieces[c][King]), c ^ 1)) return false;
    child.ply += 1;
    return true;
}

// En passant and promotions, kept out of make_move's common path so that its registers stay
// with ordinary moves and double steps.
[[gnu::noinline]] bool make_special_move(const Position& parent, Position& child, Move m, int c) {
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

}  // namespace

bool make_move(const Position& parent, Position& child, Move m) {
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
        prefetch_entries(child, false);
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
        for (int t = Knight; t <= Queen; ++t) phase += PhaseWeight[t] * popcount(pos.pieces[c][t]);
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
