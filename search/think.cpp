// search/think.cpp: the search driver. start_search takes a "go" on the protocol's thread;
// run_search builds the root move list, starts the workers and deepens iteratively on thread 0;
// iteration_search sets the aspiration window of one iteration on any thread (the root move
// loop it calls is search/root_search.cpp); periodic_check is thread 0's poll.
#include "search/think.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "search/mate_limit.h"
#include "search/move_picker.h"
#include "search/monte_carlo_hooks.h"
#include "search/multipv.h"
#include "search/search.h"
#include "search/root_search.h"
#include "search/search_hooks.h"
#include "search/search_settings.h"
#include "search/search_tables.h"
#include "search/search_thread.h"
#include "search/skill.h"
#include "search/tb_search.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "tablebase/tb_decode.h"
#include "tablebase/tb_files.h"
#include "tt/tt.h"

MainSearchState search_state;
MonteCarloHooks monte_carlo_hooks{nullptr, nullptr, nullptr};

// A rating's node budget is calibrated on the alpha-beta search, so rated play keeps to it.
bool monte_carlo_wanted() {
    return search_settings.use_mcts != 0 && !search_settings.limit_strength && monte_carlo_hooks.search &&
           monte_carlo_hooks.ready && monte_carlo_hooks.ready();
}

namespace {

// Aspiration offsets per thread (index mod 16): the threads look at slightly different windows
// around the same centre, so between them a fail high or low is found sooner.
constexpr int AspirationLow[16] = {-6, -4, -1, -6, -1, -5, -1, -4, -1, -3, -1, -2, -1, -1, -1, 0};
constexpr int AspirationHigh[16] = {6, 4, 6, 1, 5, 1, 4, 1, 3, 1, 2, 1, 1, 1, 0, 1};

void wake_waiting_search() {
    std::lock_guard<std::mutex> lock(search_state.release_mutex);
    search_state.release_wake.notify_all();
}
// Contempt for the evaluation: the root side (White with "White Contempt") is paid c for
// avoiding equal positions and the other side is charged the same.
void set_root_contempt(const Position& root, int c, bool mcts) {
    set_contempt(eval_settings.white_contempt ? White : side_to_move(root), c, mcts);
}

// The "Contempt" of this search: none in analysis unless it is tied to White.
int base_contempt(const SearchLimits& limits) { return limits.neutral_contempt ? 0 : eval_settings.contempt; }

}  // namespace

// ---------------------------------------------------------------------------------------------

void stop_search() {
    if (thread_pool.threads) thread_pool.threads[0].stop_flag.exchange(1);
    search_state.stop.store(1);
    wake_waiting_search();
}

void ponder_hit() {
    search_state.pondering.store(0);
    wake_waiting_search();
}

namespace {

// One thread's share of forget_searches: its own records and its slice of the table, so the
// pages are written by the threads that will read them.
void forget_part(int index, int count) {
    SearchThread& t = thread_pool.threads[index];
    reset_histories(t);
    clear_killers_and_counters(t);
    clear_eval_tables(t);
    std::memset(t.iteration_score_slots, 0, sizeof t.iteration_score_slots);
    std::memset(t.iteration_pvs, 0, sizeof t.iteration_pvs);
    std::memset(t.root_moves, 0, sizeof t.root_moves);
    tt_clear_part(index, count);
}

}  // namespace

void forget_searches() {
    if (thread_pool.threads) pool_run_on_all(forget_part);
    tt_forget_searches();
    search_state.first_search_done = false;
    search_state.timing.bank = 0.0;
    search_state.ponder_counter = 0;
    search_state.aspiration_centre.store(0, std::memory_order_relaxed);
    skill_reset();
}

void wait_for_release(bool infinite) {
    SearchThread& main = thread_pool.threads[0];
#if TARSEL_SINGLE_THREAD
    while ((search_state.pondering || infinite) && !main.stop_flag.load() && !search_state.stop) single_thread_wait_input();
    return;
#endif
    std::unique_lock<std::mutex> lock(search_state.release_mutex);
    search_state.release_wake.wait(lock, [&] {
        return !(search_state.pondering || infinite) || main.stop_flag.load() || search_state.stop;
    });
}

bool search_pondering() { return search_state.pondering.load() != 0; }

