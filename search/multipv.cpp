// search/multipv.cpp: the multi-PV table of the root search: every root move's latest line,
// the score threshold that is the next root move's alpha, and when the listed lines are printed.
#include "search/multipv.h"

#include <algorithm>

#include "search/search.h"
#include "search/search_hooks.h"
#include "search/search_settings.h"
#include "search/think.h"


void multipv_reset() { search_state.multipv.count = 0; }

namespace {

// Records the root move's new result; true when the listed line changed.
bool update_line(MultiPvLine& l, int depth, int threshold, int beta, int score, const Move* pv) {
    const int new_score = score < beta && score > threshold ? score : MultiPvScoreNone;
    bool change = l.score != new_score || l.depth != depth;
    const Move old_first = l.pv[0];
    l.score = new_score;
    l.depth = depth;
    copy_pv(l.pv, pv[0], pv[0] ? pv + 1 : nullptr);
    return change || l.pv[0] != old_first;
}

}  // namespace

bool multipv_update(int depth2, int& threshold, int beta, int moves_done, int score, Move move,
                    const Move* pv, bool changed) {
    MultiPvTable& t = search_state.multipv;
    const int depth = depth2 / 2;
    const Move id = move & 0xffff;
    if (depth == 1) {
        // The first iteration lists every root move once, without a score yet.
        if (t.count < int(sizeof t.line / sizeof t.line[0])) {
            MultiPvLine& l = t.line[t.count++];
            l.score = MultiPvScoreNone;
            l.depth = 1;
            l.move = id;
            copy_pv(l.pv, id, nullptr);
        }
        return false;
    }
    for (int i = 0; i < t.count; ++i) {
        if (Move(t.line[i].move) != id) continue;
        const bool change = update_line(t.line[i], depth, threshold, beta, score, pv);
        changed = changed || (change && i < search_settings.multipv);
        break;
    }
    if (depth2 <= 9) return false;
    std::stable_sort(t.line, t.line + t.count,
                     [](const MultiPvLine& a, const MultiPvLine& b) { return a.score > b.score; });
    bool printed = false;
    if (changed && moves_done >= t.count) {
        const int shown = std::min(search_settings.multipv, t.count);
        for (int i = 0; i < shown; ++i) {
            search_hooks.report_multipv_line(i + 1, t.line[i].depth, t.line[i].score, t.line[i].pv);
        }
        printed = true;
    }
    int seen = 0;
    for (int i = 0; i < t.count; ++i)
        if (t.line[i].depth == depth && ++seen == search_settings.multipv) {
            threshold = t.line[i].score;
            break;
        }
    return printed;
}
