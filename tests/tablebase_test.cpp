// tests/tablebase_test.cpp: Syzygy probing against the 300 reference positions, the handling of
// folders and broken files (real files linked into a temporary folder), the lookups' symmetries
// and counters, and the probe rules for captures, pawn moves and missing tables.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "support/allocation_counter.h"
#include "support/board_fixture.h"
#include "support/tb_fixture.h"
#include "tablebase/tb_decode.h"
#include "tablebase/tb_files.h"
#include "tablebase/tb_probe.h"

namespace {

// The colour-mirrored position: ranks reversed, colours and the side to move exchanged. Every
// tablebase value is the same from the side to move's view.
Position mirrored(const Position& pos) {
    std::istringstream in(position_to_fen(pos));
    std::string placement, side, castling, ep;
    in >> placement >> side >> castling >> ep;
    std::string ranks[8];
    int r = 0;
    for (const char c : placement) {
        if (c == '/') ++r;
        else ranks[r] += char(std::isalpha(c) ? (std::isupper(c) ? std::tolower(c) : std::toupper(c)) : c);
    }
    std::string fen;
    for (int i = 7; i >= 0; --i) fen += ranks[i] + (i ? "/" : "");
    fen += side == "w" ? " b " : " w ";
    fen += castling + " ";
    fen += ep == "-" ? "-" : std::string{ep[0], char('1' + '8' - ep[1])};
    return fen_position((fen + " 0 1").c_str());
}

struct StderrCapture {
    StderrCapture() { testing::internal::CaptureStderr(); }
    std::string text() { return testing::internal::GetCapturedStderr(); }
};

}  // namespace

TEST(TablebaseReference, EveryReferencePositionExact) {
    init_board_tables();
    tb_init(syzygy_dir());
    // Every file of the folder is registered, the equal-sided names (KRvKR, KQRvKR) included.
    EXPECT_EQ(tb_found_line(), "info string Found 56 WDL and 42 DTZ tablebase files (up to 5-man).\n");
    std::ifstream in(syzygy_dir() + "/reference.epd");
    ASSERT_TRUE(in) << "reference.epd is missing";
    std::string line;
    int count = 0, other_side_files = 0;
    while (std::getline(in, line)) {
        const size_t semi = line.find(';');
        ASSERT_NE(semi, std::string::npos) << line;
        int want_wdl = 9, want_dtz = 999;
        ASSERT_EQ(std::sscanf(line.c_str() + semi, "; wdl %d ; dtz %d", &want_wdl, &want_dtz), 2) << line;
        const Position pos = fen_position((line.substr(0, semi) + " 0 1").c_str());
        const TbAnswer a = probe_both(pos);
        EXPECT_EQ(a, (TbAnswer{want_wdl, 1, want_dtz, 1})) << line << " got wdl " << a.wdl << " dtz " << a.dtz;
        int success = 1;
        if (want_wdl != 0) tb_lookup_dtz(pos, want_wdl, success);
        other_side_files += success == -1;
        ++count;
    }
    EXPECT_EQ(count, 300);
    // The one-ply search for files that store only the other side to move is exercised too.
    EXPECT_GT(other_side_files, 0);
}

TEST(TablebaseFiles, SingleWdlFileFoundAndLimitLines) {
    TempDir dir;
    dir.link_shared("KQvK.rtbw");
    tb_init(dir.path());
    EXPECT_EQ(tb_found_line(), "info string Found 1 WDL and 0 DTZ tablebase files (up to 3-man).\n");
    EXPECT_EQ(tb_probe_limit_line(6), "info string Probing tablebases up to 3-man.\n");
    EXPECT_EQ(tb_probe_limit_line(9), "info string Probing tablebases up to 3-man.\n");
    EXPECT_EQ(tb_probe_limit_line(2), "info string Probing tablebases up to 2-man.\n");
    EXPECT_EQ(tb_clamp_probe_limit(9), 7);
    EXPECT_EQ(tb_clamp_probe_limit(-4), 0);
    EXPECT_EQ(tb_counters.largest, 3);
    // Queen g1 against a lone king: a win, but the distance needs the missing .rtbz file.
    const Position pos = fen_position("8/8/8/8/8/k7/8/K5Q1 w - - 0 1");
    EXPECT_EQ(probe_both(pos), (TbAnswer{2, 1, 0, 0}));
    EXPECT_EQ(tb_probe_line(pos), "info string tbprobe wdl 2 dtz none\n");
}

