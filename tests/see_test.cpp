// Exchange evaluation variants, the cheapest-attacker search and the cheap move tests, on
// small hand-checked positions.
#include <gtest/gtest.h>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/see.h"
#include "support/board_fixture.h"

namespace {

Square sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
Move mv(const char* from, const char* to, int kind = KindNormal) { return make_move_word(sq(from), sq(to), kind); }

}  // namespace

TEST(See, CheapestAttackerByTypeThenSquareAndThroughXRays) {
    const Position pos = fen_position("4k3/8/8/3p4/2P1P3/4N3/3Q4/3RK3 w - -");
    const Square d5 = sq("d5");
    const Bitboard occ = pos.occupied;
    EXPECT_EQ(least_valuable_attacker(pos, White, d5, occ, 0), sq("c4"));
    EXPECT_EQ(least_valuable_attacker(pos, White, d5, occ, bit(sq("c4"))), sq("e4"));
    const Bitboard pawns = bit(sq("c4")) | bit(sq("e4"));
    EXPECT_EQ(least_valuable_attacker(pos, White, d5, occ, pawns), sq("e3"));
    EXPECT_EQ(least_valuable_attacker(pos, White, d5, occ, pawns | bit(sq("e3"))), sq("d2"));
    // The rook behind the queen joins once the queen has left the occupancy.
    EXPECT_EQ(least_valuable_attacker(pos, White, d5, occ & ~bit(sq("d2")), pawns | bit(sq("e3"))), sq("d1"));
    EXPECT_EQ(least_valuable_attacker(pos, Black, sq("e4"), occ, 0), sq("d5"));
    EXPECT_EQ(least_valuable_attacker(pos, Black, sq("a1"), occ, 0), 64);
}

TEST(See, BadCaptures) {
    const struct {
        const char* fen;
        Move move;
        bool bad;
    } cases[] = {
        {"4k3/8/4p3/3n4/4P3/8/8/4K3 w - -", mv("e4", "d5"), false},    // pawn takes a defended knight
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - -", mv("d1", "d5"), true},      // queen takes a pawn a pawn defends
        {"5k2/4n3/8/3p4/1B6/8/8/3RK3 w - -", mv("d1", "d5"), false},   // the only defender is pinned
        {"5k2/4n3/8/3p4/8/8/8/3RK3 w - -", mv("d1", "d5"), true},      // ... and without the pin
        {"3rk3/8/8/3p4/8/8/3R4/3QK3 w - -", mv("d2", "d5"), false},    // the queen behind recaptures
        {"3rk3/3r4/8/3p4/8/8/3R4/3QK3 w - -", mv("d2", "d5"), true},   // two black rooks outnumber
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", mv("e5", "d6", KindEnPassant), false},
        {"4k3/8/2p5/3p4/4K3/8/8/8 w - -", mv("e4", "d5"), false},     // king moves are never "bad"
    };
    for (const auto& c : cases) EXPECT_EQ(is_bad_capture(fen_position(c.fen), c.move), c.bad) << c.fen;
}

TEST(See, BelowThreshold) {
    const Position open = fen_position("4k3/8/8/3p4/8/8/8/3RK3 w - -");
    EXPECT_FALSE(see_below(open, mv("d1", "d5"), 0));
    EXPECT_FALSE(see_below(open, mv("d1", "d5"), 100));
    EXPECT_TRUE(see_below(open, mv("d1", "d5"), 101));  // more than the pawn: true before any swap
    const Position guarded = fen_position("4k3/8/2p5/3p4/8/8/8/3RK3 w - -");
    EXPECT_TRUE(see_below(guarded, mv("d1", "d5"), 0));
    EXPECT_FALSE(see_below(guarded, mv("d1", "d5"), -500));
    EXPECT_TRUE(see_below(guarded, mv("d1", "d5"), -499));
    const Position battery = fen_position("3rk3/8/8/3p4/8/8/3R4/3QK3 w - -");
    EXPECT_FALSE(see_below(battery, mv("d2", "d5"), 100));
    EXPECT_TRUE(see_below(battery, mv("d2", "d5"), 101));
}

