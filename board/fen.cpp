// board/fen.cpp: the FEN reader and writer with Chess960 castling, the game's castling
// geometry, coordinate move text, the move tokens of the "position" command and the
// "attacks" diagnostic line.
#include "board/fen.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/board_settings.h"
#include "board/geometry.h"
#include "board/keys.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/thread_tables.h"

CastlingGeometry castling_geometry;

namespace {

// The geometry is built here first and published only when the whole FEN is accepted, so a
// refused text leaves the current game's castling rules untouched.
struct Geometry {
    Square rook[4];
    uint8_t loss[64];
    Bitboard empty[4];
    Bitboard safe[4];
    Square king[2];
};

// Wider than the protocol's token separators (engine/uci.h): a FEN also comes from files and
// tools, where a form feed or vertical tab between fields is still only space.
bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }
const char* skip_blanks(const char* p) {
    while (is_blank(*p)) ++p;
    return p;
}
const char* skip_word(const char* p) {
    while (*p && !is_blank(*p)) ++p;
    return p;
}

// Squares from a to b inclusive, a <= b, on one rank.
Bitboard span(Square a, Square b) {
    Bitboard m = 0;
    for (Square s = a; s <= b; ++s) m |= bit(s);
    return m;
}
Square min4(Square a, Square b, Square c, Square d) {
    const Square x = a < b ? a : b, y = c < d ? c : d;
    return x < y ? x : y;
}
Square max4(Square a, Square b, Square c, Square d) {
    const Square x = a > b ? a : b, y = c > d ? c : d;
    return x > y ? x : y;
}

int piece_letter_type(char ch) {
    switch (ch | 0x20) {
        case 'p': return Pawn;
        case 'n': return Knight;
        case 'b': return Bishop;
        case 'r': return Rook;
        case 'q': return Queen;
        case 'k': return King;
        default: return 0;
    }
}

// Every character either places a piece or skips squares; running off the board places
// nothing, so no text can write outside the 64 squares.
const char* read_placement(Position& pos, const char* p) {
    int i = 0;
    for (; *p && !is_blank(*p); ++p) {
        const char ch = *p;
        if (ch == '/') {
            i = (i + 7) & ~7;
        } else if (ch >= '0' && ch <= '9') {
            i += ch - '0';
        } else {
            const int type = piece_letter_type(ch);
            if (type && i < 64) {
                const int color = ch >= 'a' ? Black : White;
                const Square s = i ^ 56;
                pos.board[s] = uint8_t(make_piece(color, type));
                pos.pieces[color][type] |= bit(s);
            }
            ++i;
        }
    }
    return p;
}

// Placements the search cannot handle: a missing or extra king would break every king
// lookup, more than 16 men a side could overflow the move lists, pawns on the edge ranks
// would push off the board, and a side that can take the king is not a chess position.
bool searchable(const Position& pos) {
    constexpr Bitboard EdgeRanks = 0xff000000000000ffULL;
    for (int c = 0; c < 2; ++c) {
        if (popcount(pos.pieces[c][King]) != 1) return false;
        if (popcount(pos.pieces[c][AllPieces]) > 16) return false;
        if (pos.pieces[c][Pawn] & EdgeRanks) return false;
    }
    return !king_attacked(pos, side_to_move(pos) ^ 1);
}

// The outermost rook on each side of the king on the colour's first rank: the scan from the
// h-file stops at the king or a rook, the scan from the a-file stops before that square.
void find_castling_rooks(const Position& pos, int color, Square& short_rook, Square& long_rook) {
    const Square base = color == White ? 0 : 56;
    const uint8_t rook = uint8_t(make_piece(color, Rook)), king = uint8_t(make_piece(color, King));
    short_rook = long_rook = -1;
    Square stop = base + 8;
    for (Square s = base + 7; s >= base; --s)
        if (pos.board[s] == rook || pos.board[s] == king) {
            if (pos.board[s] == rook) short_rook = s;
            stop = s;
            break;
        }
    for (Square s = base; s < stop; ++s)
        if (pos.board[s] == rook || pos.board[s] == king) {
            if (pos.board[s] == rook) long_rook = s;
            break;
        }
}

