#pragma once
// engine/opening_book.h: the engine's opening book: the one open Polyglot file and the random
// source of its weighted choice, opened at start-up and again by "Book File", and the book move
// the search asks for at the root (book_probe_root, a search hook).
#include <cstdint>

#include "book/book.h"

extern Book opening_book;
extern BookRandom opening_book_random;

// Seeds the random source from the clock and opens "Book File" (tarsel.bin by default in the
// working directory). A missing file means no book, silently.
void opening_book_startup();
// Closes the open book and opens "Book File" again, unless "Book Moves" is 0.
void reopen_opening_book();

// How many moves into the game the book answers: "Book Moves"; a weakened engine ("Skill"
// below 20) leaves the book after max(Skill - 2, 0) moves when that is fewer, so weak play is
// not dressed up in master openings. The one place where the limit is decided.
int book_move_limit(int32_t book_moves, int32_t skill);

// The book's view of the options for one search: "OwnBook", "Best Book Line", "UCI_Chess960"
// and the move limit above.
BookSettings book_settings_for_search(int32_t own_book, int32_t best_book_line, int32_t chess960,
                                      int32_t book_moves, int32_t skill);
