// tests/pieces_test.cpp: mobility with its excluded squares and pins, the bishop and rook
// terms, x-rays, rook files, trapped rooks, open files, wing play, the placement terms and
// the first part of the king-attack count.
#include "eval/pieces.h"

#include <gtest/gtest.h>

#include <string>

#include "board/bitboard.h"
#include "eval/eval_state.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "support/eval_position.h"

namespace {

// Short builder for expected scores written as a midgame and endgame pair.
constexpr PackedScore P(int mg, int eg) { return make_packed(mg, eg); }
// Formats a packed score as "(mg, eg)", so a failed comparison shows both halves instead of one
// packed number.
std::string text(PackedScore s) { return "(" + std::to_string(packed_mg(s)) + ", " + std::to_string(packed_eg(s)) + ")"; }
// Maps a square name to a rank-major index with a1 as 0. For example, "e4" gives ('4' - '1') * 8 +
// ('e' - 'a') = 3 * 8 + 4 = 28.
Square sq(const char* n) { return (n[1] - '1') * 8 + (n[0] - 'a'); }

// Fixture for every test below, so each one starts from cleared eval caches.
class Pieces : public testing::Test {
protected:
    // Runs before each test, so nothing cached while evaluating an earlier test's positions
    // reaches this one.
    void SetUp() override { clear_eval_caches(); }
    // Every set the piece terms read, as a full evaluation leaves them.
    static EvalState sets(const Position& pos) {
        // The pawn pass runs first because the piece pass and several tests read its output
        // through st.pawns, such as the shelter index.
        EvalState st{};
        pawn_eval(pos, st.pawns);
        // The phase is capped at 96 before the piece pass reads it.
        st.phase = pos.phase < 96 ? pos.phase : 96;
        piece_eval(pos, st);
        return st;
    }
};

// One knight to score. The side picks whose blocker set decides the pin, and why is printed on
// failure.
struct MobilityCase {
    const char* fen;
    const char* square;
    int side;
    PackedScore expected;
    const char* why;
};

// Each row scores a single knight. The excluded squares and the pin flag come from a fully filled
// state, so the inputs match what a full evaluation leaves.
TEST_F(Pieces, KnightMobility) {
    // clang-format off
    const MobilityCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "b1", White, P(-179, -219), "a3 c3 twice: KnightMobility[4]; d2 excluded"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g8", Black, P(-179, -219), "the same for Black's g8"},
        {"4k3/8/8/8/4N3/8/8/4K3 w - -", "e4", White, P(85, 102), "eight squares, four in front: 12"},
        {"4k3/8/3p4/8/4N3/8/8/4K3 w - -", "e4", White, P(33, 39), "c5 under d6's fire: 7 + 3"},
        {"4k3/8/3p4/2r5/4N3/8/8/4K3 w - -", "e4", White, P(85, 102), "a rook on c5 can be taken: counts"},
        {"4k3/8/8/8/4r3/8/4N3/4K3 w - -", "e2", White, P(-422, -516), "pinned to its king by the rook"},
        {"4k3/8/8/8/1b6/8/3N4/4K3 w - -", "d2", White, P(-422, -516), "pinned by a bishop"},
        {"4k3/8/8/8/4r3/4N3/4N3/4K3 w - -", "e2", White, P(33, 39), "two men between, no pin: c1 g1 + c3 g3 d4 f4 twice"},
    };
    // clang-format on
    for (const MobilityCase& c : cases) {
        const Position pos = eval_position(c.fen);
        const EvalState st = sets(pos);
        // The knight counts as pinned when its square is in its own side's blocker set. Both
        // pinned rows expect the zero-move mobility entry (-422, -516).
        const bool pinned = (st.blockers[c.side] & bit(sq(c.square))) != 0;
        EXPECT_EQ(text(knight_mobility(c.side, sq(c.square), excluded_squares(pos, st, c.side), pinned)), text(c.expected))
            << c.why;
    }
}

// The whole knight term: the enemy pawn span and the distance to the own king come on top.
TEST_F(Pieces, PinnedKnightScore) {
    // The black rook on e4 pins the e2 knight against the e1 king.
    const Position pos = eval_position("4k3/8/8/8/4r3/8/4N3/4K3 w - -");
    EvalState st = sets(pos);
    // The context is built from the filled state, and the whole knight term is then scored through
    // it.
    const PieceContext c = piece_context(pos, st, White);
    // KnightPawnSpan[0] (0, 30), distance 1 (40, 16), KnightMobility[0].
    EXPECT_EQ(text(knight_score(pos, st, c, sq("e2"))), text(P(40 - 422, 30 + 16 - 516)));
}