TEST(TablebaseFiles, SharedFolderLimitLine) {
    tb_init(syzygy_dir());
    EXPECT_EQ(tb_probe_limit_line(4), "info string Probing tablebases up to 4-man.\n");
    EXPECT_EQ(tb_probe_limit_line(6), "info string Probing tablebases up to 5-man.\n");
    EXPECT_EQ(tb_probe_line(fen_position("8/8/8/8/8/k7/8/K1r4R w - - 0 1")), "info string tbprobe wdl 2 dtz 1\n");
}

TEST(TablebaseFiles, FirstFolderOfThePathWins) {
    std::string bad = read_shared("KRvK.rtbw");
    bad[0] ^= 0x55;
    const Position pos = fen_position("8/8/8/8/8/k7/8/K6R w - - 0 1");
    for (const bool good_first : {true, false}) {
        TempDir dir;
        dir.make_subdir("a");
        dir.make_subdir("b");
        if (good_first) dir.link_shared("KRvK.rtbw", "a"), dir.write("KRvK.rtbw", bad, "b");
        else dir.write("KRvK.rtbw", bad, "a"), dir.link_shared("KRvK.rtbw", "b");
        tb_init(dir.path() + "/a:" + dir.path() + "/b");
        EXPECT_EQ(tb_found_line(), "info string Found 1 WDL and 0 DTZ tablebase files (up to 3-man).\n");
        StderrCapture err;
        int success;
        const int w = tb_wdl(pos, success);
        EXPECT_EQ(err.text(), good_first ? "" : "Corrupted table.\n");
        EXPECT_EQ(success != 0, good_first);
        if (good_first) {
            EXPECT_EQ(w, 2);
        }
    }
}

TEST(TablebaseFiles, EmptyPathFreesTablesQuietly) {
    tb_init(syzygy_dir());
    const Position pos = fen_position("8/8/8/8/8/k7/8/K5Q1 w - - 0 1");
    EXPECT_EQ(probe_both(pos).dtz_success, 1);  // both files of KQvK mapped now
    for (const char* empty : {"<empty>", ""}) {
        tb_init(empty);
        EXPECT_EQ(tb_found_line(), "");
        const TbCounts c = tb_counts();
        EXPECT_EQ(c.tables + c.dtz_files + c.largest + tb_counters.largest, 0);
        EXPECT_EQ(tb_probe_limit_line(6), "info string Probing tablebases up to 0-man.\n");
        EXPECT_EQ(probe_both(pos), (TbAnswer{0, 0, 0, 0}));
        EXPECT_EQ(tb_probe_line(pos), "info string tbprobe none\n");
    }
}

TEST(TablebaseFiles, BadMagicReportedAtFirstProbeOnly) {
    TempDir dir;
    std::string bad = read_shared("KPvK.rtbw");
    bad[1] = 0;
    dir.write("KPvK.rtbw", bad);
    dir.link_shared("KPvK.rtbz");
    dir.link_shared("KQvK.rtbw");
    tb_init(dir.path());
    EXPECT_EQ(tb_found_line(), "info string Found 2 WDL and 1 DTZ tablebase files (up to 3-man).\n");
    const Position pawn = fen_position("8/8/8/8/8/k7/4P3/4K3 w - - 0 1");
    for (const char* expected : {"Corrupted table.\n", ""}) {
        StderrCapture err;
        EXPECT_EQ(probe_both(pawn), (TbAnswer{0, 0, 0, 0}));
        EXPECT_EQ(err.text(), expected);
    }
    EXPECT_EQ(probe_both(fen_position("8/8/8/8/8/k7/8/K5Q1 b - - 0 1")).wdl, -2);  // the others stay usable
}

