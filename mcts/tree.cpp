// mcts/tree.cpp: the Monte-Carlo tree: its node table, the value scale, the short alpha-beta
// valuations of new and young nodes, and mcts_visit, which every search thread runs at once on
// the one shared tree. Nothing here allocates once the table exists.
#include "mcts/tree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "board/make_move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "search/move_picker.h"
#include "search/search.h"
#include "search/search_thread.h"
#include "search/think.h"

MctsState mcts_state;

namespace {

constexpr double Pi = 3.14159;
constexpr int FullWindow = MateScore;  // valuations search the window (-32000, 32000)
constexpr int LastDeepenDepth = 60;    // half-plies

// ---- Table -------------------------------------------------------------------------------------

// The table comes from calloc: large blocks arrive as untouched zero pages, so even a table of
// many gigabytes costs nothing until the search writes its nodes, and no node is ever read
// before it holds defined values.
void replace_table(MctsNode* nodes, uint64_t capacity) {
    std::free(mcts_state.table.nodes);
    mcts_state.table.nodes = nodes;
    mcts_state.table.capacity = capacity;
    mcts_state.tree_nodes.store(0, std::memory_order_relaxed);
}

// ---- Locks -------------------------------------------------------------------------------------

bool try_lock(MctsNode* n) {
    uint8_t expected = 0;
    return AtomicField<uint8_t>(n->lock).compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                                     std::memory_order_relaxed);
}
void unlock(MctsNode* n) { AtomicField<uint8_t>(n->lock).store(0, std::memory_order_release); }
bool is_locked(const MctsNode* n) { return mcts_load(n->lock) != 0; }

void raise_seldepth(int d) {
    int seen = mcts_state.tree_seldepth.load(std::memory_order_relaxed);
    while (seen < d && !mcts_state.tree_seldepth.compare_exchange_weak(seen, d, std::memory_order_relaxed)) {
    }
}

// A child position whose in-check flag the tree and the valuations rely on.
bool make_child(const Position& pos, Position& child, Move m) {
    if (!make_move(pos, child, m)) return false;
    child.in_check = king_attacked(child, side_to_move(child));
    return true;
}

// One aspiration search at depth around the previous score w. Each failure widens the failing
// side by a doubling step. A bound already at the mate limit cannot move further: a score
// failing there is taken as it stands (the search would otherwise repeat forever on a mate
// found at the start ply). With abandon_at nonzero, a re-search that finds the thread's node
// count at or past it gives the depth up: false.
bool aspiration(Position& child, int w, int depth, int ply, uint64_t start_nodes, uint64_t abandon_at, int& score) {
    Move pv[PvLength];
    const SearchThread& th = thread_of(child);
    int alpha = w - 7, beta = w + 7, step = 7;
    for (;;) {
        const int s = search_mcts(child, alpha, beta, depth, ply, pv);
        if (stop_requested(child)) return false;
        if (s > alpha && s < beta) {
            score = s;
            return true;
        }
        if ((s <= alpha && alpha <= -FullWindow) || (s >= beta && beta >= FullWindow)) {
            score = s;
            return true;
        }
        if (s <= alpha)
            alpha = std::max(-FullWindow, s - step);
        else
            beta = std::min(FullWindow, s + step);
        step *= 2;
        if (abandon_at && th.nodes.load(std::memory_order_relaxed) - start_nodes >= abandon_at) return false;
    }
}

// ---- Expansion ---------------------------------------------------------------------------------

enum class Expansion { Expanded, Terminal, Refused, Stopped };

