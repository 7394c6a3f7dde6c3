// tests/support/protocol_session.cpp: the shared protocol-test session helpers.
#include "support/protocol_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"

Session start_session() {
    Session s;
    // A pid of -1 marks a failed start; EXPECT_NE records it but lets the test go on.
    s.process = start_engine(TARSEL_BINARY);
    EXPECT_NE(s.process.pid, -1) << "cannot start " << TARSEL_BINARY;
    return s;
}

void send(Session& s, const std::string& line) { send_line(s.process, line); }

// Every line read is kept in s.lines; the result is the last line only when something new arrived,
// otherwise "".
std::string read_until(Session& s, const std::string& prefix, std::chrono::milliseconds wait) {
    const size_t before = s.lines.size();
    if (!read_until_prefix(s.process, prefix, wait, &s.lines)) return "";
    return s.lines.size() > before ? s.lines.back() : "";
}

void drain(Session& s, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    std::string line;
    // The remaining time is recomputed from one fixed deadline each turn, so the whole call never
    // waits much beyond wait; closed output ends it early, while a read that merely timed out is
    // retried.
    for (auto left = wait; left.count() > 0;
         left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()))
        if (read_line(s.process, line, left))
            s.lines.push_back(line);
        else if (s.process.out_closed)
            break;
}

int count_prefix(const Session& s, const std::string& prefix) {
    int n = 0;
    // rfind with position 0 is a starts-with test.
    for (const std::string& l : s.lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

int finish(Session& s) { return finish_engine(s.process, "quit"); }

