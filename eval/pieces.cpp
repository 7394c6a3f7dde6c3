// eval/pieces.cpp: knights, bishops, rooks and queens: mobility through count tables, king
// tropism, x-ray pressure, rook files, wing play, outposts and the other placement terms. Also
// builds the attack sets and starts the king-attack counts that king safety finishes.
#include "eval/pieces.h"

#include "board/attacks.h"
#include "board/geometry.h"
#include "eval/eval_state.h"
#include "eval/evaluate.h"
#include "eval/king_safety.h"

namespace {

// clang-format off
// [count of squares]: what reach is worth. Knights count squares in front of them twice.
constexpr PackedScore KnightMobility[13] = {
    make_packed(-422, -516), make_packed(-347, -424), make_packed(-283, -346), make_packed(-228, -279),
    make_packed(-179, -219), make_packed(-135, -166), make_packed(-95, -118),  make_packed(-59, -74),
    make_packed(-26, -33),   make_packed(5, 4),       make_packed(33, 39),     make_packed(60, 71),
    make_packed(85, 102)};
constexpr PackedScore BishopMobility[14] = {
    make_packed(-354, -322), make_packed(-280, -254), make_packed(-216, -196), make_packed(-162, -146),
    make_packed(-113, -102), make_packed(-70, -62),   make_packed(-31, -26),   make_packed(5, 6),
    make_packed(38, 37),     make_packed(68, 64),     make_packed(96, 90),     make_packed(123, 115),
    make_packed(148, 137),   make_packed(171, 159)};
// [squares reached with only pawns in the way]: a bishop hemmed in by pawns stays bad.
constexpr PackedScore BishopPawnMobility[16] = {
    make_packed(-171, -194), make_packed(-139, -157), make_packed(-112, -127), make_packed(-89, -101),
    make_packed(-68, -77),   make_packed(-49, -56),   make_packed(-32, -36),   make_packed(-15, -17),
    make_packed(0, 0),       make_packed(15, 17),     make_packed(29, 32),     make_packed(42, 48),
    make_packed(55, 62),     make_packed(67, 76),     make_packed(79, 90),     make_packed(91, 103)};
constexpr PackedScore RookMobility[15] = {
    make_packed(-172, -340), make_packed(-130, -208), make_packed(-96, -130), make_packed(-65, -75),
    make_packed(-39, -32),   make_packed(-15, 2),     make_packed(7, 32),     make_packed(26, 57),
    make_packed(44, 80),     make_packed(61, 100),    make_packed(77, 118),   make_packed(91, 135),
    make_packed(105, 150),   make_packed(118, 164),   make_packed(130, 177)};
constexpr int QueenMobility[28] = {
    -463, -388, -324, -269, -221, -178, -139, -103, -70, -39, -12, 14, 38, 63,
    85, 106, 126, 144, 163, 180, 197, 213, 228, 243, 258, 271, 285, 299};
// [Chebyshev distance to the own king]: minor pieces close to their king defend it.
constexpr PackedScore KnightKingDistance[8] = {
    0, make_packed(40, 16), make_packed(15, 6), 0, make_packed(-10, -4), make_packed(-15, -6),
    make_packed(-20, -8), make_packed(-25, -10)};
constexpr PackedScore BishopKingDistance[8] = {
    0, make_packed(24, 0), make_packed(9, 0), 0, make_packed(-6, 0), make_packed(-9, 0),
    make_packed(-12, 0), make_packed(-15, 0)};
// [file span of the enemy pawns], endgame: knights are short-legged against pawns on both wings.
constexpr int KnightPawnSpan[9] = {30, 30, 30, 30, 20, 10, 0, -10, -20};
// clang-format on

// [side][code of the one man between a slider of side and an enemy target]: pressure through
// a piece that may move away (own pieces) or is pinned against something worth more (enemy).
constexpr PackedScore xray_pair(int v) { return make_packed(v, v); }
constexpr std::array<std::array<PackedScore, 16>, 2> BishopXray = [] {
    std::array<std::array<PackedScore, 16>, 2> t{};
    for (int s = 0; s < 2; ++s) {
        const int o = s ^ 1;
        t[s][make_piece(s, Knight)] = xray_pair(90);
        t[s][make_piece(s, Rook)] = t[s][make_piece(s, Queen)] = xray_pair(60);
        t[s][make_piece(o, Pawn)] = xray_pair(10);
        t[s][make_piece(o, Knight)] = xray_pair(120);
        t[s][make_piece(o, Rook)] = t[s][make_piece(o, Queen)] = xray_pair(225);
    }
    return t;
}();
constexpr std::array<std::array<PackedScore, 16>, 2> RookXray = [] {
    std::array<std::array<PackedScore, 16>, 2> t{};
    for (int s = 0; s < 2; ++s) {
        const int o = s ^ 1;
        t[s][make_piece(s, Knight)] = t[s][make_piece(s, Bishop)] = xray_pair(100);
        t[s][make_piece(o, Pawn)] = xray_pair(10);
        t[s][make_piece(o, Knight)] = t[s][make_piece(o, Bishop)] = xray_pair(100);
    }
    return t;
}();
static_assert(packed_mg(BishopXray[Black][make_piece(White, Queen)]) == 225);
static_assert(packed_eg(RookXray[White][make_piece(Black, Pawn)]) == 10);

// clang-format off
constexpr PackedScore TrappedRook       = make_packed(-282, -101);
constexpr PackedScore BishopColourPawn  = make_packed(16, 16);
constexpr PackedScore BishopFacesKnight = make_packed(20, 19);
constexpr PackedScore RookOnSeventh     = make_packed(64, 163);
constexpr PackedScore RookOpenFile      = make_packed(185, 157);
constexpr PackedScore RookHalfOpen      = make_packed(112, 94);
constexpr PackedScore RookHalfOpenFixed = make_packed(20, 44);
constexpr PackedScore WingPiece         = make_packed(35, 0);
constexpr PackedScore WingPawn          = make_packed(8, 0);
constexpr PackedScore Outpost           = make_packed(62, 70);
constexpr PackedScore OutpostUnopposed  = make_packed(156, 74);
constexpr PackedScore KnightBlockade    = make_packed(14, 34);
constexpr PackedScore BeyondPawnReach   = make_packed(35, 27);
constexpr PackedScore BlockedPawn       = make_packed(-43, -167);
constexpr PackedScore PawnFrontContested= make_packed(-21, -42);
constexpr PackedScore BlockedHomePawn   = make_packed(20, 3);
constexpr PackedScore PawnDefendedPiece = make_packed(55, 29);
constexpr PackedScore BehindPawn        = make_packed(32, 8);
constexpr PackedScore BishopBeforeKing  = make_packed(73, 0);
constexpr PackedScore CornerBishop      = make_packed(-63, -96);
// clang-format on

constexpr Bitboard DarkSquares = 0xaa55aa55aa55aa55ULL;  // a1's colour
constexpr Bitboard KingSideFiles = 0xf0f0f0f0f0f0f0f0ULL, QueenSideFiles = 0x0f0f0f0f0f0f0f0fULL;
// [colour] squares where a pawn-supported minor piece is hard to dislodge: the fourth to sixth
// ranks of the board's centre files, seen from that side.
constexpr Bitboard OutpostSquares[2] = {0x00003c3c3c000000ULL, 0x0000003c3c3c0000ULL};
// [colour] blocked home pawns that hurt: the centre and the wing the king does not stand on.
constexpr Bitboard HomeFilesKingShort = 0x1e1e1e1e1e1e1e1eULL;  // b-e
constexpr Bitboard HomeFilesKingLong = 0x7878787878787878ULL;   // d-g

// [square] -> the squares on the same file exactly three ranks away; none from the edge ranks.
constexpr std::array<Bitboard, 64> ThreeRanksAway = [] {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; ++s) {
        if (rank_of(s) == 0 || rank_of(s) == 7) continue;
        if (s + 24 < 64) t[s] |= bit(s + 24);
        if (s - 24 >= 0) t[s] |= bit(s - 24);
    }
    return t;
}();

