// engine/uci.cpp: the command queue and its input thread, the main loop, the dispatcher with
// every protocol command, and the start-up order. Every line is untrusted: tokens are read
// through token_at, numbers through read_decimal, and nothing indexes a table unchecked.
#include "engine/uci.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <pthread.h>

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "engine/log.h"
#include "engine/opening_book.h"
#include "engine/option_vars.h"
#include "engine/options.h"
#include "engine/report.h"
#include "engine/web_io.h"
#include "eval/eval_tables.h"
#include "eval/material.h"
#include "mcts/driver.h"
#include "search/perft.h"
#include "search/search_tables.h"
#include "search/search_thread.h"
#include "search/skill.h"
#include "search/think.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "tt/hash_file.h"
#include "tablebase/tb_files.h"
#include "tablebase/tb_probe.h"
#include "tt/tt.h"

std::atomic<uint8_t> quit_flag{0};

Position position_stack[MaxGamePlies];
int position_index = 0;

namespace {

// --- Queue and wake-up signal ----------------------------------------------------------------
// Allocated once and never destroyed: a process that exits while the input thread still sits
// in a read must not have the queue torn down under it.
// One queued line. for_search: a running search must look at it (a command that acts at once,
// a "go" to drop, a "setoption" whose name to check); cleared once it has.
struct QueuedLine {
    std::string text;
    bool for_search;
};
struct CommandQueue {
    std::mutex mutex;
    std::list<QueuedLine> lines;
    std::atomic<int> count{0};   // lets the main loop test for input without the lock
    std::atomic<int> urgent{0};  // lines a running search has yet to look at; the search's test
};
struct InputSignal {
    std::mutex mutex;
    std::condition_variable wake;
    bool flag = false;
};
CommandQueue& command_queue() {
    static CommandQueue* q = new CommandQueue;
    return *q;
}
InputSignal& input_signal() {
    static InputSignal* s = new InputSignal;
    return *s;
}

pthread_t input_thread;
bool input_started = false;
std::atomic<uint8_t> input_done{0};

bool first_dispatch = true;
bool quit_executed = false;            // the "quit" command itself has been dispatched
int built_table_memory = 0;            // "Table Memory" the per-thread caches were built for

// The first word of a line, as split_command would read it.
std::string_view first_word(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && is_separator(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !is_separator(line[j])) ++j;
    return line.substr(i, j - i);
}

// The commands that act on a running search at once; every other one waits for its end.
bool acts_during_search(std::string_view word) {
    return word == "stop" || word == "ponderhit" || word == "isready" || word == "quit";
}
bool concerns_search(std::string_view line) {
    const std::string_view w = first_word(line);
    return acts_during_search(w) || w == "go" || w == "setoption";
}

void push_line(const std::string& line) {
    CommandQueue& q = command_queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    const bool for_search = concerns_search(line);
    q.lines.push_back(QueuedLine{line, for_search});
    if (for_search) q.urgent.fetch_add(1, std::memory_order_release);
    q.count.fetch_add(1, std::memory_order_release);
}

bool pop_line(std::string& line) {
    CommandQueue& q = command_queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.lines.empty()) return false;
    line.swap(q.lines.front().text);
    if (q.lines.front().for_search) q.urgent.fetch_sub(1, std::memory_order_release);
    q.lines.pop_front();
    q.count.fetch_sub(1, std::memory_order_release);
    return true;
}

void wake_main_loop() {
    InputSignal& s = input_signal();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.flag = true;
    s.wake.notify_one();
}

std::atomic<uint8_t> quit_received{0};  // a "quit" line has been queued by receive_input_line

// The stdin reader: one line at a time into receive_input_line, then receive_end_of_input. A
// "quit" line ends the reading, as nothing after it would run.
void* input_main(void*) {
    char* buffer = nullptr;
    size_t capacity = 0;
    for (;;) {
        ssize_t n = getline(&buffer, &capacity, stdin);
        if (n < 0) break;
        if (n > 0 && buffer[n - 1] == '\n') --n;
        if (n == 0) continue;
        const std::string line(buffer, size_t(n));
        // Nothing is read after a "quit": say so before the main loop can see it, so the
        // shutdown it starts joins this thread instead of leaving it in a read.
        const bool last = line.compare(0, 4, "quit") == 0;
        if (last) input_done.store(1);
        receive_input_line(line);
        if (last) break;
    }
    std::free(buffer);
    input_done.store(1);  // before quit_flag, so the shutdown that follows can join this thread
    receive_end_of_input();
    return nullptr;
}

