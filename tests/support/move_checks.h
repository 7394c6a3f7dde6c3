#pragma once
// tests/support/move_checks.h: the checks that protocol, search and Monte-Carlo tests share for a
// move an engine names: the word after "bestmove", the legal moves of a FEN, and whether a
// "bestmove" line (and its ponder move) is legal.
#include <set>
#include <string>

// The word after "bestmove".
std::string best_of(const std::string& line);
// Legal move texts of a FEN position, from the board's own generator.
std::set<std::string> legal_moves(const std::string& fen);
// The move after "bestmove" is legal in fen, and a ponder move (unless "0000") is a legal reply.
void expect_legal(const std::string& bestmove_line, const std::string& fen, const std::string& what);
