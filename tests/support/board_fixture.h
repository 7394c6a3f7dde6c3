#pragma once
// tests/support/board_fixture.h: positions from FEN for the board and move-ordering tests, a
// walk over the legal move tree, and scoped overrides of the process-wide state those tests
// depend on (the Chess960 option, the thread tables the orderings read).
#include <functional>
#include <memory>

#include "board/position.h"
#include "search/search_thread.h"

// The FEN position (board tables initialised); fails the test if the FEN is refused.
Position fen_position(const char* fen);

// Calls visit for pos and every position reachable in at most depth legal moves, with
// in_check set from the board as the search and perft do.
void walk_tree(const Position& pos, int depth, const std::function<void(const Position&)>& visit);

// Every legal move of pos, as 16-bit words, in generate_all order.
int legal_moves(const Position& pos, Move* out);

class ScopedChess960 {
public:
    explicit ScopedChess960(bool on);
    ~ScopedChess960();

private:
    int saved_;
};

// Points thread_pool.threads at one private, neutral SearchThread (histories 16000, capture history
// 8000), or at nothing, for the lifetime of the object. Positions set up meanwhile use it.
class ScopedThreadTables {
public:
    explicit ScopedThreadTables(bool with_tables);
    ~ScopedThreadTables();
    SearchThread* thread() { return own_.get(); }

private:
    std::unique_ptr<SearchThread> own_;
    SearchThread* saved_threads_;
    int saved_count_;
};