TEST(TablebaseFiles, DamagedFilesAreDroppedAndPlayGoesOn) {
    TempDir dir;
    dir.make_subdir("KQvK.rtbw");              // opens, but a directory cannot be mapped
    dir.write("KRvK.rtbw", "");                // empty: nothing to map
    dir.write("KBNvK.rtbw", read_shared("KBNvK.rtbw").substr(0, 1000));  // cut inside its sections
    dir.write("KNNvK.rtbw", "q\xe8");          // shorter than the magic number
    dir.link_shared("KPvK.rtbw");
    dir.link_shared("KPvK.rtbz");
    dir.link_shared("KQvK.rtbz");
    tb_init(dir.path());
    EXPECT_EQ(tb_found_line(), "info string Found 5 WDL and 2 DTZ tablebase files (up to 4-man).\n");
    struct Case {
        const char* fen;
        const char* message;
    };
    const Case cases[] = {
        {"8/8/8/8/8/k7/8/K5Q1 w - - 0 1", "Could not map KQvK.rtbw into memory.\n"},
        {"8/8/8/8/8/k7/8/K5Q1 w - - 0 1", ""},  // dropped: no second message, the .rtbz is not tried
        {"8/8/8/8/8/k7/8/K6R w - - 0 1", "Could not map KRvK.rtbw into memory.\n"},
        {"8/8/8/8/8/k7/8/K4BN1 w - - 0 1", "Corrupted table.\n"},
        {"8/8/8/8/8/k7/8/K4NN1 w - - 0 1", "Corrupted table.\n"},
    };
    for (const Case& c : cases) {
        StderrCapture err;
        EXPECT_EQ(probe_both(fen_position(c.fen)), (TbAnswer{0, 0, 0, 0})) << c.fen;
        EXPECT_EQ(err.text(), c.message) << c.fen;
    }
    // Black to move in KPvK: the pawn cannot be caught; answered from the intact file.
    int success;
    EXPECT_EQ(tb_wdl(fen_position("8/4P3/8/8/8/k7/8/4K3 b - - 0 1"), success), -2);
    EXPECT_EQ(success, 1);
}

TEST(TablebaseFiles, DistanceFileCutShortDropsBothKinds) {
    TempDir dir;
    dir.link_shared("KQvKR.rtbw");
    dir.write("KQvKR.rtbz", read_shared("KQvKR.rtbz").substr(0, 5000));
    for (const char* t : {"KQvK", "KRvK"}) dir.link_shared(std::string(t) + ".rtbw"), dir.link_shared(std::string(t) + ".rtbz");
    tb_init(dir.path());
    const Position pos = fen_position("8/8/8/3r4/8/k7/8/K5Q1 w - - 0 1");
    StderrCapture err;
    int success;
    EXPECT_EQ(tb_wdl(pos, success), 2);
    EXPECT_EQ(success, 1);
    tb_dtz(pos, success);
    EXPECT_EQ(success, 0);
    tb_wdl(pos, success);  // dropped with its distance file
    EXPECT_EQ(success, 0);
    EXPECT_EQ(err.text(), "Corrupted table.\n");
}

TEST(TablebaseLookup, SymmetriesCountersAndNames) {
    tb_init(syzygy_dir());
    // Two bare kings: a draw, no lookup.
    const uint64_t before = tablebase_hits();
    int success = 1;
    EXPECT_EQ(tb_lookup_wdl(fen_position("8/8/8/3k4/8/8/8/K7 w - - 0 1"), success), 0);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(tablebase_hits(), before);
    // Every successful lookup counts once.
    const Position kqk = fen_position("8/8/8/8/8/k7/8/K5Q1 w - - 0 1");
    EXPECT_EQ(tb_lookup_wdl(kqk, success), 2);
    EXPECT_EQ(tablebase_hits(), before + 1);
    EXPECT_GT(tb_lookup_dtz(kqk, 2, success), 0);
    EXPECT_EQ(tablebase_hits(), before + 2);

    // A position and its colour mirror read the same values, in pawnless and pawn tables,
    // symmetric (KRvKR, KPvKP) or not, whichever side the file stores.
    std::mt19937_64 rng(7);
    for (const char* name : {"KQvK", "KRvKR", "KPvKP", "KBNvK", "KRPvKR", "KQRvKQ", "KBPvKB"})
        for (int i = 0; i < 12; ++i) {
            const Position pos = random_tb_position(rng, name, i & 1, i & 2);
            const TbAnswer a = probe_both(pos);
            EXPECT_EQ(a.wdl_success, 1) << position_to_fen(pos);
            EXPECT_EQ(probe_both(mirrored(pos)), a) << position_to_fen(pos);
        }

    // A file of one value answers every position of it (KBvK: 80 bytes, draws only).
    for (int i = 0; i < 20; ++i) EXPECT_EQ(probe_both(random_tb_position(rng, "KBvK", i & 1, i & 2)), (TbAnswer{0, 1, 0, 1}));

    char name[16];
    const Position krp = fen_position("8/8/8/3r4/8/k7/4P3/K6R b - - 0 1");
    tb_file_name(krp, false, name);
    EXPECT_STREQ(name, "KRPvKR");
    tb_file_name(krp, true, name);
    EXPECT_STREQ(name, "KRvKRP");
}

