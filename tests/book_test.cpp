// Opening book: Polyglot keys against published values, every reference lookup of a real book
// (the full candidate list in file order), the tiny trap book with its underpromotion, castling
// text with and without Chess960, the move limit, the weighted and best-line choices, and
// read and seek failures that must cost the book move but never the engine.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "book/book.h"
#include "support/board_fixture.h"
#include "support/book_fixture.h"

namespace {

constexpr uint64_t StartKey = 0x463B96181691FC9CULL;

// "e2e4:1 d2d4:1" for a candidate list, in standard-chess move text.
std::string candidates_text(const BookCandidates& c) {
    ScopedChess960 standard(false);
    std::string out;
    for (int i = 0; i < c.count; ++i) {
        if (i) out += ' ';
        out += move_to_text(c.list[i].move) + ":" + std::to_string(c.list[i].weight);
    }
    return out;
}

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

struct Reference {
    std::string fen;
    uint64_t key;
    std::string moves;  // as candidates_text writes them; empty when not in the book
};

// Lines "<fen> ; key 0x<hex> ; moves <move>:<weight> ...".
std::vector<Reference> read_reference() {
    std::ifstream in(polyglot_path("reference.txt"));
    std::vector<Reference> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t a = line.find(" ; key "), b = line.find(" ; moves");
        if (a == std::string::npos || b == std::string::npos) continue;
        Reference r;
        r.fen = line.substr(0, a);
        r.key = std::stoull(line.substr(a + 7, b - a - 7), nullptr, 16);
        r.moves = trim(line.substr(b + 8));
        out.push_back(r);
    }
    return out;
}

Book open_shared(const char* name) {
    Book book;
    book_open(book, polyglot_path(name).c_str(), 1000);
    EXPECT_NE(book.file, nullptr) << name;
    return book;
}

}  // namespace

// Published example keys: the start position, en-passant targets that enter the key only with
// a capturing pawn beside the pushed one, lost castling rights, and black to move.
TEST(BookKey, MatchesPublishedExamples) {
    struct Case { const char* moves; uint64_t key; };
    const Case cases[] = {
        {"", 0x463B96181691FC9CULL},
        {"e2e4", 0x823C9B50FD114196ULL},
        {"e2e4 d7d5", 0x0756B94461C50FB0ULL},
        {"e2e4 d7d5 e4e5", 0x662FAFB965DB29D4ULL},
        {"e2e4 d7d5 e4e5 f7f5", 0x22A48B5A8E47FF78ULL},
        {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652A607CA3F242C1ULL},
        {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00FDD303C946BDD9ULL},
        {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3C8123EA7B067637ULL},
        {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5C3F9B829B279560ULL},
    };
    for (const Case& c : cases) EXPECT_EQ(book_key(position_after(StartFen, c.moves)), c.key) << c.moves;
}

// Every reference position: the key, and the whole candidate list with weights in file order.
TEST(Book, PerformanceBookMatchesEveryReferenceLookup) {
    const std::vector<Reference> refs = read_reference();
    ASSERT_EQ(refs.size(), 40u);
    Book book = open_shared("performance.bin");
    int found = 0;
    for (const Reference& r : refs) {
        const Position pos = fen_position(r.fen.c_str());
        EXPECT_EQ(book_key(pos), r.key) << r.fen;
        BookCandidates c;
        const BookLookup result = book_candidates(book, pos, false, c);
        EXPECT_EQ(result, r.moves.empty() ? BookLookup::NotFound : BookLookup::Found) << r.fen;
        EXPECT_EQ(candidates_text(c), r.moves) << r.fen;
        found += result == BookLookup::Found;
    }
    EXPECT_EQ(found, 32);
    book_close(book);
}

