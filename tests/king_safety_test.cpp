// tests/king_safety_test.cpp: the king-safety table and its variety jitter, the king zone, each
// step of the king-attack count, centre control, undefended pawns and the threat terms.
#include "eval/king_safety.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "eval/eval_state.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "support/eval_position.h"

namespace {

// P builds a packed midgame/endgame pair; text unpacks one so a failed comparison prints both
// halves.
constexpr PackedScore P(int mg, int eg) { return make_packed(mg, eg); }
std::string text(PackedScore s) { return "(" + std::to_string(packed_mg(s)) + ", " + std::to_string(packed_eg(s)) + ")"; }
// a1 = 0, h1 = 7, a2 = 8, h8 = 63: rank × 8 + file.
Square sq(const char* n) { return (n[1] - '1') * 8 + (n[0] - 'a'); }
Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names) b |= bit(sq(n));
    return b;
}

class KingSafetyTest : public testing::Test {
protected:
    // Variety is set to 0 so that every rebuild uses exactly weight 72 and the tables below are
    // deterministic.
    void SetUp() override {
        clear_eval_caches();
        saved_variety_ = king_safety.variety_level;
        king_safety.variety_level = 0;
        rebuild_king_safety(72);
    }
    // Restoring the saved variety and rebuilding leaves the global table as later tests expect it.
    void TearDown() override {
        king_safety.variety_level = saved_variety_;
        rebuild_king_safety(72);
    }
    // Runs pawn_eval, caps the phase at 96, then runs piece_eval, producing the state that threats
    // is given in the Threats test.
    static EvalState sets(const Position& pos) {
        EvalState st{};
        pawn_eval(pos, st.pawns);
        st.phase = pos.phase < 96 ? pos.phase : 96;
        piece_eval(pos, st);
        return st;
    }

private:
    int saved_variety_ = 0;
};

TEST_F(KingSafetyTest, TableFromTheWeight) {
    struct Case {
        int weight, count, mg;
    };
    // Each entry is weight × KingCurve[count] / 10 in the midgame half, truncated toward zero: 72
    // × 512 / 10 = 3686 and -3 × 512 / 10 = -153. Counts from 128 on read the count-128 value, 72
    // × 1476 / 10 = 10627.
    const Case cases[] = {{72, 0, 0}, {72, 1, 7}, {72, 31, 3686}, {72, 127, 72 * 1475 / 10}, {72, 128, 10627},
                          {72, 200, 10627}, {72, 255, 10627}, {0, 31, 0}, {0, 255, 0}, {100, 31, 5120}, {-3, 31, -153}};
    for (const Case& c : cases) {
        // The table is global, so each case rebuilds it with its own weight before reading.
        rebuild_king_safety(c.weight);
        EXPECT_EQ(text(king_safety.table[c.count]), text(P(c.mg, 0))) << "weight " << c.weight << " count " << c.count;
    }
    EXPECT_EQ(KingCurve[128], 1476);
}

// With "Variety" v the weight is drawn from weight - (v - 1) .. weight + (v - 1) on every rebuild;
// from a weight of 0 it can turn the table into penalties.
TEST_F(KingSafetyTest, VarietyJitter) {
    king_safety.variety_level = 5;
    std::set<int> drawn;
    for (int i = 0; i < 400; ++i) {
        // rebuild_king_safety returns the weight it drew. With v = 5 that weight lies in 72 ± 4,
        // and entry 31 must follow it as w × 512 / 10.
        const int w = rebuild_king_safety(72);
        EXPECT_GE(w, 68);
        EXPECT_LE(w, 76);
        EXPECT_EQ(packed_mg(king_safety.table[31]), w * 512 / 10);
        drawn.insert(w);
    }
    EXPECT_GE(drawn.size(), 5u);  // it does change
    bool negative = false;
    // From weight 0, only a draw below zero makes the table negative; 400 rebuilds give it the
    // chance to happen.
    for (int i = 0; i < 400 && !negative; ++i) negative = rebuild_king_safety(0) < 0 && packed_mg(king_safety.table[64]) < 0;
    EXPECT_TRUE(negative);
    king_safety.variety_level = 0;
    // With variety off, the weight is used exactly as given.
    EXPECT_EQ(rebuild_king_safety(72), 72);
}

TEST_F(KingSafetyTest, KingZone) {
    struct Case {
        const char* king;
        Bitboard zone;
    };
    const Case cases[] = {
        {"e4", squares({"d3", "e3", "f3", "d4", "f4", "d5", "e5", "f5"})},
        {"g1", squares({"f1", "g1", "h1", "f2", "g2", "h2", "f3", "g3", "h3"})},
        {"g2", squares({"f1", "g1", "h1", "f2", "h2", "f3", "g3", "h3"})},
        {"a1", squares({"a1", "b1", "c1", "a2", "b2", "c2", "a3", "b3", "c3"})},
        {"h8", squares({"f6", "g6", "h6", "f7", "g7", "h7", "f8", "g8", "h8"})},
        {"e8", squares({"d6", "e6", "f6", "d7", "e7", "f7", "d8", "e8", "f8"})},
    };
    // Away from the edge the zone is the eight neighbours without the king square (e4, g2). On the
    // first or last rank it is a 3 × 3 block that includes the king square and reaches two ranks
    // inwards (g1, a1, h8, e8).
    for (const Case& c : cases) EXPECT_EQ(KingZone[sq(c.king)], c.zone) << c.king;
}

