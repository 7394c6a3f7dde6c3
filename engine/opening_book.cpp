// engine/opening_book.cpp: the process's opening book and its random source, and the root book
// hook of the search. The book is read only on the main thread (a search's first iteration or
// the Monte-Carlo hand-over, and the "Book File" handler), so it needs no lock.
#include "engine/opening_book.h"

#include <algorithm>
#include <chrono>

#include "board/board_settings.h"
#include "engine/option_vars.h"
#include "search/search_hooks.h"
#include "search/search_settings.h"
#include "search/skill.h"
#include "search/think.h"

EngineBook engine_book;

void opening_book_startup() {
    // The clock makes each game's book choices differ; a fixed seed would repeat the same line
    // against every opponent.
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    book_random_seed(engine_book.random, uint64_t(ticks));
    reopen_opening_book();
}

void reopen_opening_book() { book_open(engine_book.book, engine_settings.book_file.c_str(), engine_settings.book_moves); }

BookSettings book_settings_for_search(int32_t own_book, int32_t best_book_line, int32_t chess960,
                                      int32_t book_moves, int32_t skill) {
    BookSettings s;
    s.own_book = own_book != 0;
    s.best_line = best_book_line != 0;
    s.chess960 = chess960 != 0;
    s.move_limit = book_move_limit(skill, book_moves);
    return s;
}

Move book_probe_root(const Position& root) {
    // The bench measures the search on fixed positions; a book in the working directory must
    // not answer some of them and change the node counts.
    if (search_state.limits.quiet) return 0;
    const BookSettings s = book_settings_for_search(engine_settings.own_book, engine_settings.best_book_line, board_settings.chess960,
                                                    engine_settings.book_moves, strength_skill(search_settings));
    return book_probe(engine_book.book, root, s, engine_book.random);
}
