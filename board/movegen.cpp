// board/movegen.cpp: the pseudo-legal generators (all moves, tactical, quiet, evasions, quiet
// checks) with their ordering scores, the attack map of a colour and the pseudo-legality test
// of a move from elsewhere. make_move is the only legality filter.
#include "board/movegen.h"

#include "board/attacks.h"
#include "board/fen.h"
#include "board/ordering.h"

namespace {

// Square 0 lies in Rank1 and a White step up the board adds 8, so these masks hold whole ranks:
// both sides' second ranks and both promotion ranks.
constexpr Bitboard Rank1 = 0xffULL, Rank2 = 0xff00ULL, Rank7 = 0x00ff000000000000ULL, Rank8 = 0xff00000000000000ULL;

// Positive d moves bits towards higher squares, negative d towards lower ones. Bits that leave
// either end are dropped, and nothing stops a diagonal step from wrapping to the other edge, so
// callers mask files themselves.
constexpr Bitboard shift(Bitboard b, int d) { return d > 0 ? b << d : b >> -d; }

// The side to move's view of the board, derived once per generator call.
struct Side {
    // c is the side to move and o its opponent; o is always c ^ 1.
    int c, o;
    int up;          // single-push step
    int cap_low;     // capture step towards the lower file: +7 white, -9 black
    int cap_high;    // towards the higher file: +9 white, -7 black
    // own, enemy and occ are snapshots of the position at the call; empty is the complement of
    // occ.
    Bitboard own, enemy, occ, empty;
    Bitboard pawns;
    Bitboard seventh;  // promotion-rank origins
    Bitboard third;    // single-push targets from which a second step continues
    // last is the rank a pawn promotes on: Rank8 for White, Rank1 for Black.
    Bitboard last;
};

// Each generator builds its own Side from side_to_move, so nothing here outlives a call or depends
// on an earlier one.
Side side_of(const Position& pos) {
    Side s;
    s.c = side_to_move(pos);
    s.o = s.c ^ 1;
    const bool w = s.c == White;
    s.up = w ? 8 : -8;
    s.cap_low = w ? 7 : -9;
    s.cap_high = w ? 9 : -7;
    s.own = pos.pieces[s.c][AllPieces];
    s.enemy = pos.pieces[s.o][AllPieces];
    s.occ = pos.occupied;
    s.empty = ~s.occ;
    s.pawns = pos.pieces[s.c][Pawn];
    s.seventh = w ? Rank7 : Rank2;
    // Only pawns whose first push lands on this rank may continue, which is how the double-step
    // code keeps to pawns on their second rank.
    s.third = w ? 0xff0000ULL : 0x0000ff0000000000ULL;
    s.last = w ? Rank8 : Rank1;
    return s;
}

// Capture targets of a pawn set in one direction, with the file wrap masked off.
Bitboard pawn_targets(Bitboard pawns, int d) { return shift(pawns, d) & (d == 7 || d == -9 ? NotFileH : NotFileA); }

// Any type other than Bishop or Rook gets the queen's lookup; the quiet-check code calls it with
// rooks, bishops and queens only.
Bitboard slider_attacks(int type, Square s, Bitboard occ) {
    return type == Bishop ? bishop_lookup(s, occ) : type == Rook ? rook_lookup(s, occ) : queen_lookup(s, occ);
}


// occ is passed apart from the position so that generate_evasions can give an occupancy without
// its own king. Queens join both slider loops, and the king's squares come from the lowest bit of
// its set.
[[gnu::always_inline]] inline Bitboard attacks_with(const Position& pos, int color, Bitboard occ) {
    Bitboard a = pawn_set_attacks(color, pos.pieces[color][Pawn]);
    for (Bitboard b = pos.pieces[color][Knight]; b;) a |= KnightAttacks[pop_lsb(b)];
    const Bitboard queens = pos.pieces[color][Queen];
    for (Bitboard b = pos.pieces[color][Bishop] | queens; b;) a |= bishop_lookup(pop_lsb(b), occ);
    for (Bitboard b = pos.pieces[color][Rook] | queens; b;) a |= rook_lookup(pop_lsb(b), occ);
    return a | KingAttacks[lsb(pos.pieces[color][King])];
}

// The low 16 bits hold the move and ordering scores are added above them, which is why callers
// mask with 0xffff before comparing or making a move.
Move word(Square from, Square to, int kind = KindNormal) { return make_move_word(from, to, kind); }

// Relies on the promotion kinds being consecutive from KindPromoQueen to KindPromoBishop; one word
// is written per kind and the new count is returned.
int add_promotions(Move* list, int n, Square from, Square to) {
    for (int kind = KindPromoQueen; kind <= KindPromoBishop; ++kind) list[n++] = word(from, to, kind);
    return n;
}

// Capture ordering: capture history plus the victim's value; a promotion adds the new piece.
Move capture_score(const Position& pos, Square from, Square to, int kind) {
    const Piece mover = pos.board[from];
    // An en-passant target square is empty, so the victim stays 0 and the pawn's order value is
    // used instead.
    const Piece victim = kind == KindEnPassant ? 0 : pos.board[to];
    int score = capture_history_of(pos, mover, to, victim) + CaptureOrderValue[kind == KindEnPassant ? Pawn : piece_type(victim)];
    // Queen and knight promotions add the new piece's value, so a pawn taking a knight while
    // promoting to a queen scores history + CaptureOrderValue[Knight] + CaptureOrderValue[Queen];
    // rook and bishop promotions add nothing.
    if (kind == KindPromoQueen) score += CaptureOrderValue[Queen];
    if (kind == KindPromoKnight) score += CaptureOrderValue[Knight];
    // The score is placed in the bits above the 16-bit move.
    return Move(score) << 16;
}

[[gnu::always_inline]] inline int generate_castling(const Position& pos, Move* list, int n) {
    // No castle is listed while in check.
    if (pos.in_check) return n;
    const int c = side_to_move(pos);
    Bitboard attacked = 0;
    bool attacks_known = false;
    // Bits 2c and 2c+1 of castling_lost belong to the side to move; a set bit means that right is
    // gone.
    for (int i = 2 * c; i < 2 * c + 2; ++i) {
        if (pos.castling_lost & (1 << i)) continue;
        // The castle is dropped when any square lying in both keep[i] and empty[i] is occupied.
        if (pos.occupied & castling_geometry.keep[i] & castling_geometry.empty[i]) continue;
        // The enemy attack map is built at most once, and only when some right survives the
        // cheaper tests.
        if (!attacks_known) attacked = attacks_by(pos, c ^ 1), attacks_known = true;
        if (attacked & castling_geometry.safe[i]) continue;
        const Square king = castling_geometry.king_square[c], rook = castling_geometry.rook_square[i];
        // The word runs from the king to its rook's square, the form make_castling reads, and
        // carries the king's quiet score.
        list[n++] = word(king, rook, KindCastle) + quiet_score(pos, make_piece(c, King), king, rook);
    }
    return n;
}

[[gnu::always_inline]] inline int add_single_pushes(const Position& pos, const Side& s, Move* list, int n) {
    // quiet_rows is looked up once for all pawns and reused for each push.
    const QuietRows rows = quiet_rows(pos, make_piece(s.c, Pawn));
    // Pawns on the promotion-origin rank are left out; their pushes are listed as promotions
    // elsewhere.
    for (Bitboard b = shift(s.pawns & ~s.seventh, s.up) & s.empty; b;) {
        const Square to = pop_lsb(b), from = to - s.up;
        list[n++] = word(from, to) + quiet_score(rows, from, to);
    }
    return n;
}

[[gnu::always_inline]] inline int add_double_steps(const Position& pos, const Side& s, Move* list, int n) {
    const QuietRows rows = quiet_rows(pos, make_piece(s.c, Pawn));
    // Both the intermediate square and the destination must be empty, and the intermediate must
    // lie in third, so only pawns on their second rank double-step.
    for (Bitboard b = shift(shift(s.pawns, s.up) & s.empty & s.third, s.up) & s.empty; b;) {
        const Square to = pop_lsb(b), from = to - 2 * s.up;
        list[n++] = word(from, to, KindDouble) + quiet_score(rows, from, to);
    }
    return n;
}

// The attack set of one piece type, chosen at compile time so that the generators' loops run
// without a branch on the type.
template <int Type>
[[gnu::always_inline]] inline Bitboard attacks_of(Square s, Bitboard occ) {
    // Any Type not listed falls through to the king's table.
    if constexpr (Type == Knight) return KnightAttacks[s];
    else if constexpr (Type == Bishop) return bishop_lookup(s, occ);
    else if constexpr (Type == Rook) return rook_lookup(s, occ);
    else if constexpr (Type == Queen) return queen_lookup(s, occ);
    else return KingAttacks[s];
}

template <int Type>
[[gnu::always_inline]] inline int add_moves_of(const Position& pos, const Side& s, Bitboard targets, bool scored,
                                               Move* list, int n) {
    const Bitboard pieces = pos.pieces[s.c][Type];
    // A side without this piece type returns before the history rows are fetched.
    if (!pieces) return n;
    const QuietRows rows = quiet_rows(pos, make_piece(s.c, Type));
    for (Bitboard b = pieces; b;) {
        const Square from = pop_lsb(b);
        for (Bitboard t = attacks_of<Type>(from, s.occ) & targets; t;) {
            const Square to = pop_lsb(t);
            // With scored false the word carries no ordering score, which is how generate_all
            // calls it.
            list[n++] = word(from, to) + (scored ? quiet_score(rows, from, to) : 0);
        }
    }
    return n;
}

// Knight, bishop, rook, queen and king moves onto the target set, piece by piece.
int add_piece_moves(const Position& pos, const Side& s, Bitboard targets, bool scored, Move* list, int n) {
    n = add_moves_of<Knight>(pos, s, targets, scored, list, n);
    n = add_moves_of<Bishop>(pos, s, targets, scored, list, n);
    n = add_moves_of<Rook>(pos, s, targets, scored, list, n);
    n = add_moves_of<Queen>(pos, s, targets, scored, list, n);
    // The king is handled like any other piece here; whether its destination is attacked is left
    // to make_move.
    return add_moves_of<King>(pos, s, targets, scored, list, n);
}

// Captures by one piece type; a queen's diagonal targets come before its straight ones.
template <int Type>
[[gnu::always_inline]] inline int add_captures_by(const Position& pos, const Side& s, Move* list, int n) {
    // Each piece of the type scans its attack set against enemy-occupied squares only, and every
    // word is scored as a normal capture.
    for (Bitboard b = pos.pieces[s.c][Type]; b;) {
        const Square from = pop_lsb(b);
        auto add = [&](Bitboard targets) {
            for (Bitboard t = targets & s.enemy; t;) {
                const Square to = pop_lsb(t);
                list[n++] = word(from, to) + capture_score(pos, from, to, KindNormal);
            }
        };
        if constexpr (Type == Queen) {
            add(bishop_lookup(from, s.occ));
            add(rook_lookup(from, s.occ));
        } else {
            add(attacks_of<Type>(from, s.occ));
        }
    }
    return n;
}

// ---- evasions -------------------------------------------------------------------------

// Every move of a non-king piece that captures on the square, pawns first.
int add_captures_of(const Position& pos, const Side& s, Square target, Move* list, int n) {
    // A pawn of our colour on square x attacks target exactly when an opponent-colour pawn on
    // target would attack x, so the opponent's pawn table finds our capturers. King captures are
    // not listed here; generate_evasions adds them with its king steps.
    for (Bitboard b = board_tables.pawn_attacks[s.o][target] & s.pawns; b;) {
        const Square from = pop_lsb(b);
        // A capture landing on the last rank becomes every promotion kind rather than a plain
        // move.
        if (bit(target) & s.last) n = add_promotions(list, n, from, target);
        else list[n++] = word(from, target);
    }
    for (Bitboard b = KnightAttacks[target] & pos.pieces[s.c][Knight]; b;) list[n++] = word(pop_lsb(b), target);
    const Bitboard queens = pos.pieces[s.c][Queen];
    // Slider capturers are found by looking outwards from the target through the current
    // occupancy; queens are picked up by both lookups.
    for (Bitboard b = bishop_lookup(target, s.occ) & (pos.pieces[s.c][Bishop] | queens); b;)
        list[n++] = word(pop_lsb(b), target);
    for (Bitboard b = rook_lookup(target, s.occ) & (pos.pieces[s.c][Rook] | queens); b;)
        list[n++] = word(pop_lsb(b), target);
    return n;
}

// Every non-king move onto one of the (empty) squares. Pawns promote only to queen or
// knight here: a rook or bishop that blocks does nothing the queen would not.
int add_interpositions(const Position& pos, const Side& s, Bitboard squares, Move* list, int n) {
    // The squares are empty, so a single push into them is always onto a free square and no
    // capture arises here.
    for (Bitboard b = shift(s.pawns, s.up) & squares; b;) {
        const Square to = pop_lsb(b), from = to - s.up;
        if (bit(to) & s.last) {
            list[n++] = word(from, to, KindPromoQueen);
            list[n++] = word(from, to, KindPromoKnight);
        } else {
            list[n++] = word(from, to);
        }
    }
    // A double step can block too: the first square must be free and on the third rank, the second
    // one of the blocking squares.
    for (Bitboard b = shift(shift(s.pawns, s.up) & s.empty & s.third, s.up) & squares; b;) {
        const Square to = pop_lsb(b);
        list[n++] = word(to - 2 * s.up, to, KindDouble);
    }
    // Pinned pieces are not filtered; a block by a pinned piece is rejected later by make_move.
    for (Bitboard b = pos.pieces[s.c][Knight]; b;) {
        const Square from = pop_lsb(b);
        for (Bitboard t = KnightAttacks[from] & squares; t;) list[n++] = word(from, pop_lsb(t));
    }
    const Bitboard queens = pos.pieces[s.c][Queen];
    for (Bitboard b = pos.pieces[s.c][Bishop] | queens; b;) {
        const Square from = pop_lsb(b);
        for (Bitboard t = bishop_lookup(from, s.occ) & squares; t;) list[n++] = word(from, pop_lsb(t));
    }
    for (Bitboard b = pos.pieces[s.c][Rook] | queens; b;) {
        const Square from = pop_lsb(b);
        for (Bitboard t = rook_lookup(from, s.occ) & squares; t;) list[n++] = word(from, pop_lsb(t));
    }
    return n;
}

// ---- quiet checks ----------------------------------------------------------------------

// Moves of a piece that stands alone between one of our sliders and the enemy king and that
// leave the line. A rook on a diagonal or a bishop on a rank or file leaves it with every move.
void add_discovered_checks(const Position& pos, const Side& s, Square k, bool diagonal, Move* list, int& n) {
    // The line tables narrow the sliders to those sharing a diagonal or a rank or file with the
    // enemy king.
    const Bitboard queens = pos.pieces[s.c][Queen];
    const Bitboard sliders = diagonal ? (pos.pieces[s.c][Bishop] | queens) & DiagonalLines[k]
                                      : (pos.pieces[s.c][Rook] | queens) & StraightLines[k];
    for (Bitboard b = sliders; b;) {
        const Square slider = pop_lsb(b);
        const Bitboard between = Between[slider][k] & s.occ;
        // Lines with nothing between, more than one man between, or a single enemy man between are
        // skipped.
        if (!between || more_than_one(between) || !(between & s.own)) continue;
        const Square from = lsb(between);
        const int type = piece_type(pos.board[from]);
        Bitboard targets = 0;
        if (type == Pawn) {
            // On a straight line a pawn on the king's file stays on it when pushed, so it is
            // skipped; on a rank or a diagonal any push leaves the line.
            if (!diagonal && file_of(from) == file_of(k)) continue;
            const Bitboard one = shift(bit(from), s.up) & s.empty;
            // A pawn on the promotion-origin rank gets no single push here, and the double step is
            // reached only through a free square on the third rank.
            if (!(bit(from) & s.seventh)) targets |= one;
            targets |= shift(one & s.third, s.up) & s.empty;
            for (Bitboard t = targets; t;) {
                const Square to = pop_lsb(t);
                // The kind is KindDouble exactly when the pawn moved two ranks; for White that is
                // a distance of 16.
                list[n++] = word(from, to, to - from == 2 * s.up ? KindDouble : KindNormal);
            }
            continue;
        }
        // Only empty squares are listed, so discovered checks that also capture are not produced.
        // A queen, a rook on a straight line or a bishop on a diagonal gets no moves here.
        if (type == Knight) targets = KnightAttacks[from] & s.empty;
        else if (type == Rook && diagonal) targets = rook_lookup(from, s.occ) & s.empty;
        else if (type == Bishop && !diagonal) targets = bishop_lookup(from, s.occ) & s.empty;
        else if (type == King) targets = KingAttacks[from] & s.empty & ~(diagonal ? DiagonalLines[k] : StraightLines[k]);
        for (Bitboard t = targets; t;) list[n++] = word(from, pop_lsb(t));
    }
}

// The pieces add_discovered_checks moves, so the direct checks do not list them again.
Bitboard discovered_blockers(const Position& pos, const Side& s, Square k) {
    const Bitboard queens = pos.pieces[s.c][Queen];
    Bitboard blockers = 0;
    for (Bitboard b = (pos.pieces[s.c][Bishop] | queens) & DiagonalLines[k]; b;) {
        const Bitboard between = Between[pop_lsb(b)][k] & s.occ;
        // Unlike add_discovered_checks, any single own man between slider and king counts,
        // whatever its type.
        if (between && !more_than_one(between)) blockers |= between & s.own;
    }
    for (Bitboard b = (pos.pieces[s.c][Rook] | queens) & StraightLines[k]; b;) {
        const Bitboard between = Between[pop_lsb(b)][k] & s.occ;
        if (between && !more_than_one(between)) blockers |= between & s.own;
    }
    // Pawns and the king are cleared because only knights and sliders are filtered against this
    // set.
    return blockers & ~s.pawns & ~pos.pieces[s.c][King];
}

// With safe set, destinations attacked by enemy pawns are refused for knights and bishops, and
// those attacked by enemy pawns or knights for rooks and queens. With safe clear every mask is all
// ones, and queens' diagonal checks move from step 6 into step 5.
int generate_quiet_checks(const Position& pos, Move* list, bool safe) {
    const Side s = side_of(pos);
    const Square k = lsb(pos.pieces[s.o][King]);
    int n = 0;
    // 1. Discovered checks.
    add_discovered_checks(pos, s, k, true, list, n);
    add_discovered_checks(pos, s, k, false, list, n);
    const Bitboard used = discovered_blockers(pos, s, k);

    // 2. Pawn pushes onto a square that attacks the king: a pawn a knight's jump away gets
    // there in one step, the others only by the double step.
    const Bitboard second = s.c == White ? Rank2 : Rank7;
    // PawnPushChecks[s.o][k] narrows the pawns to those that a push might bring onto a square
    // attacking k.
    for (Bitboard b = s.pawns & PawnPushChecks[s.o][k]; b;) {
        const Square from = pop_lsb(b), one = from + s.up;
        if (KnightAttacks[k] & bit(from)) {
            // A pawn on the promotion-origin rank is skipped, since that push would be a
            // promotion, and the square ahead must be empty.
            if (!(bit(from) & s.seventh) && !pos.board[one]) list[n++] = word(from, one);
        } else if ((bit(from) & second) && !pos.board[one] && !pos.board[one + s.up]) {
            list[n++] = word(from, one + s.up, KindDouble);
        }
    }

    // The enemy pawn and knight attack sets are built once and shared by all the piece steps
    // below.
    const Bitboard enemy_pawn_attacks = pawn_set_attacks(s.o, pos.pieces[s.o][Pawn]);
    Bitboard enemy_knight_attacks = 0;
    for (Bitboard b = pos.pieces[s.o][Knight]; b;) enemy_knight_attacks |= KnightAttacks[pop_lsb(b)];
    const Bitboard pawn_safe = safe ? ~enemy_pawn_attacks : ~Bitboard(0);
    const Bitboard minor_safe = safe ? ~(enemy_pawn_attacks | enemy_knight_attacks) : ~Bitboard(0);

    // 3. Knight checks.
    for (Bitboard b = pos.pieces[s.c][Knight] & ~used; b;) {
        const Square from = pop_lsb(b);
        // A knight checks from the squares it can reach that a knight on k would also reach; only
        // empty ones are listed, so checking captures are not produced here.
        for (Bitboard t = KnightAttacks[from] & KnightAttacks[k] & s.empty & pawn_safe; t;)
            list[n++] = word(from, pop_lsb(t));
    }
    // 4. Rooks and queens onto the king's rank or file.
    const Bitboard straight = rook_lookup(k, s.occ) & s.empty & minor_safe;
    // Queens that block a discovered line are dropped here and in the later steps too.
    const Bitboard queens = pos.pieces[s.c][Queen] & ~used;
    for (Bitboard b = (pos.pieces[s.c][Rook] & ~used) | queens; b;) {
        const Square from = pop_lsb(b);
        // The loop mixes rooks and queens, so each piece's type picks its lookup; a queen may
        // reach the king's rank or file diagonally.
        const int type = piece_type(pos.board[from]);
        for (Bitboard t = slider_attacks(type, from, s.occ) & straight; t;) list[n++] = word(from, pop_lsb(t));
    }
    // 5. Bishops (and, in the plain variant, queens) onto the king's diagonals.
    const Bitboard diagonal = bishop_lookup(k, s.occ) & s.empty;
    // When safe, queens are left out here and handled in step 6 with the stricter mask; otherwise
    // they share this loop with bishops.
    for (Bitboard b = (pos.pieces[s.c][Bishop] & ~used) | (safe ? 0 : queens); b;) {
        const Square from = pop_lsb(b);
        const int type = piece_type(pos.board[from]);
        for (Bitboard t = slider_attacks(type, from, s.occ) & diagonal & pawn_safe; t;)
            list[n++] = word(from, pop_lsb(t));
    }
    // 6. Queens onto the king's diagonals, where neither pawns nor knights guard the square.
    if (safe)
        for (Bitboard b = queens; b;) {
            const Square from = pop_lsb(b);
            // queen_lookup lets a queen reach a diagonal checking square along a rank or file as
            // well.
            for (Bitboard t = queen_lookup(from, s.occ) & diagonal & minor_safe; t;) list[n++] = word(from, pop_lsb(t));
        }
    return n;
}

}  // namespace