namespace {

// The end of a search that its rating's node budget stopped (the stop flag is then up and would
// let a ponder or infinite search answer at once). It waits for "ponderhit" while pondering and
// for "stop" in an infinite search; then a timed search waits until a third of its target has
// passed, so a low rating does not answer every move at once. "stop" ends the wait. Nothing to
// hold for a search without a budget, one that ended below it, or the bench.
void rated_search_wait(double start, double target, bool infinite) {
    if (search_state.skill.node_budget == NoNodeBudget || search_state.limits.quiet) return;
    if (total_nodes() < search_state.skill.node_budget) return;
    // A third of the target is the time a full-strength search often needs for an easy move:
    // the pace looks like play, and the clock keeps most of what the rating does not use.
    const double pace_until = target < TimeUnlimited ? start + target / 3 : 0.0;
#if TARSEL_SINGLE_THREAD
    while (!search_state.stop.load() &&
           (search_state.pondering.load() || infinite || now_seconds() < pace_until))
        single_thread_wait_input();
    return;
#endif
    std::unique_lock<std::mutex> lock(search_state.release_mutex);
    for (;;) {
        if (search_state.stop.load()) return;
        const bool held = search_state.pondering.load() || infinite;
        const double now = now_seconds();
        if (!held && now >= pace_until) return;
        if (held)
            search_state.release_wake.wait(lock);
        else
            search_state.release_wake.wait_for(lock, std::chrono::duration<double>(pace_until - now));
    }
}

}  // namespace

namespace {

// The work of every 4096th poll: the clock, the node limits, the periodic report.
int poll() {
#if TARSEL_SINGLE_THREAD
    single_thread_poll_input();  // the only chance for "stop" to arrive
#endif
    MainSearchState& st = search_state;
    SearchThread& main = thread_pool.threads[0];
    const bool pondering = st.pondering != 0;
    if (main.stop_flag.load(std::memory_order_relaxed) && !pondering) return 1;
    if (!pondering && st.time_up) {
        main.stop_flag.exchange(1);
        return 1;
    }
    const double now = now_seconds();
    if (!pondering && poll_time_up(search_state.timing.clock, now, st.current_root_move, st.fail_low_pending)) {
        main.stop_flag.exchange(1);
        return 1;
    }
    // "go nodes": the threads' nodes together, tested here only, so the search may overrun the
    // limit by the nodes of one poll interval.
    if (!pondering && st.limits.nodes != NoNodeLimit && total_nodes() >= st.limits.nodes) {
        main.stop_flag.exchange(1);
        return 1;
    }
    // A rating's node budget binds ponder and infinite searches too, which then wait for their
    // release in rated_search_wait: searching on would play above the rating.
    if (search_state.skill.node_budget != NoNodeBudget && total_nodes() >= search_state.skill.node_budget) {
        main.stop_flag.exchange(1);
        return 1;
    }
    if (now > st.next_report_time) {
        st.next_report_time = now + 2;
        if (monte_carlo_hooks.report)
            monte_carlo_hooks.report();
        else if (!st.limits.quiet)
            search_hooks.report_node_count();
    }
    return 0;
}

}  // namespace

int periodic_check(int thread) {
    const uint64_t n = search_state.poll_calls.fetch_add(1, std::memory_order_relaxed) + 1;
    if ((n & search_state.skill.poll_mask) != 0) {  // 4095 unless a small node budget needs a closer watch
        // The Monte-Carlo search has no iterations to stop between: it runs until the maximum
        // time, so it reads the clock sixteen times as often. At a few thousand nodes a second on
        // a busy machine, 4096 calls can take a large part of a second, which a short clock
        // cannot spare. Only the stop flag is written here, so no thread needs the poll's lock.
        if (!search_tables.mcts_mode || n % 256 != 0 || search_state.pondering) return 0;
        if (now_seconds() < search_state.timing.clock.maximum) return 0;
        thread_pool.threads[0].stop_flag.exchange(1);
        return 1;
    }
    // In Monte-Carlo mode every thread polls, and the 4096th call may fall to any of them. The
    // poll's work goes to one thread at a time: a thread that finds the flag taken skips this
    // poll, as the next one comes soon.
    (void)thread;
    static std::atomic<bool> busy{false};
    if (busy.exchange(true, std::memory_order_acquire)) return 0;
    const int stop = poll();
    busy.store(false, std::memory_order_release);
    return stop;
}

