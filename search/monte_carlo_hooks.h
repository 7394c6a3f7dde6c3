#pragma once
// search/monte_carlo_hooks.h: how the search hands a "go" to the Monte-Carlo tree search, which
// sits above it. The tree's layer installs the hooks at start-up; while they are null, or while
// no tree table exists, every search runs alpha-beta. The search never includes the tree.
#include <cstdint>

#include "board/position.h"
#include "search/search_thread.h"

// One Monte-Carlo search as think hands it over.
struct MonteCarloRun {
    bool infinite;
    double target;    // seconds
    int depth_limit;  // the tree stops growing once its depth reaches this
    bool movetime;    // "go movetime": only the clock ends the search
    int multipv;      // "MultiPV": lines of the periodic report
};

// The move a Monte-Carlo search plays (0 without a legal move) and the reply it expects (0 when
// the tree has none).
struct MonteCarloChoice {
    Move best;
    Move reply;
};

struct MonteCarloHooks {
    // A tree table exists, so the search may run in Monte-Carlo mode.
    bool (*ready)();
    // Searches root (thread 0's, tables attached) over its count legal root moves on every
    // thread and prints the reports; returns the move to play and its expected reply.
    MonteCarloChoice (*search)(Position& root, const RootMove* moves, int count, const MonteCarloRun& run);
    // The periodic report; set only while a tree search runs, and then printed by periodic_check
    // in place of the node-count line.
    void (*report)();
};
extern MonteCarloHooks monte_carlo_hooks;

// "Use MCTS" is on, no rating limits the strength, and the tree search can run: the mode of the
// next search.
bool monte_carlo_wanted();
