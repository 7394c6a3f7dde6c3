// mcts/driver.cpp: one Monte-Carlo search. The main thread builds the root, then it and every
// worker run visits on the shared tree until the clock, the early-stop rule, the depth limit,
// "stop" or a full table ends the search; the move played is the root child with the greatest
// value sum, which favours moves that were both good and searched a lot.
#include "mcts/driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "board/movegen.h"
#include "board/see.h"
#include "eval/wdl.h"
#include "mcts/report.h"
#include "search/search.h"
#include "search/search_hooks.h"
#include "search/search_settings.h"
#include "search/think.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "tablebase/tb_decode.h"
#include "tt/tt.h"

MctsSettings mcts_settings;

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;
constexpr int MaxTreeThreads = 128;
constexpr uint64_t NodesPerThreadKept = 200;


void print_text(void (*format)(TextBuffer&, const MctsNode*, const ReportFacts&), const MctsNode* node,
                const ReportFacts& facts) {
    TextBuffer b{mcts_state.report_text, sizeof mcts_state.report_text, 0};
    format(b, node, facts);
    std::fwrite(b.text, 1, b.length, stdout);
    std::fflush(stdout);
}

ReportFacts current_facts() {
    return ReportFacts{now_seconds() - search_state.timing.clock.start, tablebase_hits(), tt_hashfull(),
                       mcts_state.current_run.multipv, search_settings.show_wdl ? mcts_state.root_material : -1};
}

bool main_stopped() { return thread_pool.threads[0].stop_flag.load(Relaxed) != 0; }

void add_to_root(double value) {
    MctsNode* root = tree_root();
    mcts_add(root->value_sum, value);
    mcts_add(root->weighted_count, 1.0);
    mcts_add(root->visits, uint64_t(1));
}

// The depth limit of "go depth" ends the search as soon as the tree is that deep; waiting for
// the next two-second report would let a small limit grow a tree many times too large.
void stop_at_depth_limit() {
    if (tree_depth(mcts_state.tree_nodes.load(Relaxed), true) >= mcts_state.current_run.depth_limit) thread_pool.threads[0].stop_flag.exchange(1);
}

void main_loop(Position& root, const MonteCarloRun& run, double start, uint64_t stop_count) {
    for (;;) {
        const VisitResult r = mcts_visit(tree_root(), root, 0);
        periodic_check(0);
        if (main_stopped()) return;
        if (r.status) add_to_root(r.value);
        stop_at_depth_limit();
        if (main_stopped()) return;
        if (mcts_state.tree_nodes.load(Relaxed) > stop_count) return;
        const double now = now_seconds();
        if (run.movetime || run.infinite || now <= start + 0.25 * run.target) continue;
        if (early_stop(now, start, run.target, search_pondering())) {
            thread_pool.threads[0].stop_flag.exchange(1);
            return;
        }
    }
}

}  // namespace

bool mcts_ready() { return mcts_state.table.nodes != nullptr && mcts_state.table.capacity > 1 + MaxRootChildren; }

MctsParams mcts_parameters(int explore, double target, int threads) {
    const double f = std::min(8.0, std::sqrt(target * 0.4 / std::min(threads, 4)));
    return MctsParams{float(explore / 100.0), 0.2, 0.3, uint64_t(f * 70000), uint64_t(f * 140000), 0.95};
}

uint64_t tree_stop_count(int threads) {
    const uint64_t kept = NodesPerThreadKept * uint64_t(threads);
    return mcts_state.table.capacity > kept ? mcts_state.table.capacity - kept : 0;
}

int build_root(Position& root, const RootMove* moves, int count) {
    mcts_state.tree_nodes.store(0, Relaxed);
    mcts_state.tree_seldepth.store(0, Relaxed);
    MctsNode* node = mcts_reserve(1);
    *node = MctsNode{0.0, 0.0f, nullptr, nullptr, 0, 0.0, 3, 0};

    MctsNode* previous = nullptr;
    double sum = 0.0;
    int built = 0;
    for (int i = 0; i < count && i < MaxRootChildren; ++i) {
        mcts_state.root_excluded[i].store(0, Relaxed);
        Position child;
        if (!make_move(root, child, moves[i].move)) continue;
        MctsNode* c = mcts_reserve(1);
        if (!c) break;
        child.in_check = king_attacked(child, side_to_move(child));
        // At the root a repetition needs two earlier occurrences, as in the game itself.
        const double g = child_is_draw(child, 2)
                             ? 0.5
                             : value_of_score(mcts_probe_value(child, 0, is_bad_capture(root, moves[i].move)));
        *c = MctsNode{g, float(g * g), nullptr, nullptr, moves[i].move, 1.0, 1, 0};
        sum += g * g;
        if (previous)
            AtomicField<MctsNode*>(previous->next_sibling).store(c, std::memory_order_release);
        else
            AtomicField<MctsNode*>(node->first_child).store(c, std::memory_order_release);
        previous = c;
        node->weighted_count += 1.0;
        node->value_sum += 1.0 - g;
        ++built;
        if (main_stopped()) break;
    }
    if (sum > 0)
        for (MctsNode* c = node->first_child; c; c = c->next_sibling) c->prior = float(c->prior / sum);
    return built;
}

