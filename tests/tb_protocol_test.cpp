// tests/tb_protocol_test.cpp: the tablebases seen through the protocol, as a GUI sees them: the
// "SyzygyPath" and "Syzygy Probe Limit" lines, the "tbprobe" command with and without tables,
// and the score and "tbhits" of searches with the tables on and off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/protocol_session.h"
#include "support/tb_fixture.h"

namespace {

// Everything the engine writes up to its "readyok": the answers to the lines sent before.
std::vector<std::string> answers(Session& e) {
    send(e, "isready");
    std::vector<std::string> seen;
    EXPECT_TRUE(read_until_prefix(e.process, "readyok", SessionPatience, &seen));
    if (!seen.empty()) seen.pop_back();
    // The banner lines come before the first command's answers.
    std::vector<std::string> out;
    for (const std::string& l : seen)
        if (l.rfind("Tarsel ", 0) != 0 && l.rfind("using ", 0) != 0) out.push_back(l);
    return out;
}

// The last "info depth" line of a search, and the "bestmove" line that ends it.
struct SearchLines {
    std::string last_info, bestmove;
};
SearchLines search(Session& e, const std::string& go) {
    send(e, go);
    std::vector<std::string> seen;
    EXPECT_TRUE(read_until_prefix(e.process, "bestmove ", SessionPatience, &seen)) << go;
    SearchLines r;
    for (const std::string& l : seen) {
        if (l.rfind("info depth ", 0) == 0 && l.find(" pv ") != std::string::npos) r.last_info = l;
        if (l.rfind("bestmove ", 0) == 0) r.bestmove = l;
    }
    return r;
}

long long tbhits_of(const std::string& info) {
    const size_t at = info.find(" tbhits ");
    return at == std::string::npos ? -1 : std::stoll(info.substr(at + 8));
}
std::string score_of(const std::string& info) {
    const size_t at = info.find(" score ");
    if (at == std::string::npos) return "";
    const size_t end = info.find(" nps ", at);
    return info.substr(at + 7, end - at - 7);
}

// White wins KRPvKR: the rook on e1 takes on h1.
constexpr const char* KrpvkrWin = "8/8/1k6/8/8/2K5/2P5/4R2r w - -";
// KRvKR, White to move: a draw, though some rook moves hang the rook.
constexpr const char* KrvkrDraw = "8/2k5/8/7K/3R4/r7/8/8 w - -";

}  // namespace

TEST(TbProtocol, PathAndLimitLines) {
    Session e = start_session();
    send(e, "setoption name SyzygyPath value " + syzygy_dir());
    EXPECT_EQ(answers(e), (std::vector<std::string>{
                              "info string Found 56 WDL and 42 DTZ tablebase files (up to 5-man).",
                              "info string Probing tablebases up to 5-man.",
                          }));
    // Above the range: stored as 7, and the tables reach five men.
    send(e, "setoption name Syzygy Probe Limit value 9");
    send(e, "setoption name Syzygy Probe Limit value 3");
    EXPECT_EQ(answers(e), (std::vector<std::string>{
                              "info string Probing tablebases up to 5-man.",
                              "info string Probing tablebases up to 3-man.",
                          }));
    // No tables: no "Found" line.
    send(e, "setoption name SyzygyPath value <empty>");
    EXPECT_EQ(answers(e), std::vector<std::string>{"info string Probing tablebases up to 0-man."});
    // A folder without tables is still reported.
    TempDir empty;
    send(e, "setoption name SyzygyPath value " + empty.path());
    EXPECT_EQ(answers(e), (std::vector<std::string>{
                              "info string Found 0 WDL and 0 DTZ tablebase files (up to 0-man).",
                              "info string Probing tablebases up to 0-man.",
                          }));
    EXPECT_EQ(finish_engine(e.process), 0);
}

TEST(TbProtocol, TbprobeCommand) {
    Session e = start_session();
    send(e, std::string("position fen ") + KrpvkrWin);
    send(e, "tbprobe");
    EXPECT_EQ(answers(e), std::vector<std::string>{"info string tbprobe none"});
    send(e, "setoption name SyzygyPath value " + syzygy_dir());
    answers(e);
    send(e, "tbprobe");  // the rook takes on h1 at once: a zeroing win
    send(e, std::string("position fen ") + KrvkrDraw);
    send(e, "tbprobe");
    send(e, "position fen 8/8/8/8/8/8/k7/6KQ b - -");  // Black to move, lost
    send(e, "tbprobe");
    send(e, "position fen 4k3/pp6/8/8/8/8/PP6/4K3 w - -");  // six men
    send(e, "tbprobe");
    send(e, "position fen 8/8/8/8/8/8/k7/6KQ w - - moves h1h2");  // after a move of the game
    send(e, "tbprobe");
    const std::vector<std::string> got = answers(e);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "info string tbprobe wdl 2 dtz 1");
    EXPECT_EQ(got[1], "info string tbprobe wdl 0 dtz 0");
    EXPECT_EQ(got[2].rfind("info string tbprobe wdl -2 dtz -", 0), 0u) << got[2];
    EXPECT_EQ(got[3], "info string tbprobe none");
    EXPECT_EQ(got[4].rfind("info string tbprobe wdl -2 dtz -", 0), 0u) << got[4];
    EXPECT_EQ(finish_engine(e.process), 0);
}

TEST(TbProtocol, SearchReportsTableScoreAndHits) {
    Session e = start_session();
    send(e, "setoption name SyzygyPath value " + syzygy_dir());
    answers(e);

    // A won root: the table's win reads "mate 1000" in every line, with hits counted.
    send(e, std::string("position fen ") + KrpvkrWin);
    SearchLines r = search(e, "go depth 6");
    EXPECT_EQ(score_of(r.last_info), "mate 1000") << r.last_info;
    EXPECT_GT(tbhits_of(r.last_info), 0) << r.last_info;
    EXPECT_EQ(r.bestmove.rfind("bestmove e1h1", 0), 0u) << r.bestmove;

    // A drawn root stays at 0 whatever the search thinks, and plays a move that keeps the draw.
    send(e, std::string("position fen ") + KrvkrDraw);
    r = search(e, "go depth 6");
    EXPECT_EQ(score_of(r.last_info), "cp 0") << r.last_info;
    EXPECT_GT(tbhits_of(r.last_info), 0);

    // "Use Syzygy" off: no probe anywhere.
    send(e, "setoption name Use Syzygy value false");
    send(e, std::string("position fen ") + KrpvkrWin);
    r = search(e, "go depth 6");
    EXPECT_EQ(tbhits_of(r.last_info), 0) << r.last_info;
    EXPECT_NE(score_of(r.last_info), "mate 1000");
    EXPECT_EQ(finish_engine(e.process), 0);
}