// After each White move of the trap line the book holds exactly Black's next move, ending in
// the knight underpromotion; the start position is not in it.
TEST(Book, LaskerTrapBookAnswersEveryBlackMove) {
    const char* const line[] = {"d2d4", "d7d5", "c2c4", "e7e5", "d4e5", "d5d4", "e2e3",
                                "f8b4", "c1d2", "d4e3", "d2b4", "e3f2", "e1e2", "f2g1n"};
    Book book = open_shared("lasker-trap.bin");
    BookRandom rng;
    book_random_seed(rng, 1);
    Position pos = fen_position(StartFen);
    EXPECT_EQ(book_probe(book, pos, BookSettings{}, rng), 0u);
    for (int i = 0; i < 14; i += 2) {
        pos = position_after(position_to_fen(pos).c_str(), line[i]);
        BookCandidates c;
        ASSERT_EQ(book_candidates(book, pos, false, c), BookLookup::Found) << line[i];
        EXPECT_EQ(candidates_text(c), std::string(line[i + 1]) + ":2");
        const Move m = book_probe(book, pos, BookSettings{}, rng);
        ScopedChess960 standard(false);
        EXPECT_EQ(move_to_text(m), line[i + 1]);
        if (i == 12) {
            EXPECT_EQ(book_key(pos), 0x5028F645A2AF84BCULL);
            EXPECT_EQ(move_kind(m), KindPromoKnight);
        }
        pos = position_after(position_to_fen(pos).c_str(), line[i + 1]);
    }
    book_close(book);
}

TEST(Book, EmptyOrMissingBookGivesNoMove) {
    BookRandom rng;
    const Position start = fen_position(StartFen);
    Book empty = open_shared("empty.bin");
    BookCandidates c;
    EXPECT_EQ(book_candidates(empty, start, false, c), BookLookup::NotFound);
    EXPECT_EQ(book_probe(empty, start, BookSettings{}, rng), 0u);
    book_close(empty);

    Book missing;
    testing::internal::CaptureStderr();
    book_open(missing, "/nonexistent/tarsel.bin", 1000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // a missing book is silent
    EXPECT_EQ(missing.file, nullptr);
    EXPECT_EQ(book_probe(missing, start, BookSettings{}, rng), 0u);
}

// The start position has e2e4, d2d4 and c2c4 at weight 1 in the real book.
TEST(Book, StartPositionKeyAndMoves) {
    const Position start = fen_position(StartFen);
    ASSERT_EQ(book_key(start), StartKey);
    Book book = open_shared("performance.bin");
    BookRandom rng;
    book_random_seed(rng, 7);
    for (int i = 0; i < 30; ++i) {
        const Move m = book_probe(book, start, BookSettings{}, rng);
        const std::string text = move_to_text(m);
        EXPECT_TRUE(text == "e2e4" || text == "d2d4" || text == "c2c4") << text;
    }
    book_close(book);
}

// The book answers while the ply counter / 2 is below the limit; off or at limit 0 never.
TEST(Book, MoveLimitAndOwnBook) {
    Book book = open_shared("performance.bin");
    BookRandom rng;
    struct Case { const char* fen; int ply; int limit; bool own_book; bool answers; };
    const char* const white = StartFen;
    const char* const black = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2";
    const Case cases[] = {
        {white, 18, 10, true, true},  {black, 19, 10, true, true},  {white, 20, 10, true, false},
        {black, 21, 10, true, false}, {white, 0, 0, true, false},   {white, 0, 1000, false, false},
        {white, 1998, 1000, true, true},
    };
    for (const Case& c : cases) {
        Position pos = fen_position(c.fen);
        pos.ply = uint16_t(c.ply);
        BookSettings s;
        s.move_limit = c.limit;
        s.own_book = c.own_book;
        EXPECT_EQ(book_probe(book, pos, s, rng) != 0, c.answers) << c.ply << " limit " << c.limit;
    }
    book_close(book);

    // "Book Moves" 0 when the book is opened: no file at all.
    Book closed;
    book_open(closed, polyglot_path("performance.bin").c_str(), 0);
    EXPECT_EQ(closed.file, nullptr);
}

// Castling is stored king onto rook. In standard chess it is played as the king's two-square
// move; in Chess960 the converted text matches nothing and the whole probe gives no move.
TEST(Book, CastlingEntriesWithAndWithoutChess960) {
    struct Case { const char* fen; const char* entry; const char* played; };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8h8", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", "e8c8"},
    };
    BookRandom rng;
    for (const Case& c : cases) {
        const Position pos = fen_position(c.fen);
        const std::vector<unsigned char> bytes = encode_book({{book_key(pos), book_move_field(c.entry), 3, 0}});
        Book book = book_over_bytes(bytes);
        BookCandidates cand;
        ASSERT_EQ(book_candidates(book, pos, false, cand), BookLookup::Found) << c.entry;
        EXPECT_EQ(move_kind(cand.list[0].move), KindCastle);
        EXPECT_EQ(candidates_text(cand), std::string(c.played) + ":3");
        {
            ScopedChess960 chess960(true);
            EXPECT_EQ(book_candidates(book, pos, true, cand), BookLookup::Rejected) << c.entry;
            BookSettings s;
            s.chess960 = true;
            EXPECT_EQ(book_probe(book, pos, s, rng), 0u);
        }
        book_close(book);
    }
}

