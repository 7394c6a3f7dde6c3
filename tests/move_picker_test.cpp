// The staged move picker: every mode's output against the generators, the special moves, the
// put-back of losing moves, the order within stages and the quiescence entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "search/move_picker.h"
#include "support/board_fixture.h"

namespace {

Square sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
Move mv(const char* from, const char* to, int kind = KindNormal) { return make_move_word(sq(from), sq(to), kind); }

struct Picked {
    Move move;
    int stage;
};

struct Specials {
    Move tt = 0, killer1 = 0, killer2 = 0, counter = 0;
};

std::vector<Picked> pick_all(const Position& pos, int mode, int depth, Specials s = {}, bool qs = false) {
    MovePicker mp;
    picker_start(mp, pos, PickerMode(mode), depth, s.tt, s.killer1, s.killer2, s.counter);
    std::vector<Picked> out;
    for (Move m = qs ? next_move_qs(mp) : next_move(mp); m; m = qs ? next_move_qs(mp) : next_move(mp)) {
        out.push_back({m, int(mp.stage)});
        if (out.size() > 1000) break;
    }
    EXPECT_EQ(qs ? next_move_qs(mp) : next_move(mp), 0u);  // it stays at the end
    return out;
}

std::vector<Move> moves(const std::vector<Picked>& p) {
    std::vector<Move> out;
    for (const Picked& x : p) out.push_back(x.move);
    return out;
}

std::vector<Move> generated(int (*gen)(const Position&, Move*), const Position& pos) {
    Move list[MaxMoves];
    const int n = gen(pos, list);
    std::vector<Move> out;
    for (int i = 0; i < n; ++i) out.push_back(list[i] & 0xffff);
    return out;
}

std::vector<Move> sorted(std::vector<Move> v) {
    std::sort(v.begin(), v.end());
    return v;
}

int index_of(const std::vector<Move>& v, Move m) {
    const auto it = std::find(v.begin(), v.end(), m);
    return it == v.end() ? -1 : int(it - v.begin());
}

void randomise_histories(SearchThread& t, uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& piece : t.butterfly_history)
        for (int32_t& h : piece) h = int32_t(rng() % 32001);
    for (auto& row : t.continuation_history)
        for (auto& piece : row)
            for (uint16_t& h : piece) h = uint16_t(rng() % 32001);
    for (auto& piece : t.capture_history)
        for (auto& to : piece)
            for (int32_t& h : to) h = int32_t(4000 + rng() % 8001);
}

const char* const Trees[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
};

}  // namespace

TEST(MovePicker, PlainModeHandsOutEveryPseudoLegalMoveOnce) {
    for (const bool tables : {false, true}) {
        ScopedThreadTables scope(tables);
        if (tables) randomise_histories(*scope.thread(), 5);
        std::mt19937 rng(11);
        for (const char* fen : Trees)
            walk_tree(fen_position(fen), 1, [&](const Position& pos) {
                const auto all = generated(generate_all, pos);
                Specials s;
                auto any = [&] { return all.empty() ? Move(0) : all[rng() % all.size()]; };
                s.tt = rng() % 4 ? any() : Move(rng() & 0xffff);
                s.killer1 = rng() % 3 ? any() : s.tt;
                s.killer2 = any();
                s.counter = rng() % 2 ? any() : Move(rng() & 0xffff);
                for (const int depth : {4, 20}) {
                    const auto out = moves(pick_all(pos, 0, depth, s));
                    ASSERT_EQ(sorted(out), sorted(all)) << position_to_fen(pos) << " depth " << depth;
                }
            });
    }
}

TEST(MovePicker, EvasionModeHandsOutEveryEvasionOnce) {
    ScopedThreadTables scope(true);
    randomise_histories(*scope.thread(), 9);
    int checked = 0;
    for (const char* fen : Trees)
        walk_tree(fen_position(fen), 2, [&](const Position& pos) {
            if (!pos.in_check) return;
            ++checked;
            const auto ev = generated(generate_evasions, pos);
            Specials s;
            if (!ev.empty()) s.tt = ev.back(), s.killer1 = ev.front();
            ASSERT_EQ(sorted(moves(pick_all(pos, 4, 20, s))), sorted(ev)) << position_to_fen(pos);
            ASSERT_EQ(sorted(moves(pick_all(pos, 4, 0, s, true))), sorted(ev)) << position_to_fen(pos);
        });
    EXPECT_GT(checked, 20);
}

