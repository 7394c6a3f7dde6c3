// tests/protocol_search_test.cpp: the search seen through the protocol. Every row starts a
// fresh engine process, talks UCI to it through pipes and checks what it answers: iteration
// limits, "stop", "ponderhit", refused "go", "quit" and end of input during a search, multi-PV
// and searchmoves. Every "bestmove" is checked for legality with the board's move generator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "support/engine_process.h"
#include "support/move_checks.h"
#include "support/tb_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
// Generous: a loaded two-core machine, maybe under a sanitizer. Only guards against hangs.
constexpr auto Patience = std::chrono::seconds(60);

// An engine process and every line it has written so far.
struct Engine {
    EngineProcess process;
    std::vector<std::string> lines;
};

Engine start() {
    Engine e;
    e.process = start_engine(TARSEL_BINARY);
    EXPECT_NE(e.process.pid, -1) << "cannot start " << TARSEL_BINARY;
    return e;
}

void send(Engine& e, const std::string& line) { send_line(e.process, line); }

// Reads until a line starting with prefix; returns it, or "" when none came.
std::string read_until(Engine& e, const std::string& prefix, std::chrono::milliseconds wait = Patience) {
    const size_t before = e.lines.size();
    if (!read_until_prefix(e.process, prefix, wait, &e.lines)) return "";
    return e.lines.size() > before ? e.lines.back() : "";
}

// An engine that has finished its start-up (its table is allocated), so lines sent next meet a
// waiting main loop.
Engine start_ready() {
    Engine e = start();
    send(e, "isready");
    EXPECT_EQ(read_until(e, "readyok"), "readyok");
    return e;
}

// Collects what the engine writes during wait.
void drain(Engine& e, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    std::string line;
    for (auto left = wait; left.count() > 0;
         left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()))
        if (read_line(e.process, line, left))
            e.lines.push_back(line);
        else if (e.process.out_closed)
            break;
}

int wait_exit(Engine& e) { return wait_engine(e.process, Patience); }
int finish(Engine& e) { return finish_engine(e.process, "quit"); }

int count_prefix(const Engine& e, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : e.lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

const std::string StartFen4 = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
// White: Ka1 boxed in by the rook on b8, pawn h2 blocked by h3: Ka2 is the only move.
const std::string OneMoveFen = "1r5k/8/8/8/8/7p/7P/K7 w - -";
// As above with the black pawn on h4: Ka2 and h2h3.
const std::string TwoMoveFen = "1r5k/8/8/8/7p/8/7P/K7 w - -";

// The deepest "info depth N" line of any kind seen so far.
int deepest(const Engine& e) {
    int d = 0;
    for (const std::string& l : e.lines) {
        int n = 0;
        if (std::sscanf(l.c_str(), "info depth %d", &n) == 1 && n > d) d = n;
    }
    return d;
}

}  // namespace

TEST(ThreadsProtocolSearch, DepthOneRunsOneIteration) {
    Engine e = start();
    send(e, "position startpos");
    send(e, "go depth 1");
    const std::string best = read_until(e, "bestmove ");
    expect_legal(best, StartFen4, "go depth 1");
    EXPECT_EQ(deepest(e), 1);
    EXPECT_GE(count_prefix(e, "info depth 1 "), 1);
    EXPECT_EQ(finish(e), 0);
}

