// search/think.cpp: the search driver. think prepares a search on the main thread, builds the
// root move list, starts the workers and deepens iteratively; iteration_search sets the
// aspiration window of one iteration on any thread; root_search is the root move loop with its
// reductions and the re-ordering for the next iteration; periodic_check is thread 0's poll.
#include "search/think.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "search/move_picker.h"
#include "search/monte_carlo_hooks.h"
#include "search/multipv.h"
#include "search/search.h"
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

std::atomic<uint8_t> search_active{0};
std::atomic<uint8_t> ponder_flag{0};
std::atomic<uint8_t> stop_request{0};
int ponder_counter = 0;
double movetime_limit = 0.0;
uint64_t node_limit = ~uint64_t(0);
int root_tb_score = RootTbNone;
double search_start_time = 0.0;

char bestmove_text[6] = "0000";
double next_report_time = 0.0;
uint8_t time_up = 0;
uint8_t fail_low_pending = 0;
uint8_t fail_high_accepted = 0;
std::atomic<uint8_t> failed_low_this_iteration{0};
double best_move_changes = 0.0;
Move single_good_move = 0;
int root_move_count = 0;
std::atomic<int> worker_aspiration_centre{0};
int current_root_move = 0;
int depth_limit_of_search = 0;
uint8_t bench_mode = 0;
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

constexpr Move MoveMask = 0xffff;

bool first_search_done = false;
bool currmove_reporting = false;
int last_bound = 0;  // bound type of the last iteration line, for the log

// ---------------------------------------------------------------------------------------------
// Later subsystems. Each returns "nothing" until its subsystem fills it in.


// ---------------------------------------------------------------------------------------------

bool is_capture(const Position& pos, Move m) {
    const Piece p = pos.board[move_to(m)];
    return p != 0 && piece_color(p) != side_to_move(pos) && move_kind(m) != KindCastle;
}
bool is_quiet_root_move(const Position& pos, Move m) {
    return !is_promotion(m) && move_kind(m) != KindEnPassant && pos.board[move_to(m)] == 0;
}

// Contempt for the evaluation: the root side (White with "White Contempt") is paid c for
// avoiding equal positions and the other side is charged the same.
void set_root_contempt(const Position& root, int c, bool mcts) {
    set_contempt(eval_settings.white_contempt ? White : side_to_move(root), c, mcts);
}

// Squares of a side's sixth to eighth ranks that no enemy pawn can reach or attack by advancing:
// a pawn arriving there can only be stopped by pieces.
Bitboard passed_pawn_zone(const Position& pos, int side) {
    Bitboard path = pos.pieces[side ^ 1][Pawn];  // the enemy pawns and every square ahead of them
    if (side == White) {
        for (int i = 0; i < 6; ++i) path |= path >> 8;
        return 0xffffff0000000000ULL & ~(path | black_pawn_attacks(path));
    }
    for (int i = 0; i < 6; ++i) path |= path << 8;
    return 0x0000000000ffffffULL & ~(path | white_pawn_attacks(path));
}

// Thread 0 answers a waiting command; a "quit" among them stops every thread.
void answer_waiting_command() {
    run_waiting_command();
    if (quit_requested()) stop_all_threads();
}

// After each root search: the best move first, then captures and promotions in their
// current order, then quiet moves by butterfly history, so that the next iteration meets the
// likely refutations of alpha early.
void reorder_root_moves(SearchThread& th, const Position& root, Move best) {
    RootMove* rm = th.root_moves;
    int count = 0;
    while (rm[count].move) ++count;
    int best_index = 0;
    for (int i = 0; i < count; ++i)
        if ((rm[i].move & MoveMask) == (best & MoveMask)) best_index = i;
    const RootMove moved = rm[best_index];
    for (int i = best_index; i > 0; --i) rm[i] = rm[i - 1];
    rm[0] = moved;

    int i = 0;
    for (; i < count && (i < 2 || is_capture(root, rm[i].move) || is_promotion(rm[i].move) ||
                         move_kind(rm[i].move) == KindEnPassant);
         ++i)
        rm[i].score = 65000;
    for (; i < count; ++i) {
        const Move m = rm[i].move;
        rm[i].score = (*root.butterfly_history)[root.board[move_from(m)]][m & 4095];
    }
    for (int a = 2; a < count; ++a) {
        if (!is_quiet_root_move(root, rm[a].move)) continue;
        for (int b = a + 1; b < count; ++b)
            if (is_quiet_root_move(root, rm[b].move) && rm[b].score > rm[a].score) std::swap(rm[a], rm[b]);
    }
}

