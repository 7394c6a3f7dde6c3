// eval/pawns.cpp: pawn structure, passed and candidate pawns with their king distances, and the
// shelter and storm around each king, cached in pawn_hash. Everything here is a function of the
// pawns, the two king squares and the castling rights, which is what pawn_key covers.
#include "eval/pawns.h"

#include "board/bitboard.h"
#include "board/geometry.h"
#include "eval/eval_state.h"
#include "eval/evaluate.h"

namespace {

constexpr Bitboard EdgeFiles = FileABB | FileABB << 7;
constexpr Bitboard CentreBlock = 0x00003c3c3c3c0000ULL;  // c3-f6
constexpr Bitboard OuterSquares = 0xffffc3c3c3c3ffffULL;

// clang-format off
constexpr PackedScore AdvancedUnderAttack = make_packed(89, 78);
constexpr PackedScore Surplus             = make_packed(-42, -65);
constexpr PackedScore DoubledUnsupported  = make_packed(-36, -50);
constexpr PackedScore ControlOuter        = make_packed(6, 8);
constexpr PackedScore ControlCentre       = make_packed(9, 11);
constexpr PackedScore Phalanx             = make_packed(22, 22);
constexpr PackedScore Defended            = make_packed(48, 25);
constexpr PackedScore BackwardEdge        = make_packed(-26, -25);
constexpr PackedScore BackwardInner       = make_packed(-30, -32);
constexpr PackedScore BackwardExposed     = make_packed(-55, -86);
constexpr PackedScore PushUnderFire       = make_packed(-11, -12);
constexpr PackedScore EdgePawnFaced       = make_packed(-1, -25);
constexpr PackedScore EdgePawnFree        = make_packed(-2, -50);
constexpr PackedScore KingNearPromotion   = make_packed(0, 129);
constexpr PackedScore TwoPassers          = make_packed(33, 128);
constexpr PackedScore BackRank            = make_packed(-63, -173);
constexpr PackedScore PawnBehindKing      = make_packed(0, 27);
constexpr PackedScore NoPawnsNearKing     = make_packed(-50, -200);
// [edge file, half-open], isolated and isolated doubled pawns.
constexpr PackedScore Isolated[2][2] = {{make_packed(-34, -40), make_packed(-121, -136)},
                                        {make_packed(-31, -26), make_packed(-75, -87)}};
constexpr PackedScore IsolatedDoubled[2][2] = {{make_packed(-14, -8), make_packed(-24, -47)},
                                               {make_packed(-10, -5), make_packed(-18, -42)}};
// [relative rank] connected passers: beside or defended by a friend.
constexpr PackedScore ConnectedPasser[8] = {0, make_packed(7, 11), make_packed(7, 11), make_packed(31, 47),
    make_packed(81, 117), make_packed(155, 223), make_packed(254, 364), 0};
// [relative rank] candidate passers.
constexpr PackedScore Candidate[8] = {make_packed(27, 22), make_packed(27, 22), make_packed(27, 44),
    make_packed(54, 110), make_packed(163, 221), make_packed(327, 375), make_packed(546, 574), 0};
// [file], endgame: rook pawns are hard to stop, centre passers easy to blockade.
constexpr int PasserFile[8] = {60, 20, -20, -60, -60, -20, 20, 60};
// [relative rank 0..7], middle game: own pawns close in front of the king shield it; enemy
// pawns a few ranks away open lines, most when nothing of ours stands in their way.
constexpr int ShelterRank[8]    = {0, 240, 200, 80, 40, 0, 0, 0};
constexpr int StormUnopposed[8] = {-18, 0, 0, -36, -108, -360, -117, 0};
constexpr int StormBlocked[8]   = {-14, 0, 0, -28, -84, -280, -91, 0};
constexpr int StormOpposed[8]   = {-16, 0, 0, -32, -96, -320, -104, 0};
// [zone files holding an enemy pawn 0..3]: files the enemy has no pawn on are open to its rooks.
constexpr int ZoneFiles[4] = {-54, -36, -18, 0};
// clang-format on

// [king file] -> the four files whose pawns matter to that king.
constexpr Bitboard KingFiles[8] = {
    0x0f0f0f0f0f0f0f0fULL, 0x0f0f0f0f0f0f0f0fULL, 0x0f0f0f0f0f0f0f0fULL, 0x3c3c3c3c3c3c3c3cULL,
    0x3c3c3c3c3c3c3c3cULL, 0xf0f0f0f0f0f0f0f0ULL, 0xf0f0f0f0f0f0f0f0ULL, 0xf0f0f0f0f0f0f0f0ULL};

constexpr Bitboard whole_files(Bitboard b) { return fill_north(fill_south(b)); }
constexpr Bitboard side_neighbours(Bitboard b) { return ((b << 1) & NotFileA) | ((b >> 1) & NotFileH); }
constexpr int forward_step(int side) { return side == White ? 8 : -8; }
Square king_square(const Position& pos, int side) { return lsb(pos.pieces[side][King]); }

int file_span(Bitboard pawns) {
    if (!pawns) return 0;
    const Bitboard files = fill_south(whole_files(pawns)) & Rank1BB;
    return msb(files) - lsb(files) + 1;
}

// What a passer on relative rank 3 or more gets from the kings' distances to the square in front.
int passer_king_terms(int side, Square pawn, Square own_king, Square enemy_king) {
    const int r = relative_rank(side, pawn);
    const Square stop = pawn + forward_step(side);
    return PasserOwnKing[r][Distance[stop][own_king]] + PasserEnemyKing[r][Distance[stop][enemy_king]];
}

// Zone of a king for shelter and storm: three files, kept on the board at the edges.
int zone_middle_file(Square king) {
    const int f = file_of(king);
    return f < 1 ? 1 : f > 6 ? 6 : f;
}

// The shelter with the castling alternative: while the short castle is still possible, the
// king is judged by the better of where it stands and where castling would put it.
PackedScore best_shelter(const Position& pos, int side) {
    const Bitboard own = pos.pieces[side][Pawn], enemy = pos.pieces[side ^ 1][Pawn];
    const PackedScore here = king_shelter(side, king_square(pos, side), own, enemy);
    if (pos.castling_lost & (side == White ? 1 : 4)) return here;
    const PackedScore castled = king_shelter(side, side == White ? 6 : 62, own, enemy);
    return packed_mg(castled) > packed_mg(here) ? castled : here;
}

// Shelter index for the king-attack count: the shelter in steps of 220, less one for every enemy
// pawn already close (relative ranks 2 and 3) in the zone of the square the king stands on.
int shelter_index(int side, Square king, PackedScore shelter, Bitboard enemy) {
    const Bitboard zone = ThreeFiles[zone_middle_file(king)];
    const Bitboard near = relative_rank_mask(side, 2) | relative_rank_mask(side, 3);
    return packed_mg(shelter) / 220 - popcount(enemy & zone & near);
}

void fill_side(const Position& pos, int side, PawnEntry& e, PackedScore acc[2]) {
    const int o = side ^ 1;
    const PawnSets ps = pawn_sets(side, pos.pieces[side][Pawn], pos.pieces[o][Pawn]);
    const Square own_king = king_square(pos, side), enemy_king = king_square(pos, o);
    PackedScore to_enemy = 0;
    acc[side] = packed_add(acc[side], pawn_structure(ps));
    acc[side] = packed_add(acc[side], passed_pawns(ps, own_king, enemy_king, e.passers[side], to_enemy));
    acc[o] = packed_add(acc[o], to_enemy);
    acc[side] = packed_add(acc[side], candidate_passers(ps, own_king, enemy_king));

    const PackedScore shelter = best_shelter(pos, side);
    acc[side] = packed_add(acc[side], shelter);
    e.shelter_index[side] = int16_t(e.shelter_index[side] + shelter_index(side, own_king, shelter, ps.enemy));
    acc[side] = packed_add(acc[side], king_pawn_terms(side, own_king, ps.own, ps.enemy));
}

}  // namespace

