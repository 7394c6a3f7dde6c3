// tests/history_test.cpp: history formulas and the updates of butterfly, continuation and
// capture histories, killers and counter moves, and the special moves a node reads.
#include <gtest/gtest.h>

#include <memory>

#include "board/position.h"
#include "search/history.h"
#include "search/search_thread.h"

namespace {

// The cases pin history_bonus to h + b - (h - 16000) × b / 16000 and history_malus to h - b - (h -
// 16000) × b / 16000, with C++ division truncating toward zero. At h = 32000 and b = 10500 the
// correction is 10500, so the bonus adds nothing and the malus falls to 32000 - 10500 - 10500 =
// 11000.
TEST(HistoryFormula, BonusAndMalusPullTowardsTheEnds) {
    struct Case { int h, b, bonus, malus; };
    const Case cases[] = {
        {16000, 700, 16700, 15300},   // neutral: plain b
        {20000, 1000, 20750, 18750},  // above neutral: (4000 x 1000) / 16000 = 250 off the bonus, onto the malus
        {10000, 1000, 11375, 9375},   // below: -375, truncated toward zero
        {16001, 7, 16008, 15994},     // 7 / 16000 truncates to 0
        {15999, 7, 16006, 15992},
        {32000, 10500, 32000, 11000}, // the top stays the top
        {0, 10500, 21000, 0},         // the bottom stays the bottom
        {31999, 700, 32000, 30600},   // never past 32000
    };
    for (const Case& c : cases) {
        // Streaming h and b into the message names the failing row, since every case fails on the
        // same source line.
        EXPECT_EQ(history_bonus(c.h, c.b), c.bonus) << c.h << " " << c.b;
        EXPECT_EQ(history_malus(c.h, c.b), c.malus) << c.h << " " << c.b;
    }
}

// Capture history has the same shape around 8000 with divisor 4000. At c = 12000 and b = 1750 the
// correction is 4000 × 1750 / 4000 = 1750, so the bonus stays 12000 and the malus drops to 8500;
// from 4000 the mirror gives 7500 and 4000.
TEST(HistoryFormula, CaptureHistoryStaysBetween4000And12000) {
    struct Case { int c, b, bonus, malus; };
    const Case cases[] = {
        {8000, 100, 8100, 7900},
        {10000, 600, 10300, 9100},    // (2000 x 600) / 4000 = 300
        {6000, 600, 6900, 5700},
        {12000, 1750, 12000, 8500},
        {4000, 1750, 7500, 4000},
        {8001, 3, 8004, 7998},        // 3 / 4000 truncates to 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(capture_bonus(c.c, c.b), c.bonus) << c.c << " " << c.b;
        EXPECT_EQ(capture_malus(c.c, c.b), c.malus) << c.c << " " << c.b;
    }
}

// A thread record with neutral tables and a position with a white knight on g1, previous
// move e7e5 by a black pawn, and both continuation rows attached.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        thread = std::make_unique<SearchThread>();
        // reset_histories puts every table at its neutral value (16000 for quiet tables, 8000 for
        // captures, as the last test checks), so each expectation below starts from a known
        // number.
        reset_histories(*thread);
        pos = Position{};
        pos.board[6] = make_piece(White, Knight);
        pos.board[21] = make_piece(Black, Bishop);
        // The bishop on 21 is the victim of Ng1f3. The pawn on 12 is the piece that the Pe2e4
        // updates are filed under, read from the move's from-square.
        pos.board[12] = make_piece(White, Pawn);
        pos.butterfly_history = &thread->butterfly_history;
        // The current row is chosen by the previous move, a black pawn arriving on 36 (piece << 6
        // | to-square); the second row is row 0, and both receive the continuation amount.
        pos.cont_history = &thread->continuation_history[make_piece(Black, Pawn) << 6 | 36];
        pos.prev_cont_history = &thread->continuation_history[0];
        pos.last_move = make_move_word(52, 36, KindDouble);
        pos.moved_type = Pawn;
        pos.ply = 2;  // white to move
    }
    std::unique_ptr<SearchThread> thread;
    Position pos{};
    static constexpr Move Ng1f3 = make_move_word(6, 21);  // captures the bishop
    static constexpr Move Ng1h3 = make_move_word(6, 23);
    static constexpr Move Pe2e4 = make_move_word(12, 28, KindDouble);
};