TEST(ThreadsProtocolSearch, DepthLimitIsReachedAndNotPassed) {
    Engine e = start();
    send(e, "position startpos moves e2e4 e7e5");
    send(e, "go depth 6");
    const std::string best = read_until(e, "bestmove ");
    expect_legal(best, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", "go depth 6");
    EXPECT_EQ(deepest(e), 6);
    // The last iteration line carries a principal variation starting with the best move.
    std::string last_pv;
    for (const std::string& l : e.lines)
        if (l.rfind("info depth 6 ", 0) == 0 && l.find(" pv ") != std::string::npos) last_pv = l;
    ASSERT_FALSE(last_pv.empty());
    EXPECT_EQ(last_pv.substr(last_pv.find(" pv ") + 4, 4), best_of(best).substr(0, 4));
    EXPECT_EQ(finish(e), 0);
}

TEST(ThreadsProtocolSearch, SingleLegalMoveStopsAfterFiveIterations) {
    Engine e = start();
    send(e, "position fen " + OneMoveFen);
    send(e, "go wtime 600000 btime 600000");
    const std::string best = read_until(e, "bestmove ");
    EXPECT_EQ(best_of(best), "a1a2");
    EXPECT_EQ(deepest(e), 5);
    EXPECT_EQ(finish(e), 0);
}

TEST(ThreadsProtocolSearch, GoIsRefusedWhileSearching) {
    Engine e = start();
    send(e, "position startpos");
    send(e, "go infinite");
    send(e, "go depth 1");
    send(e, "isready");
    EXPECT_EQ(read_until(e, "readyok"), "readyok");
    EXPECT_EQ(count_prefix(e, "bestmove"), 0);  // the refused "go" did not end the search
    send(e, "stop");
    expect_legal(read_until(e, "bestmove "), StartFen4, "stop after refused go");
    send(e, "isready");
    EXPECT_EQ(read_until(e, "readyok"), "readyok");
    EXPECT_EQ(count_prefix(e, "bestmove"), 1);  // and started no search of its own
    EXPECT_EQ(finish(e), 0);
}

TEST(ThreadsProtocolSearch, StopEndsInfiniteAndNodeSearches) {
    const char* const gos[] = {"go infinite", "go nodes 4000000000", "go ponder wtime 1000 btime 1000"};
    for (const char* go : gos) {
        Engine e = start();
        send(e, "position startpos moves d2d4");
        send(e, go);
        // Long enough for a 1000-node or depth-limited search to have ended on its own.
        drain(e, std::chrono::milliseconds(700));
        EXPECT_EQ(count_prefix(e, "bestmove"), 0) << go;
        send(e, "stop");
        expect_legal(read_until(e, "bestmove "), "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq -", go);
        EXPECT_EQ(finish(e), 0) << go;
    }
}

// "go nodes N" ends by itself once the threads together have searched N nodes (tested every
// few thousand nodes), with a legal move even when the limit falls inside the first iteration.
TEST(ThreadsProtocolSearch, NodeLimitEndsTheSearch) {
    struct Row {
        int threads;
        uint64_t nodes;
    };
    const Row rows[] = {{1, 1}, {1, 20000}, {1, 300000}, {2, 300000}};
    for (const Row& r : rows) {
        const std::string what = std::to_string(r.threads) + " threads, " + std::to_string(r.nodes) + " nodes";
        Engine e = start();
        send(e, "setoption name Threads value " + std::to_string(r.threads));
        send(e, "position startpos moves d2d4");
        send(e, "go nodes " + std::to_string(r.nodes));
        const std::string best = read_until(e, "bestmove ");
        expect_legal(best, "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq -", what);
        // The summary before "bestmove" counts every thread's nodes.
        unsigned long long searched = 0;
        for (const std::string& l : e.lines) std::sscanf(l.c_str(), "info time %*d nodes %llu", &searched);
        EXPECT_GE(searched, r.nodes) << what;
        // One thread overruns by one poll interval at most. With more, the workers go on while
        // thread 0 waits for the processor, so on a loaded machine no bound holds.
        if (r.threads == 1) { EXPECT_LT(searched, r.nodes + 100000) << what; }
        EXPECT_EQ(finish(e), 0) << what;
    }
}

TEST(ThreadsProtocolSearch, PonderhitTurnsPonderingIntoATimedSearch) {
    Engine e = start();
    send(e, "position startpos moves e2e4");
    send(e, "go ponder wtime 2000 btime 2000");
    drain(e, std::chrono::milliseconds(500));
    EXPECT_EQ(count_prefix(e, "bestmove"), 0);  // pondering ignores the clock
    send(e, "ponderhit");
    // The budget of about 50 ms is long spent: the search ends without "stop".
    expect_legal(read_until(e, "bestmove "), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -",
                 "ponderhit");
    EXPECT_EQ(finish(e), 0);
}

// Options sent during a search are held until it ends, then applied: nothing a search thread
// reads changes under it (the thread sanitizer checks that with two threads), and a "Contempt"
// sent during "go infinite" survives the neutral contempt of the analysis.
TEST(ThreadsProtocolSearch, OptionsSentDuringASearchApplyWhenItEnds) {
    Engine e = start();
    send(e, "setoption name Threads value 2");
    send(e, "position startpos moves e2e4");
    send(e, "go infinite");
    drain(e, std::chrono::milliseconds(200));
    const char* const during[] = {"setoption name Contempt value 40",   "setoption name Progress Threshold value 50",
                                  "setoption name Dynamism value 150",  "setoption name Syzygy Probe Depth value 20",
                                  "setoption name MultiPV value 2",     "setoption name Selectivity value 100",
                                  "setoption name UCI_Chess960 value true", "setoption name No Such Option value 1"};
    for (const char* line : during) send(e, line);
    send(e, "isready");
    EXPECT_EQ(read_until(e, "readyok"), "readyok");
    EXPECT_EQ(count_prefix(e, "info string No Such Option not recognized"), 1);  // answered at once
    drain(e, std::chrono::milliseconds(300));  // searching on with every thread
    send(e, "stop");
    expect_legal(read_until(e, "bestmove "), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -",
                 "options during a search");
    send(e, "uci");
    read_until(e, "uciok");
    for (const char* listed : {"option name Contempt type spin default 40 ", "option name Progress Threshold type spin default 50 ",
                               "option name Dynamism type spin default 150 ", "option name MultiPV type spin default 2 ",
                               "option name UCI_Chess960 type check default true"})
        EXPECT_EQ(count_prefix(e, listed), 1) << listed;
    EXPECT_EQ(finish(e), 0);
}

// Commands other than "stop", "ponderhit", "isready" and "quit" wait while a search runs, then
// run in the order received once it has answered "bestmove": the perft counts belong to the
// positions sent before them, and "isready" is answered during the search.
TEST(ThreadsProtocolSearch, CommandsSentDuringASearchRunAfterItsBestmoveInOrder) {
    Engine e = start_ready();
    send(e, "position startpos");
    send(e, "go infinite");
    drain(e, std::chrono::milliseconds(200));
    for (const char* line : {"perft 3", "ucinewgame", "position startpos moves e2e4", "perft 2", "isready"})
        send(e, line);
    ASSERT_EQ(read_until(e, "readyok"), "readyok");
    drain(e, std::chrono::milliseconds(300));
    EXPECT_EQ(count_prefix(e, "bestmove"), 0);  // still searching
    EXPECT_EQ(count_prefix(e, "8902,"), 0);      // and no perft ran inside it
    send(e, "stop");
    send(e, "isready");
    ASSERT_EQ(read_until(e, "readyok"), "readyok");
    std::vector<std::string> answers;
    for (const std::string& l : e.lines)
        for (const char* prefix : {"bestmove", "8902,", "600,", "readyok"})
            if (l.rfind(prefix, 0) == 0) answers.push_back(prefix);
    const std::vector<std::string> expected = {"readyok", "readyok", "bestmove", "8902,", "600,", "readyok"};
    EXPECT_EQ(answers, expected);
    expect_legal(*std::find_if(e.lines.begin(), e.lines.end(),
                               [](const std::string& l) { return l.rfind("bestmove", 0) == 0; }),
                 StartFen4, "stop after queued commands");
    EXPECT_EQ(finish(e), 0);
}

// A "perft" sent during a clock search runs after it: the search's summary and "bestmove" come
// before the perft count, so not one node of the perft was counted on the search's clock.
TEST(ThreadsProtocolSearch, PerftDuringAClockSearchWaitsAndCostsTheClockNothing) {
    Engine e = start_ready();
    send(e, "position startpos");
    send(e, "go wtime 3000 btime 3000");
    send(e, "perft 5");
    ASSERT_NE(read_until(e, "4865609,"), "");
    int summary_at = -1, bestmove_at = -1, perft_at = -1;
    for (int i = 0; i < int(e.lines.size()); ++i) {
        const std::string& l = e.lines[i];
        if (l.rfind("info time ", 0) == 0) summary_at = i;
        if (l.rfind("bestmove", 0) == 0) bestmove_at = i;
        if (l.rfind("4865609,", 0) == 0) perft_at = i;
    }
    ASSERT_GE(summary_at, 0);
    EXPECT_EQ(summary_at + 1, bestmove_at);
    EXPECT_LT(bestmove_at, perft_at);
    EXPECT_EQ(finish(e), 0);
}

TEST(ThreadsProtocolSearch, QuitOrEndOfInputDuringASearchEndsWithStatusZero) {
    for (bool end_of_input : {false, true}) {
        Engine e = start();
        send(e, "position startpos");
        send(e, "go infinite");
        send(e, "isready");
        EXPECT_EQ(read_until(e, "readyok"), "readyok");  // the search is running
        if (end_of_input) {
            close_input(e.process);
        } else {
            send(e, "quit");
        }
        EXPECT_EQ(wait_exit(e), 0) << (end_of_input ? "end of input" : "quit");
    }
}

// A GUI that stops an analysis, saves the table and leaves, all in one write: the search answers,
// the save runs, and only then the process ends.
TEST(ThreadsProtocolSearch, StopSaveAndQuitPipedTogetherKeepTheirOrder) {
    TempDir dir;
    const std::string name = dir.path() + "/analysis.hash";
    Engine e = start_ready();
    send(e, "setoption name Hash value 1");
    send(e, "position startpos");
    send(e, "go infinite");
    ASSERT_NE(read_until(e, "info depth 6 "), "");
    send_raw(e.process, "stop\nsetoption name Hash File Name value " + name +
                            "\nsetoption name Save Hash to File\nquit\n");
    ASSERT_NE(read_until(e, "info string Hash Saved"), "");
    EXPECT_EQ(wait_exit(e), 0);
    int bestmove_at = -1, saved_at = -1;
    for (int i = 0; i < int(e.lines.size()); ++i) {
        if (e.lines[i].rfind("bestmove ", 0) == 0) bestmove_at = i;
        if (e.lines[i] == "info string Hash Saved") saved_at = i;
    }
    ASSERT_GE(bestmove_at, 0);
    EXPECT_LT(bestmove_at, saved_at);
    expect_legal(e.lines[bestmove_at], StartFen4, "stop, save, quit");
    EXPECT_EQ(std::filesystem::file_size(name), 16384u * 48);
}

// A "go" that waited behind a "stop" starts its search when the first one has answered; the
// lines that came after it then act on that search: an "isready" is answered while it runs, a
// "stop" ends it, and the end of input ends the process.
TEST(ThreadsProtocolSearch, LinesAfterAHeldGoActOnItsSearch) {
    const std::string AfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
    Engine e = start_ready();
    send(e, "position startpos");
    send(e, "go infinite");
    ASSERT_NE(read_until(e, "info depth 3 "), "");
    send_raw(e.process, "stop\nposition startpos moves e2e4\ngo infinite\nisready\n");
    expect_legal(read_until(e, "bestmove "), StartFen4, "first search");
    ASSERT_EQ(read_until(e, "readyok"), "readyok");
    EXPECT_EQ(count_prefix(e, "bestmove"), 1);  // the second search runs on
    send(e, "stop");
    expect_legal(read_until(e, "bestmove "), AfterE4, "held go");

    // All at once and then the end of input: both searches end, and so does the process.
    Engine piped = start_ready();
    send_raw(piped.process, "go infinite\nstop\ngo infinite\n");
    close_input(piped.process);
    EXPECT_EQ(wait_exit(piped), 0);
    EXPECT_EQ(finish(e), 0);
}

// With one thread, a new game makes fixed-node and fixed-depth searches repeat exactly what a
// fresh process answers, whatever was searched before: the testers' fixed-node matches rely on it.
TEST(ThreadsProtocolSearch, NewGameSearchesRepeatAFreshProcess) {
    const std::string Italian = "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    struct Answer {
        std::string bestmove;
        std::string summary;  // the "info time ... nodes N ..." line, without its time and speed
    };
    auto answer = [](Engine& e) {
        const std::string best = read_until(e, "bestmove ");
        std::string summary;
        for (const std::string& l : e.lines) {
            if (l.rfind("info time ", 0) != 0) continue;
            const size_t nodes = l.find(" nodes ");
            summary = l.substr(nodes, l.find(" nps ") - nodes);
        }
        return Answer{best, summary};
    };
    for (const char* go : {"go nodes 60000", "go depth 9"}) {
        Engine fresh = start_ready();
        send(fresh, "ucinewgame");
        send(fresh, Italian);
        send(fresh, go);
        const Answer first = answer(fresh);
        EXPECT_EQ(finish(fresh), 0);

        for (const char* newgame : {"ucinewgame", "setoption name Clear Hash"}) {
            Engine used = start_ready();
            send(used, "position startpos moves d2d4 d7d5");
            send(used, "go nodes 33333");
            ASSERT_NE(read_until(used, "bestmove "), "");
            send(used, newgame);
            send(used, Italian);
            used.lines.clear();
            send(used, go);
            const Answer again = answer(used);
            EXPECT_EQ(again.bestmove, first.bestmove) << go << " after " << newgame;
            EXPECT_EQ(again.summary, first.summary) << go << " after " << newgame;
            EXPECT_FALSE(first.summary.empty());
            EXPECT_EQ(finish(used), 0);
        }
    }
}

