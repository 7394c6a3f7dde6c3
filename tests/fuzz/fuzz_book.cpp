// tests/fuzz/fuzz_book.cpp: feeds a Polyglot book file's bytes to the book reader. The input is
// written to a file and opened as "Book File" opens it, then probed from a dozen positions:
// the start, book positions with all four castling moves and an en-passant key term, an
// under-promotion, a pinned en-passant pawn, a Chess960 set-up and an ending out of any book.
// A user can point the engine at any file, so a book may be short, unsorted, cut inside an
// entry or full of moves that fit no position.
//
// Beyond what the sanitizers see, every move the book hands out must be legal where it is
// played: the reader promises that a damaged book costs the book move, never the game.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "book/book.h"
#include "fuzz_support.h"

namespace {

struct ProbeCase {
    const char* fen;
    bool chess960;
};

// clang-format off
constexpr ProbeCase ProbeCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false},
    {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -", false},
    {"r1bqk2r/1ppp1ppp/p1n2n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 b kq -", false},       // e8g8
    {"r1bqkb1r/1p1npppp/p2p4/2p5/3PP3/2N2N2/PPP2PPP/R1BQK2R w KQkq -", false},         // e1g1
    {"r1bqkb1r/3n1ppp/pn1pp3/1p6/3NP1P1/2N1BP2/PPP2Q1P/R3KB1R w KQkq -", false},       // e1c1
    {"r3kb1r/1ppbn1pp/p4p2/2p5/4PB2/2N5/PPP1NPPP/R2R2K1 b kq -", false},               // e8c8
    {"rnb1kb1r/pp1p1ppp/1q3n2/2pPp3/4P3/2N5/P1PB1PPP/R2QKBNR w KQkq e6", false},       // en-passant term
    {"r1b1k2r/2q1bppp/p1pppn2/8/N3P3/4B1P1/PPP2PBP/R2Q1RK1 b kq -", false},            // a small key
    {"8/8/8/8/R3Pp1k/8/8/4K3 b - e3", false},                                          // pinned capturer
    {"rnbqk1nr/ppp2ppp/8/4P3/1BP5/8/PP2KpPP/RN1Q1BNR b kq -", false},                 // f2g1n
    {"nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w BFbf -", true},                    // Chess960
    {"r3k2r/1P6/8/8/8/8/6p1/R3K2R w KQkq -", false},                                   // promotions, castling
};
// clang-format on

bool is_legal(const Position& pos, Move m) {
    Position child;
    return m != 0 && make_move(pos, child, m);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    init_board_tables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = scratch_dir() + "/book.bin";
    if (!write_file(path, data, size)) return 0;
    Book book;
    book_open(book, path.c_str(), 1000);
    expect(book.file != nullptr, "the book file written a moment ago does not open");

    BookRandom rng;
    book_random_seed(rng, size);
    for (const ProbeCase& c : ProbeCases) {
        // Reading the FEN also sets the castling geometry the legality tests use.
        Position pos;
        if (!set_position(pos, c.fen)) invariant_failed("a probe position is refused");
        BookCandidates candidates;
        const BookLookup r = book_candidates(book, pos, c.chess960, candidates);
        expect(r == BookLookup::Found || candidates.count == 0, "a failed lookup leaves candidates behind");
        uint32_t total = 0;
        for (int i = 0; i < candidates.count; ++i) {
            expect(is_legal(pos, candidates.list[i].move), "the book offers an illegal move");
            total += candidates.list[i].weight;
        }
        expect(total == candidates.total, "the candidates' weights do not add up to their total");
        for (const bool best_line : {false, true}) {
            BookSettings settings;
            settings.best_line = best_line;
            settings.chess960 = c.chess960;
            const Move m = book_probe(book, pos, settings, rng);
            expect(m == 0 || is_legal(pos, m), "the book plays an illegal move");
            expect((m != 0) == (r == BookLookup::Found), "a found position gives no move, or another one does");
        }
    }
    book_close(book);
    return 0;
}
