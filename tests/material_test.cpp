// tests/material_test.cpp: the material evaluation, the recogniser table and the endgame
// functions, including the exact king-and-pawn table.
#include "eval/material.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "board/keys.h"
#include "eval/eval_tables.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "support/eval_position.h"

namespace {

class Material : public testing::Test {
protected:
    void SetUp() override { clear_eval_caches(); }
};

// Every non-empty signature, a row's text or its colour-swapped twin, must own its slot;
// a shared slot would let a later row silently replace an earlier endgame.
TEST_F(Material, EverySignatureHasItsOwnSlot) {
    std::set<uint64_t> keys;
    for (const RecogniserRow& row : RecogniserRows) {
        char swapped[16];
        swap_signature_colours(row.text, swapped, int(sizeof swapped));
        keys.insert(signature_key(row.text));
        keys.insert(signature_key(swapped));
    }
    keys.erase(0);
    EXPECT_EQ(keys.size(), 243u);
    std::set<uint64_t> slots;
    for (uint64_t k : keys) slots.insert(k & (RecogniserSlots - 1));
    EXPECT_EQ(slots.size(), keys.size());
}

TEST_F(Material, EveryRowAndItsTwinAreFound) {
    for (const RecogniserRow& row : RecogniserRows) {
        char swapped[16];
        swap_signature_colours(row.text, swapped, int(sizeof swapped));
        for (const char* text : {row.text, static_cast<const char*>(swapped)}) {
            const uint64_t key = signature_key(text);
            const Recogniser& slot = Recognisers[key & (RecogniserSlots - 1)];
            EXPECT_EQ(slot.key, key) << text;
            EXPECT_EQ(slot.scale, row.scale) << text;
            EXPECT_EQ(slot.function, row.function) << text;
        }
        const bool own_twin = signature_key(row.text) == signature_key(swapped);
        const uint64_t key = signature_key(row.text), twin = signature_key(swapped);
        // A self-symmetric row's twin overwrites it with the negated value, so it ends at 0.
        EXPECT_EQ(Recognisers[key & 0xffff].value, own_twin ? -row.value : row.value) << row.text;
        EXPECT_EQ(Recognisers[twin & 0xffff].value, -row.value) << row.text;
    }
    EXPECT_EQ(std::string(RecogniserRows[0].text), "");
    EXPECT_EQ(std::string(RecogniserRows[RecogniserRowCount - 1].text), "qrnkqr");
}

struct MaterialCase {
    const char* fen;
    int value;    // white-relative, x 96
    float scale;  // exact float of the decimal
    const char* why;
};

// clang-format off
const MaterialCase MaterialCases[] = {
    {"4k3/8/8/8/8/8/8/Q3K3 w - -", 8000 * 96, 1.0f, "KQK"},
    {"q3k3/8/8/8/8/8/8/4K3 w - -", -8000 * 96, 1.0f, "the mirrored KQK entry"},
    {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0.0f, "bare kings"},
    {"4k3/8/8/8/8/8/8/1N2K3 b - -", 10 * 96, 0.0f, "a lone knight cannot win"},
    {"4k3/8/8/3p4/8/8/8/1N2KN2 w - -", 400 * 96, 0.05f, "NNp"},
    {"1n2kn2/8/8/8/3P4/8/8/4K3 w - -", -400 * 96, 0.05f, "NNp with colours swapped"},
    {"4kb2/8/8/8/8/8/8/4KB2 w - -", 0, 0.0f, "Bb is its own twin"},
    {"4k2r/8/8/8/8/8/8/4K2R w - -", 0, 0.05f, "Rr is its own twin"},
    {"3qk3/8/8/8/8/8/8/3QK3 w - -", 0, 0.05f, "Qq is its own twin"},
    {"4k3/8/8/8/8/8/8/2B1KB2 w - -", 6000 * 96, 1.0f, "bishop pair BC"},
    // Hand-computed imbalances: queen against rook and pawn at phase 26; two bishops and
    // three pawns against knight and four pawns at phase 11.
    {"4k2r/8/8/8/8/3p4/8/Q3K3 w - -", 220606, 0.4016667f, "Q v R+P: B[0] scaling and damping"},
    {"4k1n1/pppp4/8/8/8/8/PPP5/2B1KB2 w - -", 276871, 0.7005f, "bishop pair v knight: B[3]"},
};
// clang-format on

TEST_F(Material, TableOfMaterialResults) {
    for (const MaterialCase& c : MaterialCases) {
        const Position pos = eval_position(c.fen);
        float scale = -1.0f;
        const int value = material_eval(pos, scale);
        EXPECT_EQ(value, c.value) << c.why;
        EXPECT_FLOAT_EQ(scale, c.scale) << c.why;
    }
}

TEST_F(Material, SecondProbeComesFromTheMaterialHash) {
    const Position pos = eval_position("4k1n1/pppp4/8/8/8/8/PPP5/2B1KB2 w - -");
    float first = 0, second = 0;
    const int a = material_eval(pos, first);
    pos.mat_hash[pos.material_key & 0xfff].value = 12345;  // a hit returns what is stored
    EXPECT_EQ(material_eval(pos, second), 12345);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a, 276871);
}