// Runs of equal keys at the very start and the very end of the file are read whole, a trailing
// partial entry is ignored, a key beyond every key is silently absent, entries of weight 0
// are skipped (even with a move that is not legal), and one illegal entry rejects the run.
TEST(Book, RunsAtTheEdgesAndEntryChecks) {
    const Position start = fen_position(StartFen);
    const uint16_t e4 = book_move_field("e2e4"), d4 = book_move_field("d2d4"), c4 = book_move_field("c2c4");
    const uint16_t illegal = book_move_field("e2e5");
    struct Case {
        const char* name;
        std::vector<BookEntry> entries;
        size_t extra_bytes;
        BookLookup result;
        const char* moves;
    };
    const Case cases[] = {
        {"run ends at the last entry",
         {{1, e4, 1, 0}, {2, e4, 1, 0}, {StartKey, e4, 5, 0}, {StartKey, d4, 6, 0}, {StartKey, c4, 7, 0}},
         0, BookLookup::Found, "e2e4:5 d2d4:6 c2c4:7"},
        {"run starts at the first entry", {{StartKey, c4, 2, 0}, {StartKey, e4, 9, 0}, {StartKey + 1, e4, 1, 0}},
         0, BookLookup::Found, "c2c4:2 e2e4:9"},
        {"trailing partial entry", {{StartKey, d4, 4, 0}}, 15, BookLookup::Found, "d2d4:4"},
        {"key beyond every key", {{1, e4, 1, 0}, {StartKey - 1, e4, 1, 0}}, 0, BookLookup::NotFound, ""},
        {"key below every key", {{StartKey + 1, e4, 1, 0}, {StartKey + 2, e4, 1, 0}}, 0, BookLookup::NotFound, ""},
        {"weight 0 skipped", {{StartKey, illegal, 0, 0}, {StartKey, e4, 0, 0}, {StartKey, d4, 3, 0}},
         0, BookLookup::Found, "d2d4:3"},
        {"only weight 0", {{StartKey, e4, 0, 0}}, 0, BookLookup::NotFound, ""},
        {"illegal entry", {{StartKey, e4, 1, 0}, {StartKey, illegal, 1, 0}}, 0, BookLookup::Rejected, ""},
        {"null move entry", {{StartKey, 0, 1, 0}}, 0, BookLookup::Rejected, ""},
        {"promotion field 5..7", {{StartKey, uint16_t(e4 | 5 << 12), 1, 0}}, 0, BookLookup::Rejected, ""},
        {"promotion on a pawn push", {{StartKey, uint16_t(e4 | 4 << 12), 1, 0}}, 0, BookLookup::Rejected, ""},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = encode_book(c.entries);
        bytes.insert(bytes.end(), c.extra_bytes, 0xff);
        Book book = book_over_bytes(bytes);
        BookCandidates cand;
        testing::internal::CaptureStderr();
        EXPECT_EQ(book_candidates(book, start, false, cand), c.result) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_EQ(candidates_text(cand), c.moves) << c.name;
        BookRandom rng;
        const Move m = book_probe(book, start, BookSettings{}, rng);
        EXPECT_EQ(m != 0, c.result == BookLookup::Found) << c.name;
        book_close(book);
    }
}

