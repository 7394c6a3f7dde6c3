// tests/protocol_mcts_test.cpp: the Monte-Carlo mode seen through the protocol. With "Use MCTS"
// on, every form of "go" ends in exactly one legal "bestmove"; the final and periodic lines have
// their documented shapes; "MultiPV" 3 gives three ranked lines; a single legal move is played
// at once; "go depth 10" stops when the tree has about 110 nodes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>

#include "support/protocol_session.h"

namespace {

using std::chrono::milliseconds;

const std::string AfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
const std::string AfterD4 = "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq -";
// King and pawn against king: the table fill before the tree search is quick here, so the first
// two-second report comes in time.
const std::string PawnEnding = "4k3/8/8/8/8/8/4P3/4K3 w - -";
// White: Ka1 boxed in by the rook on b8, pawn h2 blocked by h3: Ka2 is the only move.
const std::string OneMoveFen = "1r5k/8/8/8/8/7p/7P/K7 w - -";

Session monte_carlo(int threads = 1) {
    Session s = start_session();
    send(s, "setoption name Use MCTS value true");
    if (threads > 1) send(s, "setoption name Threads value " + std::to_string(threads));
    return s;
}

// The final summary line: every field present, in order, and its move the one played.
void expect_final_report(const Session& s, const std::string& bestmove_line) {
    const std::regex final_line(
        "info depth \\d+ seldepth \\d+ time \\d+ nodes \\d+ nps \\d+ score cp -?\\d+ tbhits \\d+ hashfull \\d+ "
        "pv( [a-h][1-8][a-h][1-8][qrbn]?)+");
    ASSERT_GE(s.lines.size(), 3u);
    const std::string& summary = s.lines[s.lines.size() - 2];
    EXPECT_TRUE(std::regex_match(summary, final_line)) << summary;
    EXPECT_EQ(s.lines[s.lines.size() - 3].rfind("info nodes ", 0), 0u) << s.lines[s.lines.size() - 3];
    EXPECT_EQ(summary.substr(summary.find(" pv ") + 4, 4), best_of(bestmove_line).substr(0, 4));
}

}  // namespace

TEST(ThreadsProtocolMcts, EveryTimedGoEndsInOneLegalBestmove) {
    const char* const gos[] = {"go wtime 3000 btime 3000", "go wtime 2000 btime 2000 winc 100 binc 100",
                               "go movetime 600", "go btime 1000 wtime 1000 movestogo 1"};
    for (const char* go : gos) {
        Session s = monte_carlo();
        send(s, "position startpos moves e2e4");
        send(s, go);
        const std::string best = read_until(s, "bestmove ");
        expect_legal(best, AfterE4, go);
        expect_final_report(s, best);
        send(s, "isready");
        EXPECT_EQ(read_until(s, "readyok"), "readyok");
        EXPECT_EQ(count_prefix(s, "bestmove"), 1) << go;
        EXPECT_EQ(finish(s), 0) << go;
    }
}

TEST(ThreadsProtocolMcts, StopEndsInfiniteAndPonderSearches) {
    const char* const gos[] = {"go infinite", "go ponder wtime 1000 btime 1000"};
    for (const char* go : gos) {
        Session s = monte_carlo();
        send(s, "position startpos moves d2d4");
        send(s, go);
        drain(s, milliseconds(800));
        EXPECT_EQ(count_prefix(s, "bestmove"), 0) << go;
        send(s, "stop");
        expect_legal(read_until(s, "bestmove "), AfterD4, go);
        send(s, "isready");
        EXPECT_EQ(read_until(s, "readyok"), "readyok");
        EXPECT_EQ(count_prefix(s, "bestmove"), 1) << go;
        EXPECT_EQ(finish(s), 0) << go;
    }
}

// A node limit is a limit in this mode too: the nodes of the valuation searches count.
TEST(ThreadsProtocolMcts, NodeLimitEndsTheSearchByItself) {
    Session s = monte_carlo();
    send(s, "position startpos moves d2d4");
    send(s, "go nodes 1000");
    expect_legal(read_until(s, "bestmove "), AfterD4, "go nodes 1000");
    EXPECT_EQ(finish(s), 0);
}

TEST(ThreadsProtocolMcts, PonderhitLetsTheClockEndTheSearch) {
    Session s = monte_carlo();
    send(s, "position startpos moves e2e4");
    send(s, "go ponder wtime 2000 btime 2000");
    drain(s, milliseconds(600));
    EXPECT_EQ(count_prefix(s, "bestmove"), 0);  // pondering ignores the clock
    send(s, "ponderhit");
    expect_legal(read_until(s, "bestmove "), AfterE4, "ponderhit");
    EXPECT_EQ(finish(s), 0);
}

