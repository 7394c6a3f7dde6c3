#pragma once
// tests/support/protocol_session.h: an engine process with the lines it has written, and the
// checks protocol tests share: reading up to a line, collecting output for a while, counting
// lines, and judging a "bestmove" line (and its ponder move) against the board's own moves.
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/move_checks.h"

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