Bitboard half_of(int side) {  // relative ranks 0-3
    return side == White ? 0x00000000ffffffffULL : 0xffffffff00000000ULL;
}

// Men of either colour that stand alone between the king and an enemy slider on its line.
Bitboard find_blockers(const Position& pos, int side) {
    const int o = side ^ 1;
    const Square k = lsb(pos.pieces[side][King]);
    const Bitboard queens = pos.pieces[o][Queen];
    Bitboard snipers = ((pos.pieces[o][Bishop] | queens) & DiagonalLines[k]) |
                       ((pos.pieces[o][Rook] | queens) & StraightLines[k]);
    Bitboard blockers = 0;
    while (snipers) {
        const Bitboard between = Between[k][pop_lsb(snipers)] & pos.occupied;
        if (between && !more_than_one(between)) blockers |= between;
    }
    return blockers;
}

// Sum of a pressure table over the enemy targets on lines through q with exactly one man between.
PackedScore xray(const Position& pos, Square q, Bitboard targets, const std::array<PackedScore, 16>& table) {
    PackedScore v = 0;
    while (targets) {
        const Bitboard between = Between[q][pop_lsb(targets)] & pos.occupied;
        if (between && !more_than_one(between)) v = packed_add(v, table[pos.board[lsb(between)]]);
    }
    return v;
}

