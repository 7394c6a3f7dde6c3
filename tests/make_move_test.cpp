// Copy-make: incremental state against a recount at every node of small trees (with random
// piece-square values), the special moves, the null move, table pointers and node counting,
// and the draw rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/keys.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/eval_tables.h"
#include "support/board_fixture.h"

namespace {

// File from the letter, rank from the digit: e2 = 4 + 8 × 1 = 12.
Square sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// Fills PSQ with random lane values for the lifetime of the object.
class RandomPsq {
public:
    // The real table is copied out first. The fixed seed 77 makes every run draw the same values.
    RandomPsq() {
        std::memcpy(saved_, PSQ, sizeof saved_);
        std::mt19937 rng(77);
        std::uniform_int_distribution<int> lane(-200000, 200000);
        for (auto& color : PSQ)
            for (auto& type : color)
                for (PackedScore& s : type) s = make_packed(lane(rng), lane(rng));
    }
    // Puts the saved table back so later tests evaluate with the real values.
    ~RandomPsq() { std::memcpy(PSQ, saved_, sizeof saved_); }

private:
    PackedScore saved_[2][8][64];
};

// Fills psq and phase by a full recount, so the root already agrees with the sums that
// expect_consistent recomputes.
Position root_with_sums(const char* fen) {
    Position pos = fen_position(fen);
    pos.psq = psq_sum(pos);
    pos.phase = int16_t(phase_sum(pos));
    return pos;
}

// Recomputes every key on a copy and compares it with the incrementally kept one. It then checks
// psq (only the bits under PackedMask), phase, piece count, occupancy and each bitboard bit
// against the board array. ASSERT stops at the first mismatch, and the FEN in the message names
// the node.
void expect_consistent(const Position& pos) {
    Position fresh = pos;
    compute_keys(fresh);
    const std::string fen = position_to_fen(pos);
    ASSERT_EQ(pos.key, fresh.key) << fen;
    ASSERT_EQ(pos.pawn_key, fresh.pawn_key) << fen;
    ASSERT_EQ(pos.material_key, fresh.material_key) << fen;
    ASSERT_EQ(pos.tb_material_key, fresh.tb_material_key) << fen;
    ASSERT_EQ(pos.psq & PackedMask, psq_sum(pos)) << fen;
    ASSERT_EQ(pos.phase, phase_sum(pos)) << fen;
    ASSERT_EQ(pos.piece_count, popcount(pos.occupied)) << fen;
    ASSERT_EQ(pos.occupied, pos.pieces[White][AllPieces] | pos.pieces[Black][AllPieces]) << fen;
    for (Square s = 0; s < 64; ++s) {
        const Piece p = pos.board[s];
        for (int c = 0; c < 2; ++c)
            for (int t = Pawn; t <= King; ++t)
                ASSERT_EQ((pos.pieces[c][t] >> s) & 1, Bitboard(p == make_piece(c, t))) << fen << " square " << s;
    }
}

}  // namespace

TEST(MakeMove, IncrementalStateEqualsARecountAfterEveryMove) {
    RandomPsq psq;
    const struct {
        const char* fen;
        int depth;
        bool chess960;
    } trees[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3, false},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, false},
        {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 4, false},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 3, true},
        {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", 3, true},
    };
    for (const auto& t : trees) {
        // The last two trees are walked with Chess960 castling rules on.
        ScopedChess960 mode(t.chess960);
        int nodes = 0;
        walk_tree(root_with_sums(t.fen), t.depth, [&](const Position& pos) {
            ++nodes;
            expect_consistent(pos);
            // Every node below the root must be one ply deeper than its parent, have no static
            // eval yet, and record as moved piece whatever stood on the from-square in the parent.
            if (pos.previous) {
                ASSERT_EQ(pos.ply, pos.previous->ply + 1);
                ASSERT_EQ(pos.static_eval, StaticEvalUnset);
                ASSERT_EQ(pos.moved_piece, pos.previous->board[move_from(pos.last_move)]);
            }
        });
        // More than 1000 nodes shows that the walk really descended to the requested depth.
        EXPECT_GT(nodes, 1000) << t.fen;
    }
}