// A run of five entries at every offset of a 700-entry book: the search reads single entries,
// then a block, then reads on past the block, and the run must come out whole wherever the
// block's ends fall (inside the run, just before it, just after it).
TEST(Book, RunIsFoundWhereverItLies) {
    const Position start = fen_position(StartFen);
    const char* const moves[] = {"e2e4", "d2d4", "c2c4", "g1f3", "b1c3"};
    constexpr int Size = 700, Run = 5;
    for (int at = 0; at + Run <= Size; ++at) {
        std::vector<BookEntry> entries;
        for (int i = 0; i < at; ++i) entries.push_back({uint64_t(i + 1), book_move_field("a2a3"), 1, 0});
        for (int i = 0; i < Run; ++i) entries.push_back({StartKey, book_move_field(moves[i]), uint16_t(i + 1), 0});
        for (int i = at + Run; i < Size; ++i)
            entries.push_back({StartKey + 1 + uint64_t(i), book_move_field("a2a3"), 1, 0});
        const std::vector<unsigned char> bytes = encode_book(entries);
        Book book = book_over_bytes(bytes);
        BookCandidates c;
        ASSERT_EQ(book_candidates(book, start, false, c), BookLookup::Found) << at;
        ASSERT_EQ(candidates_text(c), "e2e4:1 d2d4:2 c2c4:3 g1f3:4 b1c3:5") << at;
        book_close(book);
    }
}

