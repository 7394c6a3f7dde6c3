// Move generation: the listed edge cases, and properties checked at every node of small trees:
// the generators partition the moves, evasions and quiet checks are sound and complete where
// they promise to be, the pseudo-legality test agrees with the generator for every word, and
// gives_check agrees with the board after the move.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "engine/option_vars.h"
#include "support/board_fixture.h"

namespace {

// Turns an algebraic name into a square index as file plus 8 times rank; for example "e3" gives 4
// + 8 * 2 = 20. It expects a lowercase file and a rank digit and does no checking.
Square sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// Fills a MaxMoves array from the given generator and keeps only the low 16 bits of each word,
// dropping anything the generator stores above them. That way the results compare directly with
// words built by make_move_word.
std::vector<Move> moves_of(int (*gen)(const Position&, Move*), const Position& pos) {
    Move list[MaxMoves];
    const int n = gen(pos, list);
    std::vector<Move> out;
    for (int i = 0; i < n; ++i) out.push_back(list[i] & 0xffff);
    return out;
}

// Takes its argument by value and sorts the copy, so two move lists can be compared without regard
// to generation order.
std::vector<Move> sorted(std::vector<Move> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Legality is whatever make_move reports; the child position is thrown away.
bool legal(const Position& pos, Move m) {
    Position child;
    return make_move(pos, child, m);
}

// An illegal move never counts as a check here. For a legal move it tests the king of the side to
// move in the child, which is the opponent of the mover.
bool checks_after(const Position& pos, Move m) {
    Position child;
    if (!make_move(pos, child, m)) return false;
    return king_attacked(child, side_to_move(child));
}

// Returns the number of occurrences rather than a yes or no, so a move listed twice shows up as 2.
int count(const std::vector<Move>& v, Move m) { return int(std::count(v.begin(), v.end(), m)); }

// One walk: the root FEN, how many plies walk_tree descends, and whether the walk runs in Chess960
// mode.
struct TreeCase {
    const char* fen;
    int depth;
    bool chess960;
};
// Depths stay at 1 to 3 because every node of each walk runs the property checks below. The eighth
// root uses HFhf castling letters and is the only one walked in Chess960 mode.
const TreeCase Trees[] = {
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 2, false},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 2, false},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, false},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 3, false},
    {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 3, false},
    {"2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 3, false},
    {"8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 3, false},
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 2, true},
    {"r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4", 1, false},
};

template <typename F>
void for_each_node(F&& check) {
    for (const TreeCase& t : Trees) {
        // The mode object lives for the whole walk of one tree, so every node of that tree is
        // generated under the same variant setting.
        ScopedChess960 mode(t.chess960);
        walk_tree(fen_position(t.fen), t.depth, check);
    }
}

}  // namespace

TEST(MoveGen, StartPositionCounts) {
    const Position pos = fen_position(StartFen);
    EXPECT_EQ(moves_of(generate_all, pos).size(), 20u);
    // In the start position no move captures or promotes, so all 20 moves are quiet.
    EXPECT_EQ(moves_of(generate_tactical, pos).size(), 0u);
    EXPECT_EQ(moves_of(generate_quiets, pos).size(), 20u);
}

TEST(MoveGen, PromotionKindsAreSplitBetweenTacticalAndQuiet) {
    const Move kinds[4] = {make_move_word(sq("a7"), sq("a8"), KindPromoQueen),
                           make_move_word(sq("a7"), sq("a8"), KindPromoKnight),
                           make_move_word(sq("a7"), sq("a8"), KindPromoRook),
                           make_move_word(sq("a7"), sq("a8"), KindPromoBishop)};
    // The enemy king on b6 or c7 is attacked by a knight on a8; on e8 it is not.
    for (const char* fen : {"4k3/P7/8/8/8/8/8/4K3 w - -", "8/P7/1k6/8/8/8/8/4K3 w - -", "8/P1k5/8/8/8/8/8/4K3 w - -"}) {
        const Position pos = fen_position(fen);
        // The first FEN has its black king on e8, where a knight on a8 gives no check. In the
        // other two the king stands on b6 or c7, both a knight's move from a8.
        const bool knight_checks = pos.board[sq("e8")] == 0;
        const auto all = moves_of(generate_all, pos), tactical = moves_of(generate_tactical, pos),
                   quiet = moves_of(generate_quiets, pos);
        for (const Move m : kinds) EXPECT_EQ(count(all, m), 1) << fen;
        // A queen promotion is always tactical. A knight promotion is tactical only when it
        // checks, and otherwise goes to the quiet list.
        EXPECT_EQ(count(tactical, kinds[0]), 1) << fen;
        EXPECT_EQ(count(tactical, kinds[1]), knight_checks ? 1 : 0) << fen;
        EXPECT_EQ(count(quiet, kinds[1]), knight_checks ? 0 : 1) << fen;
        EXPECT_EQ(count(quiet, kinds[2]) + count(quiet, kinds[3]), 2) << fen;
        EXPECT_EQ(count(quiet, kinds[0]) + count(tactical, kinds[2]) + count(tactical, kinds[3]), 0) << fen;
    }
}

