// board/attacks.cpp: the slider attack tables of this build and the run-time board tables.
// The BMI2 build compresses the relevant occupancy with PEXT into a dense per-square index;
// the POPCNT build multiplies by a per-square constant and keeps the top 12 (rook) or 9
// (bishop) bits. Both tables are filled by the compiler.
#include "board/attacks.h"

#if !TARSEL_BMI2
// [square] multipliers found by tools/find_magics.cpp; each square owns a private sub-table.
extern constexpr uint64_t RookMagic[64] = {
    0x2080002080400010ULL, 0x2810100840006100ULL, 0x8090001020028411ULL, 0x2080080010000402ULL,
    0x300080201001004ULL,  0x480008002000400ULL,  0xa01001010a408020ULL, 0x100008050210002ULL,
    0xab0060100100403ULL,  0x218400510220140ULL,  0x80082014020008ULL,   0x480481100028004ULL,
    0x2100d00020080ULL,    0xc106081400082088ULL, 0x28200116410088ULL,   0x40a0040020104004ULL,
    0x6040018002402080ULL, 0x80084000100020ULL,   0x2001404004080270ULL, 0x1181100800220028ULL,
    0x8100100202840ULL,    0x400008004000200ULL,  0x2610800942200a01ULL, 0x4000002000411484ULL,
    0x500800080400015ULL,  0x41128204010200ULL,   0x1001094008000480ULL, 0x8008020020041000ULL,
    0x8200048080080001ULL, 0x8892a20008001ULL,    0x10088020440a0002ULL, 0x414800180105300ULL,
    0x80001021200100ULL,   0x804080200180402ULL,  0xc48400400106145ULL,  0x2002110900080ULL,
    0x8420045008900ULL,    0x3040004042006ULL,    0x8449a40221a02200ULL, 0x2820040120220ULL,
    0x40200010086000ULL,   0x2040100101400ULL,    0x110800800040c00ULL,  0x20080610809000ULL,
    0x884020100100ULL,     0x40008044009011ULL,   0x10900401004a00ULL,   0x1008100080080500ULL,
    0x1090281102088a00ULL, 0x801100248204004ULL,  0x2008421840080a0ULL,  0x1090000402042202ULL,
    0x24404001c08440ULL,   0x4810a003040ULL,      0x101c001003080ULL,    0x4002082104008ULL,
    0x1002001900204482ULL, 0x2044082131204082ULL, 0x1002050008102041ULL, 0x1220104002000aULL,
    0x200010800110003ULL,  0x8004008500008801ULL, 0x48808100140c104ULL,  0x4000840b0044a2ULL,
};
// Used as the rook multipliers are, but the shift of 55 keeps the top 9 bits of the product, an
// index into the square's 512-entry bishop block.
extern constexpr uint64_t BishopMagic[64] = {
    0xe2412048000c8820ULL, 0x20620009410010ULL,   0x40c10040c4100ULL,    0x920901040010200ULL,
    0x2490040c0824028ULL,  0x1220222002000800ULL, 0x81c20020019ULL,      0x20020010851080ULL,
    0x40000e8a05808410ULL, 0x40088002888ULL,      0xa080100012101000ULL, 0xc000104040402440ULL,
    0x2124120080100c0ULL,  0x4800809400001ULL,    0x1304100824100800ULL, 0x1004008480600ULL,
    0x11400005014012c0ULL, 0x22084742002020ULL,   0x1030049800403403ULL, 0x1048000101400400ULL,
    0x7088010068e2000ULL,  0x804a003406802420ULL, 0x8080410420200ULL,    0x42210020044128ULL,
    0x4002880050004044ULL, 0x4208010822080ULL,    0x480240420040ULL,     0x420104108004040ULL,
    0x230840082020200ULL,  0x188002006900028ULL,  0x4800092100084a02ULL, 0x400800880200c00ULL,
    0x204108828008200ULL,  0xc42002700200ULL,     0x200120182010000aULL, 0x201020080080082ULL,
    0x50020080101004ULL,   0x4024010402004048ULL, 0x6001088160001400ULL, 0xa4821140001100ULL,
    0x2248c1000b048ULL,    0x486ca26060240ULL,    0x19c0800808108100ULL, 0x208200a0200ULL,
    0x92082008048100ULL,   0x2a40240111400108ULL, 0x4d000b014008180ULL,  0x501348940028514ULL,
    0x2400208022144000ULL, 0x221081a40000ULL,     0x9001206481201080ULL, 0x2000508100628000ULL,
    0x20820542023c0000ULL, 0x1002200243116003ULL, 0x1010a00284004400ULL, 0x62018030400210ULL,
    0x80202201200440ULL,   0xc1020250422000ULL,   0x400000210060100ULL,  0x82800a010ca0a00ULL,
    0x5300015022202060ULL, 0x2100048084121ULL,    0x440204801010ULL,     0x80c0120030088088ULL,
};
#endif

