// eval/king_safety.cpp: the king-safety table, the king-attack count and its bonus, centre
// control, undefended pawns and the threats against pieces. All of it reads the attack sets
// piece_eval left in the EvalState.
#include "eval/king_safety.h"

#include <cstdlib>
#include <initializer_list>

#include "board/attacks.h"
#include "board/geometry.h"
#include "board/position.h"
#include "eval/eval_state.h"

KingSafetyTables king_safety;

const int KingCurve[129] = {
    0, 1, 3, 6, 11, 17, 25, 34, 44, 55, 68, 81, 96, 112, 129, 147,
    166, 185, 205, 227, 248, 270, 293, 317, 340, 364, 388, 413, 438, 463, 487, 512,
    537, 562, 587, 611, 636, 660, 684, 708, 731, 754, 777, 799, 821, 842, 863, 884,
    904, 924, 943, 962, 980, 998, 1016, 1033, 1049, 1065, 1081, 1096, 1111, 1125, 1139, 1152,
    1165, 1178, 1190, 1201, 1213, 1224, 1234, 1245, 1254, 1264, 1273, 1282, 1291, 1299, 1307, 1314,
    1322, 1329, 1336, 1342, 1349, 1355, 1360, 1366, 1371, 1377, 1382, 1387, 1391, 1396, 1400, 1404,
    1408, 1412, 1415, 1419, 1422, 1425, 1428, 1431, 1434, 1437, 1439, 1442, 1444, 1447, 1449, 1451,
    1453, 1455, 1457, 1459, 1460, 1462, 1464, 1465, 1467, 1468, 1469, 1471, 1472, 1473, 1474, 1475,
    1476};

namespace {

// clang-format off
constexpr PackedScore SafeCheck          = make_packed(0, 84);
constexpr PackedScore CentreControl      = make_packed(20, 0);
constexpr PackedScore UndefendedPawn     = make_packed(-15, -30);
constexpr PackedScore UnsafePawnThreat   = make_packed(262, 236);
constexpr PackedScore Hanging            = make_packed(180, 105);
constexpr PackedScore KingThreatOne      = make_packed(11, 232);
constexpr PackedScore KingThreatMany     = make_packed(34, 518);
constexpr PackedScore PawnPushThreat     = make_packed(116, 71);
constexpr PackedScore QueenOnlyDefence   = make_packed(24, 26);
// [victim type: none, pawn, knight, bishop, rook, queen, king]: attacks on men by pawns, by
// minor pieces and by rooks.
constexpr PackedScore PawnThreat[7]  = {0, 0, make_packed(528, 417), make_packed(393, 381),
                                        make_packed(651, 654), make_packed(609, 545), 0};
constexpr PackedScore MinorThreat[7] = {0, make_packed(0, 124), make_packed(170, 161), make_packed(172, 176),
                                        make_packed(260, 380), make_packed(170, 420), 0};
constexpr PackedScore RookThreat[7]  = {0, make_packed(0, 94), make_packed(150, 232), make_packed(150, 221),
                                        make_packed(0, 128), make_packed(131, 180), 0};
// clang-format on

constexpr Bitboard squares(std::initializer_list<Square> list) {
    Bitboard b = 0;
    for (Square s : list) b |= bit(s);
    return b;
}
// [king on files a-d = 0, e-h = 1]: the central squares each side wants to control, leaning
// towards the wing its king stands on. White: c3 d3 c4 d4 e4 d5 e5 or e3 f3 d4 e4 f4 d5 e5;
// Black the mirror images.
constexpr Bitboard WhiteCentre[2] = {squares({18, 19, 26, 27, 28, 35, 36}), squares({20, 21, 27, 28, 29, 35, 36})};
constexpr Bitboard BlackCentre[2] = {squares({27, 28, 34, 35, 36, 42, 43}), squares({27, 28, 35, 36, 37, 44, 45})};
static_assert(BlackCentre[0] == __builtin_bswap64(WhiteCentre[0]));  // mirror images
static_assert(BlackCentre[1] == __builtin_bswap64(WhiteCentre[1]));

Bitboard centre_set(const Position& pos) {
    return WhiteCentre[file_of(lsb(pos.pieces[White][King])) >= 4] |
           BlackCentre[file_of(lsb(pos.pieces[Black][King])) >= 4];
}

// Sum of a threat table over the victims in b.
PackedScore victims(const Position& pos, Bitboard b, const PackedScore* table) {
    PackedScore v = 0;
    while (b) v = packed_add(v, table[piece_type(pos.board[pop_lsb(b)])]);
    return v;
}

// One kind of check: the count for it, more when a check square has no defender at all.
int check_weight(Bitboard checks, Bitboard defended, int safe, int unsafe, int& safe_checks) {
    if (!checks) return 0;
    if (checks & ~defended) {
        ++safe_checks;
        return safe;
    }
    return unsafe;
}

}  // namespace