// Each step of the count, from sets written by hand around the black king on e8 (White on a1):
// only the sets named in a case are non-empty.
struct CountCase {
    Bitboard knight, bishop, rook, queen, white_all;      // White's attacks (all: with the king)
    Bitboard black_all, black_no_king, black_king;        // Black's attacks
    Bitboard black_knight, black_bishop, black_queen;
    // start seeds attack_count[White]; safe_checks is the count reported through
    // king_attack_count's last argument.
    int start, expected, safe_checks;
    const char* why;
};

// Read across the cases: an undefended check adds 8 for a knight or rook, 6 for a bishop and 10
// for a queen, and counts as one safe check. A defended check adds half and counts none, and a
// square covered only by the black king counts as defended.
TEST_F(KingSafetyTest, AttackCountSteps) {
    const Position pos = eval_position("4k3/8/8/8/8/8/8/K7 w - -");
    const Bitboard ring = KingAttacks[sq("e8")];
    const Bitboard contact = squares({"d7", "e7", "f7", "d8", "f8"});
    // clang-format off
    const CountCase cases[] = {
        {squares({"d6"}), 0, 0, 0, 0,   0, 0, 0,   0, 0, 0,   0, 8, 1, "knight check on an undefended square"},
        {squares({"d6"}), 0, 0, 0, 0,   squares({"d6"}), squares({"d6"}), 0,   0, 0, 0,   0, 4, 0, "defended knight check"},
        {squares({"d6"}), 0, 0, 0, 0,   squares({"d6"}), 0, squares({"d6"}),   0, 0, 0,   0, 4, 0, "covered by the king alone: defended"},
        {0, squares({"c6"}), 0, 0, 0,   0, 0, 0,   0, 0, 0,   0, 6, 1, "bishop check"},
        {0, squares({"c6"}), 0, 0, 0,   squares({"c6"}), squares({"c6"}), 0,   0, 0, 0,   0, 3, 0, "defended bishop check"},
        {0, 0, squares({"e4"}), 0, 0,   0, 0, 0,   0, 0, 0,   0, 8, 1, "rook check"},
        {0, 0, squares({"e7"}), 0, 0,   ring, 0, ring,   0, 0, 0,   0, 4, 0, "rook check on e7, defended by the king alone"},
        {0, 0, 0, squares({"e4"}), 0,   0, 0, 0,   0, 0, 0,   0, 10, 1, "queen check"},
        {0, 0, 0, squares({"e4"}), 0,   squares({"e4"}), squares({"e4"}), 0,   0, 0, 0,   0, 5, 0, "defended queen check"},
        {0, 0, 0, squares({"e7"}), squares({"e7"}),   ring, 0, ring,   0, 0, 0,   0, 1 + 2, 0, "queen contact, no support"},
        {squares({"e7"}), 0, 0, squares({"e7"}), squares({"e7"}),   ring, 0, ring,   0, 0, 0,   0, 10 + 2, 0, "queen contact supported by a knight"},
        {contact, 0, 0, contact, contact,   ring, 0, ring,   0, 0, 0,   0, 25 + 10, 0, "five supported contacts: capped at 25"},
        {0, 0, 0, 0, 0,   0, 0, 0,   squares({"d7"}), squares({"d7"}), squares({"f7"}),   0, -3, 0, "knight, bishop and queen defend"},
        {0, 0, 0, 0, squares({"d7", "f7"}),   squares({"f7"}), squares({"f7"}), 0,   0, 0, 0,   0, 2, 0, "one attacked ring square nobody defends"},
        {squares({"d6"}), 0, 0, 0, 0,   0, 0, 0,   0, 0, 0,   5, 13, 1, "continues the count of the piece loops"},
    };
    // clang-format on
    for (const CountCase& c : cases) {
        EvalState st{};
        st.knight_attacks[White] = c.knight;
        st.bishop_attacks[White] = c.bishop;
        st.rook_attacks[White] = c.rook;
        st.queen_attacks[White] = c.queen;
        st.attacks_with_king[White] = c.white_all;
        st.attacks_with_king[Black] = c.black_all;
        st.attacks[Black] = c.black_no_king;
        st.king_attacks[Black] = c.black_king;
        st.knight_attacks[Black] = c.black_knight;
        st.bishop_attacks[Black] = c.black_bishop;
        st.queen_attacks[Black] = c.black_queen;
        st.attack_count[White] = c.start;
        // safe starts at -1, so a call that never writes it fails the comparison.
        int safe = -1;
        EXPECT_EQ(king_attack_count(pos, st, White, safe), c.expected) << c.why;
        EXPECT_EQ(safe, c.safe_checks) << c.why;
    }
}