// Uses the position's real occupancy; generate_evasions calls attacks_with directly to leave out
// its king.
Bitboard attacks_by(const Position& pos, int color) { return attacks_with(pos, color, pos.occupied); }

bool king_attacked(const Position& pos, int color) {
    // The king square comes from the lowest bit of the colour's king set.
    return square_attacked(pos, lsb(pos.pieces[color][King]), color ^ 1);
}

// Only castling and quiet pawn pushes get quiet scores here. Piece moves are listed unscored onto
// any square the side to move does not hold, captures included.
int generate_all(const Position& pos, Move* list) {
    const Side s = side_of(pos);
    int n = 0;
    // 1. Pushes onto the last rank, all four promotions.
    for (Bitboard b = shift(s.pawns & s.seventh, s.up) & s.empty; b;) {
        const Square to = pop_lsb(b);
        n = add_promotions(list, n, to - s.up, to);
    }
    // 2. Castling.
    n = generate_castling(pos, list, n);
    // 3. Pawn captures, the lower-file direction first.
    for (const int d : {s.cap_low, s.cap_high})
        for (Bitboard b = pawn_targets(s.pawns, d) & (s.enemy | pos.ep_square); b;) {
            const Square to = pop_lsb(b), from = to - d;
            // Capture-promotions get every promotion kind.
            if (bit(to) & s.last) n = add_promotions(list, n, from, to);
            else list[n++] = word(from, to, bit(to) & pos.ep_square ? KindEnPassant : KindNormal);
        }
    // 4. Single pushes; 5. pieces; 6. double steps.
    n = add_single_pushes(pos, s, list, n);
    n = add_piece_moves(pos, s, ~s.own, false, list, n);
    return add_double_steps(pos, s, list, n);
}

