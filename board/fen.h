#pragma once
// board/fen.h: FEN reading with Chess960 castling, the game's castling geometry, and move text.
#include <string>

#include "board/position.h"

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Castling geometry of the current game, written only by set_position (a Chess960 start puts
// kings and rooks elsewhere). Index 0 white short, 1 white long, 2 black short, 3 black long.
struct CastlingGeometry {
    Square rook_square[4] = {7, 0, 63, 56};
    uint8_t loss[64] = {};      // [square] castling rights lost when a move leaves or reaches it
    Bitboard empty[4] = {};     // squares that must be empty
    Bitboard safe[4] = {};      // squares the king crosses, which must not be attacked
    Bitboard keep[4] = {};      // every square but the castling king's and rook's
    Square king_square[2] = {4, 60};  // [colour] king square found by the FEN reader
};
extern CastlingGeometry castling_geometry;

// Sets pos up from FEN text (empty text: the start position). Returns false, leaving pos and
// the castling geometry unchanged, for a placement the engine cannot search: not exactly one
// king a side, more than 16 men a side, pawns on the first or last rank, or the side not to
// move in check. Exits with status 1 on a bad side-to-move field.
bool set_position(Position& pos, const char* text);
std::string move_to_text(Move m);
// The same text into a caller's buffer ("e7e8q" and a terminating zero), for report lines.
void move_text(Move m, char out[6]);
std::string position_to_fen(const Position& pos);
// Up to 64 moves joined by single blanks, stopping at the first zero move.
std::string moves_to_text(const Move* moves);

// Applies one coordinate move token of the "position" command to pos, writing the result to
// child: the move word read from the text if it is pseudo-legal and legal, else the first
// generated move whose text matches the token ignoring case ("Cannot execute move" on standard
// error for a matching but illegal one). Sets child.in_check. False: no move applied.
bool apply_move_text(const Position& pos, Position& child, const char* token);

// The "attacks" line: attack sets of white pawns, knights, bishops, rooks, queens and king,
// the same for black, then the white and the black passed pawns; each number followed by a
// blank, the line ended by a newline.
std::string attacks_dump(const Position& pos);
