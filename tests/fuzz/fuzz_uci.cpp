// tests/fuzz/fuzz_uci.cpp: feeds one protocol line to the whole command dispatcher, as the main
// loop runs it: the engine started as a GUI starts it, then, for each input, a fixed game
// position is set up, the line runs, and every line the search left queued runs after it. Any
// GUI, script or person at a terminal can type any line, and the engine must answer it or ignore
// it, never fall over.
//
// Every search is bounded: a "stop" follows the line at once, as when a GUI stops an analysis
// straight away.
// The options that change memory are kept small, and the option a line changed is set back
// afterwards, so each input starts from the same set-up. Lines whose outcome is by design the
// end of the process ("quit", a "position" the engine refuses) or unbounded work ("perft"
// deeper than 3), and options that name files or folders (the fuzzer must not write outside its
// scratch folder), are skipped.
//
// The engine is reached only through run_protocol_line below: the one place to change when the
// command path changes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/fen.h"
#include "engine/engine.h"
#include "engine/options.h"
#include "engine/uci.h"
#include "fuzz_support.h"

namespace {

// --- The adapter: how today's dispatcher is driven ----------------------------------------------

Engine& engine() {
    static Engine* const e = new Engine;  // never destroyed, as in the engine itself
    return *e;
}

// Runs one line as the loop would; a search it starts is stopped at once and answered.
void run_protocol_line(const std::string& line) {
    engine_line(engine(), line);
    if (engine().searching) engine_line(engine(), "stop");
    engine_settle(engine());
}

// --- Which lines run ----------------------------------------------------------------------------

struct OptionCap {
    const char* name;
    int64_t most;
};
// Options that size memory: larger values would cost the fuzzer seconds and gigabytes per input.
constexpr OptionCap OptionCaps[] = {{"Threads", 2}, {"Hash", 4}, {"Table Memory", 4}, {"MCTS Hash", 128}};
// Options that name files or folders.
constexpr const char* FileOptions[] = {"Book File", "Log File", "Hash File Name", "Save Hash to File",
                                       "Load Hash from File", "SyzygyPath"};

bool same_option(const Option* o, const char* name) { return o && o == find_option(name); }

bool option_allowed(const CommandLine& cmd) {
    const SetOptionRequest r = parse_setoption(cmd.word, cmd.count, cmd.raw);
    const Option* o = find_option(r.name);
    for (const char* name : FileOptions)
        if (same_option(o, name)) return false;
    for (const OptionCap& cap : OptionCaps) {
        if (!same_option(o, cap.name)) continue;
        // The option reads the number as strtol does and keeps its low 32 bits; only plain
        // numbers that stay small either way pass.
        int64_t v = 0;
        return read_decimal(r.value, INT64_MIN, INT64_MAX, v) && v >= INT32_MIN && v <= cap.most;
    }
    return true;
}

bool position_allowed(const CommandLine& cmd) {
    std::string fen;
    int next = 0;
    if (!position_fen_text(cmd, fen, next) || !side_to_move_readable(fen)) return false;
    Position scratch;
    return set_position(scratch, fen.c_str());
}

bool line_allowed(const CommandLine& cmd) {
    const std::string_view c = token_at(cmd, 0);
    if (c == "quit") return false;
    if (c == "position") return position_allowed(cmd);
    if (c == "setoption") return option_allowed(cmd);
    if (c == "perft") {
        int64_t depth = 0;
        return !read_decimal(token_at(cmd, 1), 0, 63, depth) || depth <= 3;
    }
    return true;
}

// The text of the option a "setoption" line names, to set it back after the line ran.
struct SavedOption {
    std::string name;
    std::string text;
};
SavedOption save_option(const CommandLine& cmd) {
    if (token_at(cmd, 0) != "setoption") return {};
    const SetOptionRequest r = parse_setoption(cmd.word, cmd.count, cmd.raw);
    const Option* o = find_option(r.name);
    if (!o || o->type == "button") return {};
    return {r.name, option_text(*o)};
}

constexpr const char* SetUp[] = {
    "setoption name Hash value 1",
    "setoption name Table Memory value 1",
    "setoption name Book File value <empty>",
    "isready",
};
// A Sicilian with both sides' castling rights, every kind of move at hand, out of any book.
constexpr const char* GamePosition =
    "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1g5 e7e6 f2f4 f8e7";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine_startup(engine());
    for (const char* line : SetUp) run_protocol_line(line);
    run_protocol_line("setoption name SyzygyPath value " + shared_data_dir() + "/syzygy");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    static CommandLine cmd;
    split_command(line, cmd);
    if (!line_allowed(cmd)) return 0;
    const SavedOption saved = save_option(cmd);

    run_protocol_line(GamePosition);
    run_protocol_line(line);

    if (!saved.name.empty()) {
        const Option* o = find_option(saved.name);
        if (o && option_text(*o) != saved.text) run_protocol_line("setoption name " + saved.name + " value " + saved.text);
    }
    return 0;
}
