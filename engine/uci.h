#pragma once
// engine/uci.h: the protocol's words. Splitting a line into tokens, reading numbers and the
// "go" keywords, and executing one command line against the engine record (engine/engine.h),
// whose loop decides when a line runs.
#include <cstdint>
#include <string>
#include <string_view>

#include "board/position.h"
#include "search/think.h"

constexpr const char* EngineVersion = "1.0";
constexpr const char* EngineAuthor = "the tarsel developers";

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
    int mate = 0;                     // "mate N" in moves, 0 when not given; at most 1000
    bool clock = false;               // "wtime" or "btime" came with a value
};
// Reads the tokens after "go". A value keyword without a number keeps its default.
GoLimits parse_go(const CommandLine& cmd);

// --- Commands ---------------------------------------------------------------------------------
struct Engine;
// Runs one already split line now; the loop (engine_line) decides when. "go" starts a search on
// the engine's search thread and returns; "quit" ends the process.
void execute_command(Engine& e, const CommandLine& cmd);
// The search a "go" asks for, from its keywords and the root's side to move.
SearchLimits search_limits(const GoLimits& g, const Position& root);