// Advanced pawns in contact with enemy pawns fix the enemy's structure and gain space.
PackedScore tension(const Position& pos) {
    const Bitboard white = pos.pieces[White][Pawn], black = pos.pieces[Black][Pawn];
    const int w = popcount(white & (RankMask[4] | RankMask[5]) & black_pawn_attacks(black));
    const int b = popcount(black & (RankMask[3] | RankMask[2]) & white_pawn_attacks(white));
    return packed_sub(times(AdvancedUnderAttack, w), times(AdvancedUnderAttack, b));
}

// Kings belong near the pawns in the endgame: each king is measured against the pawns' mean file.
PackedScore king_to_pawn_centre(const Position& pos) {
    const Bitboard pawns = pos.pieces[White][Pawn] | pos.pieces[Black][Pawn];
    if (!pawns) return 0;
    int sum = 0;
    for (Bitboard b = pawns; b;) sum += file_of(pop_lsb(b));
    const int f = sum / popcount(pawns);
    const int w = f - file_of(king_square(pos, White)), b = f - file_of(king_square(pos, Black));
    return make_packed(0, -15 * (w < 0 ? -w : w) + 15 * (b < 0 ? -b : b));
}

PawnSets pawn_sets(int side, Bitboard own, Bitboard enemy) {
    PawnSets ps;
    ps.side = side;
    ps.own = own;
    ps.enemy = enemy;
    ps.own_attacks = pawn_set_attacks(side, own);
    ps.enemy_attacks = pawn_set_attacks(side ^ 1, enemy);
    ps.beside = side_neighbours(own);
    ps.front = own & ~fill_backward(side, push_back(side, own));
    ps.doubled = ps.front & fill_forward(side, own & ~ps.front);
    ps.isolated_files = ~side_neighbours(whole_files(own));
    ps.half_open = ~whole_files(enemy);
    return ps;
}