// A pinned piece keeps only the moves that stay on the line to its king.
Bitboard pin_limited(Bitboard m, Square q, const PieceContext& c, const EvalState& st) {
    return (st.blockers[c.side] & bit(q)) ? m & Between[q][c.own_king] : m;
}

void side_pieces(const Position& pos, EvalState& st, int side) {
    const PieceContext c = piece_context(pos, st, side);
    st.attack_count[side] = 6 - st.pawns->shelter_index[side ^ 1];
    PackedScore v = open_file_base(c.open_files);
    for (Bitboard b = pos.pieces[side][Knight]; b;) v = packed_add(v, knight_score(pos, st, c, pop_lsb(b)));
    for (Bitboard b = pos.pieces[side][Bishop]; b;) v = packed_add(v, bishop_score(pos, st, c, pop_lsb(b)));
    for (Bitboard b = pos.pieces[side][Rook]; b;) v = packed_add(v, rook_score(pos, st, c, pop_lsb(b)));
    credit(st, side, v);
}

void side_queens(const Position& pos, EvalState& st, int side) {
    const PieceContext c = piece_context(pos, st, side);
    PackedScore v = 0;
    for (Bitboard b = pos.pieces[side][Queen]; b;) v = packed_add(v, queen_score(pos, st, c, pop_lsb(b)));
    if (!pos.pieces[side][Queen]) st.attack_count[side] -= 7;
    credit(st, side, v);
}

}  // namespace

// Both kings on the same wing: pieces and pawns there count for the attack.
PackedScore wing_play(const Position& pos, int side, int wing) {
    const Bitboard files = wing == 1 ? KingSideFiles : QueenSideFiles;
    // The bishop that bears on the enemy king's corner: dark for White on the king side.
    const bool want_dark = (wing == 1) == (side == White);
    const Bitboard bishops = pos.pieces[side][Bishop] & (want_dark ? DarkSquares : ~DarkSquares);
    PackedScore v = bishops ? WingPiece : 0;
    const Bitboard attackers = (pos.pieces[side][Queen] | pos.pieces[side][Knight]) & files;
    if (attackers) v = packed_add(v, WingPiece);
    if (more_than_one(attackers)) v = packed_add(v, WingPiece);
    return packed_add(v, times(WingPawn, popcount(pos.pieces[side][Pawn] & files)));
}

// A rook shut in on the king's wing by its own uncastled king.
PackedScore trapped_rook(const Position& pos, int side) {
    const Bitboard corner = side == White ? bit(6) | bit(7) | bit(14) | bit(15) : bit(62) | bit(63) | bit(54) | bit(55);
    const Bitboard king = side == White ? bit(5) | bit(6) : bit(61) | bit(62);
    return (pos.pieces[side][Rook] & corner) && (pos.pieces[side][King] & king) ? TrappedRook : 0;
}