TEST(ThreadsProtocolSearch, IsreadyIsAnsweredDuringASearch) {
    Engine e = start();
    send(e, "position startpos");
    send(e, "go infinite");
    drain(e, std::chrono::milliseconds(200));
    send(e, "isready");
    EXPECT_EQ(read_until(e, "readyok"), "readyok");
    EXPECT_EQ(count_prefix(e, "bestmove"), 0);
    send(e, "stop");
    expect_legal(read_until(e, "bestmove "), StartFen4, "isready during search");
    EXPECT_EQ(finish(e), 0);
}

TEST(ThreadsProtocolSearch, MultiPvNeverListsMoreLinesThanMoves) {
    Engine e = start();
    send(e, "setoption name MultiPV value 3");
    send(e, "position fen " + TwoMoveFen);
    send(e, "go depth 8");
    expect_legal(read_until(e, "bestmove "), TwoMoveFen, "MultiPV 3");
    std::set<int> indices;
    for (const std::string& l : e.lines) {
        int index = 0, depth = 0;
        if (std::sscanf(l.c_str(), "info multipv %d depth %d", &index, &depth) == 2) indices.insert(index);
    }
    EXPECT_EQ(indices, (std::set<int>{1, 2}));  // both moves listed, never a third line
    EXPECT_EQ(finish(e), 0);
}