int rebuild_king_safety(int base_weight) {
    int weight = base_weight;
    if (king_safety.variety_level != 0) {
        // Variety: a different attacking appetite each time, so games do not repeat.
        const int r1 = std::rand(), r2 = std::rand();
        weight += (r2 & 1) ? -(r1 % king_safety.variety_level) : r1 % king_safety.variety_level;
    }
    for (int i = 0; i < 256; ++i) king_safety.table[i] = make_packed(weight * KingCurve[i < 128 ? i : 128] / 10, 0);
    return weight;
}

int king_attack_count(const Position& pos, const EvalState& st, int side, int& safe_checks) {
    const int o = side ^ 1;
    const Square t = lsb(pos.pieces[o][King]);
    const Bitboard own = pos.pieces[side][AllPieces];
    const Bitboard defended = st.attacks_with_king[o];  // undefended: no enemy attacker at all
    const Bitboard bishop_lines = bishop_attacks(t, pos.occupied), rook_lines = rook_attacks(t, pos.occupied);
    int count = st.attack_count[side];
    safe_checks = 0;

    count += check_weight(KnightAttacks[t] & ~own & st.knight_attacks[side], defended, 8, 4, safe_checks);
    count += check_weight(bishop_lines & ~own & st.bishop_attacks[side], defended, 6, 3, safe_checks);
    count += check_weight(rook_lines & ~own & st.rook_attacks[side], defended, 8, 4, safe_checks);

    // Queen checks, then contact squares next to the king that only the king defends: worth
    // most when another attacker supports the queen there, which makes it a mate threat.
    const Bitboard queen_checks = (bishop_lines | rook_lines) & ~own & ~st.king_attacks[o] & st.queen_attacks[side];
    int q = check_weight(queen_checks, defended, 10, 5, safe_checks);
    const Bitboard support = st.pawn_attacks[side] | st.knight_attacks[side] | st.bishop_attacks[side] |
                             st.rook_attacks[side] | st.king_attacks[side];
    const Bitboard contact = KingAttacks[t] & st.queen_attacks[side] & ~own & ~st.attacks[o];
    q += 10 * popcount(contact & support) + popcount(contact & ~support);
    count += q < 25 ? q : 25;

    // Minor pieces and the queen next to their king take part in its defence.
    count -= (KingAttacks[t] & st.knight_attacks[o]) != 0;
    count -= (KingAttacks[t] & st.bishop_attacks[o]) != 0;
    count -= (KingAttacks[t] & st.queen_attacks[o]) != 0;
    count += 2 * popcount(KingAttacks[t] & st.attacks_with_king[side] & ~st.attacks[o]);
    return count;
}

void king_safety_eval(const Position& pos, EvalState& st) {
    for (int s = 0; s < 2; ++s) {
        int safe_checks;
        const int count = king_attack_count(pos, st, s, safe_checks);
        credit(st, s, king_safety.table[count < 0 ? 0 : count > 255 ? 255 : count]);
        credit(st, s, times(SafeCheck, safe_checks));
    }
}