TEST(MovePicker, TtMoveThatIsAlsoAKillerComesOnce) {
    ScopedThreadTables none(false);
    const Position pos = fen_position(StartFen);
    Specials s;
    s.tt = s.killer1 = s.counter = mv("g1", "f3");
    const auto out = pick_all(pos, 0, 20, s);
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[0].move, s.tt);
    EXPECT_EQ(out[0].stage, 1);
    const auto list = moves(out);
    EXPECT_EQ(std::count(list.begin(), list.end(), s.tt), 1);
}

TEST(MovePicker, KillersAreHandedOutBeforeOtherQuietsButNeverAsCaptures) {
    ScopedThreadTables none(false);
    const Position pos = fen_position("4k3/8/8/3p4/4P3/8/8/4K2R w K -");
    Specials s;
    s.killer1 = mv("e4", "d5");                    // a capture here: it comes with the captures
    s.killer2 = mv("e1", "h1", KindCastle);        // castling counts as quiet
    s.counter = mv("h1", "h7");
    const auto out = pick_all(pos, 0, 20, s);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0].move, s.killer1);
    EXPECT_EQ(out[0].stage, 2);
    EXPECT_EQ(out[1].move, s.killer2);
    EXPECT_EQ(out[1].stage, 4);
    EXPECT_EQ(out[2].move, s.counter);
    EXPECT_EQ(out[2].stage, 5);
    const auto list = moves(out);
    EXPECT_EQ(std::count(list.begin(), list.end(), s.killer1), 1);
}

TEST(MovePicker, LosingMovesArePutBackOrDropped) {
    ScopedThreadTables none(false);
    // Qxd5 loses the queen to c6; Qd4 puts it where e5 takes it.
    const Position pos = fen_position("4k3/8/2p5/3pp3/8/8/8/3QK3 w - -");
    const Move bad_capture = mv("d1", "d5"), bad_quiet = mv("d1", "d4");
    const auto deep = moves(pick_all(pos, 0, 12));
    ASSERT_GE(deep.size(), 3u);
    EXPECT_EQ(deep[deep.size() - 2], bad_capture);
    EXPECT_EQ(deep[deep.size() - 1], bad_quiet);
    // At depth 11 the quiet one keeps its place among the quiets; only the capture goes last.
    const auto shallow = moves(pick_all(pos, 0, 11));
    const auto quiets = generated(generate_quiets, pos);
    EXPECT_EQ(shallow.back(), bad_capture);
    EXPECT_EQ(std::vector<Move>(shallow.begin(), shallow.end() - 1), quiets);
    // Mode 12 has no put-back stage: the losing capture never comes; mode 13 hands it out last.
    const auto futile = moves(pick_all(pos, 12, 4));
    EXPECT_EQ(index_of(futile, bad_capture), -1);
    const auto futile_late = moves(pick_all(pos, 13, 4));
    EXPECT_EQ(futile_late.back(), bad_capture);
}

TEST(MovePicker, PawnPushStage) {
    ScopedThreadTables none(false);
    // b6-b7 is not offered because b8 is occupied; a5-a6 and g6-g7 are.
    const Position pos = fen_position("1b2k3/8/1P4P1/P7/8/8/8/4K3 w - -");
    std::vector<Move> pushes;
    for (const Picked& p : pick_all(pos, 5, 4))
        if (p.stage == 9) pushes.push_back(p.move);
    EXPECT_EQ(pushes, (std::vector<Move>{mv("a5", "a6"), mv("g6", "g7")}));
}