bool early_stop(double now, double start, double target, bool pondering) {
    const MctsNode* root = tree_root();
    // o: the most visits (the first such child leads); l: the most among the others.
    const MctsNode* leader = nullptr;
    for (const MctsNode* c = first_child_of(root); c; c = next_sibling_of(c))
        if (!leader || mcts_load(c->visits) > mcts_load(leader->visits)) leader = c;
    if (!leader) return false;
    const uint64_t o = mcts_load(leader->visits);
    uint64_t l = 0;
    bool has_second = false;
    for (const MctsNode* c = first_child_of(root); c; c = next_sibling_of(c)) {
        if (c == leader) continue;
        l = has_second ? std::max(l, mcts_load(c->visits)) : mcts_load(c->visits);
        has_second = true;
    }
    // Visits the search can still make: three quarters of the present rate over the time left.
    // Past the target the remainder counts as unlimited, so nothing is decided here then.
    const double elapsed = std::max(now - start, 0.001);
    const double rate = std::trunc(double(mcts_load(root->visits)) / elapsed) * 3;
    const double left = (start + target - now) * rate * 0.25;
    if (left < 0) return false;
    const uint64_t remaining = uint64_t(left);
    if (has_second && !pondering && o > l && o - l > remaining) return true;
    int k = 0;
    for (const MctsNode* c = first_child_of(root); c && k < MaxRootChildren; c = next_sibling_of(c), ++k)
        if (o > mcts_load(c->visits) && o - mcts_load(c->visits) > remaining) mcts_state.root_excluded[k].store(1, Relaxed);
    return false;
}

void mcts_worker_search(Position& root, int) {
    const SearchThread& t = thread_of(root);
    const uint64_t stop_count = tree_stop_count(thread_pool.count);
    while (mcts_state.tree_nodes.load(Relaxed) <= stop_count) {
        const VisitResult r = mcts_visit(tree_root(), root, 0);
        periodic_check(root.thread_id);
        if (t.stop_flag.load(Relaxed)) return;
        if (r.status) add_to_root(r.value);
    }
    // The tree is full: rest until the main thread ends the search, instead of returning to a
    // pool loop that would only call this again.
    while (!t.stop_flag.load(Relaxed) && !thread_pool.shutting_down.load(Relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void mcts_periodic_report() {
    if (!first_child_of(tree_root())) return;
    stop_at_depth_limit();
    print_text(format_periodic_report, tree_root(), current_facts());
}

MonteCarloChoice mcts_search(Position& root, const RootMove* moves, int count, const MonteCarloRun& run) {
    // 1. Parameters.
    const int threads = std::min(thread_pool.count, MaxTreeThreads);
    const double start = search_state.timing.clock.start;
    mcts_state.current_run = run;
    mcts_state.root_material = wdl_material(root);
    mcts_state.params = mcts_parameters(mcts_settings.explore, run.target, threads);

    // 2-4. The root and its children, each valued by a short search.
    build_root(root, moves, count);
    monte_carlo_hooks.report = mcts_periodic_report;

    // 5. Visits on every thread, unless a single move needs no thought.
    if (run.infinite || count > 1) {
        thread_pool.worker_search = mcts_worker_search;
        pool_start_search(root, moves);
        main_loop(root, run, start, tree_stop_count(threads));
        pool_end_search();
    }
    monte_carlo_hooks.report = nullptr;

    // 6-9. The move with the greatest value sum, the final report, the wait; the reply is the
    // chosen child's child of the greatest mean. A root without legal moves returns no move, and
    // the caller still answers "bestmove 0000", so no GUI waits for an answer forever.
    const MctsNode* chosen = best_sum_child(tree_root());
    if (chosen) print_text(format_final_report, chosen, current_facts());
    wait_for_release(run.infinite);
    return choice_of(chosen);
}

void mcts_install_hooks() {
    monte_carlo_hooks.ready = mcts_ready;
    monte_carlo_hooks.search = mcts_search;
}

void mcts_allocate(int megabytes) {
    if (megabytes > 0 && mcts_resize_nodes(uint64_t(megabytes) * MctsNodesPerMegabyte)) return;
    std::printf("info string MCTS Hash: no memory for %d meg, Use MCTS searches use alpha-beta\n", megabytes);
    std::fflush(stdout);
}
