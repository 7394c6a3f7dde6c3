#pragma once
// mcts/report.h: the Monte-Carlo search's protocol lines: the periodic report (one line, or one
// per root child with "MultiPV"), the final report, "bestmove" with its ponder move, and the
// tree's principal variation they share. Lines are built in caller buffers, without the heap.
#include <cstddef>
#include <cstdint>

#include "mcts/tree.h"
#include "search/monte_carlo_hooks.h"

// A bounded text buffer: writes past its room are cut, never overrun.
struct TextBuffer {
    char* text;
    size_t room;  // bytes, the terminating zero included
    size_t length;
};
void put_text(TextBuffer& b, const char* format, ...) __attribute__((format(printf, 2, 3)));

// What every report line shows besides the tree itself.
struct ReportFacts {
    double elapsed;     // seconds since the search started
    uint64_t tb_hits;   // tablebase hits of this search
    int hashfull;       // transposition-table use, per mille
    int multipv;        // "MultiPV"
    int wdl_material = -1;  // the root's material for the " wdl" field ("UCI_ShowWDL"), -1 for none
};

// The reported depth: how many times 1.6 goes into the node count (log base 1.6).
int tree_depth(uint64_t nodes, bool single_precision);
// Milliseconds for the reports, at least 1.
int64_t report_time_ms(double elapsed);
// " move" for each step from node to its most visited child, at most 63 of them.
void put_tree_pv(TextBuffer& b, const MctsNode* node);
// Root children in the order the periodic report lists them: most visits first, the first of
// equals first. Returns how many were written to out (at most MaxRootChildren).
int children_by_visits(const MctsNode* root, const MctsNode* out[MaxRootChildren]);
// The child with the greatest W / V among those with V > 0 (the first of equals), or null.
const MctsNode* best_mean_child(const MctsNode* node);
// The child with the greatest W (the first of equals), or null: the move to play.
const MctsNode* best_sum_child(const MctsNode* node);

// The periodic report of the root (every two seconds while the tree grows).
void format_periodic_report(TextBuffer& b, const MctsNode* root, const ReportFacts& facts);
// The report when the tree is finished: "info nodes" and the summary line with the played move.
void format_final_report(TextBuffer& b, const MctsNode* chosen, const ReportFacts& facts);
// The chosen move (null: no move) and, as the expected reply, its child with the best mean.
MonteCarloChoice choice_of(const MctsNode* chosen);