// The count picks the table entry (negative counts read 0, counts past 255 read 255) and every
// kind of safe check adds (0, 84).
TEST_F(KingSafetyTest, CountToBonus) {
    const Position pos = eval_position("4k3/8/8/8/8/8/8/K7 w - -");
    struct Case {
        int white_count, black_count;
        Bitboard knight;
        PackedScore white, black;
    };
    // 31 + 8 for the undefended knight check on d6 gives 39, whose entry is 72 × 708 / 10, plus
    // (0, 84) for the one safe check; 400 reads entry 255, which is 10627.
    const Case cases[] = {
        {31, -5, 0, P(3686, 0), 0},
        {31, 0, squares({"d6"}), P(72 * 708 / 10, 84), 0},  // 31 + 8 = 39
        {400, 31, 0, P(10627, 0), P(3686, 0)},
    };
    for (const Case& c : cases) {
        EvalState st{};
        st.attack_count[White] = c.white_count;
        st.attack_count[Black] = c.black_count;
        st.knight_attacks[White] = c.knight;
        // The bonus for attacking the enemy king lands in the attacker's score:
        // attack_count[White] fills score[White].
        king_safety_eval(pos, st);
        EXPECT_EQ(text(st.score[White]), text(c.white)) << c.white_count;
        EXPECT_EQ(text(st.score[Black]), text(c.black)) << c.black_count;
    }
}

TEST_F(KingSafetyTest, CentreControlAndUndefendedPawns) {
    struct Case {
        const char* fen;
        int side;
        Bitboard attacks, with_king;
        PackedScore expected;
        const char* why;
    };
    // Marking every square as attacked makes each centre square count as controlled.
    const Bitboard all = ~Bitboard(0);
    // clang-format off
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - -", White, all, all, P(10 * 20, 0), "kings on e-h: e3 f3 d4 e4 f4 d5 e5 and f5 e6 f6"},
        {"2k5/8/8/8/8/8/8/2K5 w - -", White, all, all, P(10 * 20, 0), "kings on a-d: 10 squares"},
        {"2k5/8/8/8/8/8/8/4K3 w - -", Black, all, all, P(10 * 20, 0), "mixed wings"},
        {"4k3/8/8/8/8/8/PPP5/4K3 w - -", White, squares({"b2"}), all, P(-30, -60), "a2 and c2 undefended; the king does not count"},
        {"4k3/ppp5/8/8/8/8/8/4K3 b - -", Black, squares({"a7", "c7"}), 0, P(-15, -30), "b7 undefended"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EvalState st{};
        st.attacks[c.side] = c.attacks;
        st.attacks_with_king[c.side] = c.with_king;
        // Expected values are 20 for each controlled centre square and (-15, -30) for each pawn
        // that attacks[side] leaves uncovered. In the White pawn case, attacks_with_king is all to
        // show that the king's cover does not rescue a2 and c2.
        EXPECT_EQ(text(centre_and_pawns(eval_position(c.fen), st, c.side)), text(c.expected)) << c.why;
    }
}

// Each expectation is the sum of the terms named beside it, for example 528 + 180 = 708 and 417 +
// 105 = 522 for the safe pawn hitting a knight.
TEST_F(KingSafetyTest, Threats) {
    struct Case {
        const char* fen;
        int side;
        PackedScore expected;
        const char* why;
    };
    // clang-format off
    const Case cases[] = {
        // PawnThreat[knight] (528, 417) and the knight hangs (180, 105).
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - -", White, P(708, 522), "safe pawn hits a knight"},
        {"4k3/8/8/4p3/3N4/8/8/4K3 b - -", Black, P(708, 522), "the black mirror"},
        // e4 can be taken by the h7 bishop: only the unsafe-threat bonus (262, 236), and the
        // knight still hangs.
        {"4k3/7b/8/3n4/4P3/8/8/4K3 w - -", White, P(262 + 180, 236 + 105), "unsafe pawn"},
        // MinorThreat[rook] (260, 380) and the rook hangs.
        {"4k3/8/8/3r4/8/4N3/8/R3K3 w - -", White, P(260 + 180, 380 + 105), "knight attacks an undefended rook"},
        // The king attacks two undefended pawns: (34, 518) and both hang.
        {"4k3/8/8/8/8/8/3pp3/4K3 w - -", White, P(34 + 360, 518 + 210), "king threats"},
        {"4k3/8/8/3n4/8/4P3/8/4K3 w - -", White, P(116, 71), "e3-e4 would hit the knight"},
        {"4k3/8/8/5n2/8/8/4P3/4K3 w - -", White, P(116, 71), "e2-e4 would hit it; e3 is covered by the knight"},
        // The rook attacks d4, which only the queen defends: RookThreat[pawn] (0, 94) and (24, 26).
        {"3qk3/8/8/8/3p4/8/8/3RK3 w - -", White, P(24, 94 + 26), "pawn defended by the queen alone"},
        {"4k3/8/8/8/8/8/8/4K3 w - -", White, 0, "nothing to attack"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Position pos = eval_position(c.fen);
        // Here the attack sets come from evaluating the position itself, unlike the hand-written
        // sets used in the earlier tests.
        EXPECT_EQ(text(threats(pos, sets(pos), c.side)), text(c.expected)) << c.why;
    }
}

}  // namespace