// Gives node one child per legal move of pos, each valued by a short search, and publishes them
// all at once. The whole child block is reserved before any search, with one atomic step that
// refuses a block passing the table's end: a refused node stays a leaf, which is how a nearly
// full table keeps every expansion inside it. A stop during the valuations drops the block
// unpublished, so no half-valued children are ever seen. Kept out of line: its move lists
// must not sit in every frame of the recursion.
[[gnu::noinline]] Expansion expand(MctsNode* node, const Position& pos, int d, double& terminal_value) {
    Move legal[MaxMoves];
    int count = 0;
    MovePicker mp;
    picker_start(mp, pos, pos.in_check ? PickerMode::Evasions : PickerMode::Plain, 100, 0, 0, 0, 0);
    for (Move m = next_move(mp); m; m = next_move(mp)) {
        Position child;
        if (make_move(pos, child, m) && count < MaxMoves) legal[count++] = m;
    }
    if (count == 0) {
        terminal_value = pos.in_check ? mate_value(d) : 0.5;
        return Expansion::Terminal;
    }
    MctsNode* block = mcts_reserve(uint64_t(count));
    if (!block) return Expansion::Refused;

    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        MctsNode& c = block[i];
        c.value_sum = 0.0;
        c.prior = 0.0f;
        c.first_child = nullptr;
        c.next_sibling = i + 1 < count ? &block[i + 1] : nullptr;
        c.move = legal[i];
        c.weighted_count = 1.0;
        c.visits = 1;
        c.lock = 0;
        Position child;
        make_child(pos, child, legal[i]);
        const double m = tree_draw(child, d)
                             ? 0.5
                             : value_of_score(mcts_probe_value(child, d, is_bad_capture(pos, legal[i])));
        if (mcts_stopped(pos)) return Expansion::Stopped;
        c.value_sum = m;
        c.prior = float(m * m);
        sum += m * m;
    }
    if (sum > 0)
        for (int i = 0; i < count; ++i) block[i].prior = float(block[i].prior / sum);
    AtomicField<MctsNode*>(node->first_child).store(block, std::memory_order_release);
    return Expansion::Expanded;
}

// Second or third visit of a young child: a node-budgeted deeper valuation replaces its value.
// Status 0 when the search stopped meanwhile (the counts are put back).
VisitResult revalue_child(MctsNode* c, Position& child, int d, int k, uint64_t previous) {
    mcts_add(c->weighted_count, 1.0);
    const uint64_t budget = previous == 1 ? mcts_state.params.budget2 : mcts_state.params.budget3;
    const int s = mcts_deepen(child, d, k + 1, budget, is_under_promotion(c->move));
    if (mcts_stopped(child)) {
        mcts_add(c->weighted_count, -1.0);
        mcts_add(c->visits, ~uint64_t(0));
        return {0, 0.0};
    }
    const double v = value_of_score(s);
    mcts_store(c->value_sum, double(previous + 1) * v);
    return {1, 1.0 - v};
}

}  // namespace

// ---- Table -------------------------------------------------------------------------------------

bool mcts_resize_nodes(uint64_t nodes) {
    if (nodes == 0) {
        mcts_free();
        return true;
    }
    // A count whose bytes do not fit in size_t is refused here, before the allocator sees it.
    if (nodes > SIZE_MAX / sizeof(MctsNode)) return false;
    auto* table = static_cast<MctsNode*>(std::calloc(nodes, sizeof(MctsNode)));
    if (!table) return false;
    replace_table(table, nodes);
    return true;
}

void mcts_free() { replace_table(nullptr, 0); }

bool mcts_hash_handler(int megabytes) {
    if (megabytes <= 0) return true;
    const bool done = mcts_resize_nodes(uint64_t(megabytes) * MctsNodesPerMegabyte);
    if (done) {
        std::printf("info string MCTS Hash table size is now %d meg\n", megabytes);
    } else if (mcts_state.table.nodes) {
        std::printf("info string MCTS Hash: no memory for %d meg, the table keeps %llu meg\n", megabytes,
                    static_cast<unsigned long long>(mcts_state.table.capacity / MctsNodesPerMegabyte));
    } else {
        std::printf("info string MCTS Hash: no memory for %d meg, Use MCTS searches use alpha-beta\n", megabytes);
    }
    std::fflush(stdout);
    return done;
}

