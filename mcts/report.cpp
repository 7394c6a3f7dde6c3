// mcts/report.cpp: the Monte-Carlo search's protocol lines. Scores come from the mean values
// through the inverse of the value scale; the depth is the logarithm of the tree size, which
// grows with the search the way an iteration count would.
#include "mcts/report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "board/fen.h"
#include "eval/wdl.h"

namespace {

// Dividing a natural logarithm by this gives log base 1.6; for example 1000 nodes gives 6.908 /
// 0.470 = 14.7, reported as depth 14.
constexpr double Log16 = 0.47000362924573563;  // natural logarithm of 1.6
constexpr int MaxPvMoves = 63;

// Mean value W / V of a node; a node with no visits reads as 0 rather than dividing by zero.
double mean_of(const MctsNode* n) {
    const uint64_t v = mcts_load(n->visits);
    return v ? mcts_load(n->value_sum) / double(v) : 0.0;
}

// Callers pass times from report_time_ms, which are at least 1 ms, so the zero branch only guards
// other uses.
uint64_t nps(uint64_t nodes, int64_t ms) { return ms > 0 ? nodes * 1000 / uint64_t(ms) : 0; }

// " score cp S", and " wdl W D L" when the facts carry the root's material.
void put_score(TextBuffer& b, int score, const ReportFacts& f) {
    // The centipawn score goes out as it is; the WDL triple is derived from the same score, so the
    // two always agree.
    put_text(b, " score cp %d", score);
    if (f.wdl_material < 0) return;
    const Wdl w = wdl_of_score(score, f.wdl_material);
    put_text(b, " wdl %d %d %d", w.win, w.draw, w.loss);
}

void put_move(TextBuffer& b, Move m) {
    char text[6];
    move_text(m, text);
    put_text(b, " %s", text);
}

}  // namespace

// Keeps length at most room - 1, so the terminating zero always fits. vsnprintf returns the
// untruncated length, so the result is clamped: with room 10, length 5 and 8 more characters, 4
// are written and length becomes min(13, 9) = 9. Once only the terminator's byte is left, the call
// does nothing.
void put_text(TextBuffer& b, const char* format, ...) {
    if (b.length + 1 >= b.room) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(b.text + b.length, b.room - b.length, format, args);
    va_end(args);
    if (n > 0) b.length = std::min(b.length + size_t(n), b.room - 1);
}

// The single-precision form is what the periodic report and the depth limit use; the final report
// uses double.
int tree_depth(uint64_t nodes, bool single_precision) {
    if (nodes < 1) return 0;
    if (single_precision) return int(std::log(float(nodes)) / float(Log16));
    return int(std::log(double(nodes)) / Log16);
}

int64_t report_time_ms(double elapsed) { return int64_t(std::max(elapsed, 0.001) * 1000); }

void put_tree_pv(TextBuffer& b, const MctsNode* node) {
    // Follows the most visited child at each step, taking the first of equal counts because the
    // comparison is strict, and ends at a node with no children.
    for (int steps = 0; steps < MaxPvMoves; ++steps) {
        const MctsNode* next = nullptr;
        uint64_t most = 0;
        for (const MctsNode* c = first_child_of(node); c; c = next_sibling_of(c)) {
            const uint64_t v = mcts_load(c->visits);
            if (!next || v > most) {
                next = c;
                most = v;
            }
        }
        if (!next) return;
        put_move(b, next->move);
        node = next;
    }
}

int children_by_visits(const MctsNode* root, const MctsNode* out[MaxRootChildren]) {
    int count = 0;
    for (const MctsNode* c = first_child_of(root); c && count < MaxRootChildren; c = next_sibling_of(c))
        out[count++] = c;
    // Visits change while we read; a snapshot keeps the sort's comparisons consistent.
    uint64_t visits[MaxRootChildren];
    for (int i = 0; i < count; ++i) visits[i] = mcts_load(out[i]->visits);
    // Insertion sort, descending, that swaps only on a strictly greater count, so equal counts
    // keep their sibling order.
    for (int i = 1; i < count; ++i) {
        for (int j = i; j > 0 && visits[j] > visits[j - 1]; --j) {
            std::swap(visits[j], visits[j - 1]);
            std::swap(out[j], out[j - 1]);
        }
    }
    return count;
}

