// engine/options.cpp: the option table, its "uci" listing and the "setoption" rules.
// Handlers of options whose change needs work in another subsystem are gathered in one block
// below, so wiring a subsystem's real handler is a change of one line.
#include "engine/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/log.h"
#include "engine/opening_book.h"
#include "engine/option_vars.h"
#include "engine/uci.h"
#include "engine/web_io.h"
#include "eval/eval_tables.h"
#include "mcts/driver.h"
#include "mcts/tree.h"
#include "search/search_tables.h"
#include "search/skill.h"
#include "search/think.h"
#include "search/thread_pool.h"
#include "tt/hash_file.h"
#include "tablebase/tb_files.h"
#include "tt/tt.h"

OptionRegistry option_registry;

bool OptionNameLess::operator()(const std::string& a, const std::string& b) const {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

namespace {

#ifdef __EMSCRIPTEN__
// WebAssembly's 32-bit memory ends at 2 GB in this build: the tables and everything else must
// share it, so "Hash" stops at 1 GB and the tree at 512 MB.
constexpr int32_t HashMinMb = 1, HashMaxMb = 1024;             // "Hash"
constexpr int32_t MctsHashMinMb = 128, MctsHashMaxMb = 512;    // "MCTS Hash"
#else
constexpr int32_t HashMinMb = 1, HashMaxMb = 65536;           // "Hash"
constexpr int32_t MctsHashMinMb = 128, MctsHashMaxMb = 32768;  // "MCTS Hash"
#endif
// "Threads": in the browser, the processor count the browser reports (1 without threads).
#ifdef __EMSCRIPTEN__
int32_t threads_max() { return web_thread_limit(); }
#else
int32_t threads_max() { return 128; }
#endif

// --- Handlers owned by other subsystems ------------------------------------------------------
// Each forwards to the subsystem that owns the setting.
// "Hash" and "MCTS Hash" keep to their advertised ranges like every other spin: a size of 0 or
// less would leave the search without a table and shrink "Table Memory" (capped by "Hash") to 0.
int32_t clamp_to(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
void on_hash(int32_t v, int32_t*) {
    if (tt_hash_handler(clamp_to(v, HashMinMb, HashMaxMb))) pool_run_on_all(tt_touch_part);
}
// The table and everything else a search learns: the next search repeats as in a new process.
void on_clear_hash() {
    forget_searches();  // empties the table too, shared out over the threads
    tt_say_cleared();
}
void on_book_file(const std::string& t, std::string* var) {
    *var = t;
    std::printf("info string Book file is %s\n", t.c_str());
    std::fflush(stdout);
    reopen_opening_book();
}
// "Book Moves" 0 when the book was last opened left it closed; raising the limit again must
// not leave the named book silently unused until "Book File" happens to change.
void on_book_moves(int32_t v, int32_t* var) {
    *var = v < 0 ? 0 : v > 1000 ? 1000 : v;
    if (*var != 0 && !engine_book.book.file) reopen_opening_book();
}
void on_hash_file_name(const std::string& t, std::string* var) { *var = t; }
void on_save_hash() { hash_file_save(engine_settings.hash_file_name); }
void on_load_hash() { hash_file_load(engine_settings.hash_file_name); }
// "Syzygy Probe Limit": stored clamped, and the line says how far the loaded tables reach.
void on_syzygy_probe_limit(int32_t v, int32_t* var) {
    *var = tb_clamp_probe_limit(v);
    std::fputs(tb_probe_limit_line(*var).c_str(), stdout);
    std::fflush(stdout);
}
// "SyzygyPath": the tables are found again from the new folders (never under a search: the
// protocol layer holds this option until the search ends), then reported as above.
void on_syzygy_path(const std::string& t, std::string* var) {
    *var = t;
    tb_init(t);
    std::fputs(tb_found_line().c_str(), stdout);
    on_syzygy_probe_limit(search_settings.syzygy_probe_limit, &search_settings.syzygy_probe_limit);
}
// Clamped to the advertised range; a table that cannot be had leaves the old one and the
// option's old value.
void on_mcts_hash(int32_t v, int32_t* var) {
    v = clamp_to(v, MctsHashMinMb, MctsHashMaxMb);
    if (mcts_hash_handler(v)) *var = v;
}
// ----------------------------------------------------------------------------------------------

void add(const char* name, Option option) {
    option.id = option_registry.next_id;
    option_registry.table[name] = option;
    ++option_registry.next_id;
}
// Every option is bound to a field of a settings record, and its default is that field's own
// initializer (a fresh Record{}), so each default is written once, beside the field it sets.
// Building the table puts every field back to its default.
template <class Record>
void add_spin(const char* name, Record& record, int32_t Record::*field, int32_t lo, int32_t hi,
              IntHandler h = nullptr) {
    record.*field = Record{}.*field;
    add(name, Option{0, "spin", &(record.*field), nullptr, h, nullptr, nullptr, lo, hi});
}
template <class Record>
void add_check(const char* name, Record& record, int32_t Record::*field) {
    record.*field = Record{}.*field;
    add(name, Option{0, "check", &(record.*field), nullptr, nullptr, nullptr, nullptr, 0, 1});
}
template <class Record>
void add_string(const char* name, Record& record, std::string Record::*field, TextHandler h = nullptr) {
    record.*field = Record{}.*field;
    add(name, Option{0, "string", nullptr, &(record.*field), nullptr, h, nullptr, 0, 0});
}
void add_button(const char* name, ButtonHandler h) {
    add(name, Option{0, "button", nullptr, nullptr, nullptr, nullptr, h, 0, 0});
}

bool equals_ignoring_case(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The number at the start of the text as strtol reads it, kept to its low 32 bits.
int32_t leading_int32(const std::string& text) {
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return int32_t(uint32_t(static_cast<unsigned long>(v)));
}

// Byte offset of token number index in the raw line, split by the same rule as the command
// buffer; -1 when there are fewer tokens.
long token_offset(const char* raw, int index) {
    long i = 0;
    for (int k = 0;; ++k) {
        while (raw[i] && is_separator(raw[i])) ++i;
        if (!raw[i]) return -1;
        if (k == index) return i;
        while (raw[i] && !is_separator(raw[i])) ++i;
    }
}

}  // namespace

void rebuild_evaluation_tables() {
    invalidate_mode_tables();
    build_mode_tables();
    build_fixed_eval_tables();
    tt_clear_if_used();
}

void build_option_table() {
    option_registry.table.clear();
    option_registry.next_id = 0;
    // clang-format off
    add_spin   ("Threads",             search_settings, &SearchSettings::threads, 1, threads_max());
    add_check  ("Ponder",              engine_settings, &EngineSettings::ponder);
    add_spin   ("Hash",                tt_settings, &TTSettings::hash_mb, HashMinMb, HashMaxMb, on_hash);
    add_button ("Clear Hash",          on_clear_hash);
    add_spin   ("Table Memory",        eval_settings, &EvalSettings::table_memory, 1, 1024);
    add_spin   ("MultiPV",             search_settings, &SearchSettings::multipv, 1, 218);
    add_check  ("OwnBook",             engine_settings, &EngineSettings::own_book);
    add_string ("Book File",           engine_settings, &EngineSettings::book_file, on_book_file);
    add_spin   ("Book Moves",          engine_settings, &EngineSettings::book_moves, 0, 1000, on_book_moves);
    add_check  ("Best Book Line",      engine_settings, &EngineSettings::best_book_line);
    add_string ("Log File",            engine_settings, &EngineSettings::log_file, log_file_handler);
    add_string ("Hash File Name",      engine_settings, &EngineSettings::hash_file_name, on_hash_file_name);
    add_button ("Save Hash to File",   on_save_hash);
    add_button ("Load Hash from File", on_load_hash);
    add_check  ("UCI_Chess960",        board_settings, &BoardSettings::chess960);
    add_check  ("UCI_AnalyseMode",     search_settings, &SearchSettings::analyse_mode);
    add_check  ("Use LMR",             engine_settings, &EngineSettings::use_lmr);
    add_check  ("Null Move Pruning",   search_settings, &SearchSettings::null_move);
    add_spin   ("Minimal Reporting",   search_settings, &SearchSettings::minimal_reporting, 0, 200);
    add_spin   ("Overhead ms",         search_settings, &SearchSettings::overhead_ms, 0, 10000);
    add_spin   ("Time Usage",          search_settings, &SearchSettings::time_usage, -9, 9);
    add_check  ("Use Syzygy",          search_settings, &SearchSettings::use_syzygy);
    add_string ("SyzygyPath",          engine_settings, &EngineSettings::syzygy_path, on_syzygy_path);
    add_spin   ("Syzygy Probe Depth",  search_settings, &SearchSettings::syzygy_probe_depth, 0, 99);
    add_spin   ("Syzygy Probe Limit",  search_settings, &SearchSettings::syzygy_probe_limit, 0, 7, on_syzygy_probe_limit);
    add_check  ("Syzygy 50 Move Rule", search_settings, &SearchSettings::syzygy_50_move_rule);
    add_check  ("Smart Syzygy",        search_settings, &SearchSettings::smart_syzygy);
    add_spin   ("King Safety",         eval_settings, &EvalSettings::king_safety, 0, 200);
    add_spin   ("Selectivity",         search_settings, &SearchSettings::selectivity, 10, 250);
    add_spin   ("Reduction",           search_settings, &SearchSettings::reduction, -500, 50);
    add_spin   ("Dynamism",            eval_settings, &EvalSettings::dynamism, 0, 400);
    add_spin   ("Contempt",            eval_settings, &EvalSettings::contempt, -250, 250);
    add_check  ("White Contempt",      eval_settings, &EvalSettings::white_contempt);
    add_spin   ("MCTS Hash",           engine_settings, &EngineSettings::mcts_hash, MctsHashMinMb, MctsHashMaxMb, on_mcts_hash);
    add_check  ("Use MCTS",            search_settings, &SearchSettings::use_mcts);
    add_spin   ("MCTS Explore",        mcts_settings, &MctsSettings::explore, 1, 500);
    add_spin   ("Progress Threshold",  eval_settings, &EvalSettings::progress_threshold, 10, 99);
    add_spin   ("Variety",             search_settings, &SearchSettings::variety, 0, 20);
    add_spin   ("Skill",               search_settings, &SearchSettings::skill, 0, 20);
    add_check  ("UCI_LimitStrength",   search_settings, &SearchSettings::limit_strength);
    add_spin   ("UCI_Elo",             search_settings, &SearchSettings::uci_elo, EloMin, EloMax);
    add_check  ("UCI_ShowWDL",         search_settings, &SearchSettings::show_wdl);
    // clang-format on
}

std::string option_text(const Option& o) {
    if (o.type == "check") return *o.int_variable ? "true" : "false";
    if (o.type == "spin") return std::to_string(*o.int_variable);
    if (o.type == "string") return o.text_variable->empty() ? "<empty>" : *o.text_variable;
    return "<none>";
}

const Option* find_option(const std::string& name) {
    const auto it = option_registry.table.find(name);
    return it == option_registry.table.end() ? nullptr : &it->second;
}

void print_uci() {
    std::printf("id name Tarsel %s 64-bit \n", EngineVersion);
    std::printf("id author %s\n", EngineAuthor);
    // The map is ordered by name; ids give the registration order the listing wants.
    for (uint64_t id = 0; id < option_registry.next_id; ++id)
        for (const auto& [name, o] : option_registry.table) {
            if (o.id != id) continue;
            std::string line = "option name " + name + " type " + o.type;
            if (o.type != "button") line += " default " + option_text(o);
            if (o.type == "spin") line += " min " + std::to_string(o.min) + " max " + std::to_string(o.max);
            std::printf("%s\n", line.c_str());
        }
    std::printf("uciok\n");
    std::fflush(stdout);
}

SetOptionRequest parse_setoption(const char* const* tokens, int count, const char* raw_line) {
    SetOptionRequest r;
    enum { None, Name, Value } mode = None;
    for (int i = 1; i < count; ++i) {
        if (mode == Value) {
            // The value runs from just past "value" and one separator to the end of the line.
            const long at = token_offset(raw_line, i - 1);
            if (at >= 0) r.value = raw_line + at + 6;
            break;
        }
        if (std::strcmp(tokens[i], "name") == 0) {
            mode = Name;
        } else if (std::strcmp(tokens[i], "value") == 0) {
            mode = Value;
        } else if (mode == Name) {
            if (!r.name.empty()) r.name += ' ';
            r.name += tokens[i];
        }
    }
    return r;
}

bool apply_option(const SetOptionRequest& request, bool& changed) {
    changed = false;
    const auto it = option_registry.table.find(request.name);
    if (it == option_registry.table.end()) return false;
    Option& o = it->second;
    const std::string& text = request.value;
    if (text == option_text(o)) return true;  // the same text again: no handler, no rebuild
    changed = true;
    if (o.type == "button") {
        if (o.button_handler) o.button_handler();
    } else if (o.type == "check") {
        int32_t v = equals_ignoring_case(text, "true")    ? 1
                    : equals_ignoring_case(text, "false") ? 0
                                                          : leading_int32(text) != 0;
        if (o.int_handler) o.int_handler(v, o.int_variable);
        else *o.int_variable = v;
    } else if (o.type == "spin") {
        const int32_t v = leading_int32(text);
        if (o.int_handler) o.int_handler(v, o.int_variable);  // handlers see the raw value
        else *o.int_variable = v < o.min ? o.min : v > o.max ? o.max : v;
    } else if (o.type == "string") {
        if (o.text_handler) o.text_handler(text, o.text_variable);
        else *o.text_variable = text;
    } else {
        changed = false;
    }
    return true;
}

bool apply_setoption(const char* const* tokens, int count, const char* raw_line, std::string& name,
                     bool& changed) {
    const SetOptionRequest r = parse_setoption(tokens, count, raw_line);
    name = r.name;
    return apply_option(r, changed);
}
