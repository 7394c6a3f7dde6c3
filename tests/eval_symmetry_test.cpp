// tests/eval_symmetry_test.cpp: the complete evaluation is colour-blind (a position and its
// mirror with colours swapped score the same for the side to move), and the lazy exit is only
// taken strictly outside the window and never with a pawn on its seventh rank.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/geometry.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "engine/option_vars.h"
#include "eval/evaluate.h"
#include "eval/king_safety.h"
#include "eval/material.h"
#include "support/eval_position.h"

namespace {

// Starting points for the random walks: castled and uncastled kings, open and closed centres,
// passers, queenless middle games, rook and minor endings, pawn endings.
const char* const WalkStarts[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/pp1bbppp/2np1n2/4p3/4P3/1NN1B3/PPP1BPPP/R2Q1RK1 w - - 6 10",
    "r1bq1rk1/ppp1npbp/3p1np1/3Pp3/2P1P3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 1 9",
    "rnbqk2r/pp2ppbp/3p1np1/8/3NP3/2N1BP2/PPP3PP/R2QKB1R b KQkq - 0 7",
    "2kr3r/pppq1ppp/2n1bn2/2b1p3/4P3/2NP1N2/PPPBBPPP/R2Q1RK1 w - - 5 9",
    "r3k2r/pp3ppp/2n1b3/2bpP3/8/2P2N2/P4PPP/R1B1KB1R w KQkq - 1 12",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4rrk1/pp1n2pp/2p1qp2/3p4/3P4/2PBPQ2/P4PPP/R4RK1 w - - 0 18",
    "r1b2rk1/pp1p1ppp/1qn1pn2/8/2PN4/2N3P1/PP2PPBP/R2Q1RK1 w - - 3 10",
    "rn1qkb1r/pp3ppp/2p1pn2/3p1b2/2PP4/1QN1PN2/PP3PPP/R1B1KB1R b KQkq - 2 6",
    "r1bqk2r/ppp2ppp/2n5/3np3/1b6/2NP1N2/PP2PPPP/R1BQKB1R w KQkq - 0 7",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
    "r3kb1r/1p1n1ppp/p2pbn2/4p3/4P3/1NN1BP2/PPPQ2PP/2KR1B1R b kq - 3 10",
    "2r2rk1/pp2ppbp/3p1np1/q7/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 12",
    "r1b1kb1r/pp1n1ppp/2p1pn2/q7/2BP4/2N1PN2/PP3PPP/R2QK2R w KQkq - 2 8",
    "8/pp3kpp/2p1p3/3p4/3P4/2P1P3/PP3KPP/8 w - - 0 30",
    "8/5k2/3p4/1p1Pp1p1/pP2P1P1/P4K2/8/8 w - - 0 40",
    "8/8/1p2k3/p1p5/P1P5/1P2K3/8/8 b - - 0 45",
    "6k1/5ppp/8/3P4/8/8/5PPP/6K1 w - - 0 35",
    "8/2k5/8/1P6/8/8/6p1/4K3 w - - 0 50",
    "2r3k1/5ppp/p3p3/1p1pP3/3P4/P3K3/1P3PPP/2R5 b - - 0 28",
    "3r2k1/pp3ppp/2p5/8/2P5/1P4P1/P4P1P/3R2K1 w - - 0 25",
    "5rk1/p4ppp/1p6/2pP4/2P5/1P3N2/P4PPP/5RK1 w - - 0 24",
    "4k3/3b1p2/4p1p1/1p1pP1P1/pP1P4/P1B5/5P2/4K3 w - - 0 40",
    "8/3k4/4p3/2n1P3/1pB5/1P3K2/8/8 w - - 0 50",
    "r5k1/5ppp/8/1P6/P7/8/5PPP/3R2K1 w - - 0 30",
    "6k1/1q3pp1/p3p2p/1p2P3/3Q4/P6P/1P3PP1/6K1 w - - 0 33",
    "2q3k1/5ppp/8/3P4/8/8/5PPP/3Q2K1 b - - 0 35",
    "8/1P4k1/8/8/8/8/6Kp/8 w - - 0 60",
    "rnb1k2r/pppp1ppp/8/4P3/1b1q4/2N5/PPP1NPPP/R1BQKB1R w KQkq - 3 7",
    "r1bqr1k1/pp1n1pbp/2pp1np1/4p3/2PPP3/2N1BP2/PP1QN1PP/R3KB1R w KQ - 2 10",
    "4r1k1/1p3pp1/p1p4p/2P1n3/1P2P3/P3BP2/5KPP/3R4 b - - 0 30",
};

// The same position with the board turned round and the colours exchanged.
std::string mirror_fen(const std::string& fen) {
    std::vector<std::string> field;
    size_t start = 0;
    while (start < fen.size()) {
        const size_t end = fen.find(' ', start);
        field.push_back(fen.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<std::string> ranks;
    for (size_t a = 0, b; a <= field[0].size(); a = b + 1) {
        b = field[0].find('/', a);
        if (b == std::string::npos) b = field[0].size();
        ranks.push_back(field[0].substr(a, b - a));
    }
    std::string placement;
    for (size_t i = ranks.size(); i-- > 0;) {
        for (char ch : ranks[i])
            placement += std::isalpha(static_cast<unsigned char>(ch)) ? char(std::isupper(ch) ? std::tolower(ch) : std::toupper(ch)) : ch;
        if (i) placement += '/';
    }
    std::string out = placement + (field[1] == "w" ? " b " : " w ");
    std::string castling;
    for (char want : std::string("KQkq"))
        for (char ch : field[2])
            if (ch != '-' && (std::isupper(ch) ? std::tolower(ch) : std::toupper(ch)) == want) castling += want;
    out += castling.empty() ? "-" : castling;
    std::string ep = field.size() > 3 ? field[3] : "-";
    if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
    return out + " " + ep + " 0 1";
}

// Positions reached by random legal moves from every start; the generator is seeded so the
// set is the same on every run.
std::vector<std::string> walk_positions(int plies_per_start, int walks_per_start) {
    std::mt19937 rng(20240611);
    std::vector<std::string> fens;
    prepare_eval_tests();
    for (const char* start : WalkStarts) {
        for (int w = 0; w < walks_per_start; ++w) {
            Position pos = eval_position(start);
            for (int ply = 0; ply < plies_per_start; ++ply) {
                Move list[MaxMoves];
                const int n = generate_all(pos, list);
                std::vector<Position> children;
                for (int i = 0; i < n; ++i) {
                    Position child;
                    if (make_move(pos, child, list[i] & 0xffff)) children.push_back(child);
                }
                if (children.empty()) break;
                Position next = children[rng() % children.size()];
                next.previous = nullptr;
                pos = next;
                fens.push_back(position_to_fen(pos));
            }
        }
    }
    return fens;
}

// Zero contempt and no noise: then nothing favours a colour.
class EvalSymmetry : public testing::Test {
protected:
    void SetUp() override {
        clear_eval_caches();
        saved_contempt_ = eval_settings.contempt;
        saved_noise_ = eval_context.eval_noise;
        eval_settings.contempt = 0;
        eval_context.eval_noise = 0;
        set_contempt(White, 0, false);
        king_safety.variety_level = 0;
        rebuild_king_safety(72);
    }
    void TearDown() override {
        eval_settings.contempt = saved_contempt_;
        eval_context.eval_noise = saved_noise_;
    }

private:
    int saved_contempt_ = 0, saved_noise_ = 0;
};

TEST_F(EvalSymmetry, MirrorFenSwapsEverything) {
    EXPECT_EQ(mirror_fen("r3k2r/pp3ppp/2n1b3/2bpP3/8/2P2N2/P4PPP/R1B1KB1R w KQk d6 1 12"),
              "r1b1kb1r/p4ppp/2p2n2/8/2BPp3/2N1B3/PP3PPP/R3K2R b Kkq d3 0 1");
}

TEST_F(EvalSymmetry, EveryWalkPositionScoresLikeItsMirror) {
    const std::vector<std::string> fens = walk_positions(60, 2);
    ASSERT_GT(fens.size(), 3000u);
    int failures = 0;
    for (const std::string& fen : fens) {
        const std::string mirrored = mirror_fen(fen);
        const int a = evaluate(eval_position(fen.c_str()), -35000, 35000);
        const int b = evaluate(eval_position(mirrored.c_str()), -35000, 35000);
        if (a != b && ++failures <= 10) ADD_FAILURE() << fen << " scores " << a << ", its mirror " << b;
    }
    EXPECT_EQ(failures, 0);
}

// The estimate the lazy exit compares with the window, from the material and the blend the
// position carries.
int lazy_estimate(const Position& pos) {
    float scale;
    const int mat = material_eval(pos, scale);
    const int sum = int(scale * float(pos.eval_blend)) + mat;
    int e = sum >= 0 ? (sum + 480) / 960 : -((-sum + 480) / 960);
    if (mat > -19200 && mat < 19200) e = e * 88 / 100;
    return side_to_move(pos) == White ? e : -e;
}

bool pawn_on_seventh(const Position& pos) {
    return (pos.pieces[White][Pawn] & RankMask[6]) || (pos.pieces[Black][Pawn] & RankMask[1]);
}

// Over the walk positions with pieces on: a window that has the estimate strictly outside
// returns it without storing anything, a window whose bound equals it evaluates in full, and a
// pawn on its seventh rank always gets the full evaluation.
TEST_F(EvalSymmetry, LazyExitOnlyStrictlyOutsideAndNeverBeforePromotion) {
    const std::vector<std::string> fens = walk_positions(40, 1);
    int lazy_checked = 0, seventh_checked = 0;
    for (const std::string& fen : fens) {
        Position pos = eval_position(fen.c_str());
        if (pos.phase < 7) continue;
        const int full = evaluate(pos, -35000, 35000);  // also leaves a real blend in pos
        const int e = lazy_estimate(pos);
        struct Window {
            int alpha, beta;
            bool outside;
        };
        const Window windows[] = {{e + 1, e + 200, true}, {e - 200, e - 1, true}, {e, e + 200, false}, {e - 200, e, false}};
        for (const Window& w : windows) {
            clear_eval_caches();
            Position p = pos;
            const int v = evaluate(p, w.alpha, w.beta);
            const bool stored = p.eval_cache[p.key & eval_context.eval_cache_mask].key == p.key;
            if (w.outside && !pawn_on_seventh(pos)) {
                EXPECT_EQ(v, e) << fen;
                EXPECT_FALSE(stored) << fen;
                ++lazy_checked;
            } else {
                EXPECT_EQ(v, full) << fen << " window " << w.alpha << " " << w.beta;
                EXPECT_TRUE(stored) << fen;
                seventh_checked += pawn_on_seventh(pos);
            }
        }
    }
    EXPECT_GT(lazy_checked, 500);
    EXPECT_GT(seventh_checked, 10);
}

}  // namespace