PackedScore open_file_base(int n) { return make_packed(-20 * n, -20 * n); }
PackedScore open_file_per_piece(int n) { return make_packed(20 * n, 20 * n); }

void prepare_piece_sets(const Position& pos, EvalState& st) {
    for (int s = 0; s < 2; ++s) {
        st.pawn_attacks[s] = pawn_set_attacks(s, pos.pieces[s][Pawn]);
        st.king_attacks[s] = KingAttacks[lsb(pos.pieces[s][King])];
        st.blockers[s] = find_blockers(pos, s);
        Bitboard knights = 0;
        for (Bitboard b = pos.pieces[s][Knight]; b;) knights |= KnightAttacks[pop_lsb(b)];
        st.knight_attacks[s] = knights;
    }
}

// Squares a piece gains little from: own pawns that are still at home or already defended,
// the own king, and squares an enemy pawn covers unless an enemy piece stands there to be taken.
Bitboard excluded_squares(const Position& pos, const EvalState& st, int side) {
    const int o = side ^ 1;
    const Bitboard pawns = pos.pieces[side][Pawn];
    const Bitboard enemy_pieces = pos.pieces[o][AllPieces] & ~pos.pieces[o][Pawn];
    const Bitboard home = relative_rank_mask(side, 1) | relative_rank_mask(side, 2);
    return (pawns & (home | st.pawn_attacks[side])) | pos.pieces[side][King] | (st.pawn_attacks[o] & ~enemy_pieces);
}

PieceContext piece_context(const Position& pos, const EvalState& st, int side) {
    const int o = side ^ 1;
    PieceContext c;
    c.side = side;
    c.own_king = lsb(pos.pieces[side][King]);
    c.enemy_king = lsb(pos.pieces[o][King]);
    c.excluded = excluded_squares(pos, st, side);
    const Bitboard enemy_pieces = pos.pieces[o][AllPieces] & ~pos.pieces[o][Pawn];
    c.rook_excluded = c.excluded | (st.knight_attacks[o] & ~enemy_pieces);
    c.enemy_zone = KingZone[c.enemy_king];
    c.open_files = st.pawns->open_files;
    return c;
}

PackedScore bishop_xray(const Position& pos, int side, Square q) {
    const Bitboard targets = (pos.pieces[side ^ 1][Rook] | pos.pieces[side ^ 1][Queen]) & DiagonalLines[q];
    return xray(pos, q, targets, BishopXray[side]);
}
PackedScore rook_xray(const Position& pos, int side, Square q) {
    return xray(pos, q, pos.pieces[side ^ 1][Queen] & StraightLines[q], RookXray[side]);
}

PackedScore knight_mobility(int side, Square q, Bitboard excluded, bool pinned) {
    if (pinned) return KnightMobility[0];
    const Bitboard m = KnightAttacks[q] & ~excluded;
    return KnightMobility[popcount(m) + popcount(m & RanksAhead[side][rank_of(q)])];
}

PackedScore knight_score(const Position&, EvalState& st, const PieceContext& c, Square q) {
    const int o = c.side ^ 1;
    PackedScore v = make_packed(0, KnightPawnSpan[st.pawns->span[o]]);
    v = packed_add(v, KnightKingDistance[Distance[q][c.own_king]]);
    v = packed_add(v, knight_mobility(c.side, q, c.excluded, (st.blockers[c.side] & bit(q)) != 0));
    if (KnightAttacks[q] & c.enemy_zone) st.attack_count[c.side] += 2;
    return v;
}

