// tests/book_protocol_test.cpp: the opening book as a GUI meets it, through the engine process:
// book moves at once with "info book move is" and no ponder move, the options that turn the
// book off, "go infinite" ignoring it, the default tarsel.bin in the working directory, a
// missing "Book File", and damaged books that must never lead to an illegal "bestmove". Also,
// in-process, how "Book Moves" and "Skill" decide the book's move limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make_move.h"
#include "book/book.h"
#include "engine/opening_book.h"
#include "support/board_fixture.h"
#include "support/book_fixture.h"
#include "support/engine_process.h"
#include "search/skill.h"

namespace {

// Generous: a loaded two-core machine, maybe under a sanitizer. Only guards against hangs.
constexpr auto Patience = std::chrono::seconds(60);

const std::string PerformanceBook = polyglot_path("performance.bin");

// Move texts of the legal moves after the given moves from the start position.
std::set<std::string> legal_texts(const char* moves) {
    const Position pos = position_after(StartFen, moves);
    Move list[MaxMoves];
    const int n = legal_moves(pos, list);
    std::set<std::string> out;
    for (int i = 0; i < n; ++i) out.insert(move_to_text(list[i]));
    return out;
}

// Texts of every book move the performance book offers after moves (weights ignored).
std::set<std::string> book_texts(const char* moves) {
    Book book;
    book_open(book, PerformanceBook.c_str(), 1000);
    EXPECT_NE(book.file, nullptr) << PerformanceBook;
    BookCandidates c;
    book_candidates(book, position_after(StartFen, moves), false, c);
    book_close(book);
    std::set<std::string> out;
    for (int i = 0; i < c.count; ++i) out.insert(move_to_text(c.list[i].move));
    return out;
}

// What one "go" produced: the book line's move ("" without one), the "bestmove" line's move and
// ponder move ("" without), and whether an iteration line (one with a principal variation) came.
struct GoResult {
    std::string book_move, best, ponder;
    bool searched = false;
    bool answered = false;
};

// Sends go_line and reads up to "bestmove"; with stop_after_depth, sends "stop" once that
// "info depth" line has been seen (for infinite searches); with ponderhit, sends "ponderhit"
// once the book line or the first iteration is out.
GoResult run_go(EngineProcess& e, const std::string& go_line, int stop_after_depth = 0, bool ponderhit = false) {
    GoResult r;
    send_line(e, go_line);
    std::string line;
    bool released = false;
    while (read_line(e, line, Patience)) {
        char word[64] = "";
        int depth = 0;
        if (std::sscanf(line.c_str(), "info book move is %63s", word) == 1) r.book_move = word;
        if (line.find(" pv ") != std::string::npos) r.searched = true;
        if (!released && std::sscanf(line.c_str(), "info depth %d", &depth) == 1 && stop_after_depth &&
            depth >= stop_after_depth) {
            send_line(e, "stop");
            released = true;
        }
        if (!released && ponderhit && (!r.book_move.empty() || r.searched)) {
            send_line(e, "ponderhit");
            released = true;
        }
        if (line.rfind("bestmove ", 0) == 0) {
            char best[64] = "", ponder[64] = "";
            std::sscanf(line.c_str(), "bestmove %63s ponder %63s", best, ponder);
            r.best = best;
            r.ponder = ponder;
            r.answered = true;
            break;
        }
    }
    return r;
}

EngineProcess start_with(const std::vector<std::string>& lines) {
    EngineProcess e = start_engine(TARSEL_BINARY);
    EXPECT_NE(e.pid, -1) << "cannot start " << TARSEL_BINARY;
    for (const std::string& l : lines) send_line(e, l);
    return e;
}

// A fresh directory under the system's temporary folder, removed with its files at the end.
struct TempDir {
    std::string path;
    std::vector<std::string> files;
    TempDir() {
        char name[] = "/tmp/tarsel_book_XXXXXX";
        path = mkdtemp(name) ? name : "";
        EXPECT_FALSE(path.empty());
    }
    std::string write(const std::string& file, const std::vector<unsigned char>& bytes) {
        const std::string p = path + "/" + file;
        std::FILE* f = std::fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr) << p;
        if (f) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        files.push_back(p);
        return p;
    }
    ~TempDir() {
        for (const std::string& f : files) std::remove(f.c_str());
        if (!path.empty()) rmdir(path.c_str());
    }
};

}  // namespace

