// engine/engine.cpp: the engine's loop and its two helpers. The input reader thread only queues
// lines; the search thread only searches and leaves its result; the loop, on the program's main
// thread, runs every command, answers "bestmove" and ends the process.
#include "engine/engine.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "board/attacks.h"
#include "board/fen.h"
#include "engine/log.h"
#include "engine/opening_book.h"
#include "engine/option_vars.h"
#include "engine/options.h"
#include "engine/report.h"
#include "engine/uci.h"
#include "engine/web_io.h"
#include "eval/eval_tables.h"
#include "eval/material.h"
#include "mcts/driver.h"
#include "search/search_hooks.h"
#include "search/search_thread.h"
#include "search/skill.h"
#include "search/thread_pool.h"
#include "tablebase/tb_files.h"
#include "tt/tt.h"

namespace {

// The first word of a line, as split_command would read it.
std::string_view first_word(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && is_separator(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !is_separator(line[j])) ++j;
    return line.substr(i, j - i);
}

void run_now(Engine& e, const std::string& line) {
    // Only the loop runs commands, one line at a time, so one buffer serves every command.
    static CommandLine cmd;
    split_command(line, cmd);
    execute_command(e, cmd);
}

// A line that arrived while a search runs.
void line_during_search(Engine& e, const std::string& line) {
    if (e.stop_sent) {
        e.held.push_back(line);
        return;
    }
    const std::string_view w = first_word(line);
    if (w == "isready") {
        std::printf("readyok\n");
        std::fflush(stdout);
    } else if (w == "stop") {
        e.stop_sent = true;
        stop_search();
    } else if (w == "ponderhit") {
        ponder_hit();
    } else if (w == "quit") {
        // Nobody would send "stop" after it: the search ends now, and "quit" runs after the
        // lines before it, so a save sent just before it is not lost.
        e.stop_sent = true;
        stop_search();
        e.held.push_back(line);
    } else if (w == "go") {
        // A search already runs: a second "go" would only bring an answer nobody asked for.
    } else if (w == "setoption") {
        // A known option waits for the search; an unknown name is answered at once, as it
        // would be between searches.
        static CommandLine cmd;  // large, so off the stack; only the loop comes here
        split_command(line, cmd);
        const SetOptionRequest r = parse_setoption(cmd.word, cmd.count, cmd.raw);
        if (find_option(r.name)) {
            e.held.push_back(line);
        } else {
            std::printf("info string %s not recognized\n", r.name.c_str());
            std::fflush(stdout);
        }
    } else {
        e.held.push_back(line);
    }
}

// The search thread has left its result: meet it, and answer.
void end_search(Engine& e) {
    if (e.search_thread.joinable()) e.search_thread.join();
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        e.search_ended = false;
    }
    e.searching = false;
    e.stop_sent = false;
    if (!e.limits.quiet) report_bestmove(e.result.best, e.result.ponder, e.result.ponder_known);
}

// Runs the lines held during the search that has just ended, in order. When one of them starts
// a search, the lines after it meet that search as if they had just arrived: a "stop" or
// "isready" among them acts on it, the rest are held again for its end.
void run_held(Engine& e) {
    std::deque<std::string> pending;
    pending.swap(e.held);
    while (!pending.empty()) {
        const std::string line = std::move(pending.front());
        pending.pop_front();
        engine_line(e, line);
    }
}

// Sleeps until a line has come or the search has ended.
void wait_for_event(Engine& e, std::unique_lock<std::mutex>& lock) {
#if TARSEL_SINGLE_THREAD
    // One thread and nothing to block on: lines come in only while the page has a turn.
    while (e.input.empty() && !e.search_ended) {
        lock.unlock();
        web_wait_for_input();
        lock.lock();
    }
#else
    e.wake.wait(lock, [&] { return !e.input.empty() || e.search_ended; });
#endif
}

// Waits for a line or the end of the search; true for a line (into line).
bool next_event(Engine& e, std::string& line) {
    std::unique_lock<std::mutex> lock(e.mutex);
    wait_for_event(e, lock);
    if (e.search_ended) return false;  // the search's answer goes before any later line
    line = std::move(e.input.front());
    e.input.pop_front();
    return true;
}

// The reader: one queued line per non-empty input line, and "quit" at the end of input.
void read_input(Engine* e) {
    char* buffer = nullptr;
    size_t capacity = 0;
    for (;;) {
        ssize_t n = getline(&buffer, &capacity, stdin);
        if (n < 0) break;
        if (n > 0 && buffer[n - 1] == '\n') --n;
        if (n == 0) continue;
        receive_input_line(*e, std::string(buffer, size_t(n)));
    }
    std::free(buffer);
    receive_end_of_input(*e);
}

