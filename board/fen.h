#pragma once
// board/fen.h: FEN reading with Chess960 castling, the game's castling geometry, and move text.
#include <string>

#include "board/position.h"

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Castling geometry of the current game, written only by set_position.
// Index 0 white short, 1 white long, 2 black short, 3 black long.
extern Square CastlingRookSquare[4];
extern uint8_t CastlingLoss[64];
extern Bitboard CastlingEmpty[4];
extern Bitboard CastlingSafe[4];
extern Bitboard CastlingKeep[4];
extern Square CastlingKingSquare[2];  // [colour] king square found by the FEN reader

// Sets pos up from FEN text (empty text: the start position). Returns false, leaving pos
// unusable, for a placement the engine cannot search (see fen.cpp); exits with status 1 on a
// bad side-to-move field.
bool set_position(Position& pos, const char* text);
std::string move_to_text(Move m);
std::string position_to_fen(const Position& pos);
// Up to 64 moves joined by single blanks, stopping at the first zero move.
std::string moves_to_text(const Move* moves);