TEST_F(HistoryTest, ReadsAndWritesTheMovingPiecesEntries) {
    const int knight = make_piece(White, Knight);
    const int black_pawn_row = make_piece(Black, Pawn) << 6 | 36;
    // The butterfly entry gets the first amount (16000 + 700) and both continuation rows get the
    // second (16000 + 400); the expected indices show the high ordering bits play no part.
    quiet_history_bonus(pos, Ng1h3 | 0x12340000u, 700, 400);  // ordering score bits ignored
    EXPECT_EQ(thread->butterfly_history[knight][6 << 6 | 23], 16700);
    EXPECT_EQ(thread->continuation_history[black_pawn_row][knight][23], 16400);
    EXPECT_EQ(thread->continuation_history[0][knight][23], 16400);
    quiet_history_malus(pos, Ng1h3, 700, 400);
    // 700 × 700 / 16000 = 30.6 truncates to 30, leaving 15970.
    EXPECT_EQ(thread->butterfly_history[knight][6 << 6 | 23], 16700 - 700 - 700 * 700 / 16000);
    EXPECT_EQ(thread->continuation_history[0][knight][23], 15990);  // 16400 - 400 - 10
    // continuation_malus changes only the continuation rows; the pawn's butterfly entry keeps its
    // neutral 16000.
    continuation_malus(pos, Pe2e4, 1000);
    EXPECT_EQ(thread->continuation_history[black_pawn_row][make_piece(White, Pawn)][28], 15000);
    EXPECT_EQ(thread->butterfly_history[make_piece(White, Pawn)][12 << 6 | 28], 16000);  // untouched
    continuation_bonus(pos, Pe2e4, 1000);
    // (15000 - 16000) × 1000 / 16000 = -62.5 truncates to -62, so the bonus adds 62 on top of
    // 1000.
    EXPECT_EQ(thread->continuation_history[black_pawn_row][make_piece(White, Pawn)][28], 15000 + 1000 + 62);
}

// Each row pointer is checked for null on its own: with prev_cont_history null the current row is
// still updated, and with both null the call changes no table.
TEST_F(HistoryTest, NullContinuationRowIsSkipped) {
    pos.prev_cont_history = nullptr;
    quiet_history_bonus(pos, Ng1h3, 700, 400);
    const int knight = make_piece(White, Knight);
    EXPECT_EQ(thread->continuation_history[make_piece(Black, Pawn) << 6 | 36][knight][23], 16400);
    EXPECT_EQ(thread->continuation_history[0][knight][23], 16000);
    pos.cont_history = nullptr;
    continuation_malus(pos, Ng1h3, 400);  // nothing to update, nothing to crash
    // The 16700 left by the earlier bonus shows the butterfly table is not touched by
    // continuation_malus.
    EXPECT_EQ(thread->butterfly_history[knight][6 << 6 | 23], 16700);
}

// The entry is [moving piece][to-square][piece on the to-square]. A bonus of 600 lifts the neutral
// 8000 to 8600, and the malus takes 600 plus 600 × 600 / 4000 = 90.
TEST_F(HistoryTest, CaptureHistoryIsIndexedByMoverTargetAndVictim) {
    capture_history_bonus(*thread, pos, Ng1f3, 600);
    EXPECT_EQ(thread->capture_history[make_piece(White, Knight)][21][make_piece(Black, Bishop)], 8600);
    capture_history_malus(*thread, pos, Ng1f3, 600);
    EXPECT_EQ(thread->capture_history[make_piece(White, Knight)][21][make_piece(Black, Bishop)], 8600 - 600 - 90);
    // En passant: the target square is empty, so the victim index is 0.
    pos.board[36] = make_piece(White, Pawn);
    // The mover is read from square 36, so the pawn placed there supplies the White Pawn index.
    capture_history_bonus(*thread, pos, make_move_word(36, 45, KindEnPassant), 600);
    EXPECT_EQ(thread->capture_history[make_piece(White, Pawn)][45][0], 8600);
}