const MctsNode* best_mean_child(const MctsNode* node) {
    const MctsNode* best = nullptr;
    double best_mean = 0.0;
    for (const MctsNode* c = first_child_of(node); c; c = next_sibling_of(c)) {
        // Unvisited children are skipped, so a node whose children all have zero visits yields
        // null.
        if (mcts_load(c->visits) == 0) continue;
        const double m = mean_of(c);
        if (!best || m > best_mean) {
            best = c;
            best_mean = m;
        }
    }
    return best;
}

const MctsNode* best_sum_child(const MctsNode* node) {
    const MctsNode* best = nullptr;
    double best_sum = 0.0;
    for (const MctsNode* c = first_child_of(node); c; c = next_sibling_of(c)) {
        const double w = mcts_load(c->value_sum);
        // Every child competes here, visited or not; with any child present the result is never
        // null.
        if (!best || w > best_sum) {
            best = c;
            best_sum = w;
        }
    }
    return best;
}

void format_periodic_report(TextBuffer& b, const MctsNode* root, const ReportFacts& f) {
    const MctsNode* best = best_mean_child(root);
    if (!best) return;
    const uint64_t nodes = mcts_state.tree_nodes.load(std::memory_order_relaxed);
    const int depth = tree_depth(nodes, true);
    const int seldepth = mcts_state.tree_seldepth.load(std::memory_order_relaxed);
    const int64_t ms = report_time_ms(f.elapsed);
    // With MultiPV below 2, the score is the best-mean child's, while the pv follows visit counts
    // from the root, so the line's first move can differ from the scored child.
    if (f.multipv < 2) {
        put_text(b, "info depth %d seldepth %d time %lld", depth, seldepth, static_cast<long long>(ms));
        // score_of_value maps a mean back to centipawns and clamps it to ±25000; for example a
        // mean of 0.75 gives tan(0.25π)·90 ≈ 90 cp.
        put_score(b, score_of_value(mean_of(best), 3.1415926), f);
        put_text(b, " nodes %llu nps %llu pv", static_cast<unsigned long long>(nodes),
                 static_cast<unsigned long long>(nps(nodes, ms)));
        put_tree_pv(b, root);
        put_text(b, "\n");
        return;
    }
    const MctsNode* order[MaxRootChildren];
    // At most MultiPV lines, each scored by that child's own mean and listed by visits.
    const int count = std::min(children_by_visits(root, order), f.multipv);
    const uint64_t rate = ms > 0 ? uint64_t(double(nodes) / (double(ms) / 1000.0)) : 0;
    for (int j = 0; j < count; ++j) {
        put_text(b, "info multipv %d depth %d seldepth %d time %lld nodes %llu nps %llu", j + 1, depth, seldepth,
                 static_cast<long long>(ms), static_cast<unsigned long long>(nodes),
                 static_cast<unsigned long long>(rate));
        put_score(b, score_of_value(mean_of(order[j]), 3.14159), f);
        put_text(b, " tbhits %llu pv", static_cast<unsigned long long>(f.tb_hits));
        put_move(b, order[j]->move);
        put_tree_pv(b, order[j]);
        put_text(b, "\n");
    }
}

void format_final_report(TextBuffer& b, const MctsNode* chosen, const ReportFacts& f) {
    const uint64_t nodes = mcts_state.tree_nodes.load(std::memory_order_relaxed);
    const int64_t ms = report_time_ms(f.elapsed);
    // A separate "info nodes" line comes before the summary line.
    put_text(b, "info nodes %llu\n", static_cast<unsigned long long>(nodes));
    put_text(b, "info depth %d seldepth %d time %lld nodes %llu nps %llu", tree_depth(nodes, false),
             mcts_state.tree_seldepth.load(std::memory_order_relaxed), static_cast<long long>(ms),
             static_cast<unsigned long long>(nodes), static_cast<unsigned long long>(nps(nodes, ms)));
    put_score(b, score_of_value(mean_of(chosen), 3.14159), f);
    put_text(b, " tbhits %llu hashfull %d pv", static_cast<unsigned long long>(f.tb_hits), f.hashfull);
    put_move(b, chosen->move);
    put_tree_pv(b, chosen);
    put_text(b, "\n");
}

MonteCarloChoice choice_of(const MctsNode* chosen) {
    // No chosen child gives move 0 and reply 0.
    if (!chosen) return MonteCarloChoice{0, 0};
    const MctsNode* reply = best_mean_child(chosen);
    // A chosen child with no visited children has no reply, and Move(0) is returned for it.
    return MonteCarloChoice{chosen->move, reply ? reply->move : Move(0)};
}
