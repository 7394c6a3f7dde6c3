#pragma once
// tests/support/search_fixture.h: runs the alpha-beta search on a position without the root
// driver: one search thread, a small transposition table, the search's tables built as a search
// would build them, and fresh histories before each run so results repeat exactly.
#include <cstdint>
#include <vector>

#include "board/position.h"
#include "search/search.h"
#include "search/think.h"

// Board, evaluation and search tables, one thread with 16 MB caches and a 16 MB table. Idempotent.
void prepare_search();
// Sets pos up from fen on thread `thread`, as the root search prepares its root: thread tables,
// piece-square sum, phase, extension counter. False for a FEN the engine refuses.
bool root_from_fen(Position& pos, const char* fen, int thread = 0);
// Forgets everything learnt: table, histories, killers, counters, node count, stop flag.
void fresh_search_state();
// The limits of a depth-limited search without a clock, as the bench runs it; quiet: no "info"
// and no "bestmove" lines.
SearchLimits depth_limits(int depth, const char* searchmoves = "", bool quiet = true);

// A game record: the start position from FEN followed by positions after each move text, chained
// through previous as the "position" command chains them. The last entry is the current one.
struct GameLine {
    std::vector<Position> positions;  // reserved up front: entries point at their predecessors
    Position& last() { return positions.back(); }
};
bool play_line(GameLine& line, const char* fen, const std::vector<const char*>& moves);
// The legal move whose text is text in pos, or 0.
Move move_from_text(const Position& pos, const char* text);

struct SearchOutcome {
    int score;
    uint64_t nodes;
    Move pv[PvLength];
};
// search_pv over the full window at depth 2 x plies from pos, which is treated as ply `ply`.
SearchOutcome fixed_depth_search(Position& pos, int plies, int ply = 0);
SearchOutcome fixed_depth_search(const char* fen, int plies);