TEST(TablebaseLookup, OtherSideDistanceFileAnswersMinusOne) {
    tb_init(syzygy_dir());
    // KQvK stores the distances of one side to move only; the other side reads -1.
    const Position white = fen_position("8/8/8/8/8/k7/8/K5Q1 w - - 0 1");
    const Position black = fen_position("8/8/8/8/8/k7/8/K5Q1 b - - 0 1");
    int sw = 1, sb = 1;
    tb_lookup_dtz(white, 2, sw);
    const int v = tb_lookup_dtz(black, -2, sb);
    EXPECT_EQ(std::min(sw, sb), -1);
    EXPECT_EQ(std::max(sw, sb), 1);
    if (sb == -1) {
        EXPECT_EQ(v, 0);
    }
    // tb_dtz answers both sides all the same.
    EXPECT_GT(probe_both(white).dtz, 0);
    EXPECT_LT(probe_both(black).dtz, 0);
}

TEST(TablebaseProbe, ZeroingAndDrawsNeedNoDistanceFile) {
    TempDir dir;
    for (const std::string& t : syzygy_tables(false)) dir.link_shared(t + ".rtbw");
    tb_init(dir.path());
    struct Case {
        const char* fen;
        TbAnswer want;
        int wdl_success;  // 2: a capture decided
    };
    const Case cases[] = {
        {"8/8/8/8/8/k7/8/K1r4R w - - 0 1", {2, 1, 1, 1}, 2},      // the rook takes the checking rook
        {"8/4P3/8/8/8/k7/8/4K3 w - - 0 1", {2, 1, 1, 1}, 1},      // the pawn promotes and wins
        {"k7/8/K7/P7/8/8/8/8 w - - 0 1", {0, 1, 0, 1}, 1},        // a rook pawn against the king in its corner
        {"4k3/4P3/4K3/8/8/8/8/8 b - - 0 1", {0, 1, 0, 1}, 1},    // stalemate
        {"8/8/8/8/8/k7/8/K5N1 w - - 0 1", {0, 1, 0, 1}, 1},       // a lone knight cannot win
        {"8/8/8/8/8/k7/8/K5Q1 w - - 0 1", {2, 1, 0, 0}, 1},       // a quiet win needs the distances
        {"8/8/3r4/8/8/k7/8/KR4R1 w - - 0 1", {2, 1, 0, 0}, 1},    // KRRvKR has no .rtbz even in the shared folder
    };
    for (const Case& c : cases) {
        const Position pos = fen_position(c.fen);
        int success;
        tb_wdl(pos, success);
        EXPECT_EQ(success, c.wdl_success) << c.fen;
        EXPECT_EQ(probe_both(pos), c.want) << c.fen;
    }
}

TEST(TablebaseProbe, MissingTablesAndUnsupportedPositionsFail) {
    TempDir dir;
    dir.link_shared("KRvKN.rtbw");
    dir.link_shared("KRvKN.rtbz");
    tb_init(dir.path());
    const char* fens[] = {
        "8/8/8/8/8/k7/8/K2n3R w - - 0 1",      // Rxd1 leads to KRvK, which is not there
        "8/8/8/8/8/k7/6PP/K5QR w - - 0 1",     // six men
        "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1",    // castling rights are never in a table
    };
    for (const char* fen : fens) {
        EXPECT_EQ(probe_both(fen_position(fen)), (TbAnswer{0, 0, 0, 0})) << fen;
        EXPECT_EQ(tb_probe_line(fen_position(fen)), "info string tbprobe none\n") << fen;
    }
    // Without a capture the table answers by itself.
    EXPECT_EQ(probe_both(fen_position("8/8/8/8/8/k7/3n4/K6R w - - 0 1")).wdl_success, 1);
}

