#pragma once
// engine/uci.h: the protocol spine. The command queue filled by the input thread, the
// dispatcher that runs one command line, the game's position stack and the "go" state that
// the search reads.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/position.h"
#include "search/think.h"

constexpr const char* EngineVersion = "1.0";
constexpr const char* EngineAuthor = "the tarsel developers";

// --- State shared with the search -------------------------------------------------------------
// Written by the input thread or the main thread while the search reads it. The search's own
// state is search/think.h's; the engine reaches it only through think's limits and the calls
// stop_search and ponder_hit.
extern std::atomic<uint8_t> quit_flag;       // "quit" or end of input seen

// The game: entry 0 holds the position of the last "position" command, entry i the position
// after its i-th move; position_index names the root that "go", "perft" and "attacks" use.
extern Position position_stack[MaxGamePlies];
extern int position_index;

// --- Command lines ----------------------------------------------------------------------------
constexpr int CommandBytes = 8192;  // longer lines are cut to 8191 bytes
constexpr int MaxTokens = 2048;     // tokens past this many are dropped

// One command line: the split copy, the untouched copy and the token pointers into the former.
struct CommandLine {
    char text[CommandBytes];
    char raw[CommandBytes];
    const char* word[MaxTokens];
    int count;
};

// Copies line (cut at 8191 bytes and at its first LF, CR or FF) into cmd and splits it at
// blanks, tabs, LF and CR. Leaves count 0 for a line that is empty, starts with a zero byte or
// starts with a byte that has its high bit set.
void split_command(std::string_view line, CommandLine& cmd);
// The bytes that separate tokens: blank, tab, LF and CR.
constexpr bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// A token past the end reads as empty, so a value keyword at the end of a line has no value.
std::string_view token_at(const CommandLine& cmd, int i);
// Decimal text (optional sign) to a value clamped to [lo, hi]; false when no digit was read or
// something other than digits follows.
bool read_decimal(std::string_view text, int64_t lo, int64_t hi, int64_t& out);

// --- "go" -------------------------------------------------------------------------------------
struct GoLimits {
    double wtime, btime, winc, binc;  // seconds
    int movestogo;
    int depth;                        // 0 when not given; at most 150
    bool infinite;
    bool ponder;
    double movetime;                  // seconds, 0 when not given
    uint64_t nodes;                   // all bits set when not given
    std::string searchmoves;          // each move followed by one blank
};
// Reads the tokens after "go". A value keyword without a number keeps its default.
GoLimits parse_go(const CommandLine& cmd);

// --- The loop ---------------------------------------------------------------------------------
// Executes at most one queued line; called by the main loop only. A running search answers the
// few commands that act on it through answer_search_commands (search/search_hooks.h).
void dispatch_command();
// Unlocked emptiness test, cheap enough for the search's input poll.
bool queue_is_empty();
// Sleeps until the input thread has queued a line (or input ended) since the last wake-up.
// For loops that wait for "stop" or "ponderhit" while the queue is empty.
void wait_for_input();
// Appends a line as the input thread does (without logging or waking anyone); for tests.
void enqueue_command(const std::string& line);
// Runs one already split line; "quit" takes effect at the next dispatch.
void execute_command(const CommandLine& cmd);

// Start-up in its fixed order: the noise seed, the board tables, the thread pool, the banner, the
// book, the option table, the evaluation tables, the tablebases and the transposition table.
// Returns without starting input.
void engine_startup(bool bench);
// Starts the input thread (unless read_stdin is false: then every line comes through
// receive_input_line) and runs the main loop; never returns.
[[noreturn]] void run_main_loop(bool read_stdin = true);

// --- Input ------------------------------------------------------------------------------------
// The one way in for protocol lines; the stdin reader uses it, and so does any other front end.
// Queues one line (without its line feed) as the stdin reader does: logs it, queues it and wakes
// the main loop. Empty lines are dropped. Safe from any thread.
void receive_input_line(const std::string& line);
// What the stdin reader does at end of input: queues a "quit" unless one came already, raises
// quit_flag and wakes the main loop.
void receive_end_of_input();
