#pragma once
// engine/opening_book.h: the engine's opening book: the one open Polyglot file and the random
// source of its weighted choice, opened at start-up and again by "Book File", and the book move
// the search asks for at the root (book_probe_root, a search hook).
#include <cstdint>

#include "book/book.h"

// The one open book and the random source of its weighted choice.
struct EngineBook {
    Book book;
    BookRandom random;
};
extern EngineBook engine_book;

// Seeds the random source from the clock and opens "Book File" (tarsel.bin by default in the
// working directory). A missing file means no book, silently.
void opening_book_startup();
// Closes the open book and opens "Book File" again, unless "Book Moves" is 0.
void reopen_opening_book();
// The search's book hook: the book move for the root of a search, or 0 (see
// search/search_hooks.h).
Move book_probe_root(const Position& root);

// The book's view of the options for one search: "OwnBook", "Best Book Line", "UCI_Chess960"
// and the move limit of "Book Moves" as "Skill" (or the level of a "UCI_Elo" rating) shortens it.
BookSettings book_settings_for_search(int32_t own_book, int32_t best_book_line, int32_t chess960,
                                      int32_t book_moves, int32_t skill);