TEST_F(HistoryTest, QuietCutoffSetsCounterMoveAndShiftsKillers) {
    record_quiet_cutoff(*thread, pos, 4, Ng1h3);
    // The counter move is filed under the side to move, the type of the piece that made the
    // previous move, and that move's 12 from/to bits (52 << 6 | 36).
    EXPECT_EQ(thread->counter_moves[White][Pawn][(52 << 6 | 36)], int32_t(Ng1h3));
    EXPECT_EQ(thread->killers[4][0], int32_t(Ng1h3));
    EXPECT_EQ(thread->killers[4][1], 0);
    // A new killer first pushes the old killer 1 into slot 1, then takes slot 0.
    record_quiet_cutoff(*thread, pos, 4, Pe2e4 | 0x7fff0000u);  // stored as the 16-bit move
    EXPECT_EQ(thread->killers[4][0], int32_t(Pe2e4));
    EXPECT_EQ(thread->killers[4][1], int32_t(Ng1h3));
    record_quiet_cutoff(*thread, pos, 4, Pe2e4);  // already killer 1: no shift
    EXPECT_EQ(thread->killers[4][0], int32_t(Pe2e4));
    EXPECT_EQ(thread->killers[4][1], int32_t(Ng1h3));
    EXPECT_EQ(thread->killers[5][0], 0);
    record_check_cutoff(*thread, 4, Ng1f3);
    // Slot 2 is separate: record_check_cutoff writes it and leaves slots 0 and 1 as they were.
    EXPECT_EQ(thread->killers[4][2], int32_t(Ng1f3));
    EXPECT_EQ(thread->killers[4][0], int32_t(Pe2e4));
}

TEST_F(HistoryTest, TableCutoffGivesBonusesOnlyOutOfCheck) {
    const int knight = make_piece(White, Knight);
    // Out of check, a table cut-off records the killer and the counter move and also gives both
    // history bonuses.
    record_tt_cutoff(*thread, pos, 3, Ng1h3, 700, 400);
    EXPECT_EQ(thread->killers[3][0], int32_t(Ng1h3));
    EXPECT_EQ(thread->butterfly_history[knight][6 << 6 | 23], 16700);
    EXPECT_EQ(thread->continuation_history[0][knight][23], 16400);
    pos.in_check = 1;
    // In check, the killer and the counter move are still written, but the pawn's butterfly entry
    // stays neutral.
    record_tt_cutoff(*thread, pos, 3, Pe2e4, 700, 400);
    EXPECT_EQ(thread->killers[3][0], int32_t(Pe2e4));
    EXPECT_EQ(thread->counter_moves[White][Pawn][(52 << 6 | 36)], int32_t(Pe2e4));
    EXPECT_EQ(thread->butterfly_history[make_piece(White, Pawn)][12 << 6 | 28], 16000);
}

