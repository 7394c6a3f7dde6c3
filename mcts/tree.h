#pragma once
// mcts/tree.h: the Monte-Carlo tree shared by every search thread: the node table and its
// sizing, the value scale, the tree's draw rule, the two short alpha-beta valuations of a node
// and mcts_visit, one descent that selects, expands, values and backs up.
#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "mcts/atomic_field.h"
#include "search/monte_carlo_hooks.h"

// One tree node: 64 bytes, so a megabyte holds 16384 of them. Every thread reads and writes
// the statistics without locks (see the access helpers in tree.cpp); lock serialises only the
// expansion of the node.
struct MctsNode {
    double value_sum;        // W: sum of the values backed up through the node
    float prior;             // P: the node's share of its siblings' squared first values
    MctsNode* first_child;   // null until the node is expanded
    MctsNode* next_sibling;  // next child of the same parent, or null
    Move move;               // the move from the parent to this node
    double weighted_count;   // N: completed visits plus pending virtual losses
    uint64_t visits;         // V: changed only by atomic add
    uint8_t lock;            // 1 while a thread expands the node
#if UINTPTR_MAX == 0xFFFFFFFFu
    // With 4-byte pointers the fields above take 48 bytes; the node stays 64, so a megabyte of
    // "MCTS Hash" holds as many nodes on every target.
    uint8_t pointer_padding[16];
#endif
};
static_assert(sizeof(MctsNode) == 64, "16384 nodes to the megabyte");

constexpr uint64_t MctsNodesPerMegabyte = 16384;
// Deepest tree node that may still get children. Real trees stay far shallower; the cap keeps
// the recursion's stack and the valuations' start ply (killer rows, search plies) bounded.
constexpr int MaxTreeDepth = 64;
// Greatest root child count (a legal move list never holds more).
constexpr int MaxRootChildren = 220;

// The node table. Allocated zeroed, resized only by the "MCTS Hash" handler and at start-up;
// every search starts the tree afresh at node 0.
struct MctsTable {
    MctsNode* nodes;    // null when no table could be had
    uint64_t capacity;  // nodes
};

// Per-search parameters, set by the driver before any visit.
struct MctsParams {
    float explore_c;    // weight of the prior in the selection
    double vl_n;        // virtual loss added to N of a child being descended into
    double vl_q;        // taken off the mean of a child under expansion
    uint64_t budget2;   // node budget of a child's second valuation
    uint64_t budget3;   // node budget of its third
    double decay;       // budget factor per tree level below the first
};

// The tree search's state: its table, the tree grown in it, the parameters and the run of the
// search in progress, and the buffer its reports are built in.
struct MctsState {
    MctsTable table{nullptr, 0};
    // Every thread reserves nodes here; a line of its own keeps the parameters, read at every
    // step of a descent, out of the way of those writes.
    alignas(64) std::atomic<uint64_t> tree_nodes{0};  // next free node index
    std::atomic<int> tree_seldepth{0};    // deepest tree depth visited
    alignas(64) MctsParams params{0.4f, 0.2, 0.3, 70000, 140000, 0.95};
    // Root children the driver has given up on (1: never selected again), in root-move order.
    std::atomic<uint8_t> root_excluded[MaxRootChildren] = {};
    MonteCarloRun current_run{false, 0.0, 99, false, 1};  // the running search, for its reports
    int root_material = 0;                                // of the running search's root, for " wdl"
    // Reports are built here: the periodic one by whichever thread holds the periodic work, the
    // final one by the main thread after the workers have stopped, so never two at a time.
    char report_text[1 << 18] = {};
};
extern MctsState mcts_state;

// Replaces the table by one of the given size; false, with the old table kept, when the memory
// cannot be had. A node count of 0 frees the table.
bool mcts_resize_nodes(uint64_t nodes);
// The "MCTS Hash" handler: positive sizes (megabytes) reallocate and report the new size; a
// failed allocation is reported and the previous table stays (false).
bool mcts_hash_handler(int megabytes);
void mcts_free();

// Reserves count consecutive nodes; null when they would pass the table's capacity (nothing is
// reserved then). The one place nodes are handed out, so no node past the table is ever used.
MctsNode* mcts_reserve(uint64_t count);

// ---- Values ----------------------------------------------------------------------------------

// Centipawns of a side to that side's value on the 0..1 scale; 0.5 is a draw.
double value_of_score(int score);
// Value of a checkmate found at tree depth d for the side that delivered it.
double mate_value(int d);
// Centipawns back from a value, the inverse of value_of_score, clamped to +-25000. pi is the
// constant the report in question uses.
int score_of_value(double value, double pi);

// The tree's draw rule for a child position just reached (its in_check set) below a node of
// tree depth d: the fifty-move rule (a mate on the hundredth half-move stays a mate), else a
// repetition: near the root two earlier occurrences are needed, deeper one.
bool tree_draw(const Position& child, int d);

// First value of a new node: a short iterative deepening from child, which sits at tree depth
// d; shallower after a bad exchange or an under-promotion. The mover's score (negated).
int mcts_probe_value(Position& child, int d, bool bad_exchange);
// Second and third valuations: node-budgeted iterative deepening of child, the number-th
// child (1-based) of a node at depth d. The mover's score.
int mcts_deepen(Position& child, int d, int number, uint64_t budget, bool under_promotion);

// The same short deepening that mcts_probe_value runs, from child at the given start ply.
int probe_search(Position& child, int plies, int ply);

// ---- Visit -----------------------------------------------------------------------------------

struct VisitResult {
    int status;    // 0: nothing to back up; 1: value holds
    double value;  // from the view of the side that made the node's move
};
// The child a visit of node (position pos, tree depth d) descends into: the best mix of mean
// value and prior-weighted exploration; null when every child is excluded. k receives its
// number among its siblings.
MctsNode* mcts_select(const MctsNode* node, const Position& pos, int d, int& k);
// One descent from node, whose position is pos, at tree depth d (the root is 0).
VisitResult mcts_visit(MctsNode* node, const Position& pos, int d);

// True once the search must end for the thread of pos: its own stop flag or thread 0's.
bool mcts_stopped(const Position& pos);

// Lock-free access to node fields, shared by the tree and the driver.
template <class T>
inline T mcts_load(const T& field) {
    return AtomicField<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <class T>
inline void mcts_store(T& field, T value) {
    AtomicField<T>(field).store(value, std::memory_order_relaxed);
}
template <class T>
inline T mcts_add(T& field, T delta) {
    return AtomicField<T>(field).fetch_add(delta, std::memory_order_relaxed);
}
inline MctsNode* first_child_of(const MctsNode* n) {
    return AtomicField<MctsNode*>(const_cast<MctsNode*&>(n->first_child)).load(std::memory_order_acquire);
}
inline MctsNode* next_sibling_of(const MctsNode* n) {
    return AtomicField<MctsNode*>(const_cast<MctsNode*&>(n->next_sibling)).load(std::memory_order_acquire);
}
