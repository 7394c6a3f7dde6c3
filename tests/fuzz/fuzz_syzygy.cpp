// tests/fuzz/fuzz_syzygy.cpp: feeds a Syzygy table file's bytes (win/draw/loss or distance to
// zeroing, told apart by the magic number as the reader does) to the table reader, and probes
// positions of the material the file turns out to hold. "SyzygyPath" may name any folder, and
// a file cut short by a download or damaged on the disk must cost the table, never the game.
//
// The registry is set up once from the shared table folder. For each input, the reader
// (tb_read_tables) is offered the bytes as the table of each material below; where it accepts
// them, the decoded table takes the place of that material's own file of that kind, and the
// material's positions are probed through everything that reads tables: the exact probes with
// their capture search ("tbprobe"), the root filter and the in-search score. Tables reached
// through captures, and the other file of the material, come from the shared folder. The input
// stays in libFuzzer's buffer of exactly its length, so any read past the end of the file is
// caught; a mapped file would hide reads that stay inside its last page.
//
// The seed corpus is the shared folder's small tables, copied in by the runner at run time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "fuzz_support.h"
#include "search/tb_search.h"
#include "tablebase/tb_decode.h"
#include "tablebase/tb_files.h"
#include "tablebase/tb_probe.h"

namespace {

// Every encoding the reader knows: pawnless with three and two leading pieces, single-value
// tables, equal sides, groups of like pieces, pawns on one side (one and two leading), pawns on
// both sides, and five men.
constexpr const char* Materials[] = {"KRvK",  "KQvK",  "KNvK",  "KBvK",  "KRvKR", "KQvKR",  "KBNvK",
                                     "KNNvK", "KBBvK", "KQRvK", "KPvK",  "KPPvK", "KPvKP",  "KRPvK"};
constexpr int PositionsPerMaterial = 8;

struct Material {
    TbEntry* entry;
    std::vector<Position> positions;  // half with the colours as named, half exchanged
};
std::vector<Material> materials;

uint64_t next_random(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A legal placement of the named material (the first side White unless swapped), pawns on the
// second to seventh ranks, found by trying random squares until the FEN reader accepts one.
bool random_position(const char* name, bool swap, bool black_to_move, uint64_t& state, Position& out) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char board[64] = {};
        int side = 0;
        bool placed = true;
        for (const char* p = name; *p && placed; ++p) {
            if (*p == 'v') {
                side = 1;
                continue;
            }
            const bool white = (side == 0) != swap;
            const char letter = white ? *p : char(*p | 0x20);
            placed = false;
            for (int tries = 0; tries < 64 && !placed; ++tries) {
                const int s = int(next_random(state) % 64);
                if (board[s] || (*p == 'P' && (s < 8 || s >= 56))) continue;
                board[s] = letter;
                placed = true;
            }
        }
        if (!placed) continue;
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int run = 0;
            for (int file = 0; file < 8; ++file) {
                const char c = board[rank * 8 + file];
                if (!c) {
                    ++run;
                    continue;
                }
                if (run) fen += char('0' + run);
                run = 0;
                fen += c;
            }
            if (run) fen += char('0' + run);
            if (rank) fen += '/';
        }
        fen += black_to_move ? " b - -" : " w - -";
        if (set_position(out, fen.c_str())) return true;
    }
    return false;
}

// The root moves a filter hands back must be legal, and no more than the legal moves there are.
void check_root_moves(const Position& pos, const RootMove* moves, int count) {
    Move list[MaxMoves];
    expect(count >= 0 && count <= legal_root_candidates(pos, list), "the root filter keeps more moves than exist");
    for (int i = 0; i < count; ++i) {
        Position child;
        expect(make_move(pos, child, moves[i].move), "the root filter keeps an illegal move");
    }
    expect(moves[count].move == 0, "the root filter's list is not ended by a zero move");
}

void probe_material(const Material& m) {
    for (const Position& pos : m.positions) {
        int success = 0;
        const int wdl = tb_wdl(pos, success);
        expect(success == 0 || (wdl >= -2 && wdl <= 2), "a win/draw/loss value outside -2..2");
        const std::string line = tb_probe_line(pos);
        expect(line.rfind("info string tbprobe ", 0) == 0, "the tbprobe line is malformed");
        for (const bool rule : {true, false}) {
            RootMove moves[MaxRootMoves + 1];
            int score = 0;
            const int n = tb_root_filter(pos, moves, score, rule);
            if (n > 0) check_root_moves(pos, moves, n);
        }
        int score = 0;
        tb_search_score(pos, 3, true, score);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    init_board_tables();
    tb_init(shared_data_dir() + "/syzygy");
    uint64_t state = 25;
    for (const char* name : Materials) {
        Material m{nullptr, {}};
        for (int i = 0; i < PositionsPerMaterial; ++i) {
            Position pos;
            if (random_position(name, i >= PositionsPerMaterial / 2, i % 2 == 1, state, pos)) m.positions.push_back(pos);
        }
        if (m.positions.empty()) continue;
        m.entry = tb_find(m.positions[0].tb_material_key);
        if (!m.entry) {
            std::fprintf(stderr, "fuzz_syzygy: no table %s in %s/syzygy\n", name, shared_data_dir().c_str());
            std::abort();
        }
        materials.push_back(m);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TbMapping file{data, size};
    for (const Material& m : materials) {
        TbEntry& e = *m.entry;
        for (const TbKind kind : {TbWdl, TbDtz}) {
            if (kind == TbDtz && !e.has_dtz) continue;
            TbTables* tables = tb_read_tables(e, kind, file);
            if (!tables) continue;
            // The input stands in for the material's own file; a file loaded by an earlier
            // probe is put back afterwards.
            const TbMapping kept_map = e.map[kind];
            TbTables* const kept_tables = e.tables[kind];
            const bool kept_ready = e.ready[kind].load();
            e.map[kind] = file;
            e.tables[kind] = tables;
            e.ready[kind].store(true);
            probe_material(m);
            e.map[kind] = kept_map;
            e.tables[kind] = kept_tables;
            e.ready[kind].store(kept_ready);
            tb_free_tables(tables);
        }
    }
    return 0;
}