TEST(MoveGen, EvasionsCaptureAKnightCheckerWithoutAKnownLastMove) {
    // Knight f3 checks; the pawn g2 and the queen d1 can take it, the king steps to d2, e2 or f1.
    const Position pos = fen_position("4k3/8/8/8/8/5n2/6P1/3QK3 w - -");
    ASSERT_EQ(pos.in_check, 1);
    // The FEN reader leaves last_move at 0, so the evasion generator must find the checking knight
    // from the board alone.
    ASSERT_EQ(pos.last_move, 0u);
    const auto ev = moves_of(generate_evasions, pos);
    EXPECT_EQ(count(ev, make_move_word(sq("g2"), sq("f3"))), 1);
    EXPECT_EQ(count(ev, make_move_word(sq("d1"), sq("f3"))), 1);
    EXPECT_EQ(count(ev, make_move_word(sq("e1"), sq("f2"))), 1);
    EXPECT_EQ(count(ev, make_move_word(sq("d1"), sq("d2"))), 0);  // a knight check cannot be blocked
}

TEST(MoveGen, DoubleCheckLeavesOnlyKingMoves) {
    // Knight on f3 and rook on e8 both give check; the bishop could take the knight.
    const Position pos = fen_position("4r1k1/8/8/8/8/5n2/8/2B1K3 w - -");
    ASSERT_EQ(pos.in_check, 1);
    int legal_count = 0;
    for (const Move m : moves_of(generate_evasions, pos)) {
        Position child;
        // The evasion list is pseudo-legal; only moves that make_move accepts are required to be
        // king moves.
        if (!make_move(pos, child, m)) continue;
        ++legal_count;
        EXPECT_EQ(move_from(m), sq("e1")) << move_to_text(m);
    }
    EXPECT_EQ(legal_count, 3);  // d1, f1 and f2; d2 and e2 stay in check
}

TEST(MoveGen, InterposingPromotionsAreQueenAndKnightOnly) {
    // The rook on a8 checks along the eighth rank; the pawn on c7 can block on c8.
    const Position pos = fen_position("r3K3/2P5/8/8/8/8/8/k7 w - -");
    ASSERT_EQ(pos.in_check, 1);
    const auto ev = moves_of(generate_evasions, pos);
    EXPECT_EQ(count(ev, make_move_word(sq("c7"), sq("c8"), KindPromoQueen)), 1);
    EXPECT_EQ(count(ev, make_move_word(sq("c7"), sq("c8"), KindPromoKnight)), 1);
    // Rook and bishop promotions can block on c8 no better than the queen can, so the evasion
    // generator leaves them out.
    EXPECT_EQ(count(ev, make_move_word(sq("c7"), sq("c8"), KindPromoRook)), 0);
    EXPECT_EQ(count(ev, make_move_word(sq("c7"), sq("c8"), KindPromoBishop)), 0);
}