void iteration_search(Position& root, int d) {
    SearchThread& th = thread_of(root);
    const int i = root.thread_id;
    const bool main = i == 0;
    int32_t* scores = th.iteration_scores();
    Move pv[PvLength];
    if (main) search_state.fail_low_pending = 0;
    int delta = d < 10 ? 8 : d <= 15 ? 7 : 6;

    // Shallow iterations and multi-PV searches use the full window: their scores are too
    // unsettled, or too many, for a narrow window to pay.
    if (d < 5 || search_settings.multipv >= 2) {
        int r;
        if (d >= 2 && search_settings.multipv >= 2) {
            const int previous = scores[d - 1];
            r = root_search(root, 2 * d, -ScoreNone, previous + 50, pv);
            if (stop_requested(root)) return;
            if (r >= previous + 50 || r <= -ScoreNone) r = root_search(root, 2 * d, -ScoreNone, ScoreNone, pv);
        } else {
            r = root_search(root, 2 * d, -ScoreNone, ScoreNone, pv);
        }
        if (main) search_state.fail_high_accepted = 0;
        if (stop_requested(root)) return;
        scores[d] = r;
        std::memcpy(th.iteration_pvs[d], pv, sizeof pv);
        return;
    }

    const int centre = main ? scores[d - 1] : search_state.aspiration_centre.load(std::memory_order_relaxed);
    int alpha = centre + AspirationLow[i % 16];
    int beta = centre + AspirationHigh[i % 16];
    if (alpha >= beta) alpha = beta - 1;
    alpha = std::max(alpha, -ScoreNone);
    beta = std::min(beta, ScoreNone);

    for (;;) {
        const int r = root_search(root, 2 * d, alpha, beta, pv);
        if (stop_requested(root)) return;
        scores[d] = r;
        std::memcpy(th.iteration_pvs[d], pv, sizeof pv);
        if (alpha < r && r < beta) {
            if (main) {
                search_state.fail_high_accepted = 0;
                search_state.fail_low_pending = 0;
            }
            return;
        }
        delta = int(delta * 1.4);
        if (r <= alpha) {
            search_state.failed_low_this_iteration.store(1, std::memory_order_relaxed);
            beta = r + delta / 2;
            alpha = r - delta;
            if (main) {
                search_state.fail_low_pending = 1;
                search_state.fail_high_accepted = 0;
            }
        } else {
            if (!main) return;
            if (!hash_table.analysis_mode && std::abs(r) < 390) {
                // Late in the budget a fail high is taken as it stands: re-searching it would
                // only confirm a move that is already good enough to play.
                const double now = now_seconds();
                const bool same_move = (pv[0] & MoveWordMask) == (th.iteration_pvs[d - 1][0] & MoveWordMask);
                if ((search_state.fail_low_pending && !search_state.fail_high_accepted) || now >= search_state.timing.clock.checkpoint[1] ||
                    (now >= search_state.timing.clock.checkpoint[2] && same_move)) {
                    search_state.fail_high_accepted = 1;
                    search_state.fail_low_pending = 0;
                    return;
                }
            }
            alpha = r - delta / 2;
            beta = r + delta;
        }
        if (alpha < -700) alpha = -ScoreNone;
        if (beta > 700) beta = ScoreNone;
        alpha = std::clamp(alpha, -ScoreNone, ScoreNone);
        beta = std::clamp(beta, -ScoreNone, ScoreNone);
    }
}

