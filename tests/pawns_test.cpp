// tests/pawns_test.cpp: the pawn-structure entry: structural facts, weaknesses, passers and
// candidates with their king distances, shelter and storm with the castling alternative, and
// the king terms.
#include "eval/pawns.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "board/geometry.h"
#include "eval/evaluate.h"
#include "support/eval_position.h"

namespace {

class Pawns : public testing::Test {
protected:
    void SetUp() override { clear_eval_caches(); }
};

constexpr PackedScore P(int mg, int eg) { return make_packed(mg, eg); }
std::string text(PackedScore s) { return "(" + std::to_string(packed_mg(s)) + ", " + std::to_string(packed_eg(s)) + ")"; }
Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names) b |= bit((n[1] - '1') * 8 + (n[0] - 'a'));
    return b;
}
Square sq(const char* n) { return (n[1] - '1') * 8 + (n[0] - 'a'); }

struct FactsCase {
    const char* fen;
    int white_span, black_span, open_files, closed, rams, wing;
    std::vector<int> white_passers, black_passers;
};
// clang-format off
const FactsCase FactsCases[] = {
    // No pawns: every file counts twice towards opening, so never closed.
    {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0, 8, 0, 0, 1, {}, {}},
    // The initial position: no file can be opened, and no pawn is blocked by an enemy pawn.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 8, 8, 0, 1, 0, 1, {}, {}},
    {"rnbqkbnr/pppp1ppp/8/8/8/8/PPP1PPPP/RNBQKBNR w KQkq -", 8, 8, 0, 0, 0, 1, {}, {}},    // two half-open files
    {"rnbqkbnr/pppp1ppp/8/8/8/8/PPPP1PPP/RNBQKBNR w KQkq -", 8, 8, 1, 0, 0, 1, {}, {}},    // one empty file
    {"rnbqkbnr/pppp1ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 8, 8, 0, 1, 0, 1, {}, {}},    // only one chance
    {"2k5/8/3p4/3P4/2P5/8/8/6K1 w - -", 2, 1, 6, 0, 1, 0, {}, {}},                         // a ram
    {"2k5/8/8/1P6/8/8/6p1/1K6 w - -", 1, 1, 6, 0, 0, 2, {33}, {14}},                      // b5 and g2 pass
    {"6k1/p7/8/8/8/8/PP6/6K1 w - -", 2, 1, 6, 0, 0, 1, {}, {}},                            // b2 is not in front of a7
    {"6k1/8/8/8/8/8/P1P2P1P/6K1 w - -", 8, 0, 4, 0, 0, 1, {0 + 8, 2 + 8, 5 + 8, 7 + 8}, {}},
};
// clang-format on

TEST_F(Pawns, EntryFacts) {
    for (const FactsCase& c : FactsCases) {
        const Position pos = eval_position(c.fen);
        const PawnEntry* e = nullptr;
        pawn_eval(pos, e);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->key, pos.pawn_key) << c.fen;
        EXPECT_EQ(e->span[White], c.white_span) << c.fen;
        EXPECT_EQ(e->span[Black], c.black_span) << c.fen;
        EXPECT_EQ(e->open_files, c.open_files) << c.fen;
        EXPECT_EQ(e->closed, c.closed) << c.fen;
        EXPECT_EQ(e->rams, c.rams) << c.fen;
        EXPECT_EQ(e->wing, c.wing) << c.fen;
        for (int side = 0; side < 2; ++side) {
            const std::vector<int>& want = side == White ? c.white_passers : c.black_passers;
            for (size_t i = 0; i < 8; ++i)
                EXPECT_EQ(e->passers[side][i], i < want.size() ? want[i] : 0) << c.fen << " side " << side << " slot " << i;
        }
    }
}

// A hit returns the stored score without refilling; a miss overwrites whatever was there.
TEST_F(Pawns, HashHitReturnsTheStoredEntry) {
    const Position pos = eval_position("6k1/p7/8/8/8/8/PP6/6K1 w - -");
    const PawnEntry* e = nullptr;
    const PackedScore fresh = pawn_eval(pos, e);
    const_cast<PawnEntry*>(e)->score = P(1, 2);
    EXPECT_EQ(pawn_eval(pos, e), P(1, 2));
    const_cast<PawnEntry*>(e)->key ^= 1;
    EXPECT_EQ(pawn_eval(pos, e), fresh);
}