PackedScore bishop_score(const Position& pos, EvalState& st, const PieceContext& c, Square q) {
    const int s = c.side, o = s ^ 1;
    PackedScore v = BishopKingDistance[Distance[q][c.own_king]];
    v = packed_add(v, bishop_xray(pos, s, q));
    const Bitboard pawns = pos.pieces[White][Pawn] | pos.pieces[Black][Pawn];
    v = packed_add(v, BishopPawnMobility[popcount(bishop_attacks(q, pawns))]);

    const Bitboard a = bishop_attacks(q, pos.occupied & ~pos.pieces[s][Queen]);
    if (a & c.enemy_zone) st.attack_count[s] += 1;
    v = packed_add(v, BishopMobility[popcount(pin_limited(a & ~c.excluded, q, c, st))]);

    // Own pawns on the bishop's colour block it; pawns on the other colour complement it.
    const Bitboard colour = (bit(q) & DarkSquares) ? DarkSquares : ~DarkSquares;
    const int k1 = popcount(pos.pieces[s][Pawn] & colour), k2 = popcount(pos.pieces[s][Pawn] & ~colour);
    v = packed_add(v, times(BishopColourPawn, k2 - k1));
    if (more_than_one(pos.pieces[s][Bishop]) && !(pos.pieces[o][Bishop] & colour))
        v = packed_sub(v, times(BishopColourPawn, k1));

    if (ThreeRanksAway[q] & pos.pieces[o][Knight] & half_of(o)) v = packed_add(v, BishopFacesKnight);
    st.bishop_attacks[s] |= a;
    return v;
}

// No own pawn on the file: open, or half open against enemy pawns that no pawn defends (they
// can be won), or against a defended one.
PackedScore rook_file(const Position& pos, const EvalState& st, int side, Square q) {
    const Bitboard file = FileMask[file_of(q)];
    if (pos.pieces[side][Pawn] & file) return 0;
    const Bitboard enemy_pawns = pos.pieces[side ^ 1][Pawn] & file;
    if (!enemy_pawns) return RookOpenFile;
    return (enemy_pawns & st.pawn_attacks[side ^ 1]) ? RookHalfOpenFixed : RookHalfOpen;
}

PackedScore rook_score(const Position& pos, EvalState& st, const PieceContext& c, Square q) {
    const int s = c.side, o = s ^ 1;
    PackedScore v = open_file_per_piece(c.open_files);
    v = packed_add(v, rook_xray(pos, s, q));

    const Bitboard a = rook_attacks(q, pos.occupied & ~(pos.pieces[s][Rook] | pos.pieces[s][Queen]));
    if (a & c.enemy_zone) st.attack_count[s] += 1;
    const Bitboard m = pin_limited(a & ~c.rook_excluded, q, c, st);

    if (relative_rank(s, q) == 6 && relative_rank(o, c.enemy_king) == 0) v = packed_add(v, RookOnSeventh);
    if (file_of(q) == file_of(c.enemy_king) && !(Between[q][c.enemy_king] & pos.pieces[s][Pawn]))
        st.attack_count[s] += 2;

    v = packed_add(v, rook_file(pos, st, s, q));
    v = packed_add(v, RookMobility[popcount(m)]);
    st.rook_attacks[s] |= a;
    return v;
}

PackedScore queen_score(const Position& pos, EvalState& st, const PieceContext& c, Square q) {
    const int s = c.side, o = s ^ 1;
    const Bitboard a = queen_attacks(q, pos.occupied);
    if (a & c.enemy_zone) st.attack_count[s] += 1;
    // A queen gains nothing from squares a lesser enemy piece or pawn covers.
    const Bitboard home = relative_rank_mask(s, 1) | relative_rank_mask(s, 2);
    const Bitboard own_pawns = pos.pieces[s][Pawn] & (home | st.pawn_attacks[s]);
    const Bitboard unsafe = st.pawn_attacks[o] | st.knight_attacks[o] | st.bishop_attacks[o] | st.rook_attacks[o] |
                            pos.pieces[s][King] | own_pawns;
    const int n = popcount(pin_limited(a & ~unsafe, q, c, st));
    st.queen_attacks[s] |= a;
    return packed_add(open_file_per_piece(c.open_files), make_packed(QueenMobility[n], QueenMobility[n]));
}