// Root move list: the picker's order, legal moves only, restricted by searchmoves. Also finds
// the single good move: the only capture that wins material, unless a safe check competes.
int build_root_moves(const Position& root, const char* searchmoves, RootMove* out) {
    TTHit hit{};
    const Move tt_move = tt_probe(root.key, hit) ? (hit.move & MoveMask) : 0;
    MovePicker mp;
    picker_start(mp, root, PickerMode::Plain, 20, tt_move, 0, 0, 0);
    int count = 0, winning = 0, safe_checks = 0;
    Move winning_move = 0, check_move = 0;
    const bool restricted = searchmoves && searchmoves[0];
    for (Move m = next_move(mp); m; m = next_move(mp)) {
        m &= MoveMask;
        Position child;
        if (!make_move(root, child, m)) continue;
        if (see_value(root, m) > 0) {
            ++winning;
            winning_move = m;
        }
        if (gives_check(root, m) && !is_bad_capture(root, m)) {
            ++safe_checks;
            check_move = m;
        }
        if (restricted && !std::strstr(searchmoves, move_to_text(m).c_str())) continue;
        if (count < MaxRootMoves - 1) out[count++] = RootMove{m, 0, 0};
    }
    out[count] = RootMove{0, 0, 0};
    single_good_move = 0;
    if (winning == 1 && (safe_checks == 0 || (safe_checks == 1 && check_move == winning_move)))
        single_good_move = winning_move;
    return count;
}

uint64_t nodes_of_all_threads() {
    uint64_t total = 0;
    for (int i = 0; i < thread_count; ++i) total += search_threads[i].nodes.load(std::memory_order_relaxed);
    return total;
}