// Every word carries capture_score. Only queen promotions and knight promotions that give check on
// arrival are listed; generate_quiets lists the rest, so each promotion appears in exactly one of
// the two lists.
int generate_tactical(const Position& pos, Move* list) {
    const Side s = side_of(pos);
    const Square enemy_king = lsb(pos.pieces[s.o][King]);
    int n = 0;
    // 1. Pawn captures; on the last rank the queen, and the knight only when it checks.
    for (const int d : {s.cap_low, s.cap_high})
        for (Bitboard b = pawn_targets(s.pawns, d) & (s.enemy | pos.ep_square); b;) {
            const Square to = pop_lsb(b), from = to - d;
            if (bit(to) & s.last) {
                list[n++] = word(from, to, KindPromoQueen) + capture_score(pos, from, to, KindPromoQueen);
                // KnightAttacks[to] holding the enemy king means the new knight checks at once.
                if (KnightAttacks[to] & bit(enemy_king))
                    list[n++] = word(from, to, KindPromoKnight) + capture_score(pos, from, to, KindPromoKnight);
            } else {
                const int kind = bit(to) & pos.ep_square ? KindEnPassant : KindNormal;
                list[n++] = word(from, to, kind) + capture_score(pos, from, to, kind);
            }
        }
    // 2. Pushes onto the last rank, the same two promotions.
    for (Bitboard b = shift(s.pawns & s.seventh, s.up) & s.empty; b;) {
        const Square to = pop_lsb(b), from = to - s.up;
        list[n++] = word(from, to, KindPromoQueen) + capture_score(pos, from, to, KindPromoQueen);
        if (KnightAttacks[to] & bit(enemy_king))
            list[n++] = word(from, to, KindPromoKnight) + capture_score(pos, from, to, KindPromoKnight);
    }
    // 3. Piece captures.
    n = add_captures_by<Knight>(pos, s, list, n);
    n = add_captures_by<Bishop>(pos, s, list, n);
    n = add_captures_by<Rook>(pos, s, list, n);
    n = add_captures_by<Queen>(pos, s, list, n);
    return add_captures_by<King>(pos, s, list, n);
}