struct KingPawnCase {
    const char* king;
    int side;
    Bitboard own, enemy;
    PackedScore expected;
    const char* why;
};

TEST_F(Pawns, KingPawnTerms) {
    // clang-format off
    const KingPawnCase cases[] = {
        {"e1", White, squares({"a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2"}), squares({"a7", "h7"}), P(-63, -173), "initial wall"},
        {"e8", Black, squares({"d7", "e7", "f7"}), squares({"d2"}), P(-63, -173), "black wall"},
        {"a1", White, squares({"a2", "b2"}), 0, P(-63, -173), "corner: only two front squares exist"},
        {"e1", White, squares({"d2", "e2"}), squares({"f3"}), 0, "f2 missing"},
        {"e2", White, squares({"d3", "e3", "f3"}), 0, 0, "not on the first rank"},
        {"e3", White, squares({"d4"}), squares({"e2"}), P(0, 27), "enemy pawn under the king"},
        {"e6", Black, squares({"d5"}), squares({"e7"}), P(0, 27), "white pawn above the black king"},
        {"g1", White, squares({"a2", "b2", "c2"}), squares({"a7", "d7"}), P(-50, -200), "no pawn on e-h"},
        {"b1", White, squares({"e2", "f2"}), squares({"e7"}), P(-50, -200), "no pawn on a-d"},
        {"d1", White, squares({"a2", "b2", "g2", "h2"}), 0, P(-50, -200), "no pawn on c-f"},
        {"d1", White, squares({"c3"}), 0, 0, "c3 is one of the king's files"},
    };
    // clang-format on
    for (const KingPawnCase& c : cases)
        EXPECT_EQ(text(king_pawn_terms(c.side, sq(c.king), c.own, c.enemy)), text(c.expected)) << c.why;
}

struct ShelterCase {
    const char* king;
    int side;
    Bitboard own, enemy;
    int expected_mg;
    const char* why;
};

// Shelter ranks 240/200/80/40, the middle file twice; storms by kind; ZoneFiles by enemy files.
TEST_F(Pawns, ShelterAndStorm) {
    // clang-format off
    const ShelterCase cases[] = {
        {"g1", White, squares({"f2", "g2", "h2"}), 0, 240 + 480 + 240 - 54, "intact wall, no enemy pawn in the zone"},
        {"g8", Black, squares({"f7", "g7", "h7"}), 0, 906, "the same for Black"},
        {"h1", White, squares({"g2", "h2"}), 0, 480 + 240 - 54, "edge king uses f-h, g is the middle"},
        {"g1", White, squares({"f2", "g3", "h2"}), squares({"g4"}), 240 + 400 + 240 - 84 - 36, "g4 blocked by g3"},
        {"g1", White, 0, squares({"h5"}), -36 - 36, "h5 unopposed: nothing of ours on ranks 2-4"},
        {"g1", White, squares({"f3"}), squares({"h4"}), 200 - 96 - 36, "h4 opposed: f3 stands below it"},
        {"g1", White, squares({"a3"}), squares({"h4"}), -96 - 36, "a pawn on any file of those ranks opposes"},
        {"g1", White, 0, squares({"g2"}), -36, "the pawn right in front of the king is no storm"},
        {"g2", White, squares({"g1"}), 0, -54, "own pawns behind the king give no shelter"},
        {"g1", White, squares({"g2"}), squares({"f7", "g7", "h7"}), 480, "three enemy files; pawns at home storm nothing"},
        {"b1", White, squares({"a2", "b3", "c4"}), squares({"a6", "c5"}), 240 + 400 + 80 - 28 - 18, "queen side: c5 blocked, a6 too far"},
    };
    // clang-format on
    for (const ShelterCase& c : cases)
        EXPECT_EQ(text(king_shelter(c.side, sq(c.king), c.own, c.enemy)), text(P(c.expected_mg, 0))) << c.why;
}