bool has_popcnt() {
#if (defined(__x86_64__) || defined(__i386__)) && !(defined(TARSEL_PORTABLE) && TARSEL_PORTABLE)
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 23));
#else
    return false;  // the portable build counts bits without the instruction
#endif
}

}  // namespace

void receive_input_line(Engine& e, const std::string& line) {
    log_message("uci inp: %s\n", line.c_str());
    std::lock_guard<std::mutex> lock(e.mutex);
    e.input.push_back(line);
    e.wake.notify_one();
}

void receive_end_of_input(Engine& e) {
    std::lock_guard<std::mutex> lock(e.mutex);
    e.input.push_back("quit");
    e.input_ended = true;
    e.wake.notify_one();
}

void engine_go(Engine& e, const Position& root, const SearchLimits& limits) {
    e.limits = limits;
    e.search_root = root;
    start_search(e.search_root, e.limits);
    e.searching = true;
    e.stop_sent = false;
#if TARSEL_SINGLE_THREAD
    // No thread to search on: the search runs here, and its node poll hands the page a turn and
    // passes the lines that came meanwhile to line_during_search (engine/web_io.cpp).
    e.result = run_search(e.search_root);
    std::lock_guard<std::mutex> lock(e.mutex);
    e.search_ended = true;
#else
    e.search_thread = std::thread([&e] {
        e.result = run_search(e.search_root);
        std::lock_guard<std::mutex> lock(e.mutex);
        e.search_ended = true;
        e.wake.notify_one();
    });
#endif
}

void engine_new_game(Engine&) {
    new_game_key();
    forget_searches();
}

void engine_quit(Engine& e) {
    // The reader is joined when it has finished; otherwise it may still sit in a read, and the
    // process ends without running destructors under it.
    bool reader_done = false;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        reader_done = e.input_ended;
    }
    if (e.reader_started && reader_done) e.reader.join();
    stop_pool();
    tt_free();
    restart_pool(false);
    // Not fflush(nullptr): that takes standard input's lock, which a read in progress holds.
    std::fflush(stdout);
    std::fflush(stderr);
    if (reader_done || !e.reader_started) std::exit(0);
    std::_Exit(0);
}

void engine_line(Engine& e, const std::string& line) {
    if (e.searching)
        line_during_search(e, line);
    else
        run_now(e, line);
}

void engine_settle(Engine& e) {
    while (e.searching) {
        {
            std::unique_lock<std::mutex> lock(e.mutex);
#if TARSEL_SINGLE_THREAD
            // The search ran inside engine_go and has ended.
#else
            e.wake.wait(lock, [&] { return e.search_ended; });
#endif
        }
        end_search(e);
        run_held(e);
    }
}

void engine_startup(Engine& e) {
    install_search_hooks();
    new_game_key();
    std::srand(unsigned(std::time(nullptr)));
    init_board_tables();
    search_settings.threads = 1;
    mcts_install_hooks();
    mcts_allocate(engine_settings.mcts_hash);
    std::printf("Tarsel %s 64-bit UCI chess engine by %s\n", EngineVersion, EngineAuthor);
    if (has_popcnt()) std::printf("using hardware POPCNT\n");
    if (uses_bmi2()) std::printf("using BMI2\n");
    std::fflush(stdout);
    opening_book_startup();
    build_option_table();
    // One thread until the options say otherwise. The pool is built once the options hold their
    // defaults, so the first caches have the "Table Memory" size (building them earlier, at a
    // provisional size, would fill hundreds of megabytes only for the first change to drop them).
    e.built_table_memory = eval_settings.table_memory;
    set_thread_count();
    build_recognisers();
    rebuild_evaluation_tables();
    tb_init(engine_settings.syzygy_path);
    // Filled now, by every search thread, so the first search does not pay for fresh pages.
    if (tt_settings.hash_mb) {
        tt_allocate(tt_settings.hash_mb);
        pool_run_on_all(tt_touch_part);
    }
    set_position(e.position_stack[0], StartFen);
    e.position_index = 0;
}

void run_engine(Engine& e, bool read_stdin) {
    if (read_stdin) {
        e.reader = std::thread(read_input, &e);
        e.reader_started = true;
    }
    for (;;) {
        if (!e.searching && !e.held.empty()) run_held(e);
        std::string line;
        if (next_event(e, line))
            engine_line(e, line);
        else
            end_search(e);
    }
}