struct BishopCase {
    const char* fen;
    const char* square;
    PackedScore expected;
    const char* why;
};

// Each row scores a White bishop. The expected value is the sum of the parts named in the row
// comment; for example, the first gives 15 + 68 = 83 and 17 + 64 = 81.
TEST_F(Pieces, BishopScore) {
    // clang-format off
    const BishopCase cases[] = {
        // b2 sees a1 c1 a3 c3 and through its queen d4 e5 f6 g7 h8: pawn-only reach 9 (15, 17)
        // and mobility 9 (68, 64); distance 3 to e1 is worth nothing.
        {"4k3/8/8/8/8/2Q5/1B6/4K3 w - -", "b2", P(83, 81), "sees through its own queen"},
        // c1 boxed in by b2 and d2 (both excluded, both on its colour): distance 2 (9, 0),
        // pawn reach 2 (-112, -127), mobility 0 (-354, -322), two pawns on its colour (-32, -32).
        {"4k3/8/8/8/8/8/1P1P4/2B1K3 w - -", "c1", P(9 - 112 - 354 - 32, -127 - 322 - 32), "bad bishop"},
        {"4k3/8/8/8/8/8/1P1P4/2B1KB2 w - -", "c1", P(9 - 112 - 354 - 64, -127 - 322 - 64), "the pair, no enemy dark bishop: twice"},
        {"4k3/8/8/8/8/b7/1P1P4/2B1KB2 w - -", "c1", P(9 - 112 - 354 - 32, -127 - 322 - 32), "an enemy dark bishop: once"},
    };
    // clang-format on
    for (const BishopCase& c : cases) {
        const Position pos = eval_position(c.fen);
        EvalState st = sets(pos);
        const PieceContext ctx = piece_context(pos, st, White);
        // The context is rebuilt for each position, since the bishop pair and the enemy bishop
        // rows depend on the whole board.
        EXPECT_EQ(text(bishop_score(pos, st, ctx, sq(c.square))), text(c.expected)) << c.why;
    }
    // The bishop's attack set, as king safety and the passers see it, runs through the queen.
    const Position pos = eval_position("4k3/8/8/8/8/2Q5/1B6/4K3 w - -");
    // The same position as the first row. h8 lies beyond the own queen on c3, so finding it in
    // bishop_attacks shows that the stored attack set, not only the mobility count, runs through
    // the queen.
    EXPECT_NE(sets(pos).bishop_attacks[White] & bit(sq("h8")), 0u);
}

// An enemy knight on the bishop's file three ranks away, in its own half: (20, 19). Not from
// the edge ranks.
TEST_F(Pieces, BishopFacingKnight) {
    // The two positions of a pair differ only in where the enemy knight stands, so subtracting
    // their bishop scores isolates the facing-knight term.
    struct Pair {
        const char *with, *without;
        PackedScore difference;
    };
    const Pair pairs[] = {
        {"4k3/8/8/3n4/8/8/3B4/4K3 w - -", "4k3/8/3n4/8/8/8/3B4/4K3 w - -", P(20, 19)},
        {"3B3k/8/8/3n4/8/8/8/4K3 w - -", "3B3k/8/8/8/3n4/8/8/4K3 w - -", 0},
        {"4k3/3b4/8/8/3N4/8/8/4K3 b - -", "4k3/3b4/8/8/8/3N4/8/4K3 b - -", P(20, 19)},
    };
    for (const Pair& p : pairs) {
        const Position a = eval_position(p.with), b = eval_position(p.without);
        EvalState sa = sets(a), sb = sets(b);
        // The bishop belongs to the side to move in every pair (White in two, Black in one), and
        // lsb takes its only bishop. The bishop stands on the same square in both positions, so q
        // serves for both.
        const int side = side_to_move(a);
        const Square q = lsb(a.pieces[side][Bishop]);
        const PackedScore va = bishop_score(a, sa, piece_context(a, sa, side), q);
        const PackedScore vb = bishop_score(b, sb, piece_context(b, sb, side), q);
        // The second pair expects 0: with the bishop on d8, an edge rank, the knight on d5 earns
        // nothing.
        EXPECT_EQ(text(packed_sub(va, vb)), text(p.difference)) << p.with;
    }
}