// While the short castle is possible, the shelter is the better of the king's square and g1
// (g8); the score and the shelter index follow that choice, for both colours at once.
TEST_F(Pawns, CastledKingAlternative) {
    struct Case {
        const char* with_rights;
        const char* without;
        int white_gain, black_gain;  // middle-game shelter gain from the rights
    };
    // Full wall on e1 or g1: 960, every zone file holds an enemy pawn. Without e-pawns e1 keeps
    // d2 and f2, and two zone files hold enemy pawns (-18).
    const int g1 = 240 + 480 + 240;
    const int open_e = 240 + 240 - 18;
    const Case cases[] = {
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - -", 0, 0},
        {"r3k2r/pppp1ppp/8/8/8/8/PPPP1PPP/R3K2R w KQkq -", "r3k2r/pppp1ppp/8/8/8/8/PPPP1PPP/R3K2R w - -", g1 - open_e, g1 - open_e},
        {"r3k2r/pppp1ppp/8/8/8/8/PPPP1PPP/R3K2R w Kq -", "r3k2r/pppp1ppp/8/8/8/8/PPPP1PPP/R3K2R w - -", g1 - open_e, 0},
        {"r3k2r/pppp1ppp/8/8/8/8/PPPP1PPP/R3K2R w Qk -", "r3k2r/pppp1ppp/8/8/8/8/PPPP1PPP/R3K2R w - -", 0, g1 - open_e},
    };
    for (const Case& c : cases) {
        const PawnEntry *a = nullptr, *b = nullptr;
        const Position pa = eval_position(c.with_rights), pb = eval_position(c.without);
        const PackedScore sa = pawn_eval(pa, a);
        const PawnEntry ea = *a;
        const PackedScore sb = pawn_eval(pb, b);
        EXPECT_EQ(packed_mg(sa) - packed_mg(sb), c.white_gain - c.black_gain) << c.with_rights;
        EXPECT_EQ(packed_eg(sa), packed_eg(sb)) << c.with_rights;
        const int index_gain = c.white_gain ? g1 / 220 - open_e / 220 : 0;
        EXPECT_EQ(ea.shelter_index[White] - b->shelter_index[White], index_gain) << c.with_rights;
    }
}

TEST_F(Pawns, ShelterIndexCountsNearStormPawns) {
    // White king g1 behind f2 g2 h2 (906, index 4); black pawns on g3 and h4 sit on White's
    // relative ranks 2 and 3.
    const PawnEntry* e = nullptr;
    pawn_eval(eval_position("6k1/8/8/8/7p/6p1/5PPP/6K1 w - -"), e);
    const int shelter = packed_mg(king_shelter(White, sq("g1"), squares({"f2", "g2", "h2"}), squares({"g3", "h4"})));
    EXPECT_EQ(e->shelter_index[White], shelter / 220 - 2);
}

struct EdgeCase {
    int side;
    Bitboard own, enemy;
    PackedScore expected;
    const char* why;
};

TEST_F(Pawns, EdgePawns) {
    // clang-format off
    const EdgeCase cases[] = {
        {White, squares({"a2", "b2"}), 0, P(-2, -50), "a2 beside b2, no black a-pawn, nothing on b4"},
        {White, squares({"a2", "b2"}), squares({"b4"}), P(-1, -25), "a black pawn two ranks ahead on the b-file"},
        {White, squares({"a2", "b2"}), squares({"a6"}), 0, "the a-file is not half open"},
        {White, squares({"a2"}), 0, 0, "no neighbour beside"},
        {White, squares({"a5", "b5"}), 0, 0, "not on its own half"},
        {White, squares({"h4", "g4", "a4", "b4"}), squares({"g6"}), P(-3, -75), "h4 faced by g6, a4 free"},
        {Black, squares({"a7", "b7"}), 0, P(-2, -50), "black pair"},
        {Black, squares({"h5", "g5"}), squares({"g3"}), P(-1, -25), "black h5 faced by g3"},
    };
    // clang-format on
    for (const EdgeCase& c : cases)
        EXPECT_EQ(text(edge_pawns(pawn_sets(c.side, c.own, c.enemy))), text(c.expected)) << c.why;
}

struct StructureCase {
    int side;
    Bitboard own, enemy;
    PackedScore expected;
    const char* why;
};

