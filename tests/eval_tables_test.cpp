// tests/eval_tables_test.cpp: piece-square values, capture values, the phase-indexed tables and
// the king-safety table.
#include "eval/eval_tables.h"

#include <gtest/gtest.h>

#include "eval/king_safety.h"
#include "support/eval_position.h"

namespace {

// Every test here reads the tables only after prepare_eval_tests has run in SetUp.
class EvalTableValues : public testing::Test {
protected:
    void SetUp() override { prepare_eval_tests(); }
};

// Expected middle-game and endgame halves of White's packed value, with squares counted from a1 =
// 0 to h8 = 63 (c7 = 50, a8 = 56).
struct PsqCase {
    int type;
    Square square;
    int mg, eg;
};
// clang-format off
constexpr PsqCase PsqCases[] = {
    {Knight, 50, 0, 0},          // c7
    {Knight, 53, 22, 10},        // f7: the one asymmetric entry
    {Knight, 56, -1210, -400},   // a8
    {Pawn, 51, 160, 3},          // d7
    {Pawn, 8, -116, -3},         // a2
    {Pawn, 0, 0, 0},             // no pawn on the first rank
    {Bishop, 27, 56, 30},        // d4
    {Rook, 54, 13, 32},          // g7
    {Queen, 36, 45, 81},         // e5
    {King, 6, 0, -880},          // g1
    {King, 35, -656, 0},         // d5
};
// clang-format on

TEST_F(EvalTableValues, PieceSquareSamplesAndBlackMirror) {
    for (const PsqCase& c : PsqCases) {
        EXPECT_EQ(packed_mg(PSQ[White][c.type][c.square]), c.mg) << c.type << " " << c.square;
        EXPECT_EQ(packed_eg(PSQ[White][c.type][c.square]), c.eg) << c.type << " " << c.square;
        // Square ^ 56 flips the rank, so c7 (50) becomes c2 (10); Black's entry there must be
        // White's value negated in both halves.
        EXPECT_EQ(packed_mg(PSQ[Black][c.type][c.square ^ 56]), -c.mg) << c.type << " " << c.square;
        EXPECT_EQ(packed_eg(PSQ[Black][c.type][c.square ^ 56]), -c.eg) << c.type << " " << c.square;
    }
    // Type slots 0 and 7 hold no piece, so both must be zero for both colours; OR-ing them checks
    // the two at once.
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 64; ++s) EXPECT_EQ(PSQ[c][0][s] | PSQ[c][7][s], 0u);
}

// Every table is symmetric between the a- and h-sides except the knight's c7/f7 pair.
TEST_F(EvalTableValues, PieceSquareTablesAreFileSymmetric) {
    for (int t = Pawn; t <= King; ++t)
        for (Square s = 0; s < 64; ++s) {
            // Square ^ 7 flips the file, so c7 (50) pairs with f7 (53); that pair is skipped
            // because it is the one deliberate difference.
            if (t == Knight && (s == 50 || s == 53)) continue;
            EXPECT_EQ(PSQ[White][t][s], PSQ[White][t][s ^ 7]) << t << " " << s;
        }
}

TEST_F(EvalTableValues, StartPositionPieceSquareSumIsZero) {
    const Position pos = eval_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // Black's table is White's mirrored and negated, so a symmetric setup sums to zero.
    EXPECT_EQ(pos.psq, 0u);
    EXPECT_EQ(pos.phase, 96);
}

TEST_F(EvalTableValues, CaptureValueRows) {
    // The first number of each row is the phase index and the next seven are the values for types
    // 0 to 6.
    constexpr int Rows[3][8] = {
        {0, 75, 180, 465, 541, 760, 1425, 10000},
        {48, 75, 181, 509, 582, 771, 1538, 10000},
        {96, 75, 178, 552, 621, 770, 1644, 10000},
    };
    for (const auto& row : Rows)
        for (int t = 0; t < 7; ++t) EXPECT_EQ(phase_tables.capture_value[row[0]][t], row[t + 1]) << "phase " << row[0] << " type " << t;
    for (int p = 0; p <= PhaseFull; ++p) {
        EXPECT_EQ(phase_tables.capture_value[p][0], 75);
        EXPECT_EQ(phase_tables.capture_value[p][King], 10000);
    }
}

TEST_F(EvalTableValues, MaterialScaleSamples) {
    // Exact float equality holds only if the table stores these very values.
    EXPECT_EQ(phase_tables.material_scale[0], 0.95f);
    EXPECT_EQ(phase_tables.material_scale[24], 1.0f);
    EXPECT_EQ(phase_tables.material_scale[48], 1.05f);
    EXPECT_EQ(phase_tables.material_scale[96], 1.15f);
}

TEST_F(EvalTableValues, KingSafetyTableFromWeight) {
    const int saved = king_safety.variety_level;
    king_safety.variety_level = 0;
    rebuild_king_safety(72);
    EXPECT_EQ(king_safety.table[0], 0u);
    EXPECT_EQ(packed_mg(king_safety.table[31]), 3686);
    // From index 128 upward the table stays flat at 10627, which is 72 x 1476 / 10 rounded down.
    for (int i = 128; i < 256; ++i) EXPECT_EQ(packed_mg(king_safety.table[i]), 10627) << i;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(packed_eg(king_safety.table[i]), 0) << i;
    rebuild_king_safety(0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(king_safety.table[i], 0u) << i;
    // With variety the weight moves by less than the level.
    king_safety.variety_level = 5;
    for (int k = 0; k < 20; ++k) {
        rebuild_king_safety(72);
        const int top = packed_mg(king_safety.table[200]);
        // The bounds 10036 and 11217 are weights 68 and 76 at 147.6 per unit, so variety 5 moved
        // the weight by at most 4.
        EXPECT_GE(top, 68 * 1476 / 10);
        EXPECT_LE(top, 76 * 1476 / 10);
    }
    // Restoring the level and rebuilding at 72 leaves the table as the other tests expect it.
    king_safety.variety_level = saved;
    rebuild_king_safety(72);
}

}  // namespace
