// FEN reading and writing, castling geometry, move text, the move tokens of the "position"
// command, the "attacks" line, and a fuzz run of garbled texts and tokens.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/keys.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "engine/option_vars.h"
#include "support/board_fixture.h"

namespace {

// Maps a two-character square name to its 0..63 index, file first and then rank times eight, so
// "e4" gives 4 + 8*3 = 28. It does not check its input and expects a lower-case file letter
// followed by a rank digit.
Square sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// Takes the position by value, so the caller's copy keeps its en-passant target. Clearing
// ep_square and recomputing from scratch gives the key the position would have with no en-passant
// term, which the tests compare against.
Key key_without_ep(Position pos) {
    pos.ep_square = 0;
    compute_keys(pos);
    return pos.key;
}

// The castling geometry as it stands, to compare before and after a refused FEN.
struct GeometrySnapshot {
    CastlingGeometry g;
    // Compares raw bytes rather than member by member, so a change to any table inside the
    // geometry makes two snapshots differ.
    bool operator==(const GeometrySnapshot& o) const { return std::memcmp(&g, &o.g, sizeof g) == 0; }
};
// Copies the global geometry as it stands when called. A later FEN read overwrites the global, not
// this copy.
GeometrySnapshot geometry_snapshot() { return GeometrySnapshot{castling_geometry}; }

}  // namespace

TEST(Fen, StartPosition) {
    // With no thread tables in place, the reader leaves the history pointers null, which the
    // checks below rely on.
    ScopedThreadTables none(false);
    // An empty text reads as the start position. The key checks below show it matches both a
    // from-scratch key and the key read from StartFen.
    const Position pos = fen_position("");
    EXPECT_EQ(pos.castling_lost, 0);
    EXPECT_EQ(pos.ply, 0);
    EXPECT_EQ(pos.in_check, 0);
    EXPECT_EQ(pos.piece_count, 32);
    // ep_square is a bitboard mask, not a square index: no target is 0, and a target is
    // bit(square), as in the en-passant test below.
    EXPECT_EQ(pos.ep_square, 0u);
    EXPECT_EQ(pos.last_move, 0u);
    EXPECT_EQ(pos.rule50, 0);
    EXPECT_EQ(pos.butterfly_history, nullptr);
    EXPECT_EQ(pos.cont_history, nullptr);
    Position fresh = pos;
    compute_keys(fresh);
    EXPECT_EQ(pos.key, fresh.key);
    EXPECT_EQ(pos.key, fen_position(StartFen).key);
    EXPECT_EQ(pos.board[sq("e1")], make_piece(White, King));
    EXPECT_EQ(pos.board[sq("d8")], make_piece(Black, Queen));
    EXPECT_EQ(castling_geometry.king_square[White], sq("e1"));
    EXPECT_EQ(castling_geometry.king_square[Black], sq("e8"));
    // Rook slots are ordered white king-side, white queen-side, black king-side, black queen-side.
    // Slot i stands for castling bit 1<<i, so h1 is 1, a1 is 2, h8 is 4 and a8 is 8.
    const Square rooks[4] = {sq("h1"), sq("a1"), sq("h8"), sq("a8")};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(castling_geometry.rook_square[i], rooks[i]);
    // loss[] holds the rights cleared when a piece moves from or to a square. e1 clears both white
    // bits (1|2 = 3); a8 clears only slot 3, which is 8.
    EXPECT_EQ(castling_geometry.loss[sq("e1")], 3);
    EXPECT_EQ(castling_geometry.loss[sq("a8")], 8);
    // safe[0] holds the squares the white king crosses castling short, including its start; all of
    // them must be unattacked.
    EXPECT_EQ(castling_geometry.safe[0], bit(sq("e1")) | bit(sq("f1")) | bit(sq("g1")));
    EXPECT_EQ(castling_geometry.empty[1] & castling_geometry.keep[1], bit(sq("b1")) | bit(sq("c1")) | bit(sq("d1")));
}