// Ends the process with status 0 after the workers and tables are released. The input thread
// is joined when it has finished; it may still sit in a read when "quit" came from a line it
// did not recognise as such (leading blanks), and then the process ends without running
// destructors under it.
[[noreturn]] void shutdown_engine() {
    const bool joinable = input_started && input_done.load();
    if (joinable) pthread_join(input_thread, nullptr);
    stop_pool();
    tt_free();
    restart_pool(false);
    // Not fflush(nullptr): that takes standard input's lock, which a read in progress holds.
    std::fflush(stdout);
    std::fflush(stderr);
    if (joinable || !input_started) std::exit(0);
    std::_Exit(0);
}

// --- Commands ------------------------------------------------------------------------------------

bool token_is(const CommandLine& cmd, int i, const char* word) { return token_at(cmd, i) == word; }

// The option-dependent tables, rebuilt after an effective "setoption" (never under a search).
void rebuild_option_tables() {
    rebuild_evaluation_tables();
    build_bonus_tables();
    // The bonus builder's move-count table holds until the next search, whose mode builder
    // then rebuilds its own.
    invalidate_mode_tables();
}

void load_position(const std::string& fen, const CommandLine& cmd, int moves_from) {
    Position root;
    if (!set_position(root, fen.c_str())) {
        // A placement the search cannot work on (no king or two, more than 16 men a side, a
        // pawn on a back rank, the side not to move in check) ends the engine like a broken
        // side-to-move field: the GUI's game record is wrong, and guessing would hide it.
        std::fprintf(stderr, "Error in position for fen \"%s\"\n", fen.c_str());
        std::exit(1);
    }
    position_stack[0] = root;
    position_index = 0;
    int i = moves_from;
    while (i < cmd.count && !token_is(cmd, i, "moves")) ++i;
    for (++i; i < cmd.count; ++i) {
        // The stack holds MaxGamePlies positions; moves past a game that long are refused. (An
        // 8191-byte line carries at most about 1640 moves, so this guards the stack, not a case
        // a GUI can reach today.)
        if (position_index + 1 >= MaxGamePlies) {
            std::printf("info string Game longer than %d plies: the moves from %s on are ignored\n",
                        MaxGamePlies - 1, cmd.word[i]);
            std::fflush(stdout);
            break;
        }
        const Position& pos = position_stack[position_index];
        Position& child = position_stack[position_index + 1];
        if (apply_move_text(pos, child, cmd.word[i])) ++position_index;  // else nothing changes
    }
}

void position_command(const CommandLine& cmd) {
    if (token_is(cmd, 1, "startpos")) {
        load_position(StartFen, cmd, 2);
    } else if (token_is(cmd, 1, "fen")) {
        // Board, side to move, castling and en passant only: the counters never matter here.
        // A FEN cut short before "moves" keeps the fields it has.
        std::string fen;
        int i = 2;
        for (; i < 6 && i < cmd.count && !token_is(cmd, i, "moves"); ++i) {
            if (!fen.empty()) fen += ' ';
            fen += cmd.word[i];
        }
        load_position(fen, cmd, i);
    } else {
        std::fputs("Error here!\n", stderr);
        std::exit(1);
    }
}

// The search a "go" asks for. A depth or "infinite" comes first, then a movetime, then a node
// count alone, then the clock of the side to move.
SearchLimits search_limits(const GoLimits& g, const Position& root) {
    SearchLimits limits;
    limits.searchmoves = g.searchmoves;
    limits.ponder = g.ponder;
    limits.movetime = g.movetime;
    limits.nodes = g.nodes;
    if (g.depth > 0 || g.infinite) {
        limits.infinite = g.infinite;
        limits.depth = g.infinite ? DepthUnlimited : g.depth;
        // Analysis shows the position as it is: no contempt unless it is tied to White.
        limits.neutral_contempt = g.infinite && !eval_settings.white_contempt;
    } else if (g.movetime != 0.0) {
        limits.target = g.movetime;
    } else if (g.nodes == NoNodeLimit) {
        const bool black = side_to_move(root) == Black;
        limits.clocked = true;
        limits.time_left = black ? g.btime : g.wtime;
        limits.increment = black ? g.binc : g.winc;
        limits.moves_to_go = g.movestogo;
    }
    return limits;
}