TEST(TablebaseProbe, EnPassantRules) {
    tb_init(syzygy_dir());
    struct Case {
        const char* fen;
        int wdl, success;
    };
    const Case cases[] = {
        // Without the en-passant right Black is stalemated (the table's draw); axb3 is forced and loses.
        {"8/8/8/8/pP6/k7/8/KR6 b - b3 0 1", -2, 2},
        {"8/8/8/8/pP6/k7/8/KR6 b - - 0 1", 0, 1},
        // bxa6 only draws; the table's win stands.
        {"8/8/8/pP1k4/8/K7/8/8 w - a6 0 1", 2, 1},
        // The en-passant capture removes the checking pawn, but the table already says lost.
        {"8/8/1R6/k1K5/pP6/8/8/8 b - b3 0 1", -2, 1},
    };
    for (const Case& c : cases) {
        int success;
        EXPECT_EQ(tb_wdl(fen_position(c.fen), success), c.wdl) << c.fen;
        EXPECT_EQ(success, c.success) << c.fen;
    }
    int success;
    EXPECT_EQ(tb_dtz(fen_position(cases[0].fen), success), -1);
    EXPECT_EQ(tb_dtz(fen_position(cases[1].fen), success), 0);
}

TEST(TablebaseProbe, EnPassantPositionsAgreeWithOnePlySearch) {
    // In the 3- and 4-man tables no fifty-move distinction exists, so a position's exact value
    // is the best of its children's: a check of the capture and en-passant rules that does not
    // lean on the tables' treatment of the position itself.
    tb_init(syzygy_dir());
    std::mt19937_64 rng(11);
    int tested = 0;
    for (int i = 0; i < 20000 && tested < 200; ++i) {
        // A pawn that has just made its double step beside an enemy pawn, kings anywhere.
        const bool white_moved = i & 1;
        const int file = int(rng() % 8), side = file == 0 ? 1 : file == 7 ? -1 : (rng() & 1 ? 1 : -1);
        const int rank = white_moved ? 3 : 4, up = white_moved ? 1 : -1;
        char board[64] = {};
        board[8 * rank + file] = white_moved ? 'P' : 'p';
        board[8 * rank + file + side] = white_moved ? 'p' : 'P';
        const int wk = int(rng() % 64), bk = int(rng() % 64);
        if (board[wk] || board[bk] || wk == bk) continue;
        board[wk] = 'K';
        board[bk] = 'k';
        if (board[8 * (rank - up) + file] || board[8 * (rank - 2 * up) + file]) continue;
        std::string fen;
        for (int r = 7; r >= 0; --r) {
            for (int f = 0, empty = 0; f < 8; ++f) {
                const char c = board[8 * r + f];
                if (c) fen += (empty ? std::string(1, char('0' + empty)) : "") + c, empty = 0;
                else if (++empty, f == 7) fen += char('0' + empty);
            }
            if (r) fen += '/';
        }
        fen += white_moved ? " b - " : " w - ";
        fen += std::string{char('a' + file), char('1' + rank - up)} + " 0 1";
        Position pos{};
        if ((KingAttacks[wk] & bit(bk)) || !set_position(pos, fen.c_str()) || !pos.ep_square) continue;
        Move list[MaxMoves];
        const int n = generate_all(pos, list);
        int best = -3, legal = 0;
        for (int k = 0; k < n; ++k) {
            Position child;
            if (!make_move(pos, child, list[k] & 0xffff)) continue;
            ++legal;
            int success;
            const int x = -tb_wdl(child, success);
            ASSERT_NE(success, 0) << fen;
            best = std::max(best, x);
        }
        if (legal == 0) best = king_attacked(pos, side_to_move(pos)) ? -2 : 0;
        int success;
        EXPECT_EQ(tb_wdl(pos, success), best) << fen;
        ++tested;
    }
    EXPECT_EQ(tested, 200);
}

TEST(TablebaseProbe, ProbesAllocateNothing) {
    tb_init(syzygy_dir());
    std::mt19937_64 rng(3);
    std::vector<Position> positions;
    for (const char* name : {"KRPvKR", "KQRvKQ", "KPvKP", "KBNvK"})
        for (int i = 0; i < 25; ++i) positions.push_back(random_tb_position(rng, name, i & 1, i & 2));
    for (const Position& p : positions) probe_both(p);  // maps the files
    const uint64_t before = allocations_made();
    int sum = 0;
    for (const Position& p : positions) {
        const TbAnswer a = probe_both(p);
        sum += a.wdl + a.dtz;
    }
    EXPECT_EQ(allocations_made(), before) << sum;
}