// A global, so it is zero (and hardware_popcount false) until init_board_tables runs; every lookup
// through it needs that call first.
BoardTables board_tables;

namespace {

#if TARSEL_BMI2

// Subsets of a mask enumerated by the carry-rippler trick come out in PEXT index order.
constexpr SliderTable make_slider_table() {
    // Each square's block starts where the previous one ended, so the rook array holds the sum of
    // 2^popcount(RookMask[s]) over all squares.
    SliderTable t{};
    uint32_t r = 0, b = 0;
    for (int s = 0; s < 64; ++s) {
        t.offset[s] = r;
        Bitboard sub = 0;
        do {
            // sub stands in for the occupancy; slide stops at the first set bit and includes it,
            // and edge squares are always reached, so they need no bit in the mask.
            t.rook[r++] = geometry::slide(s, sub, geometry::RookDirs);
            // (sub - mask) & mask steps through every subset of mask and returns to 0 after the
            // last one, which ends the do-while. For mask 0b110 it gives 0, 0b010, 0b100, 0b110:
            // PEXT indices 0, 1, 2, 3.
            sub = (sub - RookMask[s]) & RookMask[s];
        } while (sub);
        t.bishop_offset[s] = b;
        sub = 0;
        do {
            t.bishop[b++] = geometry::slide(s, sub, geometry::BishopDirs);
            sub = (sub - BishopMask[s]) & BishopMask[s];
        } while (sub);
    }
    return t;
}

#else

// A later subset that lands on an index overwrites the earlier entry, so a lookup is right only
// when each multiplier sends subsets with different attack sets to different indices.
constexpr SliderTable make_slider_table() {
    SliderTable t{};
    for (int s = 0; s < 64; ++s) {
        Bitboard sub = 0;
        do {
            // Shifting by 52 keeps the top 12 bits of the product, an index below 4096 inside the
            // square's rook block.
            t.attacks[s * 4096 + ((sub * RookMagic[s]) >> RookShift)] = geometry::slide(s, sub, geometry::RookDirs);
            sub = (sub - RookMask[s]) & RookMask[s];
        } while (sub);
        sub = 0;
        do {
            // Bishop blocks start at BishopBase, after all 64 rook blocks of 4096 entries.
            t.attacks[BishopBase + s * 512 + ((sub * BishopMagic[s]) >> BishopShift)] =
                geometry::slide(s, sub, geometry::BishopDirs);
            sub = (sub - BishopMask[s]) & BishopMask[s];
        } while (sub);
    }
    return t;
}
#endif

}  // namespace

// Built by the compiler; the header declares it for its inline lookups.
constexpr SliderTable Sliders = make_slider_table();
#if TARSEL_BMI2
// Last offset plus the last square's block size must equal the array length, so the blocks exactly
// fill both arrays.
static_assert(Sliders.offset[63] + 4096 == 102400 && Sliders.bishop_offset[63] + 64 == 5248);
#endif

Bitboard rook_attacks(Square s, Bitboard occupied) { return rook_lookup(s, occupied); }
Bitboard bishop_attacks(Square s, Bitboard occupied) { return bishop_lookup(s, occupied); }
// Reports the compile-time flag, not the processor.
bool uses_bmi2() { return TARSEL_BMI2 != 0; }
#if TARSEL_BMI2
const char* build_name() { return "BMI2"; }
#elif defined(TARSEL_PORTABLE) && TARSEL_PORTABLE
const char* build_name() { return "portable"; }
#else
const char* build_name() { return "POPCNT"; }
#endif

void init_board_tables() {
    for (int s = 0; s < 64; ++s) {
        // pawn_attacks comes from the whole-set shifts on a single bit. A white pawn on a2 (8):
        // the +7 step reaches h2 and is masked off by NotFileH, so only b3 (17) is left.
        board_tables.square_bit[s] = bit(s);
        board_tables.pawn_attacks[White][s] = white_pawn_attacks(bit(s));
        board_tables.pawn_attacks[Black][s] = black_pawn_attacks(bit(s));
    }
#if defined(__x86_64__) || defined(__i386__)
    // Asked of the processor at run time, so a binary built without the instruction can still
    // report hardware that has it.
    board_tables.hardware_popcount = __builtin_cpu_supports("popcnt");
#else
    board_tables.hardware_popcount = false;  // the processor-flag query is x86's; elsewhere the compiler's count
#endif
}