int generate_quiets(const Position& pos, Move* list) {
    const Side s = side_of(pos);
    const Square enemy_king = lsb(pos.pieces[s.o][King]);
    // Castling comes first, then single pushes, piece moves onto empty squares only and double
    // steps, each with its quiet score; the under-promotions after them are left unscored.
    int n = generate_castling(pos, list, 0);
    n = add_single_pushes(pos, s, list, n);
    n = add_piece_moves(pos, s, s.empty, true, list, n);
    n = add_double_steps(pos, s, list, n);
    // The promotions generate_tactical leaves out: knights that do not check, rooks, bishops.
    auto under_promotions = [&](Square from, Square to) {
        // The knight is skipped exactly when generate_tactical already listed it, which keeps the
        // two lists disjoint.
        if (!(KnightAttacks[to] & bit(enemy_king))) list[n++] = word(from, to, KindPromoKnight);
        list[n++] = word(from, to, KindPromoRook);
        list[n++] = word(from, to, KindPromoBishop);
    };
    for (Bitboard b = shift(s.pawns & s.seventh, s.up) & s.empty; b;) {
        const Square to = pop_lsb(b);
        under_promotions(to - s.up, to);
    }
    for (const int d : {s.cap_low, s.cap_high})
        for (Bitboard b = pawn_targets(s.pawns & s.seventh, d) & s.enemy; b;) {
            const Square to = pop_lsb(b);
            under_promotions(to - d, to);
        }
    return n;
}

