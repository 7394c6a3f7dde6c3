// tests/support/tb_fixture.cpp: see tb_fixture.h.
#include "support/tb_fixture.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "tablebase/tb_probe.h"

// The folder comes from the TARSEL_SHARED_DATA macro given at build time.
std::string syzygy_dir() { return std::string(TARSEL_SHARED_DATA) + "/syzygy"; }

// With true the .rtbz names are listed, with false the .rtbw names, each without its extension; an
// unreadable folder gives an empty list, and sorting makes the order independent of readdir.
std::vector<std::string> syzygy_tables(bool with_dtz_only) {
    std::vector<std::string> names;
    DIR* d = opendir(syzygy_dir().c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d)) {
        const std::string f = e->d_name;
        if (f.size() < 6 || f.compare(f.size() - 5, 5, with_dtz_only ? ".rtbz" : ".rtbw") != 0) continue;
        names.push_back(f.substr(0, f.size() - 5));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarsel_tb_XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; on failure path_ stays empty and the destructor
    // removes nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failing removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

// The subdirectory must already exist; any symlink failure, such as an existing name, aborts the
// whole run.
void TempDir::link_shared(const std::string& file, const std::string& subdir) const {
    const std::string to = path_ + (subdir.empty() ? "" : "/" + subdir) + "/" + file;
    if (symlink((syzygy_dir() + "/" + file).c_str(), to.c_str()) != 0) std::abort();
}

void TempDir::write(const std::string& file, const std::string& bytes, const std::string& subdir) const {
    // Binary and truncating, so the file holds exactly bytes, even when empty.
    std::ofstream out(path_ + (subdir.empty() ? "" : "/" + subdir) + "/" + file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string TempDir::make_subdir(const std::string& name) const {
    const std::string dir = path_ + "/" + name;
    std::filesystem::create_directory(dir);
    return dir;
}

// A missing file reads as an empty string.
std::string read_shared(const std::string& file) {
    std::ifstream in(syzygy_dir() + "/" + file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Position random_tb_position(std::mt19937_64& rng, const std::string& name, bool swap, bool black_to_move) {
    init_board_tables();
    for (;;) {
        char board[64] = {};
        int side = 0;
        bool placed = true;
        // Uppercase letters place pieces for the first side until 'v' switches to the second; the
        // colour follows side XOR swap, and lowercasing gives Black's letter.
        for (const char ch : name) {
            if (ch == 'v') {
                side = 1;
                continue;
            }
            const bool white = (side == 0) != swap;
            const char letter = white ? ch : char(ch - 'A' + 'a');
            int s, tries = 0;
            do {
                s = int(rng() % 64);
                if (++tries > 1000) placed = false;
            } while (placed && (board[s] || (ch == 'P' && (s < 8 || s >= 56))));
            board[s] = letter;
        }
        if (!placed) continue;
        int wk = -1, bk = -1;
        for (int s = 0; s < 64; ++s) {
            if (board[s] == 'K') wk = s;
            if (board[s] == 'k') bk = s;
        }
        // Adjacent kings make the position impossible, so it is redrawn.
        if (KingAttacks[wk] & bit(bk)) continue;
        std::string fen;
        // Ranks are written from 8 down, runs of empty squares as digits: a rank with only a king
        // on file e becomes "4K3".
        for (int r = 7; r >= 0; --r) {
            int empty = 0;
            for (int f = 0; f < 8; ++f) {
                const char c = board[8 * r + f];
                if (!c) {
                    ++empty;
                    continue;
                }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += c;
            }
            if (empty) fen += char('0' + empty);
            if (r) fen += '/';
        }
        fen += black_to_move ? " b - - 0 1" : " w - - 0 1";
        Position pos{};
        if (set_position(pos, fen.c_str())) return pos;  // refused: the side not to move is in check
    }
}

// Success flags are cut to 0 or 1, so a nonzero code such as 2 (a capture decided) still compares
// equal to 1 in TbAnswer.
TbAnswer probe_both(const Position& pos) {
    TbAnswer a{};
    a.wdl = tb_wdl(pos, a.wdl_success);
    a.dtz = tb_dtz(pos, a.dtz_success);
    // A failed probe's value means nothing; keep only the failure.
    if (!a.wdl_success) a.wdl = 0;
    if (!a.dtz_success) a.dtz = 0;
    a.wdl_success = a.wdl_success != 0;
    a.dtz_success = a.dtz_success != 0;
    return a;
}