// Whole structure sums worked out term by term.
TEST_F(Pawns, StructureTerms) {
    // clang-format off
    const StructureCase cases[] = {
        // Surplus (-42,-65), doubled front pawn undefended (-36,-50), four central control squares
        // 4 x (9,11), two isolated pawns on a half-open file 2 x (-121,-136), one of them doubled (-24,-47).
        {White, squares({"e2", "e3"}), 0, P(-42 - 36 + 36 - 242 - 24, -65 - 50 + 44 - 272 - 47), "isolated doubled pair"},
        // c4 defended by d3; d3 backward with its stop d4 under e5's fire and nothing ahead on the d-file:
        // control b5 (6,8) + d5 c4 e4 3 x (9,11), defended (48,25), backward (-30,-32) and (-55,-86).
        {White, squares({"c4", "d3"}), squares({"e5"}), P(6 + 27 + 48 - 30 - 55, 8 + 33 + 25 - 32 - 86), "backward d3"},
        // Same, with a black pawn on d6 ahead on the file: the exposed part goes.
        {White, squares({"c4", "d3"}), squares({"e5", "d6"}), P(6 + 27 + 48 - 30, 8 + 33 + 25 - 32), "backward d3, d-file closed ahead"},
        // e2 alone against f4: control d3 f3 2 x (9,11), isolated half-open (-121,-136), the push to e3 is hit (-11,-12).
        {White, squares({"e2"}), squares({"f4"}), P(18 - 121 - 11, 22 - 136 - 12), "push under fire"},
        // Phalanx d4 e4: 2 x (22,22), control c5 d5 e5 f5 4 x (9,11).
        {White, squares({"d4", "e4"}), 0, P(44 + 36, 44 + 44), "phalanx"},
        {Black, squares({"d5", "e5"}), 0, P(44 + 36, 44 + 44), "black phalanx"},
    };
    // clang-format on
    for (const StructureCase& c : cases)
        EXPECT_EQ(text(pawn_structure(pawn_sets(c.side, c.own, c.enemy))), text(c.expected)) << c.why;
}

TEST_F(Pawns, TensionAndKingToPawnCentre) {
    EXPECT_EQ(text(tension(eval_position("4k3/8/3p4/4P3/8/8/8/4K3 w - -"))), text(P(89, 78)));    // e5 hit by d6
    EXPECT_EQ(text(tension(eval_position("4k3/8/8/8/3p4/4P3/8/4K3 w - -"))), text(P(-89, -78)));  // d4 hit by e3
    EXPECT_EQ(text(tension(eval_position("4k3/8/8/3p4/4P3/8/8/4K3 w - -"))), text(P(0, 0)));      // e4 hit: too far back
    // Mean file of a2 and h7 is trunc(7 / 2) = d: e1 is one file off, a8 three.
    EXPECT_EQ(text(king_to_pawn_centre(eval_position("k7/7p/8/8/8/8/P7/4K3 w - -"))), text(P(0, -15 + 45)));
    EXPECT_EQ(king_to_pawn_centre(eval_position("k7/8/8/8/8/8/8/4K3 w - -")), 0u);  // no pawns: no term
}

struct CandidateCase {
    int side;
    Bitboard own, enemy;
    const char *own_king, *enemy_king;
    PackedScore expected;
    const char* why;
};

TEST_F(Pawns, CandidatePassers) {
    // For d4 (r = 3) the stop is d5: own king e1 at distance 4 gives 65% of 18, the enemy king
    // e8 at distance 3 65% of 25.
    ASSERT_EQ(PasserOwnKing[3][4], 18);
    ASSERT_EQ(PasserEnemyKing[3][3], 25);
    // clang-format off
    const CandidateCase cases[] = {
        {White, squares({"d4"}), squares({"c6"}), "e1", "e8", P(54, 110 + 11 + 16), "one sentry, two supporters"},
        {White, squares({"d4"}), squares({"c6", "e6"}), "e1", "e8", P(54, 110 + 11 + 16), "two sentries, two supporters"},
        {White, squares({"d4"}), squares({"c6", "e6", "c7"}), "e1", "e8", 0, "three sentries"},
        {White, squares({"d4"}), squares({"d6", "c6"}), "e1", "e8", 0, "an enemy pawn ahead on its file"},
        {White, squares({"d3"}), squares({"c5"}), "e1", "e8", P(27, 44), "rank 2: no king terms"},
        {White, squares({"a3"}), squares({"b5"}), "e1", "e8", P(27, 44), "a-file: one supporter, one sentry"},
        {White, squares({"a3"}), squares({"b3", "b5"}), "e1", "e8", 0, "a-file: the pawn beside leaves no supporter"},
        {White, squares({"d3"}), squares({"c3", "c5"}), "e1", "e8", P(27, 44), "d-file: one of two supporters left"},
        {Black, squares({"d6"}), squares({"c4"}), "e8", "e1", P(27, 44), "black, relative rank 2"},
    };
    // clang-format on
    for (const CandidateCase& c : cases)
        EXPECT_EQ(text(candidate_passers(pawn_sets(c.side, c.own, c.enemy), sq(c.own_king), sq(c.enemy_king))),
                  text(c.expected))
            << c.why;
}

