#pragma once
// search/search_tables.h: the derived tables and per-search settings of the alpha-beta search:
// reduction and move-count tables, history bonuses, exchange thresholds, the root's score-drop
// table, and the two builders that fill them from the options and the search mode.
#include <cstdint>

// Deepest depth (half-plies) the bonus tables are indexed with; deeper nodes read the last entry.
constexpr int BonusDepths = 256;

// [predicted depth 0..17]: exchange loss (1/100 pawn) above which a late quiet move is dropped.
// The deeper the remaining search would have been, the more material a move may offer.
inline constexpr int PruneExchangeThreshold[18] = {-50,  -50,  -50,  -50,  -50,  -50,  -150, -150, -250,
                                                   -250, -350, -350, -450, -550, -650, -750, -950, -1150};

// What the search subtracts from a quiet move's history sum (butterfly plus two continuation
// rows, 48000 when all three are neutral) to centre it on zero. The offset sits a little below
// neutral, so an untried move keeps a positive record and only a history that has gone bad turns
// it negative. The Monte-Carlo mode's valuations centre one thousand higher.
constexpr int HistoryOffsetAlphaBeta = 44000;
constexpr int HistoryOffsetMcts = 45000;

// The search's derived tables and the settings of the running search, one record.
struct SearchTables {
    // [improving][depth, 1..126][move number, 1..63]: late-move reduction in half-plies.
    int8_t lmr[2][128][64];
    // [improving][depth][move number]: the reduction used by the pruning tests and by PV nodes.
    int8_t lmr_prune[2][128][64];
    // [improving][depth index 0..23]: quiet moves searched before late-move pruning starts.
    int32_t lmp[2][24];
    // [depth]: butterfly history bonus; 0 past depth 30.
    int32_t history_bonus[BonusDepths];
    // [depth]: continuation history bonus; 0 past depth 30.
    int32_t cont_bonus[BonusDepths];
    // [root move index]: how far the history sum of a late root move may fall before it loses a ply.
    int32_t score_drop[399];
    bool mcts_mode = false;          // set for each search from "Use MCTS"
    bool null_move_enabled = true;   // set for each search from "Null Move Pruning"
    int history_offset = HistoryOffsetAlphaBeta;  // subtracted from history sums to centre them on zero
    int static_margin = 40;          // per-depth margin of the static (reverse futility) return
    int tb_piece_limit = 0;          // the search probes tablebases up to this many pieces
    // -1: nothing built yet (start-up) or invalidated by an option change; else the mode and
    // thread count the mode tables were built for (mode + 2 x threads).
    int built_mode = -1;
};
extern SearchTables search_tables;

// Mode builder: rebuilds the reduction tables, search_tables.lmp, the margin, the history offset and the
// evaluation's mode-dependent weights when the mode or the number of threads in use differs
// from the one it last built for. Run it after the pool has its size for the search.
void build_mode_tables();
// Forgets the mode the tables were built for, so the next build_mode_tables rebuilds them.
void invalidate_mode_tables();
// Bonus builder: search_tables.history_bonus, search_tables.cont_bonus, search_tables.score_drop and the option-only search_tables.lmp.
void build_bonus_tables();