struct XrayCase {
    const char* fen;
    const char* square;
    int side;
    bool rook;
    PackedScore expected;
    const char* why;
};

// A slider on a1 or h8 aims through one man at an enemy heavy piece. The value depends on what
// that man is, and is zero for an own bishop in front of a bishop, an own pawn in front of a rook,
// or two men in between.
TEST_F(Pieces, XrayThroughOneMan) {
    // clang-format off
    const XrayCase cases[] = {
        {"4k3/8/8/4r3/8/2N5/8/B3K3 w - -", "a1", White, false, P(90, 90), "own knight in front of a rook"},
        {"4k3/8/8/4r3/8/2R5/8/B3K3 w - -", "a1", White, false, P(60, 60), "own rook"},
        {"4k3/8/8/4r3/8/2n5/8/B3K3 w - -", "a1", White, false, P(120, 120), "pinned enemy knight"},
        {"4k3/8/8/4r3/8/2p5/8/B3K3 w - -", "a1", White, false, P(10, 10), "enemy pawn"},
        {"4k3/8/8/4r3/8/2q5/8/B3K3 w - -", "a1", White, false, P(225, 225), "queen before rook; the queen itself is hit directly"},
        {"4k3/8/8/4r3/8/2B5/8/B3K3 w - -", "a1", White, false, 0, "own bishop: nothing"},
        {"4k3/8/8/4r3/3n4/2N5/8/B3K3 w - -", "a1", White, false, 0, "two men between"},
        {"7b/8/5n2/8/3Q4/8/8/4K2k b - -", "h8", Black, false, P(90, 90), "Black: own knight before the white queen"},
        {"7k/q7/8/8/B7/8/8/R3K3 w - -", "a1", White, true, P(100, 100), "own bishop before the enemy queen"},
        {"4k3/q7/8/8/n7/8/8/R3K3 w - -", "a1", White, true, P(100, 100), "enemy knight"},
        {"4k3/q7/8/8/p7/8/8/R3K3 w - -", "a1", White, true, P(10, 10), "enemy pawn"},
        {"4k3/q7/8/8/P7/8/8/R3K3 w - -", "a1", White, true, 0, "own pawn: nothing"},
        {"4k3/8/8/8/8/8/8/R1N1q1K1 w - -", "a1", White, true, P(100, 100), "along the rank"},
    };
    // clang-format on
    for (const XrayCase& c : cases) {
        const Position pos = eval_position(c.fen);
        // The rook field picks rook_xray and otherwise bishop_xray. Both take only the position,
        // side and square, so no state is filled here.
        const PackedScore v = c.rook ? rook_xray(pos, c.side, sq(c.square)) : bishop_xray(pos, c.side, sq(c.square));
        EXPECT_EQ(text(v), text(c.expected)) << c.why;
    }
}

struct RookFileCase {
    const char* fen;
    const char* square;
    PackedScore expected;
    const char* why;
};

// Every row scores a White rook. An open file, a half-open file against an undefended pawn and one
// against a pawn-defended pawn give three different values, and an own pawn on the file gives
// nothing.
TEST_F(Pieces, RookFiles) {
    // clang-format off
    const RookFileCase cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - -", "a1", P(185, 157), "open file"},
        {"4k3/p7/8/8/8/8/8/R3K3 w - -", "a1", P(112, 94), "half open against an undefended pawn"},
        {"4k3/1p6/8/8/8/8/8/1R2K3 w - -", "b1", P(112, 94), "b7 undefended"},
        {"4k3/p7/1p6/8/8/8/8/1R2K3 w - -", "b1", P(20, 44), "b6 defended by a7"},
        {"4k3/8/1p6/p7/8/8/8/R3K3 w - -", "a1", P(20, 44), "a5 defended by b6"},
        {"4k3/p7/8/8/8/8/P7/R3K3 w - -", "a1", 0, "own pawn on the file"},
    };
    // clang-format on
    for (const RookFileCase& c : cases) {
        const Position pos = eval_position(c.fen);
        EXPECT_EQ(text(rook_file(pos, sets(pos), White, sq(c.square))), text(c.expected)) << c.why;
    }
}

struct FenSideCase {
    const char* fen;
    int side;
    PackedScore expected;
    const char* why;
};