// With a main thread present, the reader points the position's history, continuation and cache
// pointers at thread 0's tables. Both continuation pointers start at entry 0.
TEST(Fen, TablePointersFollowTheMainThread) {
    ScopedThreadTables tables(true);
    const Position pos = fen_position(StartFen);
    SearchThread& t = *tables.thread();
    EXPECT_EQ(pos.butterfly_history, &t.butterfly_history);
    EXPECT_EQ(pos.cont_history, &t.continuation_history[0]);
    EXPECT_EQ(pos.prev_cont_history, &t.continuation_history[0]);
    EXPECT_EQ(pos.eval_cache, t.eval_cache);
    EXPECT_EQ(pos.thread_id, 0);
}

TEST(Fen, EnPassantTargetOnlyWhenAPawnCanTake) {
    // No white pawn beside e5: no target and no key term, but the double step is remembered.
    const Position a = fen_position("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    EXPECT_EQ(a.ep_square, 0u);
    EXPECT_EQ(a.key, key_without_ep(a));
    EXPECT_EQ(a.last_move, make_move_word(sq("e7"), sq("e5")));

    const Position b = fen_position("rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 2");
    EXPECT_EQ(b.ep_square, bit(sq("e6")));
    // The en-passant key term is the ZobristPiece entry at [1][0] for the target square, XORed
    // into the key. The from-scratch key must include the same term.
    EXPECT_EQ(b.key, key_without_ep(b) ^ ZobristPiece[1][0][sq("e6")]);
    Position fresh = b;
    compute_keys(fresh);
    EXPECT_EQ(b.key, fresh.key);

    // A black target with white to move, a missing pawn or a bad rank count as "-".
    for (const char* fen : {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e3",
                            "rnbqkbnr/pppp1ppp/8/3P4/8/8/PPP1PPPP/RNBQKBNR w KQkq e6",
                            "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e5",
                            "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq z6"}) {
        // Unlike the first case, an unusable target here also leaves last_move at 0, so no double
        // step is recorded.
        const Position p = fen_position(fen);
        EXPECT_EQ(p.ep_square, 0u) << fen;
        EXPECT_EQ(p.last_move, 0u) << fen;
    }
}

// The move counters are never read: rule50 stays 0 and ply is only 0 or 1, so its parity gives the
// side to move.
TEST(Fen, CountersAreIgnoredAndPlyFollowsTheSide) {
    const Position w = fen_position("4k3/8/8/8/8/8/8/4K3 w - - 37 80");
    const Position b = fen_position("4k3/8/8/8/8/8/8/4K3 b - - 37 80");
    EXPECT_EQ(w.rule50, 0);
    EXPECT_EQ(w.ply, 0);
    EXPECT_EQ(b.ply, 1);
    // A "-" field gives 15, all four castling bits lost.
    EXPECT_EQ(w.castling_lost, 15);
}

// Here KQkq picks the outermost rook on each side of the king. With the king on c1, that is f1 and
// b1.
TEST(Fen, Chess960RooksByOutermostRookOrByFile) {
    const Position a = fen_position("nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w KQkq - 0 1");
    const GeometrySnapshot ga = geometry_snapshot();
    EXPECT_EQ(castling_geometry.rook_square[0], sq("f1"));
    EXPECT_EQ(castling_geometry.rook_square[1], sq("b1"));
    EXPECT_EQ(castling_geometry.rook_square[2], sq("f8"));
    EXPECT_EQ(castling_geometry.rook_square[3], sq("b8"));
    EXPECT_EQ(castling_geometry.loss[sq("c1")], 3);
    EXPECT_EQ(castling_geometry.loss[sq("f8")], 4);
    // King c1 to g1 and rook f1 to f1: everything from c1 to g1 must be empty, c1..g1 safe.
    EXPECT_EQ(castling_geometry.empty[0], 0x7cULL);
    EXPECT_EQ(castling_geometry.safe[0], 0x7cULL);
    const Position b = fen_position("nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w BFbf - 0 1");
    // Naming the rook files (BFbf) must give the very same geometry, key and rights as KQkq.
    EXPECT_TRUE(geometry_snapshot() == ga);
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.castling_lost, b.castling_lost);
    EXPECT_EQ(b.castling_lost, 0);
}

TEST(Fen, InnerRookByFileLetter) {
    // Rooks on a1 and b1 for a king on c1: "Q" names the outer rook, "B" the inner one.
    fen_position("4k3/8/8/8/8/8/8/RRK5 w Q - 0 1");
    EXPECT_EQ(castling_geometry.rook_square[1], sq("a1"));
    fen_position("4k3/8/8/8/8/8/8/RRK5 w B - 0 1");
    EXPECT_EQ(castling_geometry.rook_square[1], sq("b1"));
}