TEST(MoveGen, PseudoLegalityOfHandMadeWords) {
    const Position pos = fen_position("4k3/4P3/8/8/8/4P3/8/R3K2R w KQ -");
    // A promotion kind on a push that does not reach the last rank is refused, and so is a
    // double-step kind on a one-square push from e3.
    EXPECT_FALSE(is_pseudo_legal(pos, make_move_word(sq("e3"), sq("e4"), KindPromoQueen)));
    EXPECT_TRUE(is_pseudo_legal(pos, make_move_word(sq("e3"), sq("e4"))));
    EXPECT_FALSE(is_pseudo_legal(pos, make_move_word(sq("e3"), sq("e4"), KindDouble)));
    const Position p7 = fen_position("k7/4P3/8/8/8/8/8/4K3 w - -");
    // A pawn reaching the eighth rank without a promotion kind is refused, while any promotion
    // piece is accepted.
    EXPECT_FALSE(is_pseudo_legal(p7, make_move_word(sq("e7"), sq("e8"))));
    EXPECT_TRUE(is_pseudo_legal(p7, make_move_word(sq("e7"), sq("e8"), KindPromoBishop)));
    // Castling is written as the king moving onto its own rook's square. With the bishop on f1 the
    // king-side castle is refused, while the queen side stays pseudo-legal.
    const Move castle = make_move_word(sq("e1"), sq("h1"), KindCastle);
    EXPECT_TRUE(is_pseudo_legal(pos, castle));
    const Position blocked = fen_position("4k3/4P3/8/8/8/4P3/8/R3KB1R w KQ -");
    EXPECT_FALSE(is_pseudo_legal(blocked, castle));
    EXPECT_TRUE(is_pseudo_legal(blocked, make_move_word(sq("e1"), sq("a1"), KindCastle)));
    EXPECT_FALSE(is_pseudo_legal(pos, 0));
    // The zero word is refused, and so is a valid push with bit 15 set on top.
    EXPECT_FALSE(is_pseudo_legal(pos, make_move_word(sq("e3"), sq("e4")) | 0x8000));
}

TEST(MoveGen, PseudoLegalityMatchesTheGeneratorForEveryWord) {
    for (const TreeCase& t : Trees) {
        ScopedChess960 mode(t.chess960);
        int nodes = 0;
        walk_tree(fen_position(t.fen), 1, [&](const Position& pos) {
            // Only every seventh visited node is checked, starting with the first one.
            if (nodes++ % 7) return;  // every word is costly; a sample of the nodes suffices
            // The flags are indexed by the move word itself, which works because moves_of has
            // already cut every word to 16 bits.
            std::vector<bool> generated(65536);
            for (const Move m : moves_of(generate_all, pos)) generated[m] = true;
            // Every possible 16-bit word, zero included, must be judged pseudo-legal exactly when
            // the generator produced it.
            for (Move m = 0; m < 65536; ++m)
                ASSERT_EQ(is_pseudo_legal(pos, m), generated[m]) << position_to_fen(pos) << " " << move_to_text(m)
                                                                 << " kind " << move_kind(m);
        });
    }
}

TEST(MoveGen, TacticalAndQuietPartitionAllWithoutDuplicates) {
    for_each_node([](const Position& pos) {
        const auto all = sorted(moves_of(generate_all, pos));
        auto both = moves_of(generate_tactical, pos);
        const auto quiet = moves_of(generate_quiets, pos);
        both.insert(both.end(), quiet.begin(), quiet.end());
        // Equality with the sorted full list also rules out a move that appears in both the
        // tactical and the quiet list, since the merged list would then hold one more entry.
        ASSERT_EQ(sorted(both), all) << position_to_fen(pos);
        // In a sorted list any duplicate sits next to its twin, so adjacent_find finding nothing
        // proves the full list has no repeats.
        ASSERT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end()) << position_to_fen(pos);
        for (const Move m : moves_of(generate_tactical, pos)) {
            // En passant lands on an empty square, so it is recognised by its kind rather than by
            // a piece on the target.
            const bool capture = pos.board[move_to(m)] || move_kind(m) == KindEnPassant;
            ASSERT_TRUE(capture || move_kind(m) == KindPromoQueen || move_kind(m) == KindPromoKnight)
                << move_to_text(m);
        }
    });
}