// Three-fold repetition and the fifty-move rule seen from the root: the root needs two earlier
// occurrences, as the game itself does. A mate delivered on the hundredth half-move is a mate.
bool root_child_is_draw(const Position& child) {
    if (child.rule50 >= 100) return fifty_move_draw(child);
    return is_repetition(child, 2);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void exit_if_quit() {
    if (quit_requested()) {
        stop_all_threads();
        run_waiting_command();
    }
}

void wait_for_release(bool infinite) {
    SearchThread& main = search_threads[0];
    while ((ponder_flag || infinite) && !main.stop_flag.load() && !stop_request) {
        if (command_waiting()) {
            answer_waiting_command();
        } else {
            // Nothing wakes this thread when a line arrives; a short nap keeps a finished
            // search that waits for "stop" off the processor.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

bool search_pondering() { return ponder_flag.load() != 0; }

namespace {

// The work of every 4096th poll: commands (thread 0 only), the clock, the periodic report.
int poll(bool main_thread) {
    if (main_thread && command_waiting()) answer_waiting_command();
    SearchThread& main = search_threads[0];
    const bool pondering = ponder_flag != 0;
    if (main.stop_flag.load(std::memory_order_relaxed) && !pondering) return 1;
    if (!pondering && time_up) {
        main.stop_flag.exchange(1);
        return 1;
    }
    const double now = now_seconds();
    if (!pondering && poll_time_up(search_clock, now, current_root_move, fail_low_pending)) {
        main.stop_flag.exchange(1);
        return 1;
    }
    // "go nodes": the threads' nodes together, tested here only, so the search may overrun the
    // limit by the nodes of one poll interval.
    if (!pondering && node_limit != ~uint64_t(0) && nodes_of_all_threads() >= node_limit) {
        main.stop_flag.exchange(1);
        return 1;
    }
    // A rating's node budget binds ponder and infinite searches too, which then wait for their
    // release in rated_search_wait: searching on would play above the rating.
    if (search_node_budget != NoNodeBudget && nodes_of_all_threads() >= search_node_budget) {
        main.stop_flag.exchange(1);
        return 1;
    }
    if (now > next_report_time) {
        next_report_time = now + 2;
        if (monte_carlo_hooks.report)
            monte_carlo_hooks.report();
        else if (!bench_mode)
            report_node_count();
    }
    return 0;
}

}  // namespace

int periodic_check(int thread) {
    static std::atomic<uint64_t> calls{0};
    const uint64_t n = calls.fetch_add(1, std::memory_order_relaxed) + 1;
    if ((n & search_poll_mask) != 0) {  // 4095 unless a small node budget needs a closer watch
        // The Monte-Carlo search has no iterations to stop between: it runs until the maximum
        // time, so it reads the clock sixteen times as often. At a few thousand nodes a second on
        // a busy machine, 4096 calls can take a large part of a second, which a short clock
        // cannot spare. Only the stop flag is written here, so no thread needs the poll's lock.
        if (!mcts_mode || n % 256 != 0 || ponder_flag) return 0;
        if (now_seconds() < search_clock.maximum) return 0;
        search_threads[0].stop_flag.exchange(1);
        return 1;
    }
    // In Monte-Carlo mode every thread polls, and the 4096th call may fall to any of them. The
    // poll's work goes to one thread at a time: a thread that finds the flag taken skips this
    // poll, as the next one comes soon. Commands are answered on thread 0 only, because one of
    // them ("quit") stops and joins the other threads and ends the process.
    static std::atomic<bool> busy{false};
    if (busy.exchange(true, std::memory_order_acquire)) return 0;
    const int stop = poll(thread == 0);
    busy.store(false, std::memory_order_release);
    return stop;
}

int root_search(Position& root, int depth, int alpha, int beta, Move* pv) {
    SearchThread& th = thread_of(root);
    const bool main = root.thread_id == 0;
    pv[0] = 0;
    if (stop_requested(root)) return 0;

    root.static_eval = root.in_check ? ScoreNone : evaluate(root, -35000, 35000);
    root.search_ply = 0;
    root.extension_counter = -8;
    root.move_history_score = 0;

    const int multipv = search_settings.multipv;
    if (main) {
        if (depth == 2 || depth == 3) multipv_reset();
        currmove_reporting = depth >= 12 && search_settings.minimal_reporting == 0 &&
                             now_seconds() - search_clock.start > 3.0 && !bench_mode;
        if (periodic_check()) return 0;
        current_root_move = 0;
    }

    const int us = side_to_move(root);
    const int phase = std::min<int>(root.phase, 96);
    const Bitboard passer_zone = phase < 49 ? passed_pawn_zone(root, us) : 0;
    const Move killer1 = Move(th.killers[0][0]) & MoveMask;
    const Move killer2 = Move(th.killers[0][1]) & MoveMask;
    const int offset = mcts_mode ? 45000 : 44000;

    int best = -ScoreNone;
    int c = 0;
    int exact = 0;
    Move last_move = 0;
    int last_score = 0;
    Move last_pv[64] = {0};

    for (int i = 0; th.root_moves[i].move; ++i) {
        const Move m = th.root_moves[i].move & MoveMask;
        const uint64_t start_nodes = th.nodes.load(std::memory_order_relaxed);
        Position child;
        if (!make_search_move(root, child, m)) continue;
        // Judged on the child's board: the cheap pre-move test reads a promotion as the pawn,
        // and a child wrongly marked "not in check" would let the search make a null move
        // there and then capture the king.
        const bool check = king_attacked(child, side_to_move(child));
        child.in_check = check;
        ++c;
        if (main) {
            current_root_move = c;
            if (currmove_reporting) report_currmove(m, c);
        }

        Move child_pv[64];
        child_pv[0] = 0;
        int v;
        if (root_child_is_draw(child)) {
            v = 0;
        } else {
            const int e = check && !is_bad_capture(root, m) ? 2 : 0;
            const bool pawn_move = piece_type(root.board[move_from(m)]) == Pawn;
            const bool passed_push = pawn_move && (passer_zone >> move_to(m) & 1);
            child.extension_counter = int16_t(child.extension_counter + e);
            const int full_depth = move_depth(m, depth - 2 + e);
            bool done = false;

            const bool full_window = c - 1 < multipv || (multipv > 1 && exact < multipv) || depth - 2 + e < 2;
            if (full_window) {
                v = -search_pv(child, -beta, -alpha, full_depth, 1, child_pv, WithIid);
                done = true;
            } else {
                // Late quiet moves are first searched shallower; only those that beat alpha
                // there earn the full depth.
                const int kind = move_kind(m);
                if (child.captured_type == 0 && !is_promotion(m) && !root.in_check && c > 2 &&
                    kind != KindEnPassant && kind != KindCastle && multipv < 2 && depth > 5 &&
                    best >= -TablebaseWin && m != killer1 && m != killer2) {
                    int r = LMR_PRUNE_TABLE[0][std::min(depth, 127)][std::min(c, 63)];
                    const int rel_rank = us == White ? rank_of(move_to(m)) : 7 - rank_of(move_to(m));
                    if (pawn_move && rel_rank >= 5) r -= 2;
                    const int s = history_sum(root, m);
                    int n = r + 1;
                    if (s / 3 >= SCORE_DROP[c - 1] && !is_bad_capture(root, m)) n = r;
                    // A good history buys back depth in steps that add up: a half-ply above the
                    // neutral sum (3 x 16000), a full ply more near the top of the scale.
                    if (passed_push)
                        n -= 2;
                    else
                        n -= (s > 47999) + 2 * (s > 83999);
                    if (n > 0 && depth <= 15 && piece_offered_in_middle_game(root, m, phase)) n -= 2;
                    root.move_history_score = s - offset;
                    if (n & 1) ++n;
                    if (n >= 2) {
                        root.lmr_marker = uint8_t(n);
                        v = -search_nonpv(child, -alpha, std::max(depth - 2 + e - n, 2), 1, child_pv, NoExcludedMove,
                                          EarlyPruning, ExpectCut);
                        root.lmr_marker = 0;
                        if (stop_requested(root)) return 0;
                        if (v <= alpha) done = true;
                    }
                }
                if (!done) {
                    v = -search_nonpv(child, -alpha, full_depth, 1, child_pv, NoExcludedMove, EarlyPruning, ExpectCut);
                    if (v > alpha && !stop_requested(root))
                        v = -search_pv(child, -beta, -alpha, full_depth, 1, child_pv, WithIid);
                }
            }
        }

        if (stop_requested(root)) break;
        th.root_moves[i].nodes = th.nodes.load(std::memory_order_relaxed) - start_nodes;
        th.root_moves[i].score = v;

        Move line[64];
        copy_pv(line, m, child_pv);
        if (multipv > 1) {
            // A score is exact when it lies inside the window it was searched with, which is alpha
            // before multipv_update moves it to the new MultiPV-th score. Judged against the moved
            // alpha, a move that has just become the last listed line (its own score is then the
            // new alpha) would not count, and later moves would get full-window searches that
            // the listed lines no longer need.
            const int alpha_before = alpha;
            if (main) multipv_update(depth, alpha, beta, c, v, m, line, false);
            if (v >= beta) return v;
            if (alpha_before < v && v < beta) ++exact;
            last_move = m;
            last_score = v;
            std::memcpy(last_pv, line, sizeof line);
        }

        const bool new_best = multipv > 1 ? v > best : (c == 1 || v > alpha);
        if (new_best) {
            if (main && c > 1) best_move_changes += 1.0;
            worker_aspiration_centre.store(v, std::memory_order_relaxed);
            std::memcpy(pv, line, sizeof line);
            std::memcpy(th.iteration_pvs[depth / 2], line, sizeof line);
            th.iteration_scores()[depth / 2] = v;
            if (Move(th.killers[0][0]) != m) {
                th.killers[0][1] = th.killers[0][0];
                th.killers[0][0] = int32_t(m);
            }
            if (multipv == 1) {
                const int bound = v >= beta ? 1 : v <= alpha ? 2 : 0;
                if (main && !bench_mode && depth / 2 > search_settings.minimal_reporting) {
                    report_iteration(depth / 2, root.rule50 >= 100 ? 0 : v, pv, bound);
                    last_bound = bound;
                }
                if (c == 1 && v < alpha) alpha = v;
                alpha = std::max(alpha, v);
                best = v;
                if (v >= beta) break;
            } else {
                best = v;
            }
        }
    }

    if (stop_requested(root)) return 0;
    if (pv[0]) reorder_root_moves(th, root, pv[0]);

    const int result = c > 0 ? best : root.in_check ? -MateScore : 0;
    worker_aspiration_centre.store(result, std::memory_order_relaxed);
    if (main && depth > 9 && multipv > 1 && last_move)
        multipv_update(depth, alpha, beta, c, last_score, last_move, last_pv, true);
    return result;
}

void iteration_search(Position& root, int d) {
    SearchThread& th = thread_of(root);
    const int i = root.thread_id;
    const bool main = i == 0;
    int32_t* scores = th.iteration_scores();
    Move pv[64];
    if (main) fail_low_pending = 0;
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
        if (main) fail_high_accepted = 0;
        if (stop_requested(root)) return;
        scores[d] = r;
        std::memcpy(th.iteration_pvs[d], pv, sizeof pv);
        return;
    }

    const int centre = main ? scores[d - 1] : worker_aspiration_centre.load(std::memory_order_relaxed);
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
                fail_high_accepted = 0;
                fail_low_pending = 0;
            }
            return;
        }
        delta = int(delta * 1.4);
        if (r <= alpha) {
            failed_low_this_iteration.store(1, std::memory_order_relaxed);
            beta = r + delta / 2;
            alpha = r - delta;
            if (main) {
                fail_low_pending = 1;
                fail_high_accepted = 0;
            }
        } else {
            if (!main) return;
            if (!analysis_mode && std::abs(r) < 390) {
                // Late in the budget a fail high is taken as it stands: re-searching it would
                // only confirm a move that is already good enough to play.
                const double now = now_seconds();
                const bool same_move = (pv[0] & MoveMask) == (th.iteration_pvs[d - 1][0] & MoveMask);
                if ((fail_low_pending && !fail_high_accepted) || now >= search_clock.checkpoint[1] ||
                    (now >= search_clock.checkpoint[2] && same_move)) {
                    fail_high_accepted = 1;
                    fail_low_pending = 0;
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
    int depth_limit;
    bool infinite;
    double target, hard;
    double start;       // wall-clock seconds
    bool mcts;          // the Monte-Carlo driver runs this search
    int skill_limit;    // the last iteration skill allows
    int depth;          // the iteration that ended the search
    Move best;          // "0000" (0) until an iteration completes or the book answers
    Move ponder;        // the reply in the last completed iteration's line
    bool ponder_known;  // a completed iteration gave the line; its reply may be 0 ("0000")
};

void set_best_move(ThinkState& s, Move m) {
    s.best = m;
    move_text(m, bestmove_text);
}

// Limits, search mode, tables, contempt, threads, thread 0's root and clock, histories, log.
void prepare_search(ThinkState& s) {
    Position& root = s.root;
    depth_limit_of_search = s.depth_limit;
    root.extension_counter = -8;
    s.skill_limit = skill_setup();

    // The search is on; a changed "Threads" takes effect now, before the tables that depend on
    // the number of threads are built for it.
    search_active = 1;
    if (search_settings.threads != thread_count) {
        set_thread_count();
        report_thread_count(thread_count);
    }

    s.mcts = monte_carlo_wanted();
    mcts_mode = s.mcts;
    build_mode_tables();
    variety_new_game(root, s.mcts ? 72 : eval_settings.king_safety);  // the tree plays with the default weight
    set_root_contempt(root, eval_settings.contempt, s.mcts);
    null_move_enabled = search_settings.null_move != 0;
    analysis_mode = search_settings.analyse_mode || (s.target >= TimeUnlimited && s.depth_limit > 98);

    SearchThread& main = search_threads[0];
    attach_thread_tables(root, 0);
    s.start = now_seconds();
    search_clock.start = s.start;
    search_start_time = s.start;
    next_report_time = s.start + 2;
    search_clock.early_stop = s.start + 0.25 * s.target;
    time_up = 0;
    main.nodes.store(0, std::memory_order_relaxed);
    main.stop_flag.exchange(0);
    clear_killers_and_counters(main);
    std::memset(main.iteration_pvs, 0, sizeof main.iteration_pvs);

    // The main thread's histories start neutral once; later searches inherit them.
    if (!first_search_done) {
        first_search_done = true;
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
        if (ponder_flag)
            log_message("ponder ply: %d\n", int(root.ply));
        else
            log_message("search ply: %d\n", int(root.ply));
        log_message("target: %0.3f\n", s.target);
        log_message("depth: %d\n", s.depth_limit);
    }
}

// Root moves: the tablebases when they resolve the root, else the move picker; then the
// table's generation and the clock's time points.
void choose_root_moves(ThinkState& s, const char* searchmoves) {
    const Position& root = s.root;
    SearchThread& main = search_threads[0];
    set_best_move(s, 0);
    tb_hits.store(0, std::memory_order_relaxed);
    root_tb_score = RootTbNone;
    tb_piece_limit = 0;
    root_move_count = 0;
    if (search_settings.use_syzygy && s.target > 0.1) {
        const int limit = std::min<int>(search_settings.syzygy_probe_limit, tb_largest);
        tb_piece_limit = limit;
        // "searchmoves" restricts the root: the table's own choice could lie outside it, so the
        // moves asked for are searched, with the tables inside the search.
        const bool restricted = searchmoves && searchmoves[0];
        if (root.piece_count <= limit && !restricted) {
            int score = 0;
            root_move_count = tb_root_filter(root, main.root_moves, score, search_settings.syzygy_50_move_rule);
            if (root_move_count > 0) {
                if (!search_settings.syzygy_50_move_rule)
                    score = score > 0 ? TablebaseWin : score < 0 ? -TablebaseWin : 0;
                root_tb_score = score;
                tb_piece_limit = 0;
                single_good_move = 0;
            }
        }
    }
    if (root_move_count == 0) root_move_count = build_root_moves(root, searchmoves, main.root_moves);

    if (tt_settings.hash_mb) tt_new_search(root.key);
    tt_used = 1;
    main.nodes.store(0, std::memory_order_relaxed);
    best_move_changes = 0.0;
    set_time_points(search_clock, s.start, s.target, s.hard, movetime_limit != 0, max_time_percent);
    search_clock.early_stop = s.start + 0.25 * s.target;
}

// The Monte-Carlo search: a book move is played at once, otherwise the driver runs the search
// and prints its own "bestmove".
void monte_carlo_search(ThinkState& s) {
    if (!s.infinite) {
        const Move book = book_probe_root(s.root);
        if (book) {
            report_bestmove(book, 0);
            search_active = 0;
            return;
        }
    }
    search_clock.maximum = s.start + s.target;
    // The tree's short searches start from a table filled by one ordinary search. A lone legal
    // move needs neither: it is played at once.
    if (s.infinite || root_move_count > 1) {
        Move pv[PvLength];
        search_pv(s.root, -MateScore, MateScore, 22, 0, pv, NoIid);
    }
    const MonteCarloRun run{s.infinite, s.target, s.depth_limit, movetime_limit != 0, search_settings.multipv};
    monte_carlo_hooks.search(s.root, search_threads[0].root_moves, root_move_count, run);
    search_active = 0;
}

// Starts the workers and deepens until the limits, the clock, a stop or the book end it.
void iterate(ThinkState& s) {
    Position& root = s.root;
    SearchThread& main = search_threads[0];
    worker_search = iteration_search;
    pool_start_search(root, main.root_moves);
    search_clock.hard = s.hard / 3.3;  // from here the hard limit only caps the soft deadline

    int d = 1;
    for (;; ++d) {
        best_move_changes *= 0.5;
        exit_if_quit();
        fail_low_pending = 0;
        fail_high_accepted = 0;
        if (!bench_mode) report_depth_summary(d);
        for (int i = 0; main.root_moves[i].move; ++i) main.root_moves[i].nodes = 1;

        if (d == 1 && !s.infinite) {
            const Move book = book_probe_root(root);
            if (book) {
                set_best_move(s, book);
                report_book_move(book);
                break;
            }
            set_best_move(s, 0);
        }

        pool_set_depth(d);
        main.iteration_scores()[d] = -ScoreNone;
        failed_low_this_iteration.store(0, std::memory_order_relaxed);
        iteration_search(root, d);

        // Contempt follows the score: when ahead, avoid draws more; when behind, less.
        const int v = main.iteration_scores()[d];
        set_root_contempt(root, 22 * v / (std::abs(v) + 100) + eval_settings.contempt, s.mcts);
        exit_if_quit();

        if (v >= -MateScore && main.iteration_pvs[d][0]) {
            set_best_move(s, main.iteration_pvs[d][0]);
            s.ponder = main.iteration_pvs[d][1];
            s.ponder_known = true;
        }

        const bool stopped = main.stop_flag.load(std::memory_order_relaxed) != 0;
        if (movetime_limit == 0) {
            const double f = soft_deadline_factor(
                v, d >= 2 ? main.iteration_scores()[d - 1] : 0, d, failed_low_this_iteration.load() != 0,
                best_move_changes,
                (main.iteration_pvs[d][0] & MoveMask) == (single_good_move & MoveMask) && single_good_move != 0);
            if (s.depth_limit > 0 && !stopped)
                search_clock.soft_deadline = s.start + std::min(f * s.target, search_clock.hard);
            log_message("easy: %12.2f\n", f);
        }
        if (stopped) {
            log_message("iteration: aborted\n");
            break;
        }

        note_iteration_stop(time_up, search_clock, now_seconds(), v, d, root_move_count);
        // A mate needs no deeper confirmation when a depth was asked for; timed searches, which
        // come with depth 99, go on so that the clock decides.
        const bool mate_done = std::abs(v) >= MateBound && s.depth_limit < 99 && s.depth_limit > 0;
        // The iteration tables end at MaxIterations: a larger depth limit stops there, and so does
        // a search that ran out of depth while pondering or analysing (it then waits for "stop").
        const bool go_on = (!time_up || ponder_flag) && !mate_done && d < s.skill_limit && d < s.depth_limit &&
                           d < MaxIterations;
        if (!go_on) break;
    }
    s.depth = d;
}

// Stops the workers and meets them, waits while a finished ponder or infinite search has not
// been released, then answers "bestmove".
void finish_search(ThinkState& s) {
    SearchThread& main = search_threads[0];
    pool_end_search();

    if (!main.stop_flag.load()) log_message("iteration: completed\n");
    static const char* const BoundWord[3] = {"exact", "high", "low"};
    log_message("itcomp: %d out of %d  %s\n", current_root_move, root_move_count, BoundWord[last_bound]);

    rated_search_wait(s.start, s.target, s.infinite);
    // A finished ponder or infinite search must not answer before "stop" or "ponderhit".
    wait_for_release(s.infinite);

    // A search stopped inside its first iteration ("stop" or a node limit straight away) still
    // plays a legal move: the best found so far, else the first of the root list.
    if (!s.best && root_move_count > 0)
        set_best_move(s, main.iteration_pvs[1][0] ? main.iteration_pvs[1][0] : main.root_moves[0].move);

    if (!bench_mode) {
        report_time_summary(s.depth);
        report_bestmove(s.best, s.ponder, s.ponder_known);
    }
    search_active = 0;
}

}  // namespace

void think(const Position& game_root, int depth_limit, const char* searchmoves, bool infinite, double target,
           double hard) {
    ThinkState s{};
    s.root = game_root;
    s.depth_limit = depth_limit;
    s.infinite = infinite;
    s.target = target;
    s.hard = hard;
    prepare_search(s);
    choose_root_moves(s, searchmoves);
    if (s.mcts) {
        monte_carlo_search(s);
        return;
    }
    iterate(s);
    finish_search(s);
}