MctsNode* mcts_reserve(uint64_t count) {
    uint64_t used = mcts_state.tree_nodes.load(std::memory_order_relaxed);
    do {
        if (!mcts_state.table.nodes || used > mcts_state.table.capacity || count > mcts_state.table.capacity - used) return nullptr;
    } while (!mcts_state.tree_nodes.compare_exchange_weak(used, used + count, std::memory_order_relaxed));
    return mcts_state.table.nodes + used;
}

// ---- Values ------------------------------------------------------------------------------------

double value_of_score(int score) { return std::atan(score / 90.0) / Pi + 0.5; }

double mate_value(int d) { return std::atan((MateScore - d) / 90.0) / Pi + 0.5; }

int score_of_value(double value, double pi) {
    const double s = std::tan((value - 0.5) * pi) * 90.0;
    if (!(s > -25000.0)) return -25000;  // also catches a NaN
    if (s > 25000.0) return 25000;
    return int(s);
}

bool tree_draw(const Position& child, int d) { return child_is_draw(child, d > 1 ? 1 : 2); }

int probe_search(Position& child, int plies, int ply) {
    Move pv[PvLength];
    int score = 0;
    for (int depth = 4; depth <= 2 * plies; depth += 2) {
        if (depth <= 8) {
            const int s = search_mcts(child, -FullWindow, FullWindow, depth, ply, pv);
            if (stop_requested(child)) break;
            score = s;
        } else if (!aspiration(child, score, depth, ply, 0, 0, score)) {
            break;
        }
    }
    return -score;
}

int mcts_probe_value(Position& child, int d, bool bad_exchange) {
    int plies = child.in_check ? 7 : 6;
    if (bad_exchange || is_under_promotion(child.last_move)) plies -= 2;
    return probe_search(child, plies, std::min(d, MaxTreeDepth));
}

int mcts_deepen(Position& child, int d, int number, uint64_t budget, bool under_promotion) {
    SearchThread& th = thread_of(child);
    // The searches start at the child's sibling number as their ply; a crowded node's late
    // children start no deeper than the tree's own depth cap, inside the killer table.
    const int ply = std::clamp(number, 0, MaxTreeDepth);
    std::memset(th.killers[ply], 0, sizeof th.killers[ply]);
    std::memset(th.killers[ply + 1], 0, sizeof th.killers[ply + 1]);
    double b = double(budget);
    if (d >= 2) b *= std::pow(mcts_state.params.decay, d - 1);
    if (under_promotion) b *= 0.5;
    const uint64_t limit = uint64_t(b);

    const uint64_t start = th.nodes.load(std::memory_order_relaxed);
    auto used = [&] { return th.nodes.load(std::memory_order_relaxed) - start; };
    Move pv[PvLength];
    int score = 0;
    for (int depth = 4; depth <= LastDeepenDepth; depth += 2) {
        if (used() >= limit) break;
        if (depth <= 8) {
            const int s = search_mcts(child, -FullWindow, FullWindow, depth, ply, pv);
            if (stop_requested(child)) break;
            score = s;
            continue;
        }
        if (used() >= 3 * limit) break;
        int s = score;
        if (!aspiration(child, score, depth, ply, start, 3 * limit, s)) break;
        score = s;
    }
    return -score;
}

// ---- Visit -------------------------------------------------------------------------------------

bool mcts_stopped(const Position& pos) {
    return thread_pool.threads[0].stop_flag.load(std::memory_order_relaxed) || stop_requested(pos);
}