PackedScore pawn_structure(const PawnSets& ps) {
    const int s = ps.side;
    const Bitboard P = ps.own, D = ps.doubled, A = ps.own_attacks, E = ps.enemy_attacks;
    PackedScore v = times(Surplus, popcount(P & ~ps.front));
    v = packed_add(v, times(DoubledUnsupported, popcount(D & ~A)));
    v = packed_add(v, times(ControlOuter, popcount(A & OuterSquares)));
    v = packed_add(v, times(ControlCentre, popcount(A & CentreBlock)));

    for (Bitboard b = P & ps.isolated_files; b;) {
        const Bitboard sq = bit(pop_lsb(b));
        v = packed_add(v, Isolated[(sq & EdgeFiles) != 0][(sq & ps.half_open) != 0]);
        if (sq & D) v = packed_add(v, IsolatedDoubled[(sq & EdgeFiles) != 0][(sq & ps.half_open) != 0]);
    }
    v = packed_add(v, times(Phalanx, popcount(P & ps.beside)));
    v = packed_add(v, times(Defended, popcount(P & A)));

    // Backward: neither beside nor behind a friend, and no friend can come up to defend it.
    const Bitboard supported = ((P & ~D) & (ps.beside | A)) | (D & A);
    const Bitboard backward = P & ~ps.isolated_files & ~supported & ~fill_forward(s, A);
    const Bitboard stops = push(s, backward);
    const Bitboard held = stops & (P | ps.enemy | E);
    v = packed_add(v, times(BackwardEdge, popcount(held & EdgeFiles)));
    v = packed_add(v, times(BackwardInner, popcount(held & ~EdgeFiles)));
    const Bitboard file_ahead_clear = ~fill_backward(s, push_back(s, P | ps.enemy));
    v = packed_add(v, times(BackwardExposed, popcount(stops & E & ~ps.enemy & file_ahead_clear)));

    v = packed_add(v, times(PushUnderFire, popcount(push(s, P) & E & relative_rank_mask(s, 2))));
    return packed_add(v, edge_pawns(ps));
}

PackedScore edge_pawns(const PawnSets& ps) {
    const int s = ps.side;
    const Bitboard own_half = relative_rank_mask(s, 0) | relative_rank_mask(s, 1) | relative_rank_mask(s, 2) |
                              relative_rank_mask(s, 3);
    PackedScore v = 0;
    for (Bitboard b = ps.own & ps.beside & ps.half_open & own_half & EdgeFiles; b;) {
        const Square sq = pop_lsb(b);
        const Bitboard faced = ps.enemy & AdjacentFiles[file_of(sq)] & relative_rank_mask(s, relative_rank(s, sq) + 2);
        v = packed_add(v, faced ? EdgePawnFaced : EdgePawnFree);
    }
    return v;
}

PackedScore passed_pawns(const PawnSets& ps, Square own_king, Square enemy_king, uint8_t* list,
                         PackedScore& credit_enemy) {
    const int s = ps.side;
    PackedScore v = 0;
    int n = 0;
    for (Bitboard b = ps.front; b;) {
        const Square sq = pop_lsb(b);
        // A front pawn has none of its own ahead of it on the file.
        if (!is_passed_pawn(s, sq, ps.own | ps.enemy, ps.enemy)) continue;
        const int r = relative_rank(s, sq);
        list[n++] = uint8_t(sq);
        if (bit(sq) & (ps.beside | ps.own_attacks)) v = packed_add(v, ConnectedPasser[r]);
        int eg = PasserFile[file_of(sq)];
        if (r >= 3) {
            eg += passer_king_terms(s, sq, own_king, enemy_king);
            const Square promotion = file_of(sq) + (s == White ? 56 : 0);
            if (Distance[promotion][own_king] <= 1) eg += packed_eg(KingNearPromotion);
            if (Distance[promotion][enemy_king] <= 1) credit_enemy = packed_add(credit_enemy, KingNearPromotion);
        }
        v = packed_add(v, make_packed(0, eg));
    }
    return n >= 2 ? packed_add(v, TwoPassers) : v;
}