TEST(ThreadsProtocolSearch, SearchmovesRestrictsTheRoot) {
    struct Row {
        const char* moves;
        std::set<std::string> allowed;
    };
    const Row rows[] = {
        {"a2a3 h2h4", {"a2a3", "h2h4"}},
        {"g1h3", {"g1h3"}},
        {"e2e5", {"0000"}},  // no legal move matches: nothing to search
    };
    for (const Row& r : rows) {
        Engine e = start();
        send(e, "position startpos");
        send(e, std::string("go depth 4 searchmoves ") + r.moves);
        const std::string best = read_until(e, "bestmove ");
        EXPECT_TRUE(r.allowed.count(best_of(best))) << r.moves << ": " << best;
        EXPECT_EQ(finish(e), 0);
    }
}

TEST(ThreadsProtocolSearch, SeveralThreadsAnswerLegally) {
    Engine e = start();
    send(e, "setoption name Threads value 3");
    send(e, "position startpos moves g1f3 d7d5");
    send(e, "go depth 7");
    expect_legal(read_until(e, "bestmove "), "rnbqkbnr/ppp1pppp/8/3p4/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -",
                 "three threads");
    EXPECT_EQ(deepest(e), 7);
    send(e, "go movetime 300");
    expect_legal(read_until(e, "bestmove "), "rnbqkbnr/ppp1pppp/8/3p4/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -",
                 "three threads, movetime");
    EXPECT_EQ(finish(e), 0);
}