TEST_F(HistoryTest, SpecialMovesOfANode) {
    thread->killers[6][0] = int32_t(Ng1h3);
    thread->killers[6][1] = int32_t(Pe2e4);
    thread->killers[6][2] = int32_t(Ng1f3);
    const Move counter = make_move_word(1, 18);
    thread->counter_moves[White][Pawn][52 << 6 | 36] = int32_t(counter);

    // Out of check, the node reads its killers from slots 0 and 1 and the counter move from the
    // previous move's entry.
    SpecialMoves s = special_moves(*thread, pos, 6);
    EXPECT_EQ(s.killer1, Ng1h3);
    EXPECT_EQ(s.killer2, Pe2e4);
    EXPECT_EQ(s.counter_move, counter);
    pos.in_check = 1;  // the last in-check cut-off first, then killer 1
    s = special_moves(*thread, pos, 6);
    EXPECT_EQ(s.killer1, Ng1f3);
    EXPECT_EQ(s.killer2, Ng1h3);
    // Without a previous move (root, after a null move) there is no counter move.
    pos.moved_type = 0;
    EXPECT_EQ(special_moves(*thread, pos, 6).counter_move, 0u);
    pos.moved_type = Pawn;
    pos.last_move = 0;
    EXPECT_EQ(counter_move_of(*thread, pos), 0u);
    // Black to move reads the other side's table.
    pos.last_move = make_move_word(52, 36, KindDouble);
    pos.ply = 3;
    // Ply 3 is Black to move, so counter_moves[Black] is read, and only the White table was
    // filled.
    EXPECT_EQ(counter_move_of(*thread, pos), 0u);
}

TEST_F(HistoryTest, GrandchildKillersAreClearedButNotTheCheckSlot) {
    for (int ply : {0, 50, 97}) {
        thread->killers[ply + 2][0] = int32_t(Ng1h3);
        thread->killers[ply + 2][1] = int32_t(Pe2e4);
        thread->killers[ply + 2][2] = int32_t(Ng1f3);
        // clear_grandchild_killers(ply) zeroes slots 0 and 1 at ply + 2 and leaves the in-check
        // slot 2 alone.
        clear_grandchild_killers(*thread, ply);
        EXPECT_EQ(thread->killers[ply + 2][0], 0) << ply;
        EXPECT_EQ(thread->killers[ply + 2][1], 0) << ply;
        EXPECT_EQ(thread->killers[ply + 2][2], int32_t(Ng1f3)) << ply;
    }
    // At the deepest plies there is nothing below to clear, and nothing is written past the table.
    clear_grandchild_killers(*thread, MaxPly - 2);
    clear_grandchild_killers(*thread, MaxPly - 1);
    record_quiet_cutoff(*thread, pos, MaxPly, Ng1h3);
    record_check_cutoff(*thread, MaxPly, Ng1h3);
    // A killer recorded at ply MaxPly is not kept: special_moves at that ply still returns 0 as
    // killer 1.
    EXPECT_EQ(special_moves(*thread, pos, MaxPly).killer1, 0u);
}

TEST_F(HistoryTest, ResetAndClearRestoreTheStartingState) {
    quiet_history_bonus(pos, Ng1h3, 700, 400);
    capture_history_bonus(*thread, pos, Ng1f3, 600);
    record_quiet_cutoff(*thread, pos, 2, Ng1h3);
    record_check_cutoff(*thread, 2, Ng1f3);
    // Killers (slot 2 included) and counter moves are emptied, while the history tables keep their
    // values.
    clear_killers_and_counters(*thread);
    EXPECT_EQ(thread->killers[2][0], 0);
    EXPECT_EQ(thread->killers[2][2], 0);
    EXPECT_EQ(thread->counter_moves[White][Pawn][52 << 6 | 36], 0);
    EXPECT_EQ(thread->butterfly_history[make_piece(White, Knight)][6 << 6 | 23], 16700);  // histories persist
    reset_histories(*thread);
    EXPECT_EQ(thread->butterfly_history[make_piece(White, Knight)][6 << 6 | 23], 16000);
    EXPECT_EQ(thread->continuation_history[0][make_piece(White, Knight)][23], 16000);
    // Row 959 is 15 × 64 + 63, the highest piece << 6 | square index, so the reset reaches the end
    // of the continuation table.
    EXPECT_EQ(thread->continuation_history[959][15][63], 16000);
    EXPECT_EQ(thread->capture_history[make_piece(White, Knight)][21][make_piece(Black, Bishop)], 8000);
}

}  // namespace
