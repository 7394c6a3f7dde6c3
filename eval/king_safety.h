#pragma once
// eval/king_safety.h: king safety, centre control and threats, and the king-safety weight table.
#include <array>

#include "board/bitboard.h"

struct Position;
struct EvalState;

// [king square] -> the 3 x 3 block around the king, pulled in from the edge so it always has
// nine squares; the king's own square is left out when it is the block's centre.
inline constexpr std::array<Bitboard, 64> KingZone = [] {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; ++s) {
        const int f = file_of(s) < 1 ? 1 : file_of(s) > 6 ? 6 : file_of(s);
        const int r = rank_of(s) < 1 ? 1 : rank_of(s) > 6 ? 6 : rank_of(s);
        const Square centre = r * 8 + f;
        t[s] = KingAttacks[centre] | (centre == s ? 0 : bit(centre));
    }
    return t;
}();
static_assert(KingZone[28] == 0x0000003828380000ULL);  // e4: d3-f5 without e4
static_assert(KingZone[6] == 0x0000000000e0e0e0ULL && KingZone[14] == 0x0000000000e0a0e0ULL);  // g1, g2

// [count 0..128]: the attack bonus rises slowly for a lone attacker, steeply through the middle
// and flattens once the king is lost anyway; counts above 128 read the last entry.
extern const int KingCurve[129];
struct KingSafetyTables {
    // [attack count 0..255]: middle-game bonus for the attacking side, a sigmoid of the count.
    PackedScore table[256];
    // How far the king-safety weight may be jittered each time the table is rebuilt (0: never).
    // Written by the skill and variety set-up before each search.
    int variety_level = 0;
};
extern KingSafetyTables king_safety;

// Rebuilds the king-safety weights from base_weight ("King Safety", or the Monte-Carlo value),
// jittered when the search's variety level is set. Returns the weight it used.
int rebuild_king_safety(int base_weight);

// A positional term of evaluate, run after piece_eval: the attack count against each king turned into a
// bonus, and the threats against pieces. Both read the attack sets piece_eval left in st.
void king_safety_eval(const Position& pos, EvalState& st);
void threat_eval(const Position& pos, EvalState& st);

// The parts, exposed for the tests. The count side gathers against the other king (continuing
// st.attack_count) and whether each kind of check found an undefended square.
int king_attack_count(const Position& pos, const EvalState& st, int side, int& safe_checks);
// Centre control and undefended pawns for side, and its threats against the other side.
PackedScore centre_and_pawns(const Position& pos, const EvalState& st, int side);
PackedScore threats(const Position& pos, const EvalState& st, int side);