void go_command(const CommandLine& cmd) {
    const Position& root = position_stack[position_index];
    if (take_hash_loaded_flag()) last_root_key = root.key;  // keep the loaded generation
    think(root, search_limits(parse_go(cmd), root));
    // The end of input during the search: its lines after the search are not run.
    if (quit_flag.load()) quit_executed = true;
}

// The hash file options change no evaluation or search table, so they skip the rebuild that
// would clear the very table an analyst is about to save.
bool is_hash_file_option(const std::string& name) {
    const Option* o = find_option(name);
    return o && (o == find_option("Hash File Name") || o == find_option("Save Hash to File") ||
                 o == find_option("Load Hash from File"));
}

// A "setoption" runs only between searches: the options are plain variables in the settings
// records that the search threads read without locks (and some free memory they use: the
// table, the tree, the mapped tablebase files). One sent during a search waits in the queue.
void setoption_command(const CommandLine& cmd) {
    std::string name;
    bool changed = false;
    if (!apply_setoption(cmd.word, cmd.count, cmd.raw, name, changed)) {
        std::printf("info string %s not recognized\n", name.c_str());
        std::fflush(stdout);
        return;
    }
    if (!changed || is_hash_file_option(name)) return;
    // The pool first, then the tables: some of them depend on the number of threads.
    if (eval_settings.table_memory > tt_settings.hash_mb) eval_settings.table_memory = tt_settings.hash_mb;
    if (search_settings.threads != thread_count || eval_settings.table_memory != built_table_memory) {
        const bool threads_changed = search_settings.threads != thread_count;
        built_table_memory = eval_settings.table_memory;
        set_thread_count();  // also rebuilds the per-thread caches at the "Table Memory" size
        if (threads_changed) report_thread_count(thread_count);
    }
    rebuild_option_tables();
}

void perft_line(const CommandLine& cmd) {
    int64_t depth = 0;
    if (!read_decimal(token_at(cmd, 1), 0, 63, depth)) depth = 0;
    perft_command(position_stack[position_index], int(depth));
}

