// tests/support/board_fixture.cpp: see board_fixture.h.
#include "support/board_fixture.h"

#include <gtest/gtest.h>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "engine/option_vars.h"

// The tables are initialised on each call, so a test may start with this; EXPECT lets the test go
// on with whatever set_position left.
Position fen_position(const char* fen) {
    init_board_tables();
    Position pos{};
    EXPECT_TRUE(set_position(pos, fen)) << fen;
    return pos;
}

namespace {
// The position is visited before the depth check, so depth 0 visits pos alone and depth 1 visits
// pos and each legal child.
void walk_from(const Position& pos, int depth, const std::function<void(const Position&)>& visit) {
    visit(pos);
    if (depth <= 0) return;
    Move list[MaxMoves];
    const int n = generate_all(pos, list);
    for (int i = 0; i < n; ++i) {
        Position child;
        // Only the low 16 bits of a generated entry are the move; make_move returning false drops
        // a pseudo-legal move that leaves the king attacked.
        if (!make_move(pos, child, list[i] & 0xffff)) continue;
        child.in_check = king_attacked(child, side_to_move(child));
        walk_from(child, depth - 1, visit);
    }
}
}  // namespace

void walk_tree(const Position& pos, int depth, const std::function<void(const Position&)>& visit) {
    walk_from(pos, depth, visit);
}

// out must have room for as many moves as generate_all can produce; the count returned is at most
// that.
int legal_moves(const Position& pos, Move* out) {
    Move list[MaxMoves];
    const int n = generate_all(pos, list);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        Position child;
        if (make_move(pos, child, list[i] & 0xffff)) out[count++] = list[i] & 0xffff;
    }
    return count;
}

// The current value is kept and put back by the destructor, so nested scopes restore in reverse
// order.
ScopedChess960::ScopedChess960(bool on) : saved_(board_settings.chess960) { board_settings.chess960 = on; }
ScopedChess960::~ScopedChess960() { board_settings.chess960 = saved_; }

// The current pointer and count are saved before anything is installed; without tables own_ stays
// empty and nothing (null, 0) is installed.
ScopedThreadTables::ScopedThreadTables(bool with_tables)
    : saved_threads_(thread_pool.threads), saved_count_(thread_pool.count) {
    if (with_tables) {
        own_ = std::make_unique<SearchThread>();
        for (auto& piece : own_->butterfly_history)
            for (int32_t& h : piece) h = HistoryNeutral;
        for (auto& row : own_->continuation_history)
            for (auto& piece : row)
                for (uint16_t& h : piece) h = HistoryNeutral;
        for (auto& piece : own_->capture_history)
            for (auto& to : piece)
                for (int32_t& h : to) h = CaptureHistoryNeutral;
    }
    install_search_threads(own_.get(), with_tables ? 1 : 0);
}

ScopedThreadTables::~ScopedThreadTables() {
    // The saved threads are reinstalled in the destructor body, before own_ is destroyed, so the
    // pool never points at a freed thread.
    install_search_threads(saved_threads_, saved_count_);
}