// Grants one castling right. A right is only granted for a king on its first rank and an own
// rook on the named square of that rank on the named side: anything else could not be played
// and would make the castling move conjure a rook.
void grant_castling(Position& pos, Geometry& g, int color, bool short_side, Square rook) {
    const Square base = color == White ? 0 : 56, king = g.king[color];
    if (rook < 0 || rank_of(king) != rank_of(base) || rank_of(rook) != rank_of(base)) return;
    if (pos.board[rook] != make_piece(color, Rook) || (rook > king) != short_side) return;
    const int index = color * 2 + (short_side ? 0 : 1);
    const Square king_to = base + (short_side ? 6 : 2), rook_to = base + (short_side ? 5 : 3);
    g.rook[index] = rook;
    g.loss[rook] = uint8_t(1 << index);
    pos.castling_lost &= uint8_t(~(1 << index));
    g.empty[index] = span(min4(king, rook, king_to, rook_to), max4(king, rook, king_to, rook_to));
    g.safe[index] = span(king < king_to ? king : king_to, king > king_to ? king : king_to);
}

const char* read_castling(Position& pos, Geometry& g, const char* p) {
    Square rooks[2][2];
    find_castling_rooks(pos, White, rooks[White][0], rooks[White][1]);
    find_castling_rooks(pos, Black, rooks[Black][0], rooks[Black][1]);
    for (; *p && !is_blank(*p); ++p) {
        const char ch = *p;
        if (ch == 'K') grant_castling(pos, g, White, true, rooks[White][0]);
        else if (ch == 'Q') grant_castling(pos, g, White, false, rooks[White][1]);
        else if (ch == 'k') grant_castling(pos, g, Black, true, rooks[Black][0]);
        else if (ch == 'q') grant_castling(pos, g, Black, false, rooks[Black][1]);
        else if (ch >= 'A' && ch <= 'H') {
            const Square rook = ch - 'A';
            grant_castling(pos, g, White, file_of(rook) > file_of(g.king[White]), rook);
        } else if (ch >= 'a' && ch <= 'h') {
            const Square rook = 56 + ch - 'a';
            grant_castling(pos, g, Black, file_of(rook) > file_of(g.king[Black]), rook);
        }
    }
    return p;
}

// The target square T lies behind a pawn that has just made its double step. Only a target
// that fits the side to move, with the pawn in place and its path empty, is taken; the
// en-passant key term is added only when a pawn of the side to move stands beside the
// pawn, so positions that differ only in an unusable target share their key.
void read_en_passant(Position& pos, const char* p) {
    if (p[0] < 'a' || p[0] > 'h' || (p[1] != '3' && p[1] != '6')) return;
    const int stm = side_to_move(pos), them = stm ^ 1;
    const Square target = (p[0] - 'a') + 8 * (p[1] - '1');
    if (rank_of(target) != (stm == White ? 5 : 2)) return;
    const int forward = them == White ? 8 : -8;  // direction the double-stepping pawn went
    const Square pawn = target + forward, origin = target - forward;
    if (pos.board[pawn] != make_piece(them, Pawn) || pos.board[target] || pos.board[origin]) return;
    pos.last_move = make_move_word(origin, pawn);
    const Bitboard beside = ((bit(pawn) << 1) & NotFileA) | ((bit(pawn) >> 1) & NotFileH);
    if (beside & pos.pieces[stm][Pawn]) {
        pos.ep_square = bit(target);
        pos.key ^= ZobristPiece[1][0][target];
    }
}

void publish(const Geometry& g) {
    for (int i = 0; i < 4; ++i) {
        castling_geometry.rook_square[i] = g.rook[i];
        castling_geometry.empty[i] = g.empty[i];
        castling_geometry.safe[i] = g.safe[i];
        castling_geometry.keep[i] = ~(bit(g.rook[i]) | bit(g.king[i / 2]));
    }
    std::memcpy(castling_geometry.loss, g.loss, sizeof castling_geometry.loss);
    castling_geometry.king_square[White] = g.king[White];
    castling_geometry.king_square[Black] = g.king[Black];
}

}  // namespace