int generate_evasions(const Position& pos, Move* list) {
    const Side s = side_of(pos);
    const Square k = lsb(pos.pieces[s.c][King]);
    int n = 0;
    // KnightAttacks and our own colour's pawn table, read from the king's square, locate enemy
    // knights and pawns that give check.
    const Bitboard knights = KnightAttacks[k] & pos.pieces[s.o][Knight];
    const Bitboard pawns = board_tables.pawn_attacks[s.c][k] & pos.pieces[s.o][Pawn];
    // A knight or pawn checker cannot be blocked, so only its capture is listed. Once one is
    // found, slider checks are not looked at, and lsb takes one checker when the set holds more.
    if (knights) {
        n = add_captures_of(pos, s, lsb(knights), list, n);
    } else if (pawns) {
        n = add_captures_of(pos, s, lsb(pawns), list, n);
        // Any en-passant capture is added as well, since the checking pawn may be the one that
        // just made a double step.
        if (pos.ep_square) {
            const Square to = lsb(pos.ep_square);
            for (Bitboard b = board_tables.pawn_attacks[s.o][to] & s.pawns; b;) list[n++] = word(pop_lsb(b), to, KindEnPassant);
        }
    } else {
        const Bitboard queens = pos.pieces[s.o][Queen];
        const Bitboard diagonal = bishop_lookup(k, s.occ) & (pos.pieces[s.o][Bishop] | queens);
        const Bitboard straight = rook_lookup(k, s.occ) & (pos.pieces[s.o][Rook] | queens);
        // With no contact checker, each checking slider gets its captures and blocks; in double
        // check these moves are still listed, and make_move rejects those that leave the king
        // attacked.
        for (const Bitboard checkers : {diagonal, straight})
            for (Bitboard b = checkers; b;) {
                const Square checker = pop_lsb(b);
                n = add_captures_of(pos, s, checker, list, n);
                n = add_interpositions(pos, s, Between[checker][k], list, n);
            }
    }
    // The king steps off; squares behind it on a checking line count as attacked.
    const Bitboard unsafe = attacks_with(pos, s.o, s.occ ^ bit(k));
    for (Bitboard t = KingAttacks[k] & ~s.own & ~unsafe; t;) list[n++] = word(k, pop_lsb(t));
    return n;
}