// The child with the best mix of mean value and prior-weighted exploration. Checks and early
// captures count as one visit less, so forcing moves are tried sooner; a child met for the
// first time below the root counts as one more, so young nodes are not chased at once;
// under-promotions pay a flat penalty. k receives the child's number among its siblings.
MctsNode* mcts_select(const MctsNode* node, const Position& pos, int d, int& k_out) {
    const MctsParams& p = mcts_state.params;
    const double n = std::sqrt(double(mcts_load(node->visits)) + 1.0);
    MctsNode* best = nullptr;
    double best_score = -1.0;
    int k = 0;
    for (MctsNode* c = first_child_of(node); c; c = next_sibling_of(c), ++k) {
        if (d == 0 && k < MaxRootChildren && mcts_state.root_excluded[k].load(std::memory_order_relaxed)) continue;
        const Move m = c->move;
        const double count = mcts_load(c->weighted_count);
        double q = mcts_load(c->value_sum) / count;
        if (is_locked(c)) q -= p.vl_q;
        double denominator = count + 1.0;
        if (d > 0 && mcts_load(c->visits) == 1) denominator += 1.0;
        // A castling move lands on no enemy piece, whatever its encoding's target square holds.
        const bool capture = pos.board[move_to(m)] != 0 && move_kind(m) != KindCastle;
        if (gives_check(pos, m) || (k <= 5 && !pos.in_check && capture)) denominator -= 1.0;
        double score = q + p.explore_c * n * c->prior / denominator;
        if (is_under_promotion(m)) score -= 0.1;
        if (score > best_score) {
            best_score = score;
            best = c;
            k_out = k;
        }
    }
    return best;
}

VisitResult mcts_visit(MctsNode* node, const Position& pos, int d) {
    // 1-3. Expansion, under the node's lock; a node another thread holds is left alone.
    raise_seldepth(d);
    if (!try_lock(node)) return {0, 0.0};
    bool expanded = false;
    if (!first_child_of(node) && mcts_load(node->visits) >= 3 && d < MaxTreeDepth) {
        double terminal = 0.0;
        const Expansion e = expand(node, pos, d, terminal);
        if (e == Expansion::Stopped) {
            unlock(node);
            return {0, 0.0};
        }
        if (e == Expansion::Terminal) {
            unlock(node);
            return {1, terminal};
        }
        expanded = e == Expansion::Expanded;
    }
    unlock(node);
    const double own_mean = mcts_load(node->value_sum) / double(std::max<uint64_t>(mcts_load(node->visits), 1));
    if (!first_child_of(node)) return {1, own_mean};

    // 4. Selection.
    int k = 0;
    MctsNode* c = mcts_select(node, pos, d, k);
    if (!c) return {1, own_mean};

    // 5. A child under expansion is waited for; thread 0 keeps answering the protocol meanwhile.
    while (is_locked(c) && !thread_pool.threads[0].stop_flag.load(std::memory_order_relaxed)) {
        if (pos.thread_id == 0)
            periodic_check();
        else
            std::this_thread::yield();
    }
    if (mcts_stopped(pos)) return {0, 0.0};

    Position child;
    if (!make_child(pos, child, c->move)) return {0, 0.0};

    // 6. A young child is valued again, more deeply, instead of being descended into.
    const uint64_t seen = mcts_load(c->visits);
    if (expanded || seen == 1 || seen == 2) {
        if (tree_draw(child, d)) {
            mcts_store(c->value_sum, double(seen) * 0.5);
            return {1, 0.5};
        }
        const uint64_t previous = mcts_add(c->visits, uint64_t(1));
        if (previous == 1 || previous == 2) return revalue_child(c, child, d, k, previous);
        // Other threads got there first: the child is old enough to be descended into.
        mcts_add(c->visits, ~uint64_t(0));
    }

    // 7. Descent, with a virtual loss on the child while this thread is below it.
    const double vl = mcts_state.params.vl_n;
    mcts_add(c->weighted_count, vl);
    const VisitResult r = tree_draw(child, d) ? VisitResult{1, 0.5} : mcts_visit(c, child, d + 1);
    if (mcts_stopped(pos) || r.status == 0) {
        mcts_add(c->weighted_count, -vl);
        return {0, 0.0};
    }
    mcts_add(c->value_sum, r.value);
    mcts_add(c->weighted_count, 1.0 - vl);
    mcts_add(c->visits, uint64_t(1));
    return {1, 1.0 - r.value};
}