namespace {

// What one search carries from phase to phase of think.
struct ThinkState {
    Position root;
    const SearchLimits& limits;
    double target, hard;  // seconds: the limits' own, or the clock budget
    double start;         // wall-clock seconds
    bool mcts;            // the Monte-Carlo driver runs this search
    int skill_limit;      // the last iteration skill allows
    SearchResult result;
};

// "go" with wtime/btime: the budget for the side to move. Computed before anything else of the
// search changes, with the thread count of the previous search.
void take_clock_budget(const Position& root, const SearchLimits& limits) {
    if (root.ply == 0) search_state.timing.bank = 0.0;
    ClockInput in{limits.time_left,         limits.increment,         limits.moves_to_go,       int(root.ply),
                  std::max(thread_pool.count, 1), search_settings.time_usage, search_settings.overhead_ms,
                  monte_carlo_wanted() && limits.mate == 0, search_state.ponder_counter, search_state.timing.bank};
    const ClockBudget budget = clock_budget(in);
    search_state.timing.max_time_percent = budget.max_time_percent;
    search_state.budget_target = budget.target;
    search_state.budget_hard = budget.hard;
}

// The target time left unused goes to the next clock search (the Monte-Carlo mode spends it).
void keep_clock_budget(const ThinkState& s) {
    search_state.timing.bank = std::max(0.0, s.target - (now_seconds() - search_state.timing.clock.start));
}

// The "go" state: stop and ponder flags, and the ponder counter that the clock budget reads.
void start_go(const SearchLimits& limits) {
    MainSearchState& st = search_state;
    st.stop.store(0);
    st.pondering.store(limits.ponder ? 1 : 0);
    st.poll_calls.store(0, std::memory_order_relaxed);
    --st.ponder_counter;
    if (limits.ponder) st.ponder_counter = 2;
}

// Limits, search mode, tables, contempt, threads, thread 0's root and clock, histories, log.
void prepare_search(ThinkState& s) {
    Position& root = s.root;
    MainSearchState& st = search_state;
    root.extension_counter = -8;
    s.skill_limit = skill_setup();

    // A mate search needs the proof only alpha-beta gives: the tree's values are averages.
    s.mcts = monte_carlo_wanted() && s.limits.mate == 0;
    search_tables.mcts_mode = s.mcts;
    build_mode_tables();
    variety_new_game(root, s.mcts ? 72 : eval_settings.king_safety);  // the tree plays with the default weight
    set_evaluation_contempt(base_contempt(s.limits));
    set_root_contempt(root, base_contempt(s.limits), s.mcts);
    search_tables.null_move_enabled = search_settings.null_move != 0;
    hash_table.analysis_mode = search_settings.analyse_mode || (s.target >= TimeUnlimited && s.limits.depth > 98);

    SearchThread& main = thread_pool.threads[0];
    attach_thread_tables(root, 0);
    s.start = now_seconds();
    search_state.timing.clock.start = s.start;
    st.next_report_time = s.start + 2;
    st.time_up = 0;
    main.nodes.store(0, std::memory_order_relaxed);
    clear_killers_and_counters(main);
    std::memset(main.iteration_pvs, 0, sizeof main.iteration_pvs);

    // The main thread's histories start neutral once; later searches inherit them.
    if (!search_state.first_search_done) {
        search_state.first_search_done = true;
        reset_histories(main);
        build_bonus_tables();
    }

    // The position set-up leaves the piece-square sum and the phase at 0.
    root.psq = psq_sum(root);
    root.phase = int16_t(phase_sum(root));
    if (log_is_open()) {
        log_message("fen: %s\n", position_to_fen(root).c_str());
        log_message("lastmove: %s\n", root.last_move ? move_to_text(root.last_move).c_str() : "0000");
        log_message("eval: %d\n", evaluate(root, -33000, 33000));
        if (st.pondering)
            log_message("ponder ply: %d\n", int(root.ply));
        else
            log_message("search ply: %d\n", int(root.ply));
        log_message("target: %0.3f\n", s.target);
        log_message("depth: %d\n", s.limits.depth);
    }
}

// Root moves: the tablebases when they resolve the root, else the move picker; then the
// table's generation and the clock's time points.
void choose_root_moves(ThinkState& s) {
    const Position& root = s.root;
    MainSearchState& st = search_state;
    SearchThread& main = thread_pool.threads[0];
    const char* searchmoves = s.limits.searchmoves.c_str();
    s.result.best = 0;
    tb_counters.hits.store(0, std::memory_order_relaxed);
    st.root_tb_score = RootTbNone;
    search_tables.tb_piece_limit = 0;
    st.root_move_count = 0;
    if (search_settings.use_syzygy && s.target > 0.1) {
        const int limit = std::min<int>(search_settings.syzygy_probe_limit, tb_counters.largest);
        search_tables.tb_piece_limit = limit;
        // "searchmoves" restricts the root: the table's own choice could lie outside it, so the
        // moves asked for are searched, with the tables inside the search.
        const bool restricted = searchmoves[0] != 0;
        if (root.piece_count <= limit && !restricted) {
            int score = 0;
            st.root_move_count = tb_root_filter(root, main.root_moves, score, search_settings.syzygy_50_move_rule);
            if (st.root_move_count > 0) {
                if (!search_settings.syzygy_50_move_rule)
                    score = score > 0 ? TablebaseWin : score < 0 ? -TablebaseWin : 0;
                st.root_tb_score = score;
                search_tables.tb_piece_limit = 0;
                st.single_good_move = 0;
            }
        }
    }
    if (st.root_move_count == 0) st.root_move_count = build_root_moves(root, searchmoves, main.root_moves);

    if (tt_settings.hash_mb) tt_new_search(root.key);
    hash_table.used = 1;
    main.nodes.store(0, std::memory_order_relaxed);
    st.best_move_changes = 0.0;
    set_time_points(search_state.timing.clock, s.start, s.target, s.hard, s.limits.movetime != 0, search_state.timing.max_time_percent);
}

// The Monte-Carlo search: a book move is played at once, otherwise the driver runs the search
// and returns the move it plays and the reply it expects.
void monte_carlo_search(ThinkState& s) {
    if (!s.limits.infinite) {
        const Move book = search_hooks.book_probe_root(s.root);
        if (book) {
            s.result.best = book;
            return;
        }
    }
    search_state.timing.clock.maximum = s.start + s.target;
    // The tree's short searches start from a table filled by one ordinary search. A lone legal
    // move needs neither: it is played at once.
    if (s.limits.infinite || search_state.root_move_count > 1) {
        Move pv[PvLength];
        search_pv(s.root, -MateScore, MateScore, 22, 0, pv, NoIid);
    }
    const MonteCarloRun run{s.limits.infinite, s.target, s.limits.depth, s.limits.movetime != 0,
                            search_settings.multipv};
    const MonteCarloChoice choice =
        monte_carlo_hooks.search(s.root, thread_pool.threads[0].root_moves, search_state.root_move_count, run);
    s.result.best = choice.best;
    s.result.ponder = choice.reply;
}

// The best move of a completed iteration d, and the reply its line expects.
void take_iteration(ThinkState& s, int d, int score) {
    const Move* line = thread_pool.threads[0].iteration_pvs[d];
    s.result.best = line[0];
    s.result.ponder = line[1];
    s.result.ponder_known = true;
    s.result.score = score;
}

// After iteration d scored v: moves the soft deadline by how settled the search looks.
void move_soft_deadline(ThinkState& s, int d, int v, bool stopped) {
    SearchThread& main = thread_pool.threads[0];
    MainSearchState& st = search_state;
    const bool single_good_move_is_best =
        (main.iteration_pvs[d][0] & MoveWordMask) == (st.single_good_move & MoveWordMask) && st.single_good_move != 0;
    const double f = soft_deadline_factor(v, d >= 2 ? main.iteration_scores()[d - 1] : 0, d,
                                          st.failed_low_this_iteration.load() != 0, st.best_move_changes,
                                          single_good_move_is_best);
    if (s.limits.depth > 0 && !stopped) search_state.timing.clock.soft_deadline = s.start + std::min(f * s.target, search_state.timing.clock.hard);
    log_message("easy: %12.2f\n", f);
}

// Starts the workers and deepens until the limits, the clock, a stop or the book end it.
void iterate(ThinkState& s) {
    Position& root = s.root;
    MainSearchState& st = search_state;
    SearchThread& main = thread_pool.threads[0];
    thread_pool.worker_search = iteration_search;
    pool_start_search(root, main.root_moves);
    search_state.timing.clock.hard = s.hard / 3.3;  // from here the hard limit only caps the soft deadline

    int d = 1;
    for (;; ++d) {
        st.best_move_changes *= 0.5;
        st.fail_low_pending = 0;
        st.fail_high_accepted = 0;
        if (!s.limits.quiet) search_hooks.report_depth_summary(d);
        for (int i = 0; main.root_moves[i].move; ++i) main.root_moves[i].nodes = 1;

        if (d == 1 && !s.limits.infinite && s.limits.mate == 0) {
            const Move book = search_hooks.book_probe_root(root);
            if (book) {
                s.result.best = book;
                search_hooks.report_book_move(book);
                break;
            }
        }

        pool_set_depth(d);
        main.iteration_scores()[d] = -ScoreNone;
        st.failed_low_this_iteration.store(0, std::memory_order_relaxed);
        iteration_search(root, d);

        // Contempt follows the score: when ahead, avoid draws more; when behind, less.
        const int v = main.iteration_scores()[d];
        set_root_contempt(root, 22 * v / (std::abs(v) + 100) + base_contempt(s.limits), s.mcts);

        if (v >= -MateScore && main.iteration_pvs[d][0]) take_iteration(s, d, v);

        const bool stopped = main.stop_flag.load(std::memory_order_relaxed) != 0;
        if (s.limits.movetime == 0) move_soft_deadline(s, d, v, stopped);
        if (stopped) {
            log_message("iteration: aborted\n");
            break;
        }

        note_iteration_stop(st.time_up, search_state.timing.clock, now_seconds(), v, d, st.root_move_count);
        // A mate needs no deeper confirmation when a depth was asked for; timed searches, which
        // come with depth 99, go on so that the clock decides. "go mate" ends at its mate.
        const bool mate_done = (std::abs(v) >= MateBound && s.limits.depth < 99 && s.limits.depth > 0) ||
                               mate_limit_reached(v, s.limits.mate);
        // The iteration tables end at MaxIterations: a larger depth limit stops there, and so does
        // a search that ran out of depth while pondering or analysing (it then waits for "stop").
        const bool go_on = (!st.time_up || st.pondering) && !mate_done && d < s.skill_limit && d < s.limits.depth &&
                           d < MaxIterations;
        if (!go_on) break;
    }
    s.result.depth = d;
}

// Stops the workers and meets them, waits while a finished ponder or infinite search has not
// been released, then settles the move to play.
void finish_search(ThinkState& s) {
    MainSearchState& st = search_state;
    SearchThread& main = thread_pool.threads[0];
    pool_end_search();

    if (!main.stop_flag.load()) log_message("iteration: completed\n");
    const char* bound_word = st.last_bound == BoundLower ? "high" : st.last_bound == BoundUpper ? "low" : "exact";
    log_message("itcomp: %d out of %d  %s\n", st.current_root_move, st.root_move_count, bound_word);

    // A finished ponder or infinite search must not answer before "stop" or "ponderhit"; a mate
    // search that found its mate answers at once (unless pondering).
    const bool wait_for_stop = s.limits.infinite && !mate_limit_reached(s.result.score, s.limits.mate);
    rated_search_wait(s.start, s.target, wait_for_stop);
    wait_for_release(wait_for_stop);

    // A search stopped inside its first iteration ("stop" or a node limit straight away) still
    // plays a legal move: the best found so far, else the first of the root list.
    if (!s.result.best && st.root_move_count > 0)
        s.result.best = main.iteration_pvs[1][0] ? main.iteration_pvs[1][0] : main.root_moves[0].move;

    if (!s.limits.quiet) search_hooks.report_time_summary(s.result.depth);
}

}  // namespace