// Equal rooks and two pawns each: both piece totals 40, so 0.9, then B[2] = 0.62 for the pawns.
TEST_F(Material, RookEndingScale) {
    const Position pos = eval_position("4k2r/pp6/8/8/8/8/PP6/4K2R w - -");
    float scale = 0;
    EXPECT_EQ(material_eval(pos, scale), 0);
    EXPECT_FLOAT_EQ(scale, float(float(phase_tables.material_scale[16] * 0.9) * 0.62));
}

// Seven pawns for the side ahead: no drawish factor at any phase.
TEST_F(Material, SevenPawnsAheadIsNotScaled) {
    const char* fens[] = {
        "4k3/pppppp2/8/8/8/8/PPPPPPP1/4K3 w - -",              // pawn ending: 1.3 instead
        "4k3/pppppp2/8/8/8/8/PPPPPPP1/R3K3 w - -",             // rook up
        "r2qk3/pppppp2/8/8/8/8/PPPPPPP1/R2QK2R w - -",         // queen and rooks
    };
    for (const char* fen : fens) {
        const Position pos = eval_position(fen);
        float scale = 0;
        material_eval(pos, scale);
        const float expected = pos.phase == 0 ? 1.3f : phase_tables.material_scale[pos.phase];
        EXPECT_FLOAT_EQ(scale, expected) << fen;
    }
}

struct DampCase {
    int value, phase, damped;
};
constexpr DampCase DampCases[] = {
    {96000, 96, 90000},   // a quarter of the excess at a full board
    {-96000, 96, -90000},
    {96000, 0, 96000},    // nothing without pieces
    {72000, 96, 72000},   // the threshold itself is untouched
    {72384, 48, 72336},
};
TEST_F(Material, AdvantageDamping) {
    for (const DampCase& c : DampCases) EXPECT_EQ(damp_advantage(c.value, c.phase), c.damped) << c.value;
}

struct EndgameCase {
    const char* fen;
    int value;  // white-relative millipawns (material_eval / 96)
    float scale;
    const char* why;
};
// clang-format off
const EndgameCase EndgameCases[] = {
    // KBNK: dark bishop, corners a1/h8 are 7 away; kings 2 apart; knight 3 from the king.
    {"k7/8/1K6/3N4/8/8/8/2B5 w - -", 5000 - 1400 - 160 - 120, 0.0f, "KBNK wrong corner"},
    {"k7/8/1K6/3N4/8/8/8/3B4 w - -", 5000 - 0 - 160 - 120, 0.0f, "KBNK right corner"},
    {"2b5/8/8/8/3n4/1k6/8/K7 w - -", -(5000 - 1400 - 160 - 120), 0.0f, "KBNK for Black"},
    // KNPK: rook pawn on the seventh with the king by the corner holds.
    {"k7/P7/8/3K4/2N5/8/8/8 w - -", 50 - 15, 0.0f, "KNPK corner"},
    {"8/4k3/8/4P3/4K3/5N2/8/8 w - -", 4200 + 10 * (10 - 5 - 30 - 6), 0.0f, "KNPK general"},
    {"8/8/5n2/4k3/4p3/8/4K3/8 w - -", -(4200 + 10 * (10 - 5 - 30 - 6)), 0.0f, "KNPK for Black"},
    // KRPKR: defending king in front of the pawn.
    {"4k3/8/4P3/1K6/8/8/8/r6R w - -", 50, 0.158f, "rook behind an advanced pawn"},
    {"4k3/8/r7/4P3/1K6/8/8/7R w - -", 50, 0.158f, "third-rank defence"},
    {"4k3/8/r3P3/1K6/8/8/8/7R w - -", 300, 0.387f, "king in front, rook passive"},
    {"3k4/8/4P3/1K6/8/8/8/r6R w - -", 500, 0.5f, "king off the file"},
    {"R6r/8/8/8/1k6/4p3/8/4K3 w - -", -50, 0.158f, "KRPKR for Black"},
};
// clang-format on

