#pragma once
// eval/pieces.h: knights, bishops, rooks and queens: mobility, placement, outposts, x-rays, and
// the attack sets and first part of the king-attack counts the later terms read. The per-piece
// functions are exposed for the tests; the evaluation calls piece_eval only.
#include "board/position.h"

struct EvalState;

// The first positional term of evaluate: scores the pieces of both sides into st and fills the
// attack sets and the first part of the king-attack counts that later terms read.
void piece_eval(const Position& pos, EvalState& st);

// What every piece of one side needs to know about the board.
struct PieceContext {
    int side;
    Square own_king, enemy_king;
    Bitboard excluded;       // squares that do not count for minor-piece mobility
    Bitboard rook_excluded;  // the same for rooks: also squares enemy knights attack
    Bitboard enemy_zone;     // KingZone of the enemy king
    int open_files;
};

// Pawn and king attacks and the blockers of both kings into st (everything the piece loops
// read before they start).
void prepare_piece_sets(const Position& pos, EvalState& st);
Bitboard excluded_squares(const Position& pos, const EvalState& st, int side);
PieceContext piece_context(const Position& pos, const EvalState& st, int side);

// Each piece's score; they also add to st's attack sets and the side's king-attack count.
PackedScore knight_score(const Position& pos, EvalState& st, const PieceContext& c, Square q);
PackedScore bishop_score(const Position& pos, EvalState& st, const PieceContext& c, Square q);
PackedScore rook_score(const Position& pos, EvalState& st, const PieceContext& c, Square q);
PackedScore queen_score(const Position& pos, EvalState& st, const PieceContext& c, Square q);
// KnightMobility entry of a knight on q, the part of knight_score the squares it reaches decide.
PackedScore knight_mobility(int side, Square q, Bitboard excluded, bool pinned);
// Open files: every side pays n per file up front and earns it back per rook and queen.
PackedScore open_file_base(int open_files);
PackedScore open_file_per_piece(int open_files);
// Single terms: a rook shut in by its king, both kings on one wing (wing 1 king side, 2 queen
// side), the rook's file, and the pressure of a slider on q through one man onto an enemy rook
// or queen (bishop) or queen (rook).
PackedScore trapped_rook(const Position& pos, int side);
PackedScore wing_play(const Position& pos, int side, int wing);
PackedScore rook_file(const Position& pos, const EvalState& st, int side, Square q);
PackedScore bishop_xray(const Position& pos, int side, Square q);
PackedScore rook_xray(const Position& pos, int side, Square q);
// Placement terms after the threats: outposts, blocked pawns, pawn-defended pieces, corners.
PackedScore placement_score(const Position& pos, const EvalState& st, int side, PackedScore& credit_enemy);