void start_search(const Position& root, const SearchLimits& limits) {
    MainSearchState& st = search_state;
    st.limits = limits;
    start_go(limits);
    if (limits.clocked) take_clock_budget(root, limits);
    // The search is on; a changed "Threads" takes effect now, before the tables that depend on
    // the number of threads are built for it. The pool is rebuilt here, on the caller's thread,
    // so no "stop" can reach a thread array that is being replaced.
    st.active = 1;
    if (search_settings.threads != thread_pool.count) {
        set_thread_count();
        search_hooks.report_thread_count(thread_pool.count);
    }
    thread_pool.threads[0].stop_flag.exchange(0);
}

SearchResult run_search(const Position& game_root) {
    const SearchLimits& limits = search_state.limits;
    const double target = limits.clocked ? search_state.budget_target : limits.target;
    const double hard = limits.clocked ? search_state.budget_hard : limits.hard;
    ThinkState s{game_root, limits, target, hard, 0.0, false, 0, SearchResult{}};
    prepare_search(s);
    choose_root_moves(s);
    if (s.mcts) {
        monte_carlo_search(s);
    } else {
        iterate(s);
        finish_search(s);
    }
    if (limits.clocked) keep_clock_budget(s);
    search_state.active = 0;
    return s.result;
}

SearchResult think(const Position& root, const SearchLimits& limits) {
    start_search(root, limits);
    return run_search(root);
}
