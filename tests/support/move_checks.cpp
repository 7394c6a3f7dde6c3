// tests/support/move_checks.cpp: judging the moves an engine names against the board's own moves.
#include "support/move_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"

// Reads at most 15 characters after "bestmove "; a line without that word leaves move empty, so
// the result is "".
std::string best_of(const std::string& line) {
    char move[16] = "";
    std::sscanf(line.c_str(), "bestmove %15s", move);
    return move;
}

// Keeps only the generated moves that make_move accepts; the move itself is the low 16 bits of
// each list entry.
std::set<std::string> legal_moves(const std::string& fen) {
    Position pos;
    EXPECT_TRUE(set_position(pos, fen.c_str())) << fen;
    Move list[MaxMoves];
    const int n = generate_all(pos, list);
    std::set<std::string> out;
    for (int i = 0; i < n; ++i) {
        Position child;
        if (make_move(pos, child, list[i] & 0xffff)) out.insert(move_to_text(list[i] & 0xffff));
    }
    return out;
}

// An empty line stops the test at once; the ponder move is judged only when the line holds both
// words and it is not "0000".
void expect_legal(const std::string& bestmove_line, const std::string& fen, const std::string& what) {
    ASSERT_FALSE(bestmove_line.empty()) << what << ": no bestmove";
    EXPECT_TRUE(legal_moves(fen).count(best_of(bestmove_line))) << what << ": " << bestmove_line;
    char best[16] = "", ponder[16] = "";
    if (std::sscanf(bestmove_line.c_str(), "bestmove %15s ponder %15s", best, ponder) != 2 ||
        std::strcmp(ponder, "0000") == 0)
        return;
    Position pos, child;
    set_position(pos, fen.c_str());
    Move list[MaxMoves];
    const int n = generate_all(pos, list);
    bool found = false;
    // Replays the best move on a fresh board and checks the ponder move among the legal moves of
    // the resulting position, rebuilt through its FEN.
    for (int i = 0; i < n && !found; ++i)
        if (move_to_text(list[i] & 0xffff) == best && make_move(pos, child, list[i] & 0xffff)) {
            child.in_check = king_attacked(child, side_to_move(child));
            found = legal_moves(position_to_fen(child)).count(ponder) > 0;
        }
    EXPECT_TRUE(found) << what << ": ponder move " << ponder;
}