TEST(MovePicker, QuietChecksAreSafeOnlyAtLowDepth) {
    ScopedThreadTables none(false);
    // The knight check on d6 is covered by the pawn on c7; the one on c7 is a capture.
    const Position pos = fen_position("4k3/2p5/8/1N6/8/8/8/4K3 w - -");
    const Move unsafe = mv("b5", "d6");
    const Move safe = mv("b5", "c7");
    const auto deep = pick_all(pos, 6, 7), shallow = pick_all(pos, 6, 6);
    const auto deep_moves = moves(deep), shallow_moves = moves(shallow);
    EXPECT_EQ(index_of(shallow_moves, unsafe), -1);
    ASSERT_NE(index_of(deep_moves, unsafe), -1);
    EXPECT_EQ(deep[index_of(deep_moves, unsafe)].stage, 10);  // it loses the knight, so it comes last
    EXPECT_EQ(deep[index_of(deep_moves, safe)].stage, 2);     // c7 is a capture
}

TEST(MovePicker, QuietsKeepGenerationOrderUntilHistoryDiffers) {
    const Position start = fen_position(StartFen);
    const auto quiets = generated(generate_quiets, start);
    {
        ScopedThreadTables none(false);
        EXPECT_EQ(moves(pick_all(fen_position(StartFen), 0, 11)), quiets);
    }
    ScopedThreadTables tables(true);
    const Position pos = fen_position(StartFen);
    EXPECT_EQ(moves(pick_all(pos, 0, 11)), quiets);  // all neutral: equal sums
    SearchThread& t = *tables.thread();
    const Move knight = mv("b1", "c3"), pawn = mv("h2", "h3");
    t.butterfly_history[make_piece(White, Knight)][sq("b1") * 64 + sq("c3")] = 32000;
    (*pos.cont_history)[make_piece(White, Pawn)][sq("h3")] = 20000;
    const auto out = moves(pick_all(pos, 0, 11));
    EXPECT_EQ(out[0], knight);
    EXPECT_EQ(out[1], pawn);
    EXPECT_EQ(history_sum(pos, knight), 32000 + 2 * 16000);
    // At the root both continuation rows are row 0, so the entry counts twice.
    EXPECT_EQ(history_sum(pos, pawn), 2 * 20000 + 16000);
}

TEST(MovePicker, EvasionOrder) {
    ScopedThreadTables none(false);
    // The rook on b8 checks. Promotions taking it first, then the knight taking it, then the
    // killers, then the other quiet answers; blocking on b4 loses the knight and comes last.
    const Position pos = fen_position("1r2k3/P7/2N5/8/8/8/8/1K6 w - -");
    ASSERT_EQ(pos.in_check, 1);
    Specials s;
    s.killer1 = mv("b1", "c2");
    s.killer2 = mv("b1", "a1");
    const std::vector<Move> expected = {mv("a7", "b8", KindPromoQueen), mv("a7", "b8", KindPromoKnight),
                                        mv("a7", "b8", KindPromoRook),  mv("a7", "b8", KindPromoBishop),
                                        mv("c6", "b8"),                 mv("b1", "c2"),
                                        mv("b1", "a1"),                 mv("b1", "c1"),
                                        mv("b1", "a2"),                 mv("c6", "b4")};
    EXPECT_EQ(moves(pick_all(pos, 4, 20, s)), expected);
}

TEST(MovePicker, QuiescenceEntryPoint) {
    ScopedThreadTables none(false);
    const Position pos = fen_position("4k3/8/2p5/3p1n2/4P3/8/8/4K3 w - -");
    const auto tactical = generated(generate_tactical, pos);
    ASSERT_EQ(tactical.size(), 2u);
    Specials s;
    s.tt = tactical[1];
    const auto out = moves(pick_all(pos, 7, 0, s, true));
    EXPECT_EQ(sorted(out), sorted(tactical));
    EXPECT_EQ(out[0], s.tt);
    // Mode 10 adds the safe quiet checks and the pawn pushes; with this tt move as a quiet
    // move it is still handed out once.
    const Position push = fen_position("4k3/8/8/P7/8/8/8/4K2R w - -");
    s.tt = mv("h1", "h2");
    const auto quiet = moves(pick_all(push, 10, 0, s, true));
    EXPECT_EQ(quiet, (std::vector<Move>{mv("h1", "h2"), mv("h1", "h8"), mv("a5", "a6")}));
}