// Slow: with no clock the deeper valuations get their largest node budgets.
TEST(DeepProtocolMcts, DepthTenStopsNearOneHundredTenNodes) {
    Session s = monte_carlo();
    send(s, "position startpos");
    send(s, "go depth 10");
    // About 20 s of work on one core; a machine busy with other test shards can take several
    // times that, and the search has no clock to end it sooner.
    const std::string best = read_until(s, "bestmove ", std::chrono::minutes(5));
    expect_legal(best, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "go depth 10");
    unsigned long long nodes = 0;
    for (const std::string& l : s.lines) std::sscanf(l.c_str(), "info nodes %llu", &nodes);
    // 1.6^10 is 110; one expansion adds at most a position's move count past it.
    EXPECT_GE(nodes, 110u);
    EXPECT_LT(nodes, 110u + 60u);
    EXPECT_EQ(finish(s), 0);
}

TEST(ThreadsProtocolMcts, SingleLegalMoveIsPlayedAtOnce) {
    Session s = monte_carlo();
    send(s, "position fen " + OneMoveFen);
    send(s, "go wtime 600000 btime 600000");
    const std::string best = read_until(s, "bestmove ");
    EXPECT_EQ(best_of(best), "a1a2");
    // Not a share of ten minutes: the tree never grew past the root and its one child.
    unsigned long long nodes = 0;
    for (const std::string& l : s.lines) std::sscanf(l.c_str(), "info nodes %llu", &nodes);
    EXPECT_EQ(nodes, 2u);
    EXPECT_EQ(finish(s), 0);
}

TEST(ThreadsProtocolMcts, PeriodicReportsWithMultiPvThreeRankThreeLines) {
    Session s = monte_carlo();
    send(s, "setoption name MultiPV value 3");
    send(s, "position fen " + PawnEnding);
    send(s, "go infinite");
    // The first periodic report comes after two seconds, or later where the build is slow
    // (sanitizers): wait for its third line instead of a fixed time.
    read_until(s, "info multipv 3 ");
    send(s, "stop");
    expect_legal(read_until(s, "bestmove "), PawnEnding, "multipv 3");
    const std::regex line(
        "info multipv (\\d) depth \\d+ seldepth \\d+ time \\d+ nodes \\d+ nps \\d+ score cp -?\\d+ tbhits \\d+ "
        "pv( [a-h][1-8][a-h][1-8][qrbn]?)+");
    std::string numbers;
    for (const std::string& l : s.lines) {
        std::smatch m;
        if (std::regex_match(l, m, line)) numbers += m[1].str();
    }
    EXPECT_EQ(numbers.substr(0, 3), "123") << "multi-PV lines: " << numbers;
    EXPECT_EQ(numbers.size() % 3, 0u);
    EXPECT_EQ(finish(s), 0);
}

TEST(ThreadsProtocolMcts, PeriodicReportWithOneLine) {
    Session s = monte_carlo();
    send(s, "position fen " + PawnEnding);
    send(s, "go infinite");
    read_until(s, "info depth ");  // before "stop", only the periodic report prints this
    send(s, "stop");
    expect_legal(read_until(s, "bestmove "), PawnEnding, "one line");
    const std::regex line(
        "info depth \\d+ seldepth \\d+ time \\d+ score cp -?\\d+ nodes \\d+ nps \\d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+");
    int periodic = 0;
    for (const std::string& l : s.lines) periodic += std::regex_match(l, line);
    EXPECT_GE(periodic, 1);
    EXPECT_EQ(finish(s), 0);
}

TEST(ThreadsProtocolMcts, TwoThreadsShareTheTreeAndQuitEndsCleanly) {
    Session s = monte_carlo(2);
    send(s, "position startpos moves e2e4");
    send(s, "go movetime 1000");
    expect_legal(read_until(s, "bestmove "), AfterE4, "two threads");
    send(s, "go infinite");
    drain(s, milliseconds(300));
    send(s, "quit");  // during a search
    EXPECT_EQ(wait_engine(s.process, SessionPatience), 0);
}

TEST(ProtocolMcts, HashOptionReportsItsSize) {
    Session s = start_session();
    send(s, "setoption name MCTS Hash value 256");
    EXPECT_EQ(read_until(s, "info string MCTS"), "info string MCTS Hash table size is now 256 meg");
    EXPECT_EQ(finish(s), 0);
}
