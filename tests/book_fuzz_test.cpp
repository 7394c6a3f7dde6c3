// Damaged opening books: truncated at random lengths, 0 and 15 bytes, random bytes, shuffled
// (unsorted) keys and move fields overwritten with random values. Every probe must stay inside
// the file (AddressSanitizer watches) and every move it hands out must be legal. Seeded, so a
// failure repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "support/board_fixture.h"
#include "support/book_fixture.h"

namespace {

// Positions in and out of the book: the reference positions, and random legal walks from the
// start position (the first plies mostly in the book, later ones mostly not).
std::vector<Position> probe_positions() {
    std::vector<Position> out;
    out.push_back(fen_position(StartFen));
    out.push_back(fen_position("rnb1kb1r/pp2pppp/5n2/2pq4/3P4/2P2N2/PP3PPP/RNBQKB1R b KQkq -"));
    out.push_back(fen_position("r1bqkb1r/1p1npppp/p2p4/2p5/3PP3/2N2N2/PPP2PPP/R1BQK2R w KQkq -"));
    out.push_back(fen_position("r1bqk2r/pp2bppp/2nppn2/8/3NP3/2N1B3/PPP1BPPP/R2QK2R w KQkq -"));
    out.push_back(fen_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    std::mt19937 rng(4242);
    for (int walk = 0; walk < 6; ++walk) {
        Position pos = fen_position(StartFen);
        for (int ply = 0; ply < 12; ++ply) {
            Move list[MaxMoves];
            const int n = legal_moves(pos, list);
            if (n == 0) break;
            Position child;
            make_move(pos, child, list[rng() % unsigned(n)]);
            child.in_check = king_attacked(child, side_to_move(child));
            child.previous = nullptr;
            pos = child;
            out.push_back(pos);
        }
    }
    return out;
}

// Probes every position in a book over bytes[0, size); every move handed out must be legal.
// Counts the positions found in the book into found.
void check_book(const unsigned char* bytes, size_t size, const std::vector<Position>& positions, const char* what,
                int& found) {
    Book book;
    book.file = size ? fmemopen(const_cast<unsigned char*>(bytes), size, "rb") : std::tmpfile();
    ASSERT_NE(book.file, nullptr) << what;
    BookRandom rng;
    book_random_seed(rng, size);
    for (const Position& pos : positions) {
        BookCandidates c;
        const BookLookup r = book_candidates(book, pos, false, c);
        ASSERT_NE(r, BookLookup::Failed) << what << " size " << size;
        found += r == BookLookup::Found;
        for (int i = 0; i < c.count; ++i)
            ASSERT_TRUE(is_legal_move(pos, c.list[i].move)) << what << " size " << size << " " << position_to_fen(pos);
        BookSettings best;
        best.best_line = true;
        for (const BookSettings& s : {BookSettings{}, best}) {
            const Move m = book_probe(book, pos, s, rng);
            if (m) {
                ASSERT_TRUE(is_legal_move(pos, m)) << what << " size " << size << " " << position_to_fen(pos);
            }
        }
    }
    book_close(book);
}

void check_book(const std::vector<unsigned char>& bytes, const std::vector<Position>& positions, const char* what) {
    int found = 0;
    check_book(bytes.data(), bytes.size(), positions, what, found);
}

}  // namespace

TEST(BookFuzz, TruncatedBooks) {
    const std::vector<Position> positions = probe_positions();
    const std::vector<unsigned char> full = read_file_bytes(polyglot_path("performance.bin"));
    ASSERT_EQ(full.size(), 1487264u);
    std::mt19937 rng(1);
    std::vector<size_t> lengths = {0, 1, 15, 16, 17, 31, 32, full.size() - 1, full.size()};
    for (int i = 0; i < 40; ++i) lengths.push_back(rng() % full.size());
    for (size_t n : lengths) {
        int found = 0;
        check_book(full.data(), n, positions, "truncated", found);
        // The whole book knows the start position and the first plies of the walks.
        if (n == full.size()) {
            EXPECT_GE(found, 8);
        }
    }
}

TEST(BookFuzz, RandomBytes) {
    const std::vector<Position> positions = probe_positions();
    std::mt19937 rng(2);
    for (int i = 0; i < 40; ++i) {
        std::vector<unsigned char> bytes(rng() % 4096);
        for (unsigned char& b : bytes) b = uint8_t(rng());
        check_book(bytes, positions, "random bytes");
    }
}

// Entries for the probed positions' own keys with random move, weight and promotion fields:
// most name no legal move, a few name one by chance; either way only legal moves come out.
TEST(BookFuzz, ImpossibleMoveFields) {
    const std::vector<Position> positions = probe_positions();
    std::mt19937 rng(3);
    std::vector<BookEntry> entries;
    for (const Position& pos : positions)
        for (int i = 0; i < 12; ++i) entries.push_back({book_key(pos), uint16_t(rng()), uint16_t(rng() % 4), 0});
    std::sort(entries.begin(), entries.end(), [](const BookEntry& a, const BookEntry& b) { return a.key < b.key; });
    check_book(encode_book(entries), positions, "random move fields");

    // The real book with a tenth of its move fields overwritten.
    std::vector<unsigned char> real = read_file_bytes(polyglot_path("performance.bin"));
    for (size_t e = 0; e + 16 <= real.size(); e += 16)
        if (rng() % 10 == 0) {
            real[e + 8] = uint8_t(rng());
            real[e + 9] = uint8_t(rng());
        }
    check_book(real, positions, "overwritten moves");
}

TEST(BookFuzz, UnsortedKeys) {
    const std::vector<Position> positions = probe_positions();
    const std::vector<unsigned char> full = read_file_bytes(polyglot_path("performance.bin"));
    const size_t n = full.size() / 16;
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::mt19937 rng(4);
    for (int round = 0; round < 3; ++round) {
        if (round == 0) std::reverse(order.begin(), order.end());
        else std::shuffle(order.begin(), order.end(), rng);
        std::vector<unsigned char> bytes(full.size());
        for (size_t i = 0; i < n; ++i)
            std::copy_n(full.begin() + long(order[i] * 16), 16, bytes.begin() + long(i * 16));
        check_book(bytes, positions, round == 0 ? "reversed" : "shuffled");
    }
}