TEST(ThreadsProtocolSearch, ClockSearchesAnswerLegally) {
    struct Row {
        const char* position;
        const char* fen;
        const char* go;
    };
    const Row rows[] = {
        {"position startpos", StartFen4.c_str(), "go wtime 1000 btime 1000"},
        {"position startpos", StartFen4.c_str(), "go wtime 3000 btime 3000 winc 100 binc 100 movestogo 1"},
        {"position startpos", StartFen4.c_str(), "go"},  // no time at all: still a move
        {"position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -",
         "go wtime 5000 btime 5000"},
        {"position fen 8/8/8/8/8/8/8/K6k w - -", "8/8/8/8/8/8/8/K6k w - -", "go movetime 50"},
    };
    for (const Row& r : rows) {
        Engine e = start();
        send(e, r.position);
        send(e, r.go);
        const std::string best = read_until(e, "bestmove ");
        expect_legal(best, r.fen, r.go);
        EXPECT_EQ(finish(e), 0) << r.go;
    }
}

TEST(ThreadsProtocolSearch, MateInOneIsPlayed) {
    Engine e = start();
    send(e, "position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -");
    send(e, "go depth 3");
    const std::string best = read_until(e, "bestmove ");
    EXPECT_EQ(best_of(best), "a1a8");
    bool mate_reported = false;
    for (const std::string& l : e.lines) mate_reported |= l.find("score mate 1 ") != std::string::npos;
    EXPECT_TRUE(mate_reported);
    EXPECT_EQ(finish(e), 0);
}