// "tbprobe": the exact tablebase values of the current position, for users and scripts.
void tbprobe_command() {
    std::fputs(tb_probe_line(position_stack[position_index]).c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

// --- Parsing -------------------------------------------------------------------------------------

void split_command(std::string_view line, CommandLine& cmd) {
    cmd.count = 0;
    size_t n = line.size() < size_t(CommandBytes - 1) ? line.size() : size_t(CommandBytes - 1);
    std::memcpy(cmd.text, line.data(), n);
    cmd.text[n] = 0;
    cmd.raw[0] = 0;
    if (n == 0 || cmd.text[0] == 0 || (static_cast<unsigned char>(cmd.text[0]) & 0x80)) return;
    n = std::strcspn(cmd.text, "\n\r\f");
    cmd.text[n] = 0;
    std::memcpy(cmd.raw, cmd.text, n + 1);
    for (size_t i = 0; i < n;) {
        while (i < n && is_separator(cmd.text[i])) cmd.text[i++] = 0;
        if (i >= n) break;
        if (cmd.count < MaxTokens) cmd.word[cmd.count++] = cmd.text + i;
        while (i < n && !is_separator(cmd.text[i])) ++i;
    }
}

std::string_view token_at(const CommandLine& cmd, int i) {
    return i >= 0 && i < cmd.count ? std::string_view(cmd.word[i]) : std::string_view();
}

bool read_decimal(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
    const char* p = text.data();
    const char* end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p == end) return false;
    uint64_t magnitude = 0;
    const auto r = std::from_chars(p, end, magnitude);
    if (r.ptr != end) {
        if (r.ec != std::errc::result_out_of_range) return false;
        // Too many digits for 64 bits: all digits still means a number, just a huge one.
        for (const char* q = p; q != end; ++q)
            if (*q < '0' || *q > '9') return false;
        magnitude = ~uint64_t(0);
    } else if (r.ec == std::errc::result_out_of_range) {
        magnitude = ~uint64_t(0);
    }
    if (!negative) out = magnitude > uint64_t(hi < 0 ? 0 : hi) ? hi : int64_t(magnitude);
    else if (magnitude == 0) out = 0;
    else if (lo >= 0 || magnitude >= uint64_t(-(lo + 1)) + 1) out = lo;
    else out = -int64_t(magnitude);
    if (out < lo) out = lo;
    if (out > hi) out = hi;
    return true;
}

namespace {
bool is_go_keyword(std::string_view t) {
    static constexpr const char* Keywords[] = {"infinite", "ponder",   "wtime", "btime",
                                               "winc",     "binc",     "movestogo", "movetime",
                                               "depth",    "nodes",    "searchmoves"};
    for (const char* k : Keywords)
        if (t == k) return true;
    return false;
}
}  // namespace

GoLimits parse_go(const CommandLine& cmd) {
    GoLimits g{0.0, 0.0, 0.0, 0.0, 0, 0, false, false, 0.0, ~uint64_t(0), std::string()};
    constexpr int64_t MaxMs = int64_t(1) << 40;  // about 35 years: larger clocks mean nothing more
    bool in_searchmoves = false;
    for (int i = 1; i < cmd.count; ++i) {
        const std::string_view t = token_at(cmd, i);
        if (!is_go_keyword(t)) {
            if (!in_searchmoves) break;  // the rest of the line is ignored
            g.searchmoves += t;
            g.searchmoves += ' ';
            continue;
        }
        in_searchmoves = false;
        if (t == "infinite") { g.infinite = true; continue; }
        if (t == "ponder") { g.ponder = true; continue; }
        if (t == "searchmoves") { in_searchmoves = true; continue; }
        // A value keyword: the value is taken only when the next token is a number, so
        // "go wtime" or "go wtime infinite" leave wtime unset.
        int64_t v = 0;
        const bool unsigned_value = t == "nodes";
        if (!read_decimal(token_at(cmd, i + 1), 0, unsigned_value ? INT64_MAX : MaxMs, v)) continue;
        ++i;
        if (t == "wtime") g.wtime = double(v) / 1000.0;
        else if (t == "btime") g.btime = double(v) / 1000.0;
        else if (t == "winc") g.winc = double(v) / 1000.0;
        else if (t == "binc") g.binc = double(v) / 1000.0;
        else if (t == "movestogo") g.movestogo = int(v > 100000 ? 100000 : v);
        else if (t == "movetime") g.movetime = double(v > INT32_MAX ? INT32_MAX : v) / 1000.0;
        else if (t == "depth") g.depth = int(v > 150 ? 150 : v);
        else if (t == "nodes") g.nodes = uint64_t(v);
    }
    return g;
}

// --- The loop ------------------------------------------------------------------------------------

bool queue_is_empty() { return command_queue().count.load(std::memory_order_acquire) == 0; }

// The search's command hooks.
bool search_commands_waiting() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    web_poll_input();  // the single-threaded WebAssembly build's only chance to receive "stop"
#endif
    return command_queue().urgent.load(std::memory_order_acquire) != 0;
}
bool quit_requested() { return quit_flag.load() != 0; }

namespace {

SetOptionRequest parse_setoption_line(const std::string& line) {
    // Off the stack: the search that asks is deep in its recursion.
    const std::unique_ptr<CommandLine> cmd = std::make_unique<CommandLine>();
    split_command(line, *cmd);
    return parse_setoption(cmd->word, cmd->count, cmd->raw);
}

// Takes from the queue, in order, what a running search must see now: the lines that act at
// once (into act), and the "go" lines and the "setoption" lines of unknown names, which do not
// wait (into refuse). Stops after a "stop" or "quit": what follows runs after the search, so a
// GUI's "stop", "position", "go" keeps its order.
void take_search_lines(std::vector<std::string>& act, std::vector<std::string>& refuse) {
    CommandQueue& q = command_queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    for (auto it = q.lines.begin(); it != q.lines.end();) {
        if (!it->for_search) {
            ++it;
            continue;
        }
        const std::string_view w = first_word(it->text);
        if (w == "setoption") {
            it->for_search = false;  // checked once; a known name stays queued
            q.urgent.fetch_sub(1, std::memory_order_release);
            const SetOptionRequest r = parse_setoption_line(it->text);
            if (find_option(r.name)) {
                ++it;
                continue;
            }
        } else {
            q.urgent.fetch_sub(1, std::memory_order_release);
        }
        const bool last = w == "stop" || w == "quit";  // w points into the line moved next
        (acts_during_search(w) ? act : refuse).push_back(std::move(it->text));
        it = q.lines.erase(it);
        q.count.fetch_sub(1, std::memory_order_release);
        if (last) break;
    }
}

}  // namespace