TEST(See, ValuesOfTheEstimatingVariants) {
    const Position guarded = fen_position("4k3/8/2p5/3p4/8/8/8/3RK3 w - -");
    EXPECT_EQ(see_value(guarded, mv("d1", "d5")), -9 + 2);
    EXPECT_EQ(see_to_threshold(guarded, mv("d1", "d5"), 0), -9 + 2);
    const Position battery = fen_position("3rk3/8/8/3p4/8/8/3R4/3QK3 w - -");
    EXPECT_EQ(see_value(battery, mv("d2", "d5")), 2);
    EXPECT_EQ(see_to_threshold(battery, mv("d2", "d5"), 0), 2);
    EXPECT_EQ(see_to_threshold(battery, mv("d2", "d5"), 3), 2);  // the pawn is all there is
    const Position even = fen_position("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
    EXPECT_EQ(see_value(even, mv("e4", "d5")), 2);
    EXPECT_EQ(see_to_threshold(even, mv("e4", "d5"), 0), 0);  // the first difference already meets 0
    EXPECT_EQ(see_value(fen_position(StartFen), mv("e2", "e4", KindDouble)), 0);
    const Position ep = fen_position("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    EXPECT_EQ(see_value(ep, mv("e5", "d6", KindEnPassant)), 2);
    EXPECT_EQ(see_to_threshold(ep, mv("e5", "d6", KindEnPassant), 50), 2);
    // Knight takes a pawn, the pawn recaptures: 2 - 7, and the pawn now on d5 is still worth
    // counting for the side that could take it back.
    const Position knight = fen_position("4k3/8/2p5/3p4/8/4N3/8/4K3 w - -");
    EXPECT_EQ(see_value(knight, mv("e3", "d5")), 2 - 7 + 2);
}

TEST(See, SquareSafety) {
    // A knight attacked by a pawn can be won; a rook attacked by a queen and defended by a pawn cannot.
    EXPECT_FALSE(is_square_safe(fen_position("4k3/8/8/2p5/3N4/8/8/4K3 w - -"), mv("d4", "f5")));
    EXPECT_TRUE(is_square_safe(fen_position("4k3/8/3q4/8/8/3R4/4P3/4K3 w - -"), mv("d3", "h3")));
    EXPECT_FALSE(is_square_safe(fen_position("4k3/8/3q4/8/8/3R4/8/4K3 w - -"), mv("d3", "h3")));
    EXPECT_TRUE(is_square_safe(fen_position("4k3/8/8/8/8/3R4/8/4K3 w - -"), mv("d3", "h3")));
    // Equal trade: the knight is defended by a pawn, attacked by a bishop.
    EXPECT_TRUE(is_square_safe(fen_position("4k3/8/8/8/1b6/2N5/3P4/4K3 w - -"), mv("c3", "e4")));
}

TEST(See, GivesCheck) {
    const struct {
        const char* fen;
        Move move;
        bool check;
    } cases[] = {
        {"8/8/8/8/8/8/8/R3K1k1 w Q - 0 1", mv("e1", "a1", KindCastle), true},   // the castled rook checks
        {"8/8/8/8/8/8/8/R3K2k w Q - 0 1", mv("e1", "a1", KindCastle), true},
        {"7k/8/8/8/8/8/8/R3K3 w Q - 0 1", mv("e1", "a1", KindCastle), false},
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - -", mv("e4", "c3"), true},                 // uncovers the rook
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - -", mv("g1", "h1"), false},
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - -", mv("e4", "f6"), true},                 // direct knight check
        {"4k3/8/8/8/8/8/8/R5K1 w - -", mv("a1", "a8"), true},
        {"4k3/8/8/8/8/8/8/R5K1 w - -", mv("a1", "a7"), false},
        {"4k3/8/8/8/8/8/3P4/6K1 w - -", mv("d2", "d4", KindDouble), false},
        {"4k3/8/8/8/8/8/8/B5K1 w - -", mv("a1", "b2"), false},
        {"4k3/8/8/8/8/8/8/B5K1 w - -", mv("a1", "c3"), false},
        {"4k3/8/8/8/1B6/8/8/6K1 w - -", mv("b4", "a5"), false},
        {"4k3/8/8/8/1B6/8/8/6K1 w - -", mv("b4", "c5"), false},
        {"4k3/8/8/8/1Q6/8/8/6K1 w - -", mv("b4", "b5"), true},
        {"4k3/8/8/8/8/8/6B1/6K1 w - -", mv("g2", "c6"), true},
        // En passant that opens the fifth rank to the rook.
        {"8/8/8/R2pP2k/8/8/8/4K3 w - d6", mv("e5", "d6", KindEnPassant), true},
        {"8/8/8/R2pP1pk/8/8/8/4K3 w - d6", mv("e5", "d6", KindEnPassant), false},
        // A promotion is judged as the pawn: the new queen's check along the rank is not seen.
        {"k7/4P3/8/8/8/8/8/4K3 w - -", mv("e7", "e8", KindPromoQueen), false},
    };
    for (const auto& c : cases) EXPECT_EQ(gives_check(fen_position(c.fen), c.move), c.check) << c.fen << " " << move_to_text(c.move);
}