TEST(Fen, CastlingRightsThatCannotBePlayedAreIgnored) {
    const struct {
        const char* fen;
        int lost;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w KQkq -", 15},         // no rooks at all
        {"r3k2r/8/8/8/8/8/4K3/R6R w KQkq -", 3},       // white king off its first rank
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkqX-q -", 0},    // stray characters do nothing
        {"r3k2r/8/8/8/8/8/8/R3K2R w E -", 15},         // the king's own file
        {"r3k2r/8/8/8/8/8/8/R3K2R w G -", 15},         // no rook on g1
        {"r3k2r/8/8/8/8/8/8/R3K2R w Hh -", 10},        // file letters for the outer rooks
    };
    // Each value is the mask of rights lost. 3 means both white bits are gone. 10 (2|8) means both
    // queen-side rights are lost, so "Hh" keeps only the king-side ones. In the stray-characters
    // case the repeated 'q' changes nothing, so the value is 0.
    for (const auto& c : cases) EXPECT_EQ(fen_position(c.fen).castling_lost, c.lost) << c.fen;
}

TEST(Fen, RefusesPlacementsTheSearchCannotHandle) {
    const Position before = fen_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    const GeometrySnapshot g = geometry_snapshot();
    // The last, uncommented entry is another side-not-to-move check: the rook on e7 gives check to
    // e8 with white to move.
    const char* refused[] = {
        "4k3/8/8/8/8/8/8/4KK2 w - -",                          // two white kings
        "8/8/8/8/8/8/8/4K3 w - -",                             // no black king
        "4k3/8/8/8/8/8/8/8 b - -",                             // no white king
        "4k3/8/8/8/8/QQQQQQQQ/PPPPPPPP/QQQQK3 w - -",           // 21 white men
        "P3k3/8/8/8/8/8/8/4K3 w - -",                          // pawn on the last rank
        "4k3/8/8/8/8/8/8/p3K3 w - -",                          // pawn on the first rank
        "4k2R/8/8/8/8/8/8/4K3 w - -",                          // black in check, white to move
        "4k3/4R3/8/8/8/8/8/4K3 w - -",
    };
    for (const char* fen : refused) {
        // Each attempt starts from a fresh copy, so any partial write by a refused read would show
        // in the byte comparison.
        Position pos = before;
        EXPECT_FALSE(set_position(pos, fen)) << fen;
        EXPECT_EQ(std::memcmp(&pos, &before, sizeof pos), 0) << fen;
        EXPECT_TRUE(geometry_snapshot() == g) << fen;
    }
    Position pos;
    // Seven queens, eight pawns and the king make exactly 16 white men, which is accepted where 21
    // is refused.
    EXPECT_TRUE(set_position(pos, "4k3/pppppppp/8/8/8/QQQQQQQ1/PPPPPPPP/4K3 w - -"));  // 16 men is fine
    EXPECT_TRUE(set_position(pos, "4k2R/8/8/8/8/8/8/4K3 b - -"));                     // side to move in check
    EXPECT_EQ(pos.in_check, 1);
}

TEST(FenDeathTest, BadSideToMoveEndsTheProgram) {
    Position pos;
    // EXPECT_EXIT runs the call in a child process and matches the message as a regular expression
    // against its stderr. The side field is quoted with the whole FEN.
    EXPECT_EXIT(set_position(pos, "4k3/8/8/8/8/8/8/4K3 x - -"), testing::ExitedWithCode(1),
                "Error in ctm for fen \"4k3/8/8/8/8/8/8/4K3 x - -\"");
    // A missing side field takes the same exit path; only the message prefix is matched here.
    EXPECT_EXIT(set_position(pos, "4k3/8/8/8/8/8/8/4K3"), testing::ExitedWithCode(1), "Error in ctm");
}

