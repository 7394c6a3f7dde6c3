#pragma once
// board/position.h: the flat Position record, one per ply of every search thread. make_move
// copies it whole into the child and updates the copy; nothing is ever unmade.
#include <cstdint>
#include <type_traits>

#include "board/types.h"

struct EvalCacheEntry;
struct PawnEntry;
struct MaterialEntry;

// One row of the continuation history: [moving piece][to square], neutral 16000.
using ContinuationRow = uint16_t[16][64];
// Butterfly history: [moving piece][from << 6 | to], neutral 16000.
using ButterflyTable = int32_t[16][4096];

struct Position {
    Bitboard pieces[2][7];  // [colour][type]; type 0 = every piece of the colour
    Bitboard occupied;
    uint8_t board[64];      // Piece on each square, 0 if empty
    Bitboard ep_square;     // en-passant target, only when an enemy pawn can take
    Key key;
    Key pawn_key;           // pawns, kings and castling rights
    uint64_t material_key;  // additive, bishops by square colour
    uint64_t tb_material_key;
    PackedScore psq;        // running sum of PSQ over all pieces
    const Position* previous;
    EvalCacheEntry* eval_cache;
    PawnEntry* pawn_hash;
    MaterialEntry* mat_hash;
    ButterflyTable* butterfly_history;
    ContinuationRow* cont_history;       // row chosen by last_move
    ContinuationRow* prev_cont_history;  // the parent's row
    Move last_move;         // 0 at the root and after a null move
    int32_t static_eval;    // StaticEvalUnset until the search computes it
    int32_t move_history_score;  // history score of the move being searched from here
    mutable int32_t eval_blend;  // blended positional value of the last full evaluation (evaluate writes it)
    int32_t piece_count;    // kings included
    uint16_t moved_type;
    uint16_t moved_piece;
    uint16_t captured_type; // 0 also for en passant
    uint16_t ply;           // low bit = side to move
    uint16_t in_check;
    int16_t phase;          // knight 3, bishop 4, rook 8, queen 18
    uint16_t rule50;
    int16_t thread_id;
    int16_t extension_counter;  // -8 at the root; children inherit plus their extension
    uint8_t lmr_marker;     // reduction of the move being searched from here
    uint8_t search_ply;
    uint8_t castling_lost;  // 1 white short, 2 white long, 4 black short, 8 black long
#if UINTPTR_MAX == 0xFFFFFFFFu
    // Where pointers take 4 bytes (WebAssembly, 32-bit ARM) the seven pointers above leave 28
    // bytes unused; padding the tail keeps the record, and so every copy of it, the same size
    // on every target.
    uint8_t pointer_padding[28];
#endif
};
static_assert(std::is_trivially_copyable_v<Position>, "make_move copies it as bytes");
static_assert(sizeof(Position) == 336, "the published root is a 336-byte copy");

constexpr int side_to_move(const Position& pos) { return pos.ply & 1; }