// The penalty is the same for both colours. A king still on e1, which can castle the rook out,
// removes it.
TEST_F(Pieces, TrappedRooks) {
    // clang-format off
    const FenSideCase cases[] = {
        {"4k3/8/8/8/8/8/8/5KR1 w - -", White, P(-282, -101), "g1 rook behind f1 king"},
        {"4k3/8/8/8/8/8/7R/6K1 w - -", White, P(-282, -101), "h2 rook, g1 king"},
        {"4k3/8/8/8/8/8/8/4K1R1 w - -", White, 0, "the king on e1 can still castle it out"},
        {"4k3/8/8/8/8/8/8/R4K2 w - -", White, 0, "rook on the other wing"},
        {"5kr1/8/8/8/8/8/8/4K3 b - -", Black, P(-282, -101), "black g8 rook behind f8 king"},
        {"6k1/6r1/8/8/8/8/8/4K3 b - -", Black, P(-282, -101), "black g7 rook"},
    };
    // clang-format on
    for (const FenSideCase& c : cases) EXPECT_EQ(text(trapped_rook(eval_position(c.fen), c.side)), text(c.expected)) << c.why;
}

// Each side pays 20 per open file and per lane up front; each rook and queen earns it back.
TEST_F(Pieces, OpenFileNets) {
    struct Case {
        int open_files, heavy_pieces;
        PackedScore net;
    };
    // Each row is open files, heavy pieces and the expected net. Since the base costs 20 per file
    // and each piece earns 20 per file back, the net is 20 × files × (pieces − 1). For example, 3
    // files and 3 pieces give 60 × 2 = 120, and 3 files and no piece give -60.
    const Case cases[] = {{0, 3, 0}, {3, 3, P(120, 120)}, {3, 0, P(-60, -60)}, {8, 1, 0}, {2, 2, P(40, 40)}};
    for (const Case& c : cases) {
        PackedScore v = open_file_base(c.open_files);
        // Adds the per-piece share onto the base once for each rook or queen.
        for (int i = 0; i < c.heavy_pieces; ++i) v = packed_add(v, open_file_per_piece(c.open_files));
        EXPECT_EQ(text(v), text(c.net)) << c.open_files << " files, " << c.heavy_pieces << " pieces";
    }
}

// Attack count start: 6 - the defender's shelter index, +2 per knight near the king zone, +1
// per slider into it, +2 for a rook on the king's file, -7 without a queen.
TEST_F(Pieces, KingAttackCountStart) {
    struct Case {
        const char* fen;
        // Subtracting the shelter-based start leaves only what the pieces add, so the rows do not
        // depend on Black's pawn shelter.
        int delta;  // attack_count[White] - (6 - shelter_index[Black])
        const char* why;
    };
    // The contributions add up. For example, the queen on a1 reaches f6 along the long diagonal
    // (+1), and a rook on f1 reaches f6 to f8 (+1), for a delta of 2.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K2Q w - -", 0, "a queen that does not reach the zone"},
        {"4k3/8/8/8/8/8/8/4K3 w - -", -7, "no queen"},
        {"4k3/8/8/8/8/8/8/Q3K3 w - -", 1, "the long diagonal reaches f6"},
        {"4k3/8/8/3N4/8/8/8/Q3K3 w - -", 3, "knight d5 reaches e7 and f6"},
        {"4k3/8/8/8/8/8/8/Q3KR2 w - -", 1 + 1, "rook f1 reaches f6-f8"},
        {"4k3/8/8/8/8/8/8/Q2K1R2 w - -", 1 + 1, "rook on f1 with the king off the file"},
        {"4k3/4p3/8/8/8/8/8/Q2KR3 w - -", 1 + 1 + 2, "rook on the king's file, only a black pawn between"},
        {"4k3/8/8/8/4P3/8/8/Q2KR3 w - -", 1, "own e4 pawn between rook and king: no file bonus, no zone"},
        {"4k3/8/8/8/8/1B6/8/3K4 w - -", -7 + 1, "no queen; bishop b3 reaches e6"},
        {"4k3/8/8/8/8/8/8/3K1B2 w - -", -7, "bishop f1 reaches nothing near e8"},
    };
    for (const Case& c : cases) {
        const Position pos = eval_position(c.fen);
        const EvalState st = sets(pos);
        // The shelter index is read from the pawn entry that sets fills before the piece pass.
        EXPECT_EQ(st.attack_count[White] - (6 - st.pawns->shelter_index[Black]), c.delta) << c.why;
    }
}