TEST(Fen, WriterRoundTrip) {
    // The writer emits only four fields, placement, side, castling and en passant, and drops the
    // move counters.
    EXPECT_EQ(position_to_fen(fen_position(StartFen)), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                            "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - -", "4k3/8/8/8/8/8/8/4K3 w - -"})
        EXPECT_EQ(position_to_fen(fen_position(fen)), fen);
    // An unusable en-passant target is not written.
    EXPECT_EQ(position_to_fen(fen_position("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6")),
              "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -");
    // After the king-side rook moves only Qkq remain.
    const Position pos = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    Position a, b, c;
    ASSERT_TRUE(apply_move_text(pos, a, "g2g3"));
    ASSERT_TRUE(apply_move_text(a, b, "a7a6"));
    // h1h2 is refused because the white pawn still stands on h2. c is then written by the next,
    // legal token.
    ASSERT_TRUE(apply_move_text(b, c, "h1h2") == false);
    ASSERT_TRUE(apply_move_text(b, c, "g1f3"));
    Position d, e;
    ASSERT_TRUE(apply_move_text(c, d, "a6a5"));
    ASSERT_TRUE(apply_move_text(d, e, "h1g1"));
    EXPECT_EQ(position_to_fen(e), "rnbqkbnr/1ppppppp/8/p7/8/5NP1/PPPPPP1P/RNBQKBR1 b Qkq -");
}

TEST(MoveText, WordsAndCastlingNotation) {
    // A zero move word prints as "0000".
    EXPECT_EQ(move_to_text(0), "0000");
    EXPECT_EQ(move_to_text(make_move_word(sq("e2"), sq("e4"), KindDouble)), "e2e4");
    EXPECT_EQ(move_to_text(make_move_word(sq("e7"), sq("e8"), KindPromoQueen)), "e7e8q");
    EXPECT_EQ(move_to_text(make_move_word(sq("a2"), sq("a1"), KindPromoKnight)), "a2a1n");
    EXPECT_EQ(move_to_text(make_move_word(sq("b7"), sq("c8"), KindPromoRook)), "b7c8r");
    EXPECT_EQ(move_to_text(make_move_word(sq("b7"), sq("a8"), KindPromoBishop)), "b7a8b");
    // Bits from 16 up are ignored when printing, so only the low 16 bits carry the move.
    EXPECT_EQ(move_to_text(make_move_word(sq("e2"), sq("e4")) | 0x12340000u), "e2e4");  // score ignored
    // Castling is encoded as the king moving onto its own rook's square. Standard notation prints
    // the king's destination (g1, c8); Chess960 notation prints the rook square.
    const Move short_castle = make_move_word(sq("e1"), sq("h1"), KindCastle);
    const Move long_castle = make_move_word(sq("e8"), sq("a8"), KindCastle);
    {
        ScopedChess960 off(false);
        EXPECT_EQ(move_to_text(short_castle), "e1g1");
        EXPECT_EQ(move_to_text(long_castle), "e8c8");
    }
    {
        ScopedChess960 on(true);
        EXPECT_EQ(move_to_text(short_castle), "e1h1");
        EXPECT_EQ(move_to_text(long_castle), "e8a8");
        EXPECT_EQ(move_to_text(make_move_word(sq("b1"), sq("a1"), KindCastle)), "b1a1");
    }
    // moves_to_text stops at the first zero word, so a2a3 after it is never written.
    const Move pv[] = {make_move_word(sq("e2"), sq("e4")), make_move_word(sq("e7"), sq("e5")), 0,
                       make_move_word(sq("a2"), sq("a3"))};
    EXPECT_EQ(moves_to_text(pv), "e2e4 e7e5");
    Move long_pv[70];
    for (Move& m : long_pv) m = make_move_word(sq("a1"), sq("a2"));
    // Output is capped at 64 moves: 64 four-character words and 63 separating spaces give 64*5 - 1
    // = 319 characters, with no trailing space.
    EXPECT_EQ(moves_to_text(long_pv).size(), 64u * 5 - 1);
}