TEST(MoveGen, EvasionsKeepEveryLegalAnswer) {
    int checked = 0;
    for_each_node([&](const Position& pos) {
        if (!pos.in_check) return;
        ++checked;
        const auto ev = moves_of(generate_evasions, pos);
        for (const Move m : ev) ASSERT_TRUE(is_pseudo_legal(pos, m)) << position_to_fen(pos) << " " << move_to_text(m);
        for (const Move m : moves_of(generate_all, pos)) {
            // Each legal move that the evasion list lacks must be a rook or bishop promotion onto
            // an empty square, that is, a blocking promotion.
            if (!legal(pos, m) || count(ev, m)) continue;
            // Only a blocking rook or bishop promotion may be left out: the queen blocks as well.
            const int kind = move_kind(m);
            ASSERT_TRUE((kind == KindPromoRook || kind == KindPromoBishop) && !pos.board[move_to(m)])
                << position_to_fen(pos) << " misses " << move_to_text(m);
        }
        // has_legal_evasion must agree with trying every listed evasion through make_move.
        ASSERT_EQ(has_legal_evasion(pos), [&] {
            for (const Move m : ev)
                if (legal(pos, m)) return true;
            return false;
        }());
    });
    // This guards against the trees yielding too few positions in check for the test to mean
    // anything.
    EXPECT_GT(checked, 50);
}

TEST(MoveGen, QuietChecksAreQuietChecksAndMissNoneThatMatter) {
    for_each_node([](const Position& pos) {
        if (pos.in_check) return;
        const auto plain = moves_of(generate_checks, pos), safe = moves_of(generate_checks_safe, pos);
        for (const Move m : plain) {
            ASSERT_TRUE(is_pseudo_legal(pos, m)) << position_to_fen(pos) << " " << move_to_text(m);
            ASSERT_EQ(pos.board[move_to(m)], 0) << move_to_text(m);
            ASSERT_LE(move_kind(m), KindDouble) << move_to_text(m);
            // A quiet check may still be illegal, but every legal one must really attack the enemy
            // king.
            ASSERT_TRUE(!legal(pos, m) || checks_after(pos, m)) << position_to_fen(pos) << " " << move_to_text(m);
        }
        // The safe variant may only drop checks; it never adds a move missing from the plain list.
        for (const Move m : safe) ASSERT_GE(count(plain, m), 1) << position_to_fen(pos) << " " << move_to_text(m);
        // Every legal quiet check of a piece other than the king is found.
        for (const Move m : moves_of(generate_quiets, pos)) {
            // King moves and kinds above KindDouble are not required of the check generator; every
            // other quiet move that checks must be listed.
            if (move_kind(m) > KindDouble || piece_type(pos.board[move_from(m)]) == King) continue;
            ASSERT_TRUE(!checks_after(pos, m) || count(plain, m) >= 1) << position_to_fen(pos) << " " << move_to_text(m);
        }
    });
}

TEST(MoveGen, GivesCheckAgreesWithTheBoard) {
    for_each_node([](const Position& pos) {
        for (const Move m : moves_of(generate_all, pos)) {
            if (!legal(pos, m)) continue;
            const bool actual = checks_after(pos, m);
            const int kind = move_kind(m);
            // A promotion is judged as the pawn that makes it, so a check by the new piece may be missed.
            if (kind >= KindPromoQueen) {
                ASSERT_TRUE(!gives_check(pos, m) || actual) << position_to_fen(pos) << " " << move_to_text(m);
                continue;
            }
            ASSERT_EQ(gives_check(pos, m), actual) << position_to_fen(pos) << " " << move_to_text(m);
        }
    });
}

TEST(MoveGen, AttackMapMatchesPieceByPieceUnion) {
    for_each_node([](const Position& pos) {
        for (int c = 0; c < 2; ++c) {
            Bitboard expected = 0;
            // The expected map is rebuilt square by square. Sliders stop at the first occupied
            // square of either colour, and pawns add only their capture squares.
            for (Square s = 0; s < 64; ++s) {
                const Piece p = pos.board[s];
                if (!p || piece_color(p) != c) continue;
                switch (piece_type(p)) {
                    case Pawn: expected |= board_tables.pawn_attacks[c][s]; break;
                    case Knight: expected |= KnightAttacks[s]; break;
                    case Bishop: expected |= geometry::slide(s, pos.occupied, geometry::BishopDirs); break;
                    case Rook: expected |= geometry::slide(s, pos.occupied, geometry::RookDirs); break;
                    case Queen:
                        expected |= geometry::slide(s, pos.occupied, geometry::BishopDirs) |
                                    geometry::slide(s, pos.occupied, geometry::RookDirs);
                        break;
                    case King: expected |= KingAttacks[s]; break;
                }
            }
            ASSERT_EQ(attacks_by(pos, c), expected) << position_to_fen(pos);
        }
    });
}