// In these rows wing 1 is the king side and wing 2 the queen side. The expected scores have
// midgame halves only.
TEST_F(Pieces, WingPlay) {
    struct Case {
        const char* fen;
        int side, wing;
        PackedScore expected;
        const char* why;
    };
    // clang-format off
    const Case cases[] = {
        {"6k1/8/8/8/8/8/5PPP/2B2NK1 w - -", White, 1, P(35 + 35 + 24, 0), "dark bishop, knight f1, three pawns"},
        {"6k1/8/8/7Q/8/8/5PPP/2B2NK1 w - -", White, 1, P(35 + 70 + 24, 0), "two pieces on the wing"},
        {"6k1/5ppp/8/5b2/8/8/8/6K1 b - -", Black, 1, P(35 + 24, 0), "black light bishop"},
        {"6k1/5ppp/8/8/5b2/8/8/6K1 b - -", Black, 1, P(24, 0), "black dark bishop: nothing"},
        {"1k6/8/8/8/8/8/PPP5/1K1B4 w - -", White, 2, P(35 + 24, 0), "queen side: light bishop"},
        {"1k6/8/8/8/8/8/PPP5/1K1B4 w - -", White, 1, 0, "the pieces are on the wrong wing"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(text(wing_play(eval_position(c.fen), c.side, c.wing)), text(c.expected)) << c.why;
}

struct PlacementCase {
    const char* fen;
    int side;
    // to_enemy is an out-parameter filled by placement_score. Only the row with the blocked d2
    // pawn and the king castled short expects it to be non-zero.
    PackedScore expected, to_enemy;
    const char* why;
};

// The first row sums the four parts listed: 62 + 156 + 35 + 55 = 308 and 70 + 74 + 27 + 29 = 200.
TEST_F(Pieces, Placement) {
    // clang-format off
    const PlacementCase cases[] = {
        // d5 outpost (62, 70), no enemy knight or bishop (156, 74), beyond pawn reach (35, 27),
        // defended by a pawn (55, 29).
        {"4k3/8/8/3N4/4P3/8/8/4K3 w - -", White, P(308, 200), 0, "knight outpost"},
        {"4k3/8/8/4p3/3n4/8/8/4K3 b - -", Black, P(308, 200), 0, "the black mirror"},
        {"4k3/8/8/3N4/4P3/8/8/1n2K3 w - -", White, P(62 + 35 + 55, 70 + 27 + 29), 0, "an enemy knight can contest it"},
        {"4k3/2p5/8/3N4/4P3/8/8/4K3 w - -", White, P(55, 29), 0, "c7-c6 can drive it away"},
        {"4k3/8/8/4p3/4N3/8/8/4K3 w - -", White, P(14 + 35, 34 + 27), 0, "knight blockading e5"},
        {"4k3/8/8/4p3/4P3/8/8/4K3 w - -", White, P(-43, -167), 0, "blocked pawn"},
        {"4k3/8/8/r7/4P3/8/8/4K3 w - -", White, P(-21, -42), 0, "e5 is the rook's, not ours"},
        {"4k3/8/8/8/8/3n4/3P4/6K1 w - -", White, P(-43, -167), P(20, 3), "blocked d2 with the king short"},
        {"4k3/8/8/8/8/1n6/1P6/2K5 w - -", White, P(-43, -167), 0, "b2 with the king long: d-g only"},
        {"4k3/8/8/8/8/8/6P1/4K2B w - -", White, P(-63 + 35, -96 + 27), 0, "bishop buried on h1"},
        {"4k3/8/8/8/8/8/4B3/4K3 w - -", White, P(73 + 35, 27), 0, "bishop in front of its king"},
        {"4k3/8/8/8/8/3P4/3N4/4K3 w - -", White, P(32 + 35, 8 + 27), 0, "knight behind its pawn"},
        {"4k3/8/8/8/8/3PP3/3N4/4K3 w - -", White, P(64 + 35, 16 + 27), 0, "and a pawn diagonally in front"},
    };
    // clang-format on
    for (const PlacementCase& c : cases) {
        const Position pos = eval_position(c.fen);
        // It starts at zero, so rows that expect 0 confirm that placement_score added nothing for
        // the enemy.
        PackedScore to_enemy = 0;
        EXPECT_EQ(text(placement_score(pos, sets(pos), c.side, to_enemy)), text(c.expected)) << c.why;
        EXPECT_EQ(text(to_enemy), text(c.to_enemy)) << c.why;
    }
}

}  // namespace
