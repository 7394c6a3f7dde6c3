// engine/uci.cpp: every protocol command, run against the engine record. Every line is
// untrusted: tokens are read through token_at, numbers through read_decimal, and nothing
// indexes a table unchecked.
#include "engine/uci.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/fen.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/opening_book.h"
#include "engine/option_vars.h"
#include "engine/options.h"
#include "engine/report.h"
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

namespace {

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

void load_position(Engine& e, const std::string& fen, const CommandLine& cmd, int moves_from) {
    Position root;
    if (!set_position(root, fen.c_str())) {
        // A placement the search cannot work on (no king or two, more than 16 men a side, a
        // pawn on a back rank, the side not to move in check) ends the engine like a broken
        // side-to-move field: the GUI's game record is wrong, and guessing would hide it.
        std::fprintf(stderr, "Error in position for fen \"%s\"\n", fen.c_str());
        std::exit(1);
    }
    e.position_stack[0] = root;
    e.position_index = 0;
    int i = moves_from;
    while (i < cmd.count && !token_is(cmd, i, "moves")) ++i;
    for (++i; i < cmd.count; ++i) {
        // The stack holds MaxGamePlies positions; moves past a game that long are refused. (An
        // 8191-byte line carries at most about 1640 moves, so this guards the stack, not a case
        // a GUI can reach today.)
        if (e.position_index + 1 >= MaxGamePlies) {
            std::printf("info string Game longer than %d plies: the moves from %s on are ignored\n",
                        MaxGamePlies - 1, cmd.word[i]);
            std::fflush(stdout);
            break;
        }
        const Position& pos = e.position_stack[e.position_index];
        Position& child = e.position_stack[e.position_index + 1];
        if (apply_move_text(pos, child, cmd.word[i])) ++e.position_index;  // else nothing changes
    }
}

void position_command(Engine& e, const CommandLine& cmd) {
    if (token_is(cmd, 1, "startpos")) {
        load_position(e, StartFen, cmd, 2);
    } else if (token_is(cmd, 1, "fen")) {
        // Board, side to move, castling and en passant only: the counters never matter here.
        // A FEN cut short before "moves" keeps the fields it has.
        std::string fen;
        int i = 2;
        for (; i < 6 && i < cmd.count && !token_is(cmd, i, "moves"); ++i) {
            if (!fen.empty()) fen += ' ';
            fen += cmd.word[i];
        }
        load_position(e, fen, cmd, i);
    } else {
        std::fputs("Error here!\n", stderr);
        std::exit(1);
    }
}

}  // namespace

// The search a "go" asks for. A depth or "infinite" comes first, then a movetime, then a node
// count alone, then the clock of the side to move. "mate" adds its stop to any of these; alone,
// it searches like "go infinite" until the mate is found or "stop" comes.
SearchLimits search_limits(const GoLimits& g, const Position& root) {
    SearchLimits limits;
    limits.mate = g.mate;
    limits.searchmoves = g.searchmoves;
    limits.ponder = g.ponder;
    limits.movetime = g.movetime;
    limits.nodes = g.nodes;
    const bool infinite = g.infinite || (g.mate > 0 && g.depth == 0 && g.movetime == 0.0 && g.nodes == NoNodeLimit &&
                                         !g.clock);
    if (g.depth > 0 || infinite) {
        limits.infinite = infinite;
        limits.depth = infinite ? DepthUnlimited : g.depth;
        // Analysis shows the position as it is: no contempt unless it is tied to White.
        limits.neutral_contempt = infinite && !eval_settings.white_contempt;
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

namespace {

void go_command(Engine& e, const CommandLine& cmd) {
    const Position& root = e.position_stack[e.position_index];
    if (take_hash_loaded_flag()) hash_table.last_root_key = root.key;  // keep the loaded generation
    engine_go(e, root, search_limits(parse_go(cmd), root));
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
void setoption_command(Engine& e, const CommandLine& cmd) {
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
    if (search_settings.threads != thread_pool.count || eval_settings.table_memory != e.built_table_memory) {
        const bool threads_changed = search_settings.threads != thread_pool.count;
        e.built_table_memory = eval_settings.table_memory;
        set_thread_count();  // also rebuilds the per-thread caches at the "Table Memory" size
        if (threads_changed) report_thread_count(thread_pool.count);
    }
    rebuild_option_tables();
}

void perft_line(const Engine& e, const CommandLine& cmd) {
    int64_t depth = 0;
    if (!read_decimal(token_at(cmd, 1), 0, 63, depth)) depth = 0;
    perft_command(e.position_stack[e.position_index], int(depth));
}

// "tbprobe": the exact tablebase values of the current position, for users and scripts.
void tbprobe_command(const Engine& e) {
    std::fputs(tb_probe_line(e.position_stack[e.position_index]).c_str(), stdout);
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
                                               "depth",    "nodes",    "searchmoves", "mate"};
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
        else if (t == "mate") g.mate = int(v > 1000 ? 1000 : v);
        if (t == "wtime" || t == "btime") g.clock = true;
    }
    return g;
}

// --- One command ---------------------------------------------------------------------------------

void execute_command(Engine& e, const CommandLine& cmd) {
    if (cmd.count == 0) return;
    const Position& root = e.position_stack[e.position_index];
    const std::string_view c = cmd.word[0];
    if (c == "uci") print_uci();
    else if (c == "isready") { std::printf("readyok\n"); std::fflush(stdout); }
    else if (c == "ponderhit") ponder_hit();
    else if (c == "attacks") std::fputs(attacks_dump(root).c_str(), stdout);
    else if (c == "position") position_command(e, cmd);
    else if (c == "quit") engine_quit(e);
    else if (c == "perft") perft_line(e, cmd);
    else if (c == "tbprobe") tbprobe_command(e);
    else if (c == "go") go_command(e, cmd);
    else if (c == "ucinewgame") engine_new_game(e);
    else if (c == "setoption") setoption_command(e, cmd);
    else if (c == "stop") stop_search();
    // Anything else is ignored without a reply.
}