TEST_F(Material, EndgameFunctions) {
    for (const EndgameCase& c : EndgameCases) {
        const Position pos = eval_position(c.fen);
        float scale = -1.0f;
        EXPECT_EQ(material_eval(pos, scale), c.value * 96) << c.why;
        EXPECT_FLOAT_EQ(scale, c.scale) << c.why;
    }
}

// Placement-dependent results must not be cached: two KBNK positions share the material key.
TEST_F(Material, EndgameFunctionsBypassTheMaterialHash) {
    const Position a = eval_position("k7/8/1K6/3N4/8/8/8/2B5 w - -");
    const Position c = eval_position("7k/8/1K6/3N4/8/8/8/2B5 w - -");  // same material
    float scale;
    const int va = material_eval(a, scale), vc = material_eval(c, scale);
    EXPECT_EQ(a.material_key, c.material_key);
    EXPECT_NE(va, vc);
    EXPECT_NE(a.mat_hash[a.material_key & 0xfff].key, a.material_key);
}

struct KpkCase {
    const char* fen;
    bool win;
    const char* why;
};
// clang-format off
const KpkCase KpkCases[] = {
    {"4k3/8/4K3/4P3/8/8/8/8 w - -", true, "king on the sixth in front of the pawn, either side to move"},
    {"4k3/8/4K3/4P3/8/8/8/8 b - -", true, "king on the sixth in front of the pawn, Black to move"},
    {"8/4k3/8/4K3/4P3/8/8/8 w - -", false, "Black has the opposition"},
    {"8/4k3/8/4K3/4P3/8/8/8 b - -", true, "White has the opposition"},
    {"7k/8/6K1/7P/8/8/8/8 w - -", false, "rook pawn, defender in the corner"},
    {"7k/8/6K1/7P/8/8/8/8 b - -", false, "rook pawn, defender in the corner, Black to move"},
    {"4k3/4P3/4K3/8/8/8/8/8 b - -", false, "Black to move is stalemated"},
    {"4k3/4P3/4K3/8/8/8/8/8 w - -", true, "White to move steps aside and queens"},
    {"8/8/8/P3k3/8/8/8/7K w - -", true, "the king is outside the pawn's square"},
    {"8/8/8/P3k3/8/8/8/7K b - -", false, "Black to move enters the square"},
    {"8/5P1k/5K2/8/8/8/8/8 w - -", true, "f8=Q stalemates, but White still wins"},
    {"8/8/8/4p3/4k3/8/4K3/8 w - -", true, "Black's pawn, White to move loses the opposition"},
    {"8/8/8/4p3/4k3/8/4K3/8 b - -", false, "Black's pawn, Black to move gives White the opposition"},
    {"8/8/8/8/8/1k6/p7/K7 w - -", false, "White is stalemated in the corner"},
};
// clang-format on

TEST_F(Material, KingAndPawnTable) {
    for (const KpkCase& c : KpkCases) {
        const Position pos = eval_position(c.fen);
        float scale = -1.0f;
        const int value = material_eval(pos, scale) / 96;
        const bool black_pawn = pos.pieces[Black][Pawn] != 0;
        const int strong_value = black_pawn ? -value : value;
        EXPECT_EQ(scale, 0.0f) << c.why;
        EXPECT_EQ(strong_value > 30, c.win) << c.why << " (" << c.fen << ")";
        if (!c.win) {
            EXPECT_EQ(strong_value, 30) << c.why;
        }
    }
}

// A win is worth 6500 + 160 x the pawn's rank from its own side.
TEST_F(Material, KingAndPawnWinValue) {
    const Position white = eval_position("4k3/8/4K3/4P3/8/8/8/8 w - -");
    const Position black = eval_position("8/8/8/8/4p3/4k3/8/4K3 w - -");  // pawn on its fifth
    float scale;
    EXPECT_EQ(material_eval(white, scale), (6500 + 160 * 4) * 96);
    EXPECT_EQ(material_eval(black, scale), -(6500 + 160 * 4) * 96);
}

// The table is stored for files a-d; files e-h must read the mirrored entry.
TEST_F(Material, KingAndPawnTableMirrorsFiles) {
    for (Square wk = 0; wk < 64; wk += 5)
        for (Square bk = 3; bk < 64; bk += 7)
            for (Square pawn = 8; pawn < 56; pawn += 3)
                for (bool stm : {false, true})
                    EXPECT_EQ(kpk_wins(wk, pawn, bk, stm), kpk_wins(wk ^ 7, pawn ^ 7, bk ^ 7, stm))
                        << wk << " " << pawn << " " << bk;
}

}  // namespace