PackedScore candidate_passers(const PawnSets& ps, Square own_king, Square enemy_king) {
    const int s = ps.side;
    PackedScore v = 0;
    for (Bitboard b = ps.front; b;) {
        const Square sq = pop_lsb(b);
        if (!(PassedSpan[s][sq] & ps.enemy) || (ForwardFile[s][sq] & ps.enemy)) continue;
        // Each neighbouring file can supply a lever, unless an enemy pawn already stands beside.
        const int sentries = popcount(AttackSpan[s][sq] & ps.enemy);
        const int supporters = popcount(AdjacentFiles[file_of(sq)] & Rank1BB) -
                               popcount(side_neighbours(bit(sq)) & ps.enemy);
        if (sentries > supporters) continue;
        const int r = relative_rank(s, sq);
        v = packed_add(v, Candidate[r]);
        if (r >= 3) {
            const Square stop = sq + forward_step(s);
            v = packed_add(v, make_packed(0, 65 * PasserOwnKing[r][Distance[stop][own_king]] / 100 +
                                                 65 * PasserEnemyKing[r][Distance[stop][enemy_king]] / 100));
        }
    }
    return v;
}

PackedScore king_shelter(int side, Square king, Bitboard own, Bitboard enemy) {
    const int o = side ^ 1, middle = zone_middle_file(king);
    const Bitboard zone = ThreeFiles[middle];
    int mg = 0;
    for (Bitboard b = own & zone & ~RanksAhead[o][rank_of(king)]; b;) {
        const Square sq = pop_lsb(b);
        mg += ShelterRank[relative_rank(side, sq)] * (file_of(sq) == middle ? 2 : 1);
    }
    // A pawn standing right in front of the king is stopped by it and opens nothing.
    for (Bitboard b = enemy & zone & ~push(side, bit(king)); b;) {
        const Square sq = pop_lsb(b);
        const int rr = relative_rank(o, sq);
        if (!(own & RanksAhead[o][rank_of(sq)])) mg += StormUnopposed[rr];
        else if (own & push(o, bit(sq))) mg += StormBlocked[rr];
        else mg += StormOpposed[rr];
    }
    mg += ZoneFiles[popcount(whole_files(enemy & zone) & Rank1BB)];
    return make_packed(mg, 0);
}

PackedScore king_pawn_terms(int side, Square king, Bitboard own, Bitboard enemy) {
    PackedScore v = 0;
    // A king behind an unbroken pawn wall can be mated on its first rank.
    if (relative_rank(side, king) == 0) {
        const Bitboard front = push(side, bit(king)) | pawn_set_attacks(side, bit(king));
        if (!(front & ~own)) v = packed_add(v, BackRank);
    }
    // An enemy pawn under the king shields it from checks along the rank behind.
    if (push_back(side, bit(king)) & enemy) v = packed_add(v, PawnBehindKing);
    if (!((own | enemy) & KingFiles[file_of(king)])) v = packed_add(v, NoPawnsNearKing);
    return v;
}

// A file is open for play when one side has no pawn there and the other's has not left home.
// Fewer than two such chances (an empty file gives two) and the position is closed.
uint8_t closed_flag(Bitboard white, Bitboard black) {
    int chances = 0;
    for (int f = 0; f < 8; ++f) {
        const Bitboard w = white & FileMask[f], b = black & FileMask[f];
        chances += !b && !(w & ~RankMask[1]);
        chances += !w && !(b & ~RankMask[6]);
    }
    return chances < 2;
}

void fill_pawn_entry(const Position& pos, PawnEntry& e) {
    const Bitboard white = pos.pieces[White][Pawn], black = pos.pieces[Black][Pawn];
    e = PawnEntry{};
    e.key = pos.pawn_key;
    const int wkf = file_of(king_square(pos, White)), bkf = file_of(king_square(pos, Black));
    e.wing = wkf >= 4 && bkf >= 4 ? 1 : wkf <= 3 && bkf <= 3 ? 2 : 0;
    e.span[White] = uint8_t(file_span(white));
    e.span[Black] = uint8_t(file_span(black));
    e.open_files = uint8_t(8 - popcount(whole_files(white | black) & Rank1BB));
    e.rams = int8_t(popcount((white << 8) & black));
    e.closed = closed_flag(white, black);

    PackedScore acc[2] = {0, 0};
    const PackedScore t = tension(pos);  // already white minus black
    const PackedScore centre = king_to_pawn_centre(pos);
    fill_side(pos, White, e, acc);
    fill_side(pos, Black, e, acc);
    e.score = packed_add(packed_sub(acc[White], acc[Black]), packed_add(t, centre));
}

PackedScore pawn_eval(const Position& pos, const PawnEntry*& entry) {
    PawnEntry& e = pos.pawn_hash[pos.pawn_key & eval_context.pawn_hash_mask];
    entry = &e;
    if (e.key != pos.pawn_key) fill_pawn_entry(pos, e);
    return e.score;
}