TEST(MovePicker, QueenChecksAreDirectSafeChecks) {
    ScopedThreadTables none(false);
    const char* fens[] = {"3k4/2p5/8/5n2/8/8/2Q5/4K3 w - -", "6k1/5p1p/4n3/8/8/2Q5/8/4K3 w - -",
                          "4k3/8/8/8/8/8/8/Q3K3 w - -"};
    for (const char* fen : fens) {
        const Position pos = fen_position(fen);
        const int c = side_to_move(pos), o = c ^ 1;
        const Square k = lsb(pos.pieces[o][King]);
        Bitboard knight_cover = 0;
        for (Bitboard b = pos.pieces[o][Knight]; b;) knight_cover |= KnightAttacks[pop_lsb(b)];
        const Bitboard pawn_cover = pawn_set_attacks(o, pos.pieces[o][Pawn]);
        std::vector<Move> expected;
        for (const Move m : generated(generate_quiets, pos)) {
            const Square f = move_from(m), t = move_to(m);
            if (pos.board[f] != make_piece(c, Queen)) continue;
            if (!(queen_attacks(t, pos.occupied & ~bit(f)) & bit(k)) || (knight_cover & bit(t))) continue;
            if ((DiagonalLines[k] & bit(t)) && (pawn_cover & bit(t))) continue;
            expected.push_back(m);
        }
        std::vector<Move> got;
        for (const Picked& p : pick_all(pos, 11, 0, {}, true))
            if (p.stage == 15) got.push_back(p.move);
        EXPECT_EQ(sorted(got), sorted(expected)) << fen;
        EXPECT_FALSE(expected.empty()) << fen;
    }
}

// The put-back test must hand out exactly what testing each move with is_bad_capture would:
// the picker settles many quiet moves from the pawns around the target and skips the exchange
// for squares no enemy piece reaches, so its whole order at depth 20 is compared with one built
// from the generators and is_bad_capture alone, over trees with pins, x-rays and discovered
// checks.
TEST(MovePicker, PutBackMatchesTheExchangeTestOnEveryMove) {
    ScopedThreadTables scope(true);
    randomise_histories(*scope.thread(), 17);
    auto by_score = [](std::vector<Move> list) {
        std::stable_sort(list.begin(), list.end(), [](Move a, Move b) { return int16_t(a >> 16) > int16_t(b >> 16); });
        return list;
    };
    auto listed = [](int (*gen)(const Position&, Move*), const Position& pos) {
        Move list[MaxMoves];
        return std::vector<Move>(list, list + gen(pos, list));
    };
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "4k3/3p4/8/1B6/8/4r3/3P4/4K2R w K -",     // pawn pinned on the diagonal, rook on the file
        "3rk3/8/2n5/3p4/4P3/2N5/B7/3RK3 w - -",   // x-ray defenders behind both sides
        "rnbqkbnr/p1pppp1p/1p5B/6p1/8/3P4/PPP1PPPP/RN1QKBNR w KQkq -",  // a capture uncovers a guard
        "4k3/8/3p4/8/4N3/8/8/4RK2 w - -",  // the knight uncovers check, so the pawn may not take
    };
    size_t nodes = 0;
    for (const char* fen : fens)
        walk_tree(fen_position(fen), 2, [&](const Position& pos) {
            if (pos.in_check) return;
            std::vector<Move> expected, deferred;
            for (const auto& stage : {by_score(listed(generate_tactical, pos)), by_score(listed(generate_quiets, pos))})
                for (const Move word : stage) {
                    const Move m = word & 0xffff;
                    if (move_kind(m) != KindEnPassant && is_bad_capture(pos, m)) deferred.push_back(m);
                    else expected.push_back(m);
                }
            expected.insert(expected.end(), deferred.begin(), deferred.end());
            ASSERT_EQ(moves(pick_all(pos, 0, 20)), expected) << position_to_fen(pos);
            ++nodes;
        });
    EXPECT_GT(nodes, 1000u);
}