bool set_position(Position& out, const char* text) {
    char fen[255];
    std::snprintf(fen, sizeof fen, "%s", text && *text ? text : StartFen);

    Position pos;
    std::memset(&pos, 0, sizeof pos);
    attach_thread_tables(pos, 0);
    pos.castling_lost = 15;

    const char* p = read_placement(pos, skip_blanks(fen));
    for (int c = 0; c < 2; ++c)
        for (int t = Pawn; t <= King; ++t) pos.pieces[c][AllPieces] |= pos.pieces[c][t];
    pos.occupied = pos.pieces[White][AllPieces] | pos.pieces[Black][AllPieces];

    p = skip_blanks(p);
    if (*p != 'w' && *p != 'b') {
        std::fprintf(stderr, "Error in ctm for fen \"%s\"", fen);
        std::exit(1);
    }
    pos.ply = *p == 'b';
    p = skip_blanks(skip_word(p));
    if (!searchable(pos)) return false;

    Geometry g{};
    g.rook[0] = 7, g.rook[1] = 0, g.rook[2] = 63, g.rook[3] = 56;
    g.king[White] = lsb(pos.pieces[White][King]);
    g.king[Black] = lsb(pos.pieces[Black][King]);
    g.loss[g.king[White]] = 3;
    g.loss[g.king[Black]] = 12;
    p = skip_blanks(read_castling(pos, g, p));

    pos.piece_count = popcount(pos.occupied);
    pos.in_check = king_attacked(pos, side_to_move(pos));
    compute_keys(pos);
    read_en_passant(pos, p);

    publish(g);
    out = pos;
    return true;
}

void move_text(Move m, char out[6]) {
    m &= 0xffff;
    if (!m) {
        std::memcpy(out, "0000", 5);
        return;
    }
    const Square from = move_from(m);
    Square to = move_to(m);
    const int kind = move_kind(m);
    // The king's own destination in normal chess; the rook's square when the GUI speaks 960.
    if (kind == KindCastle && !board_settings.chess960) to = (to & 56) | (file_of(to) > file_of(from) ? 6 : 2);
    out[0] = char('a' + file_of(from));
    out[1] = char('1' + rank_of(from));
    out[2] = char('a' + file_of(to));
    out[3] = char('1' + rank_of(to));
    out[4] = kind >= KindPromoQueen ? "qnrb"[kind - KindPromoQueen] : '\0';
    out[5] = '\0';
}

std::string move_to_text(Move m) {
    char text[6];
    move_text(m, text);
    return text;
}

std::string moves_to_text(const Move* moves) {
    std::string out;
    for (int i = 0; i < 64 && moves[i]; ++i) {
        if (i) out += ' ';
        out += move_to_text(moves[i]);
    }
    return out;
}

std::string position_to_fen(const Position& pos) {
    static constexpr char Letters[] = " PNBRQK  pnbrqk ";
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int run = 0;
        for (int file = 0; file < 8; ++file) {
            const int piece = pos.board[rank * 8 + file];
            if (!piece) {
                ++run;
                continue;
            }
            if (run) fen += char('0' + run);
            run = 0;
            fen += Letters[piece & 15];
        }
        if (run) fen += char('0' + run);
        if (rank) fen += '/';
    }
    fen += side_to_move(pos) == White ? " w " : " b ";
    const size_t before = fen.size();
    for (int i = 0; i < 4; ++i)
        if (!(pos.castling_lost & (1 << i))) fen += "KQkq"[i];
    if (fen.size() == before) fen += '-';
    fen += ' ';
    const int stm = side_to_move(pos);
    if (pos.ep_square && (board_tables.pawn_attacks[stm ^ 1][lsb(pos.ep_square)] & pos.pieces[stm][Pawn])) {
        const Square s = lsb(pos.ep_square);
        fen += char('a' + file_of(s));
        fen += char('1' + rank_of(s));
    } else {
        fen += '-';
    }
    return fen;
}