// "Book Moves" rules at full strength; a "Skill" below 20 cuts the book to max(Skill - 2, 0)
// moves but never lengthens it, so "Book Moves" 0 means no book at every strength.
TEST(BookSettings, MoveLimitFollowsBookMovesAndSkill) {
    struct Case {
        int book_moves, skill, limit;
    };
    const Case cases[] = {{1000, 20, 1000}, {10, 20, 10}, {0, 20, 0},  {1000, 19, 17}, {1000, 3, 1},
                          {1000, 2, 0},     {1000, 0, 0}, {5, 19, 5}, {0, 19, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(book_move_limit(c.skill, c.book_moves), c.limit) << c.book_moves << " " << c.skill;
        const BookSettings s = book_settings_for_search(1000, 0, 1, c.book_moves, c.skill);
        EXPECT_EQ(s.move_limit, c.limit);
        EXPECT_TRUE(s.own_book);  // "OwnBook" starts at 1000: any nonzero value is on
        EXPECT_FALSE(s.best_line);
        EXPECT_TRUE(s.chess960);
    }
    EXPECT_FALSE(book_settings_for_search(0, 1, 0, 1000, 20).own_book);
    EXPECT_TRUE(book_settings_for_search(0, 1, 0, 1000, 20).best_line);
}

// Book positions answered from the book at once, whatever the limits: the move is one of the
// book's moves, announced by "info book move is", and "bestmove" carries no ponder move.
TEST(BookProtocol, BookMovesArePlayedAtOnceWithoutPonderMove) {
    struct Case {
        const char* moves;
        const char* go;
    };
    const Case cases[] = {
        {"", "go depth 1"},
        {"", "go wtime 60000 btime 60000"},
        {"e2e4", "go movetime 5000"},
        {"d2d4 d7d5", "go depth 12"},
        {"", "go nodes 100000000"},
    };
    EngineProcess e = start_with({"setoption name Book File value " + PerformanceBook});
    std::vector<std::string> seen;
    ASSERT_TRUE(read_until_prefix(e, "info string Book file is " + PerformanceBook, Patience, &seen));
    for (const Case& c : cases) {
        const std::set<std::string> book = book_texts(c.moves);
        ASSERT_FALSE(book.empty()) << "the performance book should know " << c.moves;
        send_line(e, std::string("position startpos moves ") + c.moves);
        const GoResult r = run_go(e, c.go);
        ASSERT_TRUE(r.answered) << c.moves << " / " << c.go;
        EXPECT_TRUE(book.count(r.best)) << c.moves << " / " << c.go << ": " << r.best;
        EXPECT_EQ(r.book_move, r.best) << c.moves << " / " << c.go;
        EXPECT_EQ(r.ponder, "") << c.moves << " / " << c.go;
        EXPECT_FALSE(r.searched) << c.moves << " / " << c.go;
    }
    // Pondering on a book position: the book move waits for "ponderhit", still without a
    // ponder move of its own.
    send_line(e, "position startpos");
    const GoResult r = run_go(e, "go ponder wtime 60000 btime 60000", 0, true);
    ASSERT_TRUE(r.answered);
    EXPECT_TRUE(book_texts("").count(r.best)) << r.best;
    EXPECT_EQ(r.ponder, "");
    EXPECT_EQ(finish_engine(e), 0);
}

// Settings under which the book must stay silent and the engine searches instead, or (the last
// rows) where it must answer again. Each row runs in a fresh engine with the performance book.
TEST(BookProtocol, OptionsDecideWhetherTheBookAnswers) {
    struct Case {
        const char* what;
        std::vector<std::string> setup;  // after "Book File"
        const char* moves;
        const char* go;
        int stop_after_depth;
        bool book;
    };
    const Case cases[] = {
        {"OwnBook off", {"setoption name OwnBook value false"}, "", "go depth 3", 0, false},
        {"Book Moves 0", {"setoption name Book Moves value 0"}, "", "go depth 3", 0, false},
        {"go infinite", {}, "", "go infinite", 3, false},
        {"past Book Moves 1", {"setoption name Book Moves value 1"}, "e2e4 e7e5", "go depth 3", 0, false},
        {"within Book Moves 1", {"setoption name Book Moves value 1"}, "e2e4", "go depth 3", 0, true},
        {"Skill 1 leaves the book at once", {"setoption name Skill value 1"}, "", "go depth 3", 0, false},
        {"Skill 5 keeps it for 3 moves", {"setoption name Skill value 5"}, "e2e4 e7e5 g1f3", "go depth 3", 0, true},
        {"OwnBook on again", {"setoption name OwnBook value false", "setoption name OwnBook value true"}, "",
         "go depth 3", 0, true},
        {"Book Moves raised after a file set at 0",
         {"setoption name Book Moves value 0", "setoption name Book File value /nonexistent.bin",
          "setoption name Book File value " + PerformanceBook, "setoption name Book Moves value 10"},
         "", "go depth 3", 0, true},
    };
    for (const Case& c : cases) {
        EngineProcess e = start_with({"setoption name Book File value " + PerformanceBook});
        for (const std::string& l : c.setup) send_line(e, l);
        send_line(e, std::string("position startpos moves ") + c.moves);
        const GoResult r = run_go(e, c.go, c.stop_after_depth);
        ASSERT_TRUE(r.answered) << c.what;
        EXPECT_TRUE(legal_texts(c.moves).count(r.best)) << c.what << ": " << r.best;
        if (c.book) {
            EXPECT_TRUE(book_texts(c.moves).count(r.best)) << c.what << ": " << r.best;
            EXPECT_EQ(r.book_move, r.best) << c.what;
            EXPECT_FALSE(r.searched) << c.what;
        } else {
            EXPECT_EQ(r.book_move, "") << c.what;
            EXPECT_TRUE(r.searched) << c.what;
        }
        EXPECT_EQ(finish_engine(e), 0) << c.what;
    }
}

// tarsel.bin in the working directory is the book from the start, without any "setoption".
TEST(BookProtocol, DefaultBookFileIsOpenedAtStartUp) {
    TempDir dir;
    const std::string link = dir.path + "/tarsel.bin";
    ASSERT_EQ(symlink(PerformanceBook.c_str(), link.c_str()), 0);
    dir.files.push_back(link);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    EngineProcess e = start_engine(TARSEL_BINARY);
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_NE(e.pid, -1);
    send_line(e, "position startpos");
    const GoResult r = run_go(e, "go depth 3");
    ASSERT_TRUE(r.answered);
    EXPECT_TRUE(book_texts("").count(r.best)) << r.best;
    EXPECT_EQ(r.book_move, r.best);
    EXPECT_EQ(finish_engine(e), 0);
}

// A "Book File" that does not exist, or names a directory: the option is reported, no book is
// used, and the engine keeps answering.
TEST(BookProtocol, MissingBookFileMeansNoBook) {
    for (const std::string& name : {std::string("/nonexistent/tarsel/book.bin"), std::string("/tmp")}) {
        EngineProcess e = start_with({"setoption name Book File value " + name});
        ASSERT_TRUE(read_until_prefix(e, "info string Book file is " + name, Patience)) << name;
        send_line(e, "position startpos");
        const GoResult r = run_go(e, "go depth 3");
        ASSERT_TRUE(r.answered) << name;
        EXPECT_EQ(r.book_move, "") << name;
        EXPECT_TRUE(r.searched) << name;
        EXPECT_TRUE(legal_texts("").count(r.best)) << name << ": " << r.best;
        send_line(e, "isready");
        EXPECT_TRUE(read_until_prefix(e, "readyok", Patience)) << name;
        EXPECT_EQ(finish_engine(e), 0) << name;
    }
}

// Damaged copies of the performance book, each loaded into one running engine in turn: cut
// short at several lengths, random bytes, shuffled entries, move fields overwritten, and a book
// that offers an illegal move in the start position. Every "bestmove" must be legal and the
// engine must survive them all.
TEST(BookProtocol, DamagedBooksNeverGiveAnIllegalMove) {
    const std::vector<unsigned char> good = read_file_bytes(PerformanceBook);
    ASSERT_GT(good.size(), 4096u);
    std::mt19937 rng(1313);
    std::vector<std::pair<std::string, std::vector<unsigned char>>> books;
    for (size_t cut : {size_t(0), size_t(15), size_t(17), good.size() / 2 + 7, good.size() - 9})
        books.push_back({"cut at " + std::to_string(cut), std::vector<unsigned char>(good.begin(), good.begin() + cut)});
    std::vector<unsigned char> noise(good.size());
    for (unsigned char& b : noise) b = uint8_t(rng());
    books.push_back({"random bytes", noise});
    std::vector<unsigned char> shuffled = good;
    for (size_t i = shuffled.size() / 16 - 1; i > 0; --i)
        std::swap_ranges(shuffled.begin() + 16 * i, shuffled.begin() + 16 * i + 16,
                         shuffled.begin() + 16 * (rng() % (i + 1)));
    books.push_back({"shuffled entries", shuffled});
    std::vector<unsigned char> moves = good;
    for (size_t i = 0; i + 16 <= moves.size(); i += 16) {
        moves[i + 8] = uint8_t(rng());
        moves[i + 9] = uint8_t(rng());
    }
    books.push_back({"random move fields", moves});
    // The start position (key 0x463b96181691fc9c) with e2e5 beside e2e4: the whole entry run is
    // distrusted and the engine searches.
    books.push_back({"illegal start move", encode_book({{0x463b96181691fc9cULL, book_move_field("e2e4"), 10, 0},
                                                         {0x463b96181691fc9cULL, book_move_field("e2e5"), 10, 0}})});

    TempDir dir;
    EngineProcess e = start_engine(TARSEL_BINARY);
    ASSERT_NE(e.pid, -1);
    const char* lines[] = {"", "e2e4", "d2d4 d7d5", "e2e4 c7c5 g1f3"};
    for (size_t b = 0; b < books.size(); ++b) {
        const std::string path = dir.write("damaged" + std::to_string(b) + ".bin", books[b].second);
        send_line(e, "setoption name Book File value " + path);
        for (const char* moves : lines) {
            send_line(e, std::string("position startpos moves ") + moves);
            const GoResult r = run_go(e, "go depth 2");
            ASSERT_TRUE(r.answered) << books[b].first << " after '" << moves << "'";
            EXPECT_TRUE(legal_texts(moves).count(r.best)) << books[b].first << " after '" << moves << "': " << r.best;
            if (b + 1 == books.size() && moves[0] == 0) { EXPECT_EQ(r.book_move, "") << books[b].first; }
        }
    }
    EXPECT_EQ(finish_engine(e), 0);
}