// Searches that reach the deepest iteration: a depth limit beyond it, or a mate that ends every
// iteration at once. Each must end in exactly one legal "bestmove", by itself or after "stop".
TEST(ThreadsProtocolSearch, DeepLimitsAndMatesEndInOneLegalBestmove) {
    const std::string mate_in_one = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -";
    const char* const gos[] = {"go depth 150", "go depth 99", "go depth 100", "go infinite", "go mate 1",
                               "go mate 3 depth 120"};
    for (const char* go : gos) {
        Engine e = start();
        send(e, "position fen " + mate_in_one);
        send(e, go);
        drain(e, std::chrono::milliseconds(300));
        send(e, "stop");
        send(e, "isready");
        EXPECT_EQ(read_until(e, "readyok"), "readyok") << go;
        ASSERT_EQ(count_prefix(e, "bestmove"), 1) << go;
        for (const std::string& l : e.lines)
            if (l.rfind("bestmove", 0) == 0) expect_legal(l, mate_in_one, go);
        EXPECT_LE(deepest(e), 99) << go;
        EXPECT_EQ(finish(e), 0) << go;
    }
}

TEST(ThreadsProtocolSearch, NoLegalMoveAnswersNullMove) {
    // Black is mated; White to move in stalemate.
    const char* const positions[] = {"position fen R5k1/5ppp/8/8/8/8/5PPP/6K1 b - -",
                                     "position fen 7k/5Q2/6K1/8/8/8/8/8 b - -"};
    for (const char* p : positions) {
        Engine e = start();
        send(e, p);
        send(e, "go depth 3");
        EXPECT_EQ(read_until(e, "bestmove "), "bestmove 0000") << p;
        EXPECT_EQ(finish(e), 0);
    }
}

TEST(ThreadsProtocolSearch, LogRecordsTheSearchAndItsTimeDecisions) {
    struct Row {
        const char* go;
        bool easy;  // the soft deadline is moved (and logged) only without a movetime
    };
    const Row rows[] = {{"go wtime 2000 btime 2000", true}, {"go movetime 100", false}};
    for (const Row& r : rows) {
        const std::string path = "/tmp/tarsel_think_log_" + std::to_string(getpid()) + ".txt";
        std::remove(path.c_str());
        Engine e = start();
        send(e, "setoption name Log File value " + path);
        send(e, "position startpos moves e2e4");
        send(e, r.go);
        const std::string best = read_until(e, "bestmove ");
        EXPECT_EQ(finish(e), 0);
        std::string log;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) log.append(buffer, n);
            std::fclose(f);
        }
        std::remove(path.c_str());
        for (const char* line : {" fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq", " lastmove: e2e4\n",
                                 " search ply: 1\n", " depth: 99\n", " itcomp: ", " eval: ", " target: "})
            EXPECT_NE(log.find(line), std::string::npos) << r.go << ": no '" << line << "' in\n" << log;
        EXPECT_NE(log.find(" bestmove: " + best_of(best) + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find(" easy: ") != std::string::npos, r.easy) << r.go << "\n" << log;
    }
}
