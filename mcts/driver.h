#pragma once
// mcts/driver.h: the Monte-Carlo search of one "go": its parameters, the root and its children,
// the main thread's loop with the early stop, the workers' loop on the shared tree, the reports
// and "bestmove". The search layer reaches the worker loop and the periodic report through the
// hooks mcts_install_hooks puts in place; it never includes this folder.
#include <cstdint>

#include "board/position.h"
#include "mcts/tree.h"
#include "search/monte_carlo_hooks.h"
#include "search/search_thread.h"

// The options of the Monte-Carlo search; the protocol layer binds them.
// ("MCTS Hash" needs no field here: the table knows its own size.)
struct MctsSettings {
    int32_t explore = 40;  // "MCTS Explore": the prior's weight in the selection, in hundredths
};
extern MctsSettings mcts_settings;

// The tree's root: node 0 of the table.
inline MctsNode* tree_root() { return mcts_state.table.nodes; }

// A search may run in Monte-Carlo mode only with a table to grow the tree in.
bool mcts_ready();

// Puts the tree search behind the search layer's hooks; the protocol layer calls it at start-up.
void mcts_install_hooks();
// Allocates the start-up table of megabytes; a failure is reported and leaves the mode off.
void mcts_allocate(int megabytes);

// The search proper. root is thread 0's root position (its tables attached); moves are its
// count legal root moves, in the order the children are built. Prints the reports; returns the
// move to play and its expected reply.
MonteCarloChoice mcts_search(Position& root, const RootMove* moves, int count, const MonteCarloRun& run);

// Parameters of one search from the target time and the threads in use.
MctsParams mcts_parameters(int explore, double target, int threads);
// Builds the root and its children from moves and gives each child its first value; the
// number of children built.
int build_root(Position& root, const RootMove* moves, int count);
// The early stop, on the main thread: true when the leader's visits cannot be caught in the
// time left; otherwise children too far behind are excluded from further selection.
bool early_stop(double now, double start, double target, bool pondering);
// The node count past which the loops stop, leaving room for expansions in flight.
uint64_t tree_stop_count(int threads);
// One worker thread's share of the search: visits from its own copy of the root until its
// stop flag rises or the tree is full.
void mcts_worker_search(Position& root, int depth);
// The periodic report; also ends the search once the tree's depth reaches the depth limit.
void mcts_periodic_report();
