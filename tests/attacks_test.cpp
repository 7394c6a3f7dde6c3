// Slider attacks of this build against a ray-walking reference, and the fixed geometry.
#include <gtest/gtest.h>

#include "board/attacks.h"

namespace {
uint64_t next_random(uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}
}  // namespace

TEST(Attacks, SlidersMatchReferenceForEverySquareAndManyOccupancies) {
    init_board_tables();
    uint64_t seed = 0x1234567;
    for (int s = 0; s < 64; ++s) {
        // Every subset of the relevant occupancy, plus random noise outside it.
        Bitboard sub = 0;
        do {
            const Bitboard occ = sub | (next_random(seed) & ~RookMask[s]);
            ASSERT_EQ(rook_attacks(s, occ), geometry::slide(s, occ, geometry::RookDirs)) << s;
            sub = (sub - RookMask[s]) & RookMask[s];
        } while (sub);
        do {
            const Bitboard occ = sub | (next_random(seed) & ~BishopMask[s]);
            ASSERT_EQ(bishop_attacks(s, occ), geometry::slide(s, occ, geometry::BishopDirs)) << s;
            sub = (sub - BishopMask[s]) & BishopMask[s];
        } while (sub);
    }
}

TEST(Attacks, KnownValues) {
    init_board_tables();
    EXPECT_EQ(rook_attacks(0, 0), 0x01010101010101feULL);
    EXPECT_EQ(popcount(bishop_attacks(27, 0)), 13);
    // d4 bishop with a blocker on f6: f6 included, g7 and h8 not.
    const Bitboard b = bishop_attacks(27, bit(45));
    EXPECT_TRUE(b & bit(45));
    EXPECT_FALSE(b & bit(54));
    EXPECT_EQ(Between[0][63], 0x0040201008040200ULL);
    EXPECT_EQ(Between[0][17], 0u);
    EXPECT_EQ(QueenLines[0], 0x81412111090503ffULL);
    EXPECT_EQ(board_tables.pawn_attacks[White][8], bit(17));
    EXPECT_EQ(board_tables.pawn_attacks[Black][17], bit(8) | bit(10));
    EXPECT_EQ(PawnPushChecks[Black][32], bit(17) | bit(9));
}

TEST(Attacks, PopcountVariantsAgree) {
    uint64_t seed = 99;
    for (int i = 0; i < 10000; ++i) {
        const Bitboard b = next_random(seed) & next_random(seed);
        ASSERT_EQ(popcount(b), popcount_swar(b));
    }
    EXPECT_EQ(popcount_swar(~0ULL), 64);
}
