// tests/passers_test.cpp: passed pawns with the pieces on: rank values (queen endings apart),
// blockade, rooks behind, free, controlled and defended paths; and the pawn-ending terms.
#include "eval/passers.h"

#include <gtest/gtest.h>

#include <string>

#include "eval/eval_state.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "support/eval_position.h"

namespace {

constexpr PackedScore P(int mg, int eg) { return make_packed(mg, eg); }
std::string text(PackedScore s) { return "(" + std::to_string(packed_mg(s)) + ", " + std::to_string(packed_eg(s)) + ")"; }

class Passers : public testing::Test {
protected:
    void SetUp() override { clear_eval_caches(); }
    // passer_eval alone, on the attack sets a full evaluation would give it.
    static EvalState passer_terms(const Position& pos) {
        EvalState st{};
        pawn_eval(pos, st.pawns);
        st.phase = pos.phase < 96 ? pos.phase : 96;
        piece_eval(pos, st);
        st.score[White] = st.score[Black] = 0;
        passer_eval(pos, st);
        return st;
    }
};

struct PasserCase {
    const char* fen;
    PackedScore white, black;
    const char* why;
};

// For a passer on e5 (j = 3, f = 6): rank (252, 340), free (150, 360), free and defended
// (168, 402), controlled but defended (150, 216), empty path (6, 18), stop defended (12, 48).
TEST_F(Passers, PathAndSupport) {
    // clang-format off
    const PasserCase cases[] = {
        {"4k3/4P3/8/8/8/8/q7/Q3K3 w - -", P(880, 1144), 0, "e7 in a queen ending, stop taken: rank only"},
        {"4k3/4P3/8/8/8/8/r7/R3K3 w - -", P(840, 884), 0, "e7 otherwise"},
        {"4k3/4P3/8/8/8/8/q7/QN2K3 w - -", P(840, 884), 0, "queens and a knight: no queen ending"},
        {"4k3/8/4n3/4P3/8/8/8/4RK2 w - -", P(252 + 62, 340 + 274), P(0, 50), "stop blocked by a knight, own rook behind"},
        {"k7/8/8/4P3/8/8/8/7K w - -", P(252 + 150 + 6, 340 + 360 + 18), 0, "free path"},
        {"k7/3K4/8/4P3/8/8/8/8 w - -", P(252 + 168 + 6 + 12, 340 + 402 + 18 + 48), 0, "free and covered by the king"},
        {"8/3K1k2/8/4P3/8/8/8/8 w - -", P(252 + 150 + 6, 340 + 216 + 18), 0, "both kings on the path"},
        {"8/8/8/4P3/8/8/8/k3r2K w - -", P(252 + 6, 340 + 18), P(62, 274), "enemy rook behind controls the whole path"},
        {"8/8/8/4P3/8/8/4r3/k3r2K w - -", P(252 + 6, 340 + 18), P(62, 274), "two rooks behind"},
        {"8/8/8/4P3/8/4N3/8/k3r2K w - -", P(252 + 150 + 6, 340 + 360 + 18), P(62, 274), "own knight between: the rook sees nothing"},
        {"4k3/8/8/4P3/8/8/1n6/4K3 w - -", P(252 + 6, 340 + 18), 0, "knight three files from the stop square"},
        {"4k3/8/8/4P3/2n5/8/8/4K3 w - -", P(252 + 6, 340 + 18), P(0, 50), "knight within two of it"},
        {"4k3/8/8/8/8/4P3/8/4K3 w - -", P(42, 68), 0, "rank 2 (j = 1): the rank value only"},
        {"4k3/8/8/8/4p3/8/8/K7 b - -", 0, P(252 + 150 + 6, 340 + 360 + 18), "black e4, free"},
        {"4k3/8/8/8/4p3/8/8/4K3 b - -", 0, P(252 + 6, 340 + 18), "black e4, the white king holds e1 and e2"},
    };
    // clang-format on
    for (const PasserCase& c : cases) {
        Position pos = eval_position(c.fen);
        if (pos.phase == 0) pos.phase = 1;  // the pawn-ending terms are checked on their own below
        const EvalState st = passer_terms(pos);
        EXPECT_EQ(text(st.score[White]), text(c.white)) << c.why;
        EXPECT_EQ(text(st.score[Black]), text(c.black)) << c.why;
    }
}

// The pawn-ending part alone: the same evaluation with a nonzero phase lacks exactly it.
TEST_F(Passers, PawnEndings) {
    // clang-format off
    const PasserCase cases[] = {
        // e6 (r = 5): own king on e8 is 1 from e7 (0), the enemy king on a1 is 6 away (459); 40 x j = 160.
        {"4K3/8/4P3/8/8/8/8/k7 w - -", P(0, 160 + 0 + 459), 0, "the design's example"},
        // Black a2 (r = 6): stop a1 holds its own king (0), White's king is 7 away (698); 40 x 5.
        {"4K3/8/4P3/8/8/8/p7/k7 w - -", P(0, 619), P(0, 200 + 698), "both sides"},
        {"4k3/8/8/8/8/8/P7/4K3 w - -", 0, 0, "rank 1: j = 0 and no king terms"},
        // a3 (r = 2): stop a4, own king 4 away (-30), enemy king 4 away (39); 40 x 1.
        {"4k3/8/8/8/8/P7/8/4K3 w - -", P(0, 40 - 30 + 39), 0, "rank 2"},
        {"4k3/8/8/3p4/3P4/8/8/4K3 w - -", 0, 0, "no passers: nothing"},
    };
    // clang-format on
    for (const PasserCase& c : cases) {
        const Position ending = eval_position(c.fen);
        ASSERT_EQ(ending.phase, 0) << c.fen;
        Position other = ending;
        other.phase = 1;
        const EvalState a = passer_terms(ending), b = passer_terms(other);
        EXPECT_EQ(text(packed_sub(a.score[White], b.score[White])), text(c.white)) << c.why;
        EXPECT_EQ(text(packed_sub(a.score[Black], b.score[Black])), text(c.black)) << c.why;
    }
}

TEST_F(Passers, EndingKingTableRows) {
    // clang-format off
    const int own[5][9] = {
        {0, 0, -9, -23, -30, -35, -36, -36, -37},
        {0, 0, -30, -72, -93, -107, -109, -111, -112},
        {0, 0, -61, -144, -186, -215, -219, -222, -225},
        {0, 0, -102, -241, -311, -359, -366, -371, -376},
        {0, 0, -154, -363, -467, -539, -550, -557, -564}};
    const int enemy[5][9] = {
        {0, 0, 13, 30, 39, 45, 46, 47, 47},
        {0, 0, 39, 91, 117, 135, 138, 140, 141},
        {0, 0, 77, 182, 234, 270, 275, 279, 283},
        {0, 0, 129, 303, 390, 450, 459, 465, 471},
        {0, 0, 194, 455, 585, 675, 689, 698, 707}};
    // clang-format on
    for (int r = 2; r <= 6; ++r)
        for (int d = 0; d < 9; ++d) {
            EXPECT_EQ(EndingOwnKing[r][d], own[r - 2][d]) << "r " << r << " d " << d;
            EXPECT_EQ(EndingEnemyKing[r][d], enemy[r - 2][d]) << "r " << r << " d " << d;
        }
}

}  // namespace