namespace {

bool same_text_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = *a >= 'A' && *a <= 'Z' ? char(*a | 0x20) : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? char(*b | 0x20) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// The move word a coordinate token names, or 0 when the token does not start with two
// squares of the board: only then may its characters index anything.
Move word_from_text(const Position& pos, const char* token) {
    for (int i = 0; i < 4; ++i) {
        const char lo = i % 2 ? '1' : 'a';
        if (token[i] < lo || token[i] > lo + 7) return 0;
    }
    const Square from = (token[0] - 'a') + 8 * (token[1] - '1');
    const Square to = (token[2] - 'a') + 8 * (token[3] - '1');
    Move m = make_move_word(from, to);
    if (pos.board[from] == make_piece(side_to_move(pos), Pawn) && (from - to == 16 || to - from == 16))
        m |= Move(KindDouble) << 12;
    switch (token[4]) {
        case 'q': m |= Move(KindPromoQueen) << 12; break;
        case 'n': m |= Move(KindPromoKnight) << 12; break;
        case 'r': m |= Move(KindPromoRook) << 12; break;
        case 'b': m |= Move(KindPromoBishop) << 12; break;
        default: break;
    }
    return m;
}

}  // namespace

bool apply_move_text(const Position& pos, Position& child, const char* token) {
    bool applied = false;
    const Move direct = word_from_text(pos, token);
    if (direct && is_pseudo_legal(pos, direct) && make_move(pos, child, direct)) applied = true;
    if (!applied) {
        // Castling, en passant and texts in other cases reach a move only through its text.
        Move list[MaxMoves];
        const int n = generate_all(pos, list);
        for (int i = 0; i < n && !applied; ++i) {
            const Move m = list[i] & 0xffff;
            char text[6];
            move_text(m, text);
            if (!same_text_ignoring_case(text, token)) continue;
            if (make_move(pos, child, m)) applied = true;
            else std::fprintf(stderr, "Cannot execute move %s\n", token);
        }
    }
    if (applied) child.in_check = king_attacked(child, side_to_move(child));
    return applied;
}

namespace {

// Passed pawns of colour c.
Bitboard passed_pawns(const Position& pos, int c) {
    const Bitboard pawns = pos.pieces[White][Pawn] | pos.pieces[Black][Pawn];
    Bitboard passed = 0;
    for (Bitboard b = pos.pieces[c][Pawn]; b;) {
        const Square s = pop_lsb(b);
        if (is_passed_pawn(c, s, pawns, pos.pieces[c ^ 1][Pawn])) passed |= bit(s);
    }
    return passed;
}

}  // namespace

std::string attacks_dump(const Position& pos) {
    Bitboard sets[14] = {};
    for (int c = 0; c < 2; ++c) {
        Bitboard* a = sets + 6 * c;
        a[0] = pawn_set_attacks(c, pos.pieces[c][Pawn]);
        for (Bitboard b = pos.pieces[c][Knight]; b;) a[1] |= KnightAttacks[pop_lsb(b)];
        for (Bitboard b = pos.pieces[c][Bishop]; b;) a[2] |= bishop_attacks(pop_lsb(b), pos.occupied);
        for (Bitboard b = pos.pieces[c][Rook]; b;) a[3] |= rook_attacks(pop_lsb(b), pos.occupied);
        for (Bitboard b = pos.pieces[c][Queen]; b;) a[4] |= queen_attacks(pop_lsb(b), pos.occupied);
        for (Bitboard b = pos.pieces[c][King]; b;) a[5] |= KingAttacks[pop_lsb(b)];
    }
    sets[12] = passed_pawns(pos, White);
    sets[13] = passed_pawns(pos, Black);
    std::string line;
    for (const Bitboard b : sets) {
        char number[24];
        std::snprintf(number, sizeof number, "%" PRIu64 " ", b);
        line += number;
    }
    line += '\n';
    return line;
}