PackedScore placement_score(const Position& pos, const EvalState& st, int side, PackedScore& credit_enemy) {
    const int o = side ^ 1;
    const Bitboard pawns = pos.pieces[side][Pawn], knights = pos.pieces[side][Knight];
    const Bitboard bishops = pos.pieces[side][Bishop], minors = knights | bishops;
    const Bitboard enemy_reach = fill_forward(o, st.pawn_attacks[o]);  // every square o's pawns can ever attack
    PackedScore v = 0;

    const Bitboard outposts = minors & OutpostSquares[side] & st.pawn_attacks[side] & ~enemy_reach;
    v = packed_add(v, times(Outpost, popcount(outposts)));
    if (!pos.pieces[o][Knight]) {
        // Nothing can ever challenge the piece: no knight, and no bishop of its square colour.
        for (Bitboard b = outposts; b;) {
            const Bitboard colour = (bit(pop_lsb(b)) & DarkSquares) ? DarkSquares : ~DarkSquares;
            if (!(pos.pieces[o][Bishop] & colour)) v = packed_add(v, OutpostUnopposed);
        }
    }
    v = packed_add(v, times(KnightBlockade, popcount(knights & push(o, pos.pieces[o][Pawn]) & ~enemy_reach)));
    v = packed_add(v, times(BeyondPawnReach, popcount((minors | pos.pieces[side][Rook]) & ~enemy_reach)));

    const Bitboard blocked = pawns & push_back(side, pos.occupied);
    v = packed_add(v, times(BlockedPawn, popcount(blocked)));
    const Bitboard contested = st.attacks_with_king[o] & ~st.attacks_with_king[side];
    v = packed_add(v, times(PawnFrontContested, popcount(pawns & push_back(side, contested))));
    // Unmoved centre pawns stuck behind a piece hold the side's development back.
    const Bitboard home_files = file_of(lsb(pos.pieces[side][King])) >= 4 ? HomeFilesKingShort : HomeFilesKingLong;
    credit_enemy = times(BlockedHomePawn, popcount(blocked & relative_rank_mask(side, 1) & home_files));

    const Bitboard pieces = pos.pieces[side][AllPieces] & ~pawns;
    v = packed_add(v, times(PawnDefendedPiece, popcount(pieces & st.pawn_attacks[side])));
    v = packed_add(v, times(BehindPawn, popcount(minors & push_back(side, pawns))));
    v = packed_add(v, times(BehindPawn, popcount(knights & pawn_set_attacks(o, pawns))));
    if (bishops & push(side, pos.pieces[side][King])) v = packed_add(v, BishopBeforeKing);

    // A bishop in its corner behind an own man on the long diagonal sees nothing.
    const Square a1 = side == White ? 0 : 56, h1 = a1 + 7;
    const Bitboard own = pos.pieces[side][AllPieces];
    if ((bishops & bit(a1)) && (own & bit(a1 + (side == White ? 9 : -7)))) v = packed_add(v, CornerBishop);
    if ((bishops & bit(h1)) && (own & bit(h1 + (side == White ? 7 : -9)))) v = packed_add(v, CornerBishop);
    return v;
}

void piece_eval(const Position& pos, EvalState& st) {
    prepare_piece_sets(pos, st);
    credit(st, White, trapped_rook(pos, White));
    credit(st, Black, trapped_rook(pos, Black));
    side_pieces(pos, st, White);
    side_pieces(pos, st, Black);
    side_queens(pos, st, White);
    side_queens(pos, st, Black);
    for (int s = 0; s < 2; ++s) {
        st.attacks[s] = st.pawn_attacks[s] | st.knight_attacks[s] | st.bishop_attacks[s] | st.rook_attacks[s] |
                        st.queen_attacks[s];
        st.attacks_with_king[s] = st.attacks[s] | st.king_attacks[s];
    }
    if (st.pawns->wing) {
        credit(st, White, wing_play(pos, White, st.pawns->wing));
        credit(st, Black, wing_play(pos, Black, st.pawns->wing));
    }
    for (int s = 0; s < 2; ++s) {
        PackedScore to_enemy = 0;
        credit(st, s, placement_score(pos, st, s, to_enemy));
        credit(st, s ^ 1, to_enemy);
    }
}