// Over 10,000 seeded picks each move's share follows its weight within 3 percentage points.
// With "Best Book Line" only the moves of the top weight are chosen, evenly among themselves.
TEST(Book, WeightedAndBestLineFrequencies) {
    const Position start = fen_position(StartFen);
    const std::vector<unsigned char> bytes = encode_book({{StartKey, book_move_field("e2e4"), 10, 0},
                                                          {StartKey, book_move_field("d2d4"), 10, 0},
                                                          {StartKey, book_move_field("c2c4"), 5, 0}});
    Book book = book_over_bytes(bytes);
    BookCandidates cand;
    ASSERT_EQ(book_candidates(book, start, false, cand), BookLookup::Found);
    ASSERT_EQ(cand.total, 25u);

    // The real book's richest reference position: weights 364, 237, 48, 21 and 6.
    Book real = open_shared("performance.bin");
    const Position rich = fen_position("rnb1kb1r/pp2pppp/5n2/2pq4/3P4/2P2N2/PP3PPP/RNBQKB1R b KQkq -");
    BookCandidates rich_cand;
    ASSERT_EQ(book_candidates(real, rich, false, rich_cand), BookLookup::Found);
    ASSERT_EQ(rich_cand.count, 5);

    struct Case { const BookCandidates* cand; bool best_line; std::vector<double> expected; };
    const Case cases[] = {
        {&cand, false, {0.4, 0.4, 0.2}},
        {&cand, true, {0.5, 0.5, 0.0}},
        {&rich_cand, false, {364 / 676.0, 237 / 676.0, 48 / 676.0, 21 / 676.0, 6 / 676.0}},
        {&rich_cand, true, {1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        BookRandom rng;
        book_random_seed(rng, 20240611);
        std::vector<int> counts(size_t(c.cand->count), 0);
        constexpr int Picks = 10000;
        for (int i = 0; i < Picks; ++i) {
            const Move m = book_pick(*c.cand, c.best_line, rng);
            int index = -1;
            for (int k = 0; k < c.cand->count; ++k)
                if (c.cand->list[k].move == m) index = k;
            ASSERT_GE(index, 0) << "pick outside the list";
            ++counts[size_t(index)];
        }
        for (int k = 0; k < c.cand->count; ++k) {
            const double share = counts[size_t(k)] / double(Picks);
            EXPECT_NEAR(share, c.expected[size_t(k)], 0.03) << "candidate " << k << " best line " << c.best_line;
            if (c.expected[size_t(k)] == 0) {
                EXPECT_EQ(counts[size_t(k)], 0);
            }
        }
    }
    // A fixed seed gives the same picks every run.
    BookRandom a, b;
    book_random_seed(a, 99);
    book_random_seed(b, 99);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(book_pick(rich_cand, false, a), book_pick(rich_cand, false, b));
    BookCandidates none;
    EXPECT_EQ(book_pick(none, false, a), 0u);
    book_close(book);
    book_close(real);
}

#ifdef __GLIBC__
namespace {

// A stream over a real book whose seeks or reads fail from the n-th on, as on a failing disk or
// with a file pulled away under the engine.
struct FaultyStream {
    std::vector<unsigned char> bytes;
    long pos = 0;
    int seeks = 0, reads = 0;
    int fail_seek = -1, fail_read = -1;  // 0-based call number from which on calls fail; -1 never
};

ssize_t faulty_read(void* cookie, char* buf, size_t size) {
    auto* s = static_cast<FaultyStream*>(cookie);
    if (s->reads++ >= s->fail_read && s->fail_read >= 0) {
        errno = EIO;
        return -1;
    }
    const size_t left = size_t(long(s->bytes.size()) - s->pos);
    const size_t n = size < left ? size : left;
    std::memcpy(buf, s->bytes.data() + s->pos, n);
    s->pos += long(n);
    return ssize_t(n);
}

int faulty_seek(void* cookie, off64_t* offset, int whence) {
    auto* s = static_cast<FaultyStream*>(cookie);
    if (s->seeks++ >= s->fail_seek && s->fail_seek >= 0) {
        errno = EIO;
        return -1;
    }
    const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : long(s->bytes.size());
    s->pos = base + long(*offset);
    *offset = s->pos;
    return 0;
}

}  // namespace

// Every seek and every read of a probe that hits fails in turn: the probe reports on standard
// error, gives no move (book_probe returns 0 for anything but Found), and the next probe of
// the same process still works.
TEST(Book, ReadAndSeekFailuresCostOnlyTheBookMove) {
    // The real book, and a 600-entry book whose ten-entry run of the start position crosses the
    // end of the block the search reads, so the run is finished by reading on.
    std::vector<BookEntry> crossing;
    const char* const moves[] = {"e2e4", "d2d4", "c2c4", "g1f3", "b1c3", "a2a3", "b2b3", "h2h3", "g2g3", "f2f4"};
    for (int i = 0; i < 600; ++i) {
        const bool in_run = i >= 295 && i < 305;
        const uint64_t key = in_run ? StartKey : i < 295 ? uint64_t(i + 1) : ~uint64_t(0) - uint64_t(600 - i);
        crossing.push_back({key, book_move_field(in_run ? moves[i - 295] : "a2a3"), 1, 0});
    }
    struct Case { std::vector<unsigned char> bytes; Position pos; int count; };
    const Case cases[] = {
        {read_file_bytes(polyglot_path("performance.bin")),
         fen_position("rnb1kb1r/pp2pppp/5n2/2pq4/3P4/2P2N2/PP3PPP/RNBQKB1R b KQkq -"), 5},
        {encode_book(crossing), fen_position(StartFen), 10},
    };
    const cookie_io_functions_t io = {faulty_read, nullptr, faulty_seek, nullptr};
    for (const Case& k : cases) {
        FaultyStream stream;
        stream.bytes = k.bytes;
        // A fresh stream for every probe, so that each one starts with an empty buffer and makes
        // the same calls.
        auto probe_with = [&](int fail_seek, int fail_read, BookCandidates& c) {
            stream.pos = 0;
            stream.seeks = stream.reads = 0;
            stream.fail_seek = fail_seek;
            stream.fail_read = fail_read;
            Book book;
            book.file = fopencookie(&stream, "rb", io);
            EXPECT_NE(book.file, nullptr);
            // A buffer of one entry: every entry read past the block reaches the stream.
            char buffer[16];
            setvbuf(book.file, buffer, _IOFBF, sizeof buffer);
            const BookLookup r = book_candidates(book, k.pos, false, c);
            book_close(book);
            return r;
        };
        BookCandidates c;
        ASSERT_EQ(probe_with(-1, -1, c), BookLookup::Found);
        ASSERT_EQ(c.count, k.count);
        const int seeks = stream.seeks, reads = stream.reads;
        ASSERT_GE(seeks, 2);
        ASSERT_GE(reads, 2);

        for (int kind = 0; kind < 2; ++kind)
            for (int call = 0; call < (kind == 0 ? seeks : reads); ++call) {
                testing::internal::CaptureStderr();
                EXPECT_EQ(probe_with(kind == 0 ? call : -1, kind == 1 ? call : -1, c), BookLookup::Failed)
                    << kind << " " << call;
                EXPECT_EQ(c.count, 0);
                const std::string err = testing::internal::GetCapturedStderr();
                EXPECT_NE(err.find(kind == 0 ? "Error with" : "Error with fread opening book"), std::string::npos)
                    << kind << " " << call << ": " << err;
            }
        EXPECT_EQ(probe_with(-1, -1, c), BookLookup::Found);
    }
}
#endif
