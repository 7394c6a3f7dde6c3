// The "attacks" line against square-by-square sets worked out here with plain loops over the
// board, independent of the engine's attack tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/fen.h"
#include "support/board_fixture.h"

namespace {

struct Naive {
    char board[64];  // piece letter or '.'
};

Naive parse_board(const char* fen) {
    Naive n;
    for (char& c : n.board) c = '.';
    int file = 0, rank = 7;
    for (const char* p = fen; *p && *p != ' '; ++p) {
        if (*p == '/') {
            --rank;
            file = 0;
        } else if (*p >= '1' && *p <= '8') {
            file += *p - '0';
        } else {
            n.board[rank * 8 + file++] = *p;
        }
    }
    return n;
}

bool on(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// Squares attacked by every piece of this letter, sliders stopping at the first occupied square.
uint64_t naive_attacks(const Naive& n, char letter) {
    static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    static const int king[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    const bool white = letter >= 'A' && letter <= 'Z';
    const char kind = char(letter | 0x20);
    uint64_t a = 0;
    for (int s = 0; s < 64; ++s) {
        if (n.board[s] != letter) continue;
        const int f = s % 8, r = s / 8;
        auto add = [&](int ff, int rr) { if (on(ff, rr)) a |= 1ULL << (rr * 8 + ff); };
        if (kind == 'p') {
            const int dr = white ? 1 : -1;
            add(f - 1, r + dr);
            add(f + 1, r + dr);
        } else if (kind == 'n') {
            for (auto& d : knight) add(f + d[0], r + d[1]);
        } else if (kind == 'k') {
            for (auto& d : king) add(f + d[0], r + d[1]);
        } else {
            for (auto& d : king) {
                const bool diagonal = d[0] != 0 && d[1] != 0;
                if (kind == 'b' && !diagonal) continue;
                if (kind == 'r' && diagonal) continue;
                for (int ff = f + d[0], rr = r + d[1]; on(ff, rr); ff += d[0], rr += d[1]) {
                    a |= 1ULL << (rr * 8 + ff);
                    if (n.board[rr * 8 + ff] != '.') break;
                }
            }
        }
    }
    return a;
}

// A pawn is passed when no pawn of either colour stands ahead of it on its file and neither its
// square nor any square ahead of it on its file is attacked by an enemy pawn.
uint64_t naive_passers(const Naive& n, bool white) {
    const char own = white ? 'P' : 'p', enemy = white ? 'p' : 'P';
    const uint64_t enemy_attacks = naive_attacks(n, enemy);
    uint64_t passed = 0;
    for (int s = 0; s < 64; ++s) {
        if (n.board[s] != own) continue;
        bool free = !(enemy_attacks >> s & 1);
        for (int r = s / 8 + (white ? 1 : -1); r >= 0 && r < 8 && free; r += white ? 1 : -1) {
            const int t = r * 8 + s % 8;
            if (n.board[t] == 'p' || n.board[t] == 'P' || (enemy_attacks >> t & 1)) free = false;
        }
        if (free) passed |= 1ULL << s;
    }
    return passed;
}

}  // namespace

TEST(AttacksCommand, MatchesSquareBySquareSets) {
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "4k3/8/4p3/8/3P4/8/P6p/4K3 w - -",
        "6k1/1P3pp1/8/p1P5/1p6/8/5PPP/6K1 b - -",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -",
    };
    const char letters[] = "PNBRQKpnbrqk";
    for (const char* fen : fens) {
        const Naive n = parse_board(fen);
        uint64_t expected[14];
        for (int i = 0; i < 12; ++i) expected[i] = naive_attacks(n, letters[i]);
        expected[12] = naive_passers(n, true);
        expected[13] = naive_passers(n, false);
        char want[512];
        int used = 0;
        for (uint64_t v : expected) used += std::snprintf(want + used, sizeof want - used, "%llu ", (unsigned long long)v);
        std::snprintf(want + used, sizeof want - used, "\n");
        EXPECT_EQ(attacks_dump(fen_position(fen)), std::string(want)) << fen;
    }
}
