// search/search_tables.cpp: builds the search's derived tables. Both builders run on one
// thread before any search thread starts and never while a search runs.
#include "search/search_tables.h"

#include <algorithm>
#include <cmath>

#include "search/search_settings.h"
#include "eval/eval_tables.h"
#include "search/search_thread.h"

SearchTables search_tables;

SearchSettings search_settings;

namespace {

int threads_in_use() { return thread_pool.count > 0 ? thread_pool.count : 1; }

// Several threads share the tree, so each can afford to reduce more: T grows with "Threads".
int thread_reduction_term(int t, bool mcts) {
    if (mcts) return t == 2 || t == 3 ? 20 : t > 3 ? 30 : 0;
    if (t == 2 || t == 3) return 10;
    if (t == 4 || t == 5) return 20;
    if (t >= 6 && t <= 9) return 30;
    return t >= 10 ? 40 : 0;
}

void build_reduction_tables(bool mcts) {
    const int r = mcts ? -90 : search_settings.reduction;
    const int t = thread_reduction_term(search_settings.threads, mcts);
    const double divisor[2] = {(140 - r - t) / 100.0, (165 - r - t) / 100.0};
    for (int i = 0; i < 2; ++i)
        for (int d = 0; d < 128; ++d)
            for (int m = 0; m < 64; ++m) {
                if (d == 0 || m == 0 || d > 126) {
                    search_tables.lmr[i][d][m] = search_tables.lmr_prune[i][d][m] = 0;
                    continue;
                }
                const double x = 2.0 * std::log(d / 2.0) * std::log(double(m)) / divisor[i];
                search_tables.lmr[i][d][m] = int8_t(std::round(x));
                search_tables.lmr_prune[i][d][m] = int8_t(std::round(x - 1.92));
            }
}

// The number of quiet moves a node tries before late-move pruning grows with the square of the
// depth; the selectivity s scales it down.
void build_move_count_table(double s, int extra) {
    for (int k = 0; k < 24; ++k) {
        search_tables.lmp[0][k] = std::max(int(std::round(11.0 / s * k * k)), 1) + extra;
        search_tables.lmp[1][k] = std::max(int(std::round(18.0 / s * k * k + 0.8 + 0.03 * k)), 3) + extra;
    }
}

}  // namespace

void invalidate_mode_tables() { search_tables.built_mode = -1; }

void build_mode_tables() {
    const int mode = (search_tables.mcts_mode ? 1 : 0) + 2 * threads_in_use();
    if (mode == search_tables.built_mode) return;
    search_tables.built_mode = mode;

    build_reduction_tables(search_tables.mcts_mode);
    search_tables.static_margin = search_tables.mcts_mode ? 45 : 40;
    search_tables.history_offset = search_tables.mcts_mode ? HistoryOffsetMcts : HistoryOffsetAlphaBeta;
    if (search_tables.mcts_mode)
        build_move_count_table(130.0, 1);
    else
        build_move_count_table(search_settings.selectivity + int(5.0 * std::log2(double(threads_in_use()))), 0);
    build_mode_eval_tables(search_tables.mcts_mode, threads_in_use());
}

void build_bonus_tables() {
    for (int d = 0; d < BonusDepths; ++d) {
        search_tables.history_bonus[d] = d <= 30 ? 350 * std::max(d, 2) : 0;
        search_tables.cont_bonus[d] = d <= 30 ? (search_tables.mcts_mode ? 250 : 200) * std::max(d, 2) : 0;
    }
    double x = 18000.0;
    for (int k = 0; k < 399; ++k) {
        search_tables.score_drop[k] = int(x);
        x = x * 92 / 100;
    }
    // Until the next option change the move-count limits ignore the thread count, and the deepest
    // row entry is effectively unlimited.
    build_move_count_table(search_settings.selectivity, 0);
    search_tables.lmp[0][23] = search_tables.lmp[1][23] = 999;
}
