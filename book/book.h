#pragma once
// book/book.h: the Polyglot opening book: the book key of a position, the open book file, the
// list of book moves for a position (checked against the legal moves) and the choice among
// them. The file is read entry by entry on every probe; nothing of it is kept in memory.
#include <cstdint>
#include <cstdio>

#include "board/position.h"

// The open book; file is null when there is no book. One per process, owned by the caller.
struct Book {
    std::FILE* file = nullptr;
};

// What the probe reads from the engine's options and the search, passed in so the book has no
// view of either.
struct BookSettings {
    bool own_book = true;   // "OwnBook": off means never play from the book
    bool best_line = false; // "Best Book Line": only the moves of the highest weight
    bool chess960 = false;  // "UCI_Chess960": castling is the king taking its own rook
    int move_limit = 1000;  // the book answers while (ply counter / 2) is below this
};

// One 16-byte entry, decoded from its big-endian fields.
struct BookEntry {
    uint64_t key;
    uint16_t move;    // bits 0-2 to-file, 3-5 to-rank, 6-8 from-file, 9-11 from-rank, 12-14 promotion
    uint16_t weight;
    uint32_t learn;   // not used for move choice
};

// More moves than any position has are never needed; a run of equal keys with more entries
// of nonzero weight keeps the first ones in file order.
inline constexpr int MaxBookCandidates = 64;

struct BookCandidate {
    Move move;        // the legal move word of the position
    uint16_t weight;
};

// The book moves of one position in file order, and the sum of their weights.
struct BookCandidates {
    BookCandidate list[MaxBookCandidates];
    int count = 0;
    uint32_t total = 0;
};

// The random source of the weighted choice: the engine seeds it once from the clock; a test
// seeds it with a fixed number and gets the same picks every run.
struct BookRandom {
    uint64_t state = 0;
};
void book_random_seed(BookRandom& rng, uint64_t seed);
uint64_t book_random_next(BookRandom& rng);

// Polyglot key of pos from the published random table: pieces, castling rights still held,
// the en-passant file when the position keeps a target (a pawn of the side to move stands
// beside the pawn that made the double step), and white to move.
uint64_t book_key(const Position& pos);

// Closes the open book, if any; then, unless book_moves is 0, opens file_name for binary
// reading. A file that cannot be opened just leaves no book, without a message.
void book_open(Book& book, const char* file_name, int book_moves);
void book_close(Book& book);

enum class BookLookup {
    Found,      // candidates holds at least one move with nonzero weight
    NotFound,   // no book, no entry for the key, or only entries of weight 0
    Rejected,   // an entry of the key names a move that is not legal here: the book is not trusted for this position
    Failed,     // a seek or read of the file failed (message on standard error)
};

// Every entry of pos's key with nonzero weight, as legal moves in file order. chess960 picks
// how castling is written among the legal moves (king takes rook instead of the king's
// two-square move), which decides whether the book's castling entries match.
BookLookup book_candidates(const Book& book, const Position& pos, bool chess960, BookCandidates& out);

// The weighted random choice among the candidates (with best_line, among those of the top
// weight only). Returns 0 for an empty list.
Move book_pick(const BookCandidates& candidates, bool best_line, BookRandom& rng);

// The book move for pos, or 0: no book, book use off or past the move limit, position not in
// the book, a damaged or unreadable book. The move is always legal in pos.
Move book_probe(const Book& book, const Position& pos, const BookSettings& settings, BookRandom& rng);