PackedScore centre_and_pawns(const Position& pos, const EvalState& st, int side) {
    const PackedScore centre = times(CentreControl, popcount(centre_set(pos) & st.attacks[side]));
    return packed_add(centre, times(UndefendedPawn, popcount(pos.pieces[side][Pawn] & ~st.attacks[side])));
}

PackedScore threats(const Position& pos, const EvalState& st, int side) {
    const int o = side ^ 1;
    const Bitboard enemy = pos.pieces[o][AllPieces], enemy_pawns = pos.pieces[o][Pawn];
    const Bitboard enemy_pieces = enemy & ~enemy_pawns & ~pos.pieces[o][King];
    const Bitboard ours = st.attacks_with_king[side], theirs = st.attacks_with_king[o];
    PackedScore v = 0;

    // 1. Pawns attacking pieces; a pawn that can itself be taken makes a weaker threat.
    const Bitboard hit = enemy_pieces & st.pawn_attacks[side];
    if (hit) {
        const Bitboard safe_pawns = pos.pieces[side][Pawn] & (ours | ~theirs);
        const Bitboard safe_hit = hit & pawn_set_attacks(side, safe_pawns);
        if (safe_hit != hit) v = packed_add(v, UnsafePawnThreat);
        v = packed_add(v, victims(pos, safe_hit, PawnThreat));
    }
    // 2-5. Men not defended by a pawn, attacked by minor pieces or rooks, or not defended at all.
    const Bitboard weak = enemy & ~st.pawn_attacks[o] & ours;
    const Bitboard minor_targets = ((enemy_pieces & st.pawn_attacks[o]) | weak) &
                                   (st.knight_attacks[side] | st.bishop_attacks[side]);
    v = packed_add(v, victims(pos, minor_targets, MinorThreat));
    v = packed_add(v, victims(pos, (pos.pieces[o][Queen] | weak) & st.rook_attacks[side], RookThreat));
    v = packed_add(v, times(Hanging, popcount(weak & ~theirs)));

    // 6. The king attacking men no pawn defends.
    const Bitboard king_hits = enemy & ~st.pawn_attacks[o] & st.king_attacks[side];
    if (king_hits) v = packed_add(v, more_than_one(king_hits) ? KingThreatMany : KingThreatOne);

    // 7. Safe pawn pushes that would attack a piece or pawn not yet attacked by a pawn.
    const Bitboard pawns = pos.pieces[side][Pawn], empty = ~pos.occupied;
    const Bitboard single = push(side, pawns & ~relative_rank_mask(side, 6));
    const Bitboard twice = push(side, push(side, pawns & relative_rank_mask(side, 1)) & empty);
    const Bitboard targets = (single | twice) & empty & ~st.pawn_attacks[o] & (ours | ~theirs);
    const Bitboard pushed_hits = pawn_set_attacks(side, targets) & enemy & ~pos.pieces[o][King] & ~st.pawn_attacks[side];
    v = packed_add(v, times(PawnPushThreat, popcount(pushed_hits)));

    // 8. Pawns only the queen defends tie her down.
    const Bitboard other_defence = st.pawn_attacks[o] | st.knight_attacks[o] | st.bishop_attacks[o] |
                                   st.rook_attacks[o] | st.king_attacks[o];
    const Bitboard queen_tied = enemy_pawns & ours & st.queen_attacks[o] & ~other_defence;
    return packed_add(v, times(QueenOnlyDefence, popcount(queen_tied)));
}

void threat_eval(const Position& pos, EvalState& st) {
    for (int s = 0; s < 2; ++s) {
        credit(st, s, centre_and_pawns(pos, st, s));
        credit(st, s, threats(pos, st, s));
    }
}