// ep_square is a bitboard. After e2e4 it holds e3 only when a black pawn stands beside e4, as the
// d4 pawn does here.
TEST(MakeMove, DoubleStepSetsTheTargetOnlyBesideAnEnemyPawn) {
    const Position start = root_with_sums(StartFen);
    Position child;
    ASSERT_TRUE(make_move(start, child, make_move_word(sq("e2"), sq("e4"), KindDouble)));
    EXPECT_EQ(child.ep_square, 0u);
    expect_consistent(child);
    const Position d4 = root_with_sums("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq -");
    ASSERT_TRUE(make_move(d4, child, make_move_word(sq("e2"), sq("e4"), KindDouble)));
    EXPECT_EQ(child.ep_square, bit(sq("e3")));
    expect_consistent(child);
    // A pawn on the far side of the board does not count (no wrap from the h-file to the a-file).
    const Position wrap = fen_position("4k3/8/8/8/p7/8/7P/4K3 w - -");
    ASSERT_TRUE(make_move(wrap, child, make_move_word(sq("h2"), sq("h4"), KindDouble)));
    EXPECT_EQ(child.ep_square, 0u);
}

TEST(MakeMove, EnPassantCapture) {
    const Position pos = root_with_sums("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    ASSERT_EQ(pos.ep_square, bit(sq("d6")));
    Position child;
    ASSERT_TRUE(make_move(pos, child, make_move_word(sq("e5"), sq("d6"), KindEnPassant)));
    // Although a pawn is taken, captured_type is 0 for en passant; the piece count still drops by
    // one, d5 empties and the clock resets.
    EXPECT_EQ(child.captured_type, 0);
    EXPECT_EQ(child.piece_count, pos.piece_count - 1);
    EXPECT_EQ(child.rule50, 0);
    EXPECT_EQ(child.board[sq("d5")], 0);
    EXPECT_EQ(child.board[sq("d6")], make_piece(White, Pawn));
    EXPECT_EQ(child.ep_square, 0u);
    expect_consistent(child);
}

TEST(MakeMove, NullMove) {
    Position pos = root_with_sums("rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6");
    // rule50 and in_check are set by hand to check that the null move increments the clock and
    // clears the flag.
    pos.rule50 = 7;
    pos.in_check = 1;  // a stale flag is cleared
    Position child;
    ASSERT_TRUE(make_move(pos, child, 0));
    // The key changes by exactly these three entries, the last of them for the e6 en-passant
    // square that the child loses.
    EXPECT_EQ(child.key, pos.key ^ ZobristPiece[0][0][0] ^ ZobristPiece[0][0][1] ^ ZobristPiece[1][0][sq("e6")]);
    EXPECT_EQ(child.ep_square, 0u);
    EXPECT_EQ(child.ply, pos.ply + 1);
    EXPECT_EQ(child.rule50, 8);
    EXPECT_EQ(child.in_check, 0);
    EXPECT_EQ(child.last_move, 0u);
    EXPECT_EQ(child.pawn_key, pos.pawn_key);
    // The null move leaves the board bytes identical.
    EXPECT_EQ(std::memcmp(child.board, pos.board, 64), 0);
    expect_consistent(child);
}

TEST(MakeMove, PinnedPieceLeavingItsLineIsIllegal) {
    // The knight on e2 is pinned by the e7 rook. A rook on e2 may move along the e-file but not
    // off it.
    const Position pos = fen_position("4k3/4r3/8/8/8/8/4N3/4K3 w - -");
    Position child;
    EXPECT_FALSE(make_move(pos, child, make_move_word(sq("e2"), sq("c3"))));
    const Position rook = fen_position("4k3/4r3/8/8/8/8/4R3/4K3 w - -");
    EXPECT_TRUE(make_move(rook, child, make_move_word(sq("e2"), sq("e5"))));
    EXPECT_FALSE(make_move(rook, child, make_move_word(sq("e2"), sq("d2"))));
}

TEST(MakeMove, Castling) {
    ScopedChess960 off(false);
    const Position pos = root_with_sums("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    Position child;
    // Castling is written as the king taking its own rook: e1 to h1 puts the king on g1 and the
    // rook on f1, and the clock is not reset.
    ASSERT_TRUE(make_move(pos, child, make_move_word(sq("e1"), sq("h1"), KindCastle)));
    EXPECT_EQ(child.board[sq("g1")], make_piece(White, King));
    EXPECT_EQ(child.board[sq("f1")], make_piece(White, Rook));
    EXPECT_EQ(child.board[sq("e1")], 0);
    EXPECT_EQ(child.board[sq("h1")], 0);
    EXPECT_EQ(child.castling_lost, 3);
    EXPECT_EQ(child.rule50, 1);
    EXPECT_EQ(child.moved_type, King);
    expect_consistent(child);
}

TEST(MakeMove, Chess960CastlingWithPiecesAlreadyInPlace) {
    ScopedChess960 on(true);
    // King b1, rook a1, queen side: the king goes to c1 and the rook to d1.
    const Position b1 = root_with_sums("4k3/8/8/8/8/8/8/RK6 w A - 0 1");
    Position child;
    ASSERT_TRUE(make_move(b1, child, make_move_word(sq("b1"), sq("a1"), KindCastle)));
    EXPECT_EQ(child.board[sq("c1")], make_piece(White, King));
    EXPECT_EQ(child.board[sq("d1")], make_piece(White, Rook));
    EXPECT_EQ(child.board[sq("a1")] | child.board[sq("b1")], 0);
    expect_consistent(child);
    // King g1, rook h1, king side: the king stays, the rook goes to f1.
    const Position g1 = root_with_sums("4k3/8/8/8/8/8/8/6KR w H - 0 1");
    ASSERT_TRUE(make_move(g1, child, make_move_word(sq("g1"), sq("h1"), KindCastle)));
    EXPECT_EQ(child.board[sq("g1")], make_piece(White, King));
    EXPECT_EQ(child.board[sq("f1")], make_piece(White, Rook));
    EXPECT_EQ(child.board[sq("h1")], 0);
    expect_consistent(child);
    // King f1, rook g1: the two swap squares.
    const Position f1 = root_with_sums("4k3/8/8/8/8/8/8/5KR1 w G - 0 1");
    ASSERT_TRUE(make_move(f1, child, make_move_word(sq("f1"), sq("g1"), KindCastle)));
    EXPECT_EQ(child.board[sq("g1")], make_piece(White, King));
    EXPECT_EQ(child.board[sq("f1")], make_piece(White, Rook));
    expect_consistent(child);
    // The rook on b1 shields the king's destination c1 from the rook on a1 until it moves.
    const Position shield = fen_position("4k3/8/8/8/8/8/8/rRK5 w B - 0 1");
    EXPECT_TRUE(is_pseudo_legal(shield, make_move_word(sq("c1"), sq("b1"), KindCastle)));
    // make_move returns false for a castle that is_pseudo_legal accepted, so the check on the
    // king's destination happens when the move is made.
    EXPECT_FALSE(make_move(shield, child, make_move_word(sq("c1"), sq("b1"), KindCastle)));
}

TEST(MakeMove, PromotionWithCapture) {
    // a7xb8 promoting to a knight: the rook is recorded as captured, three pieces remain and the
    // clock resets.
    const Position pos = root_with_sums("1r2k3/P7/8/8/8/8/8/4K3 w - -");
    Position child;
    ASSERT_TRUE(make_move(pos, child, make_move_word(sq("a7"), sq("b8"), KindPromoKnight)));
    EXPECT_EQ(child.board[sq("b8")], make_piece(White, Knight));
    EXPECT_EQ(child.captured_type, Rook);
    EXPECT_EQ(child.piece_count, 3);
    EXPECT_EQ(child.rule50, 0);
    expect_consistent(child);
}

// Each successful make_move counts one node on the thread. Continuation rows are piece × 64 +
// to-square, a null move takes row 0, and each child's second row is its parent's first.
TEST(MakeMove, ThreadTablesAndNodeCounter) {
    ScopedThreadTables tables(true);
    SearchThread& t = *tables.thread();
    const Position pos = fen_position(StartFen);
    Position a, b, c;
    ASSERT_TRUE(make_move(pos, a, make_move_word(sq("g1"), sq("f3"))));
    EXPECT_EQ(t.nodes.load(), 1u);
    EXPECT_EQ(a.cont_history, &t.continuation_history[make_piece(White, Knight) * 64 + sq("f3")]);
    EXPECT_EQ(a.prev_cont_history, &t.continuation_history[0]);
    ASSERT_TRUE(make_move(a, b, make_move_word(sq("e7"), sq("e5"), KindDouble)));
    EXPECT_EQ(b.prev_cont_history, a.cont_history);
    ASSERT_TRUE(make_move(b, c, 0));
    EXPECT_EQ(c.cont_history, &t.continuation_history[0]);
    EXPECT_EQ(c.prev_cont_history, b.cont_history);
    EXPECT_EQ(t.nodes.load(), 3u);
    // Once stop_flag is set, make_move still plays the move, but the counter stays at 3.
    t.stop_flag.store(1);
    ASSERT_TRUE(make_move(c, a, make_move_word(sq("b1"), sq("c3"))));
    EXPECT_EQ(t.nodes.load(), 3u);
}

// With rule50 at 100 the checked side is mated, so there is no fifty-move draw; at 101 it is a
// draw regardless. With h7 empty the king escapes, so 100 already draws and 99 does not.
TEST(DrawRules, FiftyMovesAndMateOnTheLastMove) {
    // Black is mated by the rook on a8; with the king able to escape it is a draw.
    Position mated = fen_position("R5k1/5ppp/8/8/8/8/8/6K1 b - -");
    ASSERT_EQ(mated.in_check, 1);
    mated.rule50 = 100;
    EXPECT_FALSE(fifty_move_draw(mated));
    mated.rule50 = 101;
    EXPECT_TRUE(fifty_move_draw(mated));
    Position escape = fen_position("R5k1/5pp1/8/8/8/8/8/6K1 b - -");
    escape.rule50 = 100;
    EXPECT_TRUE(fifty_move_draw(escape));
    escape.rule50 = 99;
    EXPECT_FALSE(fifty_move_draw(escape));
}

TEST(DrawRules, RepetitionThroughThePreviousChain) {
    // The knights go out and back twice, so chain[4] repeats chain[0], chain[5] repeats chain[1],
    // and chain[8] repeats both chain[4] and chain[0]. The second argument of is_repetition is the
    // number of earlier occurrences required.
    const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"};
    Position chain[9];
    chain[0] = fen_position(StartFen);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(apply_move_text(chain[i], chain[i + 1], moves[i]));
    EXPECT_FALSE(is_repetition(chain[3], 1));
    EXPECT_TRUE(is_repetition(chain[4], 1));
    EXPECT_FALSE(is_repetition(chain[4], 2));
    EXPECT_TRUE(is_repetition(chain[5], 1));  // after g1f3 again
    EXPECT_TRUE(is_repetition(chain[8], 2));
    // A pawn move resets the clock: nothing before it counts.
    Position reset = chain[8];
    // rule50 = 3 lets the search look back only three plies, one short of the matching chain[4].
    reset.rule50 = 3;
    EXPECT_FALSE(is_repetition(reset, 1));
}