int generate_checks_safe(const Position& pos, Move* list) { return generate_quiet_checks(pos, list, true); }
int generate_checks(const Position& pos, Move* list) { return generate_quiet_checks(pos, list, false); }

// Checks a move word from outside the current generation, such as a stored one, against the
// position.
bool is_pseudo_legal(const Position& pos, Move m) {
    // Any ordering score above the 16-bit move is discarded first.
    m &= 0xffff;
    // The null move and words with the top bit of the 16 set are refused.
    if (!m || (m & 0x8000)) return false;
    const int kind = move_kind(m);
    const Square from = move_from(m), to = move_to(m);
    const int c = side_to_move(pos);
    if (kind == KindCastle) {
        // Castling is tested by regenerating this side's castles and comparing words; two slots
        // are enough because the loop visits two rights per colour.
        Move list[2];
        const int n = generate_castling(pos, list, 0);
        for (int i = 0; i < n; ++i)
            if ((list[i] & 0xffff) == m) return true;
        return false;
    }
    if (kind == KindEnPassant)
        return pos.ep_square == bit(to) && pos.board[from] == make_piece(c, Pawn) && (board_tables.pawn_attacks[c][from] & bit(to));
    const Piece piece = pos.board[from];
    // The source must hold a man of the side to move, and a destination holding one of ours is
    // refused.
    if (!piece || piece_color(piece) != c) return false;
    if (pos.board[to] && piece_color(pos.board[to]) == c) return false;
    const int type = piece_type(piece);
    if (type != Pawn) {
        // Men other than pawns accept only KindNormal, since castling was handled above.
        if (kind != KindNormal) return false;
        if (type == Knight) return (KnightAttacks[from] & bit(to)) != 0;
        if (type == King) return (KingAttacks[from] & bit(to)) != 0;
        // A slider needs to on one of its lines from from and nothing occupied in Between.
        const Bitboard lines = type == Bishop ? DiagonalLines[from] : type == Rook ? StraightLines[from] : QueenLines[from];
        return (lines & bit(to)) && !(Between[from][to] & pos.occupied);
    }
    const bool last = (bit(to) & (c == White ? Rank8 : Rank1)) != 0;
    // A pawn move must carry a promotion kind exactly when it ends on the last rank; this relies
    // on every kind from KindPromoQueen up being a promotion.
    if (last != (kind >= KindPromoQueen)) return false;
    const int up = c == White ? 8 : -8;
    // An occupied destination, by now always an enemy man, needs a diagonal pawn capture and any
    // kind but KindDouble.
    if (pos.board[to]) return kind != KindDouble && (board_tables.pawn_attacks[c][from] & bit(to));
    // A blocked square directly ahead rules out both the single and the double push.
    if (pos.board[from + up]) return false;
    if (to == from + up) return kind != KindDouble;
    const Bitboard second = c == White ? Rank2 : Rank7;
    // A double step must cover two ranks from the second rank; for White, from square 12 to 28
    // passes 20, which the earlier test found empty.
    return kind == KindDouble && to == from + 2 * up && (bit(from) & second);
}
