#pragma once
// tests/support/book_fixture.h: Polyglot books for the book tests: paths of the shared books,
// entries encoded as file bytes, books opened over bytes held in memory, the positions along
// a line of moves, and the legality check every probe result must pass.
#include <string>
#include <vector>

#include "board/position.h"
#include "book/book.h"

// Path of a file in the shared Polyglot data folder.
std::string polyglot_path(const char* name);
std::vector<unsigned char> read_file_bytes(const std::string& path);

// 16-byte big-endian entries, in the given order.
std::vector<unsigned char> encode_book(const std::vector<BookEntry>& entries);
// Polyglot move field: from and to as "e2e4", promotion 0 none .. 4 queen.
uint16_t book_move_field(const char* from_to, int promotion = 0);

// A Book reading bytes (which must outlive it); close it with book_close.
Book book_over_bytes(const std::vector<unsigned char>& bytes);

// The position after playing the given moves (blank-separated text) from fen.
Position position_after(const char* fen, const char* moves);

// True when m is one of pos's legal moves.
bool is_legal_move(const Position& pos, Move m);