struct PasserCase {
    int side;
    Bitboard own, enemy;
    const char *own_king, *enemy_king;
    PackedScore expected, to_enemy;
    const char* why;
};

TEST_F(Pawns, PassedPawnsAndKingDistances) {
    // e5 (r = 4), stop e6: own king a1 at 5 gives 60 - 251, enemy king h8 at 3 gives 436 - 120.
    ASSERT_EQ(PasserOwnKing[4][5], -191);
    ASSERT_EQ(PasserEnemyKing[4][3], 316);
    // clang-format off
    const PasserCase cases[] = {
        {White, squares({"e5"}), 0, "a1", "h8", P(0, -60 - 191 + 316), 0, "lone centre passer"},
        {White, squares({"d3", "e3"}), 0, "a1", "h8", P(7 + 7 + 33, 11 + 11 - 60 - 60 + 128), 0, "connected pair on rank 3: no king terms yet"},
        {White, squares({"a2", "b3"}), 0, "e1", "e8", P(7 + 33, 11 + 60 + 20 + 128), 0, "a2 defends b3; nothing stands beside or behind a2"},
        // e7 (r = 6), stop e8: own king d8 at 1 (270) and next to the promotion square (129);
        // enemy king g7 at 2 (439), two files from e8.
        {White, squares({"e7"}), 0, "d8", "g7", P(0, -60 + 270 + 439 + 129), 0, "own king by the queening square"},
        {White, squares({"e7"}), 0, "a1", "f7", P(0, -60 - 867 - 270), P(0, 129), "enemy king guards e8"},
        {Black, squares({"d2"}), 0, "a8", "h1", P(0, -60 - 867 + 1782), 0, "black passer on d2, stop d1"},
        {White, squares({"e5"}), squares({"d6"}), "a1", "h8", 0, 0, "d6 stops it"},
        {White, squares({"e5", "e4"}), 0, "a1", "h8", P(0, -60 - 191 + 316), 0, "only the front pawn of a file"},
    };
    // clang-format on
    for (const PasserCase& c : cases) {
        uint8_t list[8] = {};
        PackedScore to_enemy = 0;
        const PackedScore v = passed_pawns(pawn_sets(c.side, c.own, c.enemy), sq(c.own_king), sq(c.enemy_king), list, to_enemy);
        EXPECT_EQ(text(v), text(c.expected)) << c.why;
        EXPECT_EQ(text(to_enemy), text(c.to_enemy)) << c.why;
    }
}

// One whole entry worked out by hand. White (a2, Ka1): control b3 (6, 8), isolated a-pawn on a
// half-open file (-75, -87), passer file bonus (0, 60), shelter a2 240 with no enemy file -54.
// Black (Kh8, no pawns): shelter -54, no pawn on e-h (-50, -200). Kings to the pawns' mean
// file a: White 0, Black 7 files (-105 endgame for Black).
TEST_F(Pawns, WholeEntryScore) {
    const PawnEntry* e = nullptr;
    const PackedScore s = pawn_eval(eval_position("7k/8/8/8/8/8/P7/K7 w - -"), e);
    const PackedScore white = P(6 - 75 + 240 - 54, 8 - 87 + 60), black = P(-54 - 50, -200 - 105);
    EXPECT_EQ(text(s), text(packed_sub(white, black)));
    EXPECT_EQ(e->shelter_index[White], (240 - 54) / 220);
    EXPECT_EQ(e->shelter_index[Black], 0);  // trunc(-54 / 220)
}

// The rows the design gives for a passer on relative rank 6 at distances 0..8.
TEST_F(Pawns, PasserKingDistanceRows) {
    const int own[9] = {390, 270, -60, -445, -637, -779, -826, -867, -878};
    const int enemy[9] = {-390, -270, 439, 1334, 1782, 2100, 2173, 2232, 2261};
    for (int d = 0; d < 9; ++d) {
        EXPECT_EQ(PasserOwnKing[6][d], own[d]) << d;
        EXPECT_EQ(PasserEnemyKing[6][d], enemy[d]) << d;
    }
}

}  // namespace
