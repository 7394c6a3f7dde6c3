// tests/tablebase_damage_test.cpp: damaged copies of real tables (cut at random lengths, random
// bytes in the header, the index and size tables or the compressed data) probed over and over.
// Run under AddressSanitizer, any read outside a mapping fails the test; a probe either fails
// or answers a value in range.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "board/keys.h"
#include "search/search_thread.h"
#include "search/tb_search.h"
#include "support/board_fixture.h"
#include "support/tb_fixture.h"
#include "tablebase/tb_decode.h"
#include "tablebase/tb_files.h"
#include "tablebase/tb_probe.h"

namespace {

// The sections of a good file: where the headers end, where the compressed data begins.
struct Layout {
    size_t header_end, data_start, size;
};

Layout layout_of(const std::string& name, TbKind kind) {
    tb_init(syzygy_dir());
    std::string signature;
    bool second = false;
    for (const char c : name) {
        if (c == 'v') second = true;
        else if (c != 'K') signature += second ? char(std::tolower(c)) : c;
    }
    TbEntry* e = tb_find(signature_key(signature.c_str()));
    Layout l{0, 0, 0};
    if (!e || !tb_load(*e, kind)) return l;
    const TbMapping& m = e->map[kind];
    l.size = l.header_end = l.data_start = m.size;
    for (const TbEncoding& enc : e->tables[kind]->encoding) {
        const TbDecoder& d = enc.decoder;
        if (!d.file_end || d.single) continue;
        l.header_end = std::min(l.header_end, size_t(d.index_table - m.data));
        l.data_start = std::min(l.data_start, size_t(d.data - m.data));
    }
    return l;
}

// A well-formed win/draw/loss file for KQvK that holds one value for every position of either
// side to move: a win for the side to move. Magic, the flag for both sides stored, the piece
// order (three leading men), the piece codes (white king, white queen, black king; the same
// for both stored sides), a byte of padding, two one-value decoders, and the 16 bytes of
// checksum every file ends with.
std::string every_position_won_kqvk() {
    const unsigned char head[] = {0x71, 0xe8, 0x23, 0x5d, 0x01, 0x00, 0x66, 0x55, 0xee, 0x00, 0x80, 0x04, 0x80, 0x04};
    std::string file(reinterpret_cast<const char*>(head), sizeof head);
    file.resize(file.size() + 16, '\0');
    return file;
}

}  // namespace

// Two files that contradict each other: the win/draw/loss file above beside the real KQvK
// distance file, which stores one side to move only. The other side's distance comes from a
// search one ply deep, where no move keeps the "win" the first file claims. The probe must fail
// there rather than hand out a distance; the root filter negates and doubles distances, and the
// search must never see one that no table holds.
TEST(TablebaseDamage, ContradictingFilesGiveNoDistance) {
    TempDir dir;
    dir.write("KQvK.rtbw", every_position_won_kqvk());
    dir.link_shared("KQvK.rtbz");
    tb_init(dir.path());
    const char* fens[] = {"8/8/8/8/8/k7/8/K5Q1 w - - 0 1", "8/8/8/8/8/k7/8/K5Q1 b - - 0 1",
                          "8/8/3k4/8/8/8/2Q5/6K1 w - - 0 1", "8/8/3k4/8/8/8/2Q5/6K1 b - - 0 1"};
    int failed = 0;
    for (const char* fen : fens) {
        const Position pos = fen_position(fen);
        int success = 0;
        const int d = tb_dtz(pos, success);
        EXPECT_TRUE(success == 0 || (d >= -1000 && d <= 1000)) << fen << ": dtz " << d;
        failed += success == 0;
        RootMove moves[MaxRootMoves + 1];
        int score = 0;
        const int n = tb_root_filter(pos, moves, score, true);
        for (int i = 0; i < n; ++i) EXPECT_TRUE(moves[i].score >= -1000 && moves[i].score <= 1000) << fen;
    }
    // One side to move of each pair has no stored distance and must have failed.
    EXPECT_GE(failed, 2);
}

TEST(TablebaseDamage, DamagedCopiesNeverReadOutsideTheirFiles) {
    struct Target {
        const char* name;
        TbKind kind;
    };
    const Target targets[] = {{"KQvKR", TbWdl}, {"KQvKR", TbDtz}, {"KRvKP", TbWdl},
                              {"KBPvK", TbDtz}, {"KPvKP", TbWdl}, {"KNvKP", TbDtz}};
    std::mt19937_64 rng(99);
    const std::vector<std::string> wdl_files = syzygy_tables(false), dtz_files = syzygy_tables(true);
    int damaged_answers = 0;
    for (const Target& t : targets) {
        const std::string file = std::string(t.name) + (t.kind == TbWdl ? ".rtbw" : ".rtbz");
        const std::string good = read_shared(file);
        const Layout l = layout_of(t.name, t.kind);
        ASSERT_GT(l.size, 0u) << file;
        ASSERT_LT(l.header_end, l.data_start) << file;
        std::vector<Position> positions;
        for (int i = 0; i < 24; ++i) positions.push_back(random_tb_position(rng, t.name, i & 1, i & 2));

        for (int round = 0; round < 24; ++round) {
            std::string bad = good;
            // Round by round: cut short; bytes in the headers; in the index and size tables; in the data.
            const size_t from[4] = {0, 0, l.header_end, l.data_start};
            const size_t to[4] = {l.size, l.header_end, l.data_start, l.size};
            const int mode = round % 4;
            if (mode == 0) {
                // Half the cuts end on a page boundary: a read past the end then faults at once
                // instead of landing in the rest of the last page.
                const size_t cut = rng() % l.size;
                bad.resize(round % 8 == 0 ? cut / 4096 * 4096 : cut);
            } else {
                for (int k = 1 + int(rng() % 4); k > 0; --k) bad[from[mode] + rng() % (to[mode] - from[mode])] = char(rng());
            }
            TempDir dir;
            for (const std::string& n : wdl_files)
                if (n + ".rtbw" != file) dir.link_shared(n + ".rtbw");
            for (const std::string& n : dtz_files)
                if (n + ".rtbz" != file) dir.link_shared(n + ".rtbz");
            dir.write(file, bad);
            tb_init(dir.path());
            testing::internal::CaptureStderr();
            for (const Position& p : positions) {
                const TbAnswer a = probe_both(p);
                EXPECT_TRUE(a.wdl >= -2 && a.wdl <= 2) << file << " round " << round;
                EXPECT_TRUE(a.dtz >= -1000 && a.dtz <= 1000) << file << " round " << round;
                damaged_answers += mode != 0 && a.wdl_success;
            }
            testing::internal::GetCapturedStderr();
        }
    }
    // Not every damage is caught at load time: probes did run over damaged but loaded files.
    EXPECT_GT(damaged_answers, 0);
}