void answer_search_commands() {
    std::vector<std::string> act, refuse;
    take_search_lines(act, refuse);
    for (const std::string& line : refuse) {
        // A "go" while a search runs does nothing; an unknown option is answered at once.
        if (first_word(line) != "setoption") continue;
        std::printf("info string %s not recognized\n", parse_setoption_line(line).name.c_str());
        std::fflush(stdout);
    }
    for (const std::string& line : act) {
        const std::string_view w = first_word(line);
        if (w == "stop") stop_search();
        else if (w == "ponderhit") ponder_hit();
        else if (w == "isready") { std::printf("readyok\n"); std::fflush(stdout); }
        else if (w == "quit") {
            quit_executed = true;
            quit_flag.store(1);
            stop_search();
        }
    }
}

void enqueue_command(const std::string& line) { push_line(line); }

// One entry per non-empty line. A "quit" line is also remembered, so the end of input that
// follows does not queue a second one.
void receive_input_line(const std::string& line) {
    if (line.empty()) return;
    push_line(line);
    log_message("uci inp: %s\n", line.c_str());
    if (line.compare(0, 4, "quit") == 0) quit_received.store(1);
    wake_main_loop();
}

// At the end of input a "quit" line is queued too, so a search that polls only the queue still
// notices that input has ended.
void receive_end_of_input() {
    if (!quit_received.load()) push_line("quit");
    quit_flag.store(1);
    wake_main_loop();
}

void wait_for_input() {
    InputSignal& s = input_signal();
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // One thread and nothing to block on: lines come in only while the browser has a turn.
    while (!s.flag) web_wait_for_input();
    s.flag = false;
#else
    std::unique_lock<std::mutex> lock(s.mutex);
    s.wake.wait(lock, [&] { return s.flag; });
    s.flag = false;
#endif
}

void execute_command(const CommandLine& cmd) {
    if (cmd.count == 0) return;
    const std::string_view c = cmd.word[0];
    if (c == "uci") print_uci();
    else if (c == "isready") { std::printf("readyok\n"); std::fflush(stdout); }
    else if (c == "ponderhit") ponder_hit();
    else if (c == "attacks") std::fputs(attacks_dump(position_stack[position_index]).c_str(), stdout);
    else if (c == "position") position_command(cmd);
    else if (c == "quit") {
        quit_executed = true;
        quit_flag.store(1);
    }
    else if (c == "perft") perft_line(cmd);
    else if (c == "tbprobe") tbprobe_command();
    else if (c == "go") { if (!search_running()) go_command(cmd); }
    else if (c == "ucinewgame") new_game_key();
    else if (c == "setoption") setoption_command(cmd);
    else if (c == "stop") stop_search();
    // Anything else is ignored without a reply.
}

void dispatch_command() {
    if (first_dispatch) {
        first_dispatch = false;
        set_position(position_stack[0], StartFen);
        position_index = 0;
    }
    // Lines queued before the "quit" still run, so "uci", "isready" and the like piped in with
    // a final "quit" are answered. A "quit" (or the end of input) during a search ended it; the
    // process ends here, as the search has returned.
    if (quit_flag.load() && (quit_executed || queue_is_empty())) shutdown_engine();
    std::string line;
    if (!pop_line(line)) return;
    // Only the main loop dispatches, one line at a time, so one buffer serves every command.
    static CommandLine cmd;
    split_command(line, cmd);
    execute_command(cmd);
}

// --- Start-up ------------------------------------------------------------------------------------

namespace {
bool has_popcnt() {
#if (defined(__x86_64__) || defined(__i386__)) && !(defined(TARSEL_PORTABLE) && TARSEL_PORTABLE)
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 23));
#else
    return false;  // the portable build counts bits without the instruction
#endif
}
}  // namespace

void engine_startup(bool /*bench*/) {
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
    built_table_memory = eval_settings.table_memory;
    set_thread_count();
    build_recognisers();
    rebuild_evaluation_tables();
    tb_init(engine_settings.syzygy_path);
    // Filled now, by every search thread, so the first search does not pay for fresh pages.
    if (tt_settings.hash_mb) {
        tt_allocate(tt_settings.hash_mb);
        pool_run_on_all(tt_touch_part);
    }
}

void run_main_loop(bool read_stdin) {
    if (read_stdin) {
        input_started = pthread_create(&input_thread, nullptr, input_main, nullptr) == 0;
        if (!input_started) {
            std::fputs("cannot start the input thread\n", stderr);
            std::exit(1);
        }
    }
    for (;;) {
        if (queue_is_empty() && !quit_flag.load()) wait_for_input();
        dispatch_command();
        if (quit_flag.load()) stop_all_threads();
    }
}
