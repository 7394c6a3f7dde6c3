#pragma once
// tests/support/protocol_session.h: an engine process with the lines it has written, and the
// checks protocol tests share: reading up to a line, collecting output for a while, counting
// lines, and judging a "bestmove" line (and its ponder move) against the board's own moves.
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "support/engine_process.h"

struct Session {
    EngineProcess process;
    std::vector<std::string> lines;
};

// Generous: a loaded two-core machine, maybe under a sanitizer. Only guards against hangs.
constexpr std::chrono::milliseconds SessionPatience{60000};

Session start_session();
void send(Session& s, const std::string& line);
// Reads until a line starting with prefix; returns it, or "" when none came.
std::string read_until(Session& s, const std::string& prefix, std::chrono::milliseconds wait = SessionPatience);
// Collects what the engine writes during wait.
void drain(Session& s, std::chrono::milliseconds wait);
int count_prefix(const Session& s, const std::string& prefix);
// Sends "quit" and returns the exit status.
int finish(Session& s);
// The word after "bestmove".
std::string best_of(const std::string& line);
// Legal move texts of a FEN position, from the board's own generator.
std::set<std::string> legal_moves(const std::string& fen);
// The move after "bestmove" is legal in fen, and a ponder move (unless "0000") is a legal reply.
void expect_legal(const std::string& bestmove_line, const std::string& fen, const std::string& what);