TEST(MoveText, ApplyTokens) {
    ScopedChess960 off(false);
    const struct {
        const char* fen;
        const char* token;
        const char* result;  // FEN after the move, or nullptr when nothing is applied
    } cases[] = {
        {StartFen, "e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
        {StartFen, "E2E4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
        {StartFen, "g1f3", "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq -"},
        {StartFen, "e2e5", nullptr},
        {StartFen, "e9e9", nullptr},
        {StartFen, "i1a1", nullptr},
        {StartFen, "a0a1", nullptr},
        {StartFen, "e2", nullptr},
        {StartFen, "ab", nullptr},
        {StartFen, "", nullptr},
        {StartFen, "0000", nullptr},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", "r3k2r/8/8/8/8/8/8/2KR3R b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1h1", nullptr},  // 960 notation while it is off
        {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6", "d5e6",
         "rnbqkbnr/pppp1ppp/4P3/8/8/8/PPP1PPPP/RNBQKBNR b KQkq -"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8n", "N3k3/8/8/8/8/8/8/4K3 b - -"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8Q", "Q3k3/8/8/8/8/8/8/4K3 b - -"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8", nullptr},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8x", nullptr},
    };
    for (const auto& c : cases) {
        const Position pos = fen_position(c.fen);
        // Zero-initialised so an unapplied token leaves a known child behind.
        Position child{};
        testing::internal::CaptureStderr();
        const bool applied = apply_move_text(pos, child, c.token);
        const std::string err = testing::internal::GetCapturedStderr();
        // None of these tokens matches a generated move that then proves illegal, so nothing may
        // be reported. Upper-case squares and promotion letters are accepted.
        EXPECT_EQ(err, "") << c.token;
        EXPECT_EQ(applied, c.result != nullptr) << c.fen << " " << c.token;
        if (applied && c.result) {
            EXPECT_EQ(position_to_fen(child), c.result) << c.token;
        }
    }
}

TEST(MoveText, ApplyTokensInChess960Notation) {
    ScopedChess960 on(true);
    const Position pos = fen_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    Position child;
    // With Chess960 notation on, only the king-takes-rook form is read, so e1g1 matches nothing.
    EXPECT_FALSE(apply_move_text(pos, child, "e1g1"));
    ASSERT_TRUE(apply_move_text(pos, child, "e1h1"));
    EXPECT_EQ(position_to_fen(child), "r3k2r/8/8/8/8/8/8/R4RK1 b kq -");
    // King on b1 with rooks on a1 and h1. Castling long with b1a1 puts the king on c1 and the rook
    // on d1; both white rights go, and black has no rooks, so the field becomes "-".
    const Position b1 = fen_position("1k6/8/8/8/8/8/8/RK5R w AH -");
    ASSERT_TRUE(apply_move_text(b1, child, "b1a1"));
    EXPECT_EQ(position_to_fen(child), "1k6/8/8/8/8/8/8/2KR3R b - -");
}

TEST(MoveText, IllegalMatchReportsAndCheckIsSet) {
    // The bishop on d2 is pinned to its king by the bishop on b4.
    const Position pos = fen_position("4k3/8/8/8/1b6/8/3B4/4K3 w - -");
    Position child;
    testing::internal::CaptureStderr();
    // The token matches a generated bishop move but make_move refuses it because of the pin. Only
    // then is the report printed, with the token as the user typed it.
    EXPECT_FALSE(apply_move_text(pos, child, "D2E3"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot execute move D2E3\n");
    // Capturing the pinner is legal, and it leaves black's king on e8 unattacked.
    ASSERT_TRUE(apply_move_text(pos, child, "d2b4"));
    EXPECT_EQ(child.in_check, 0);
    const Position rook = fen_position("4k3/8/8/8/8/8/8/R3K3 w - -");
    ASSERT_TRUE(apply_move_text(rook, child, "a1a8"));
    EXPECT_EQ(child.in_check, 1);
    EXPECT_EQ(child.ply, 1);
    // previous holds the parent's address, not a copy, so the link is only valid while that parent
    // object lives.
    EXPECT_EQ(child.previous, &rook);
}

TEST(AttacksCommand, DumpLine) {
    const std::string start = attacks_dump(fen_position(StartFen));
    // White pawns hit the third rank; rooks b1, a2, g1, h2; king d1 f1 d2 e2 f2; no passers.
    EXPECT_EQ(start.rfind("16711680 ", 0), 0u) << start;
    unsigned long long v[14];
    ASSERT_EQ(std::sscanf(start.c_str(), "%llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0],
                          &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13]),
              14);
    EXPECT_EQ(v[3], (1ULL << 1) | (1ULL << 8) | (1ULL << 6) | (1ULL << 15));
    // 14376 = d1 (8) + f1 (32) + d2 (2048) + e2 (4096) + f2 (8192).
    EXPECT_EQ(v[5], 14376u);
    // Bits 40 to 47 form the sixth rank, the squares black's pawns attack.
    EXPECT_EQ(v[6], 0x0000ff0000000000ULL);
    EXPECT_EQ(v[12], 0u);
    EXPECT_EQ(v[13], 0u);
    // The line ends with a final 0 field, a space and a newline.
    EXPECT_EQ(start.substr(start.size() - 3), "0 \n");
    // a2 and h2 are passed; d4 and e6 stop each other through their attacks.
    const std::string pass = attacks_dump(fen_position("4k3/8/4p3/8/3P4/8/P6p/4K3 w - -"));
    ASSERT_EQ(std::sscanf(pass.c_str(), "%llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0],
                          &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13]),
              14);
    // 1<<8 is a2, white's passer; 1<<15 below is h2, black's.
    EXPECT_EQ(v[12], 1ULL << 8);
    EXPECT_EQ(v[13], 1ULL << 15);
}

TEST(Fen, FuzzedTextsAndTokensNeverBreakAnything) {
    init_board_tables();
    // A fixed seed makes every run test the same texts.
    std::mt19937 rng(20261211);
    // The alphabet mixes FEN letters, digits, separators, whitespace and two non-ASCII bytes.
    const std::string alphabet = "pnbrqkPNBRQK12345678/-/wbKQkqABCDEFGHabcdefgh xX09\t\xff\x80";
    const std::string good = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string placement;
        // Odd rounds garble up to five characters of a valid placement. Blanks become '8' so the
        // placement stays a single field.
        if (i % 2) {
            placement = good;
            for (int k = rng() % 6; k > 0; --k) placement[rng() % placement.size()] = alphabet[rng() % alphabet.size()];
            for (char& ch : placement)
                if (ch == ' ' || ch == '\t') ch = '8';
        } else {
            // Even rounds build up to 79 random characters. Blanks become '/' for the same reason.
            for (int k = rng() % 80; k > 0; --k) {
                const char ch = alphabet[rng() % alphabet.size()];
                placement += ch == ' ' || ch == '\t' ? '/' : ch;
            }
        }
        if (placement.empty()) placement.push_back('8');  // an empty field would make the side the placement
        std::string fen = placement;
        // The side field is always w or b, so the fatal side-to-move path is never reached here.
        fen.append(rng() % 2 ? " w " : " b ");
        // Up to five castling characters; zero leaves an empty field between two spaces.
        for (int k = rng() % 6; k > 0; --k) fen += "KQkqAHah-x"[rng() % 10];
        fen += ' ';
        for (int k = rng() % 3; k > 0; --k) fen += alphabet[rng() % alphabet.size()];
        Position pos;
        if (!set_position(pos, fen.c_str())) continue;
        ++accepted;
        Move list[MaxMoves];
        // The generator must never write past the MaxMoves list.
        const int n = generate_all(pos, list);
        ASSERT_LE(n, MaxMoves);
        for (int k = 0; k < 3; ++k) {
            std::string token;
            for (int len = rng() % 7; len > 0; --len) token += alphabet[rng() % alphabet.size()];
            // When any move exists, the first of the three tokens is a generated move's text, so
            // applying is exercised as well as refusal.
            if (n && k == 0) token = move_to_text(list[rng() % n]);
            Position child;
            // Captures stderr only to keep reports of illegal matches out of the test output.
            testing::internal::CaptureStderr();
            if (apply_move_text(pos, child, token.c_str())) {
                Position fresh = child;
                compute_keys(fresh);
                EXPECT_EQ(child.key, fresh.key) << fen << " " << token;
            }
            testing::internal::GetCapturedStderr();
        }
        Position again;
        // The writer's output must always read back, and it must give the same board.
        ASSERT_TRUE(set_position(again, position_to_fen(pos).c_str())) << fen;
        EXPECT_EQ(std::memcmp(again.board, pos.board, 64), 0) << fen;
    }
    // More than 1000 of the 20000 texts must be accepted, so the checks above run on a real
    // sample.
    EXPECT_GT(accepted, 1000);
}
