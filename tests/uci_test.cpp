// tests/uci_test.cpp: the command loop. In-process: the tokenizer, the bounds-checked number
// reader and the "go" parser, plus a fuzz of all three. Through a real pipe (one fresh engine
// per case): readiness, the "uci" listing, "setoption", "position", "go", long and garbage
// lines, and every way the process ends. Suites named Threads* also run under ThreadSanitizer:
// the ones that lean on the input thread (ending, logging, long lines, a stream of commands).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/uci.h"
#include "support/engine_process.h"

namespace {

using std::chrono::seconds;

CommandLine& split(const std::string& line) {
    static CommandLine cmd;
    split_command(line, cmd);
    return cmd;
}

std::vector<std::string> tokens_of(const std::string& line) {
    const CommandLine& cmd = split(line);
    std::vector<std::string> out;
    for (int i = 0; i < cmd.count; ++i) out.emplace_back(cmd.word[i]);
    return out;
}

// --- Tokenizer and numbers -----------------------------------------------------------------------

TEST(UciSplit, CutsAtLineEndsAndSplitsAtBlanksAndTabs) {
    struct Case {
        std::string line;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"  isready\r", {"isready"}},
        {"go\tdepth  5 \t", {"go", "depth", "5"}},
        {"uci\rgarbage after the carriage return", {"uci"}},
        {"stop\fponderhit", {"stop"}},
        {"a\x01" "b c", {"a\x01" "b", "c"}},  // other control bytes belong to tokens
        {"", {}},
        {"   \t ", {}},
        {std::string("\0isready", 8), {}},  // a leading zero byte: nothing
        {"\xc3\xa9isready", {}},             // a leading high-bit byte: nothing
        {"isready \xc3\xa9", {"isready", "\xc3\xa9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens_of(c.line), c.tokens) << c.line;
}

TEST(UciSplit, KeepsAnUntouchedCopyForOptionValues) {
    const CommandLine& cmd = split("setoption name Book File value my  book.bin\r\n");
    EXPECT_STREQ(cmd.raw, "setoption name Book File value my  book.bin");
    EXPECT_EQ(cmd.count, 7);
}

TEST(UciSplit, CutsLongLinesAt8191BytesAndCapsTheTokenCount) {
    const std::string line = "position startpos moves" + std::string(20000, 'x');
    const CommandLine& cmd = split(line);
    EXPECT_EQ(std::string(cmd.raw).size(), 8191u);
    EXPECT_EQ(std::string(cmd.word[2]).size(), 8191u - 18);

    std::string many;
    for (int i = 0; i < 4000; ++i) many += "a ";
    EXPECT_EQ(split(many).count, MaxTokens);
}

TEST(UciSplit, TokenPastTheEndReadsEmpty) {
    const CommandLine& cmd = split("go wtime");
    EXPECT_EQ(token_at(cmd, 1), "wtime");
    EXPECT_EQ(token_at(cmd, 2), "");
    EXPECT_EQ(token_at(cmd, -1), "");
}

TEST(UciNumbers, ReadDecimalParsesClampsAndRejects) {
    struct Case {
        const char* text;
        int64_t lo, hi;
        bool ok;
        int64_t value;
    };
    const Case cases[] = {
        {"42", 0, 100, true, 42},
        {"+7", 0, 100, true, 7},
        {"200", 0, 150, true, 150},
        {"-3", 1, 128, true, 1},
        {"-3", -10, 10, true, -3},
        {"-500", -500, 50, true, -500},
        {"-501", -500, 50, true, -500},
        {"99999999999999999999999", 0, 1000, true, 1000},
        {"-99999999999999999999999", -5, 5, true, -5},
        {"0", 0, 0, true, 0},
        {"", 0, 10, false, 0},
        {"-", 0, 10, false, 0},
        {"12abc", 0, 100, false, 0},
        {"abc", 0, 100, false, 0},
        {"1 2", 0, 100, false, 0},
        {"0x10", 0, 100, false, 0},
    };
    for (const Case& c : cases) {
        int64_t v = -12345;
        EXPECT_EQ(read_decimal(c.text, c.lo, c.hi, v), c.ok) << c.text;
        if (c.ok) { EXPECT_EQ(v, c.value) << c.text; }
    }
}

// --- "go" ----------------------------------------------------------------------------------------

TEST(UciGo, ParsesEveryKeyword) {
    const GoLimits g = parse_go(split(
        "go wtime 60000 btime 30500 winc 1000 binc 500 movestogo 12 movetime 2500 depth 9 nodes 123456"));
    EXPECT_DOUBLE_EQ(g.wtime, 60.0);
    EXPECT_DOUBLE_EQ(g.btime, 30.5);
    EXPECT_DOUBLE_EQ(g.winc, 1.0);
    EXPECT_DOUBLE_EQ(g.binc, 0.5);
    EXPECT_EQ(g.movestogo, 12);
    EXPECT_DOUBLE_EQ(g.movetime, 2.5);
    EXPECT_EQ(g.depth, 9);
    EXPECT_EQ(g.nodes, 123456u);
    EXPECT_FALSE(g.infinite);
    EXPECT_FALSE(g.ponder);
    EXPECT_EQ(g.searchmoves, "");
}

TEST(UciGo, HandlesMissingBadAndOutOfRangeValues) {
    struct Case {
        const char* line;
        double wtime;
        int depth;
        bool infinite;
        bool ponder;
        std::string searchmoves;
    };
    const Case cases[] = {
        {"go", 0, 0, false, false, ""},
        {"go wtime", 0, 0, false, false, ""},                      // value keyword last
        {"go wtime -500 depth 3", 0, 3, false, false, ""},         // a flagged clock reads as 0
        {"go depth 200", 0, 150, false, false, ""},                // capped
        {"go depth -4", 0, 0, false, false, ""},
        {"go wtime infinite", 0, 0, true, false, ""},              // no number: the keyword still counts
        {"go depth 5 junk wtime 100", 0, 5, false, false, ""},     // parsing ends at junk
        {"go depth x5 wtime 100", 0, 0, false, false, ""},
        {"go ponder wtime 1000", 1.0, 0, false, true, ""},
        {"go searchmoves e2e4 d2d4 depth 3", 0, 3, false, false, "e2e4 d2d4 "},
        {"go depth 3 searchmoves e2e4 infinite g1f3", 0, 3, true, false, "e2e4 "},
        {"go searchmoves", 0, 0, false, false, ""},
    };
    for (const Case& c : cases) {
        const GoLimits g = parse_go(split(c.line));
        EXPECT_DOUBLE_EQ(g.wtime, c.wtime) << c.line;
        EXPECT_EQ(g.depth, c.depth) << c.line;
        EXPECT_EQ(g.infinite, c.infinite) << c.line;
        EXPECT_EQ(g.ponder, c.ponder) << c.line;
        EXPECT_EQ(g.searchmoves, c.searchmoves) << c.line;
    }
}

TEST(UciGo, ReadsMateAndWhetherAClockWasGiven) {
    struct Case {
        const char* line;
        int mate;
        bool clock;
    };
    const Case cases[] = {
        {"go mate 3", 3, false},           {"go mate", 0, false},            // no number: not asked
        {"go mate -2", 0, false},          {"go mate 99999", 1000, false},   // clamped
        {"go mate 2 wtime 0", 2, true},    {"go btime 500 mate 4", 4, true},
        {"go wtime mate 5", 5, false},     {"go depth 4", 0, false},
        {"go searchmoves e2e4 mate 1", 1, false},  // a keyword ends the move list
    };
    for (const Case& c : cases) {
        const GoLimits g = parse_go(split(c.line));
        EXPECT_EQ(g.mate, c.mate) << c.line;
        EXPECT_EQ(g.clock, c.clock) << c.line;
    }
    EXPECT_EQ(parse_go(split("go searchmoves e2e4 mate 1")).searchmoves, "e2e4 ");
}

TEST(UciGo, ClampsMovetimeAndKeepsNodesUnsetUnlessGiven) {
    EXPECT_DOUBLE_EQ(parse_go(split("go movetime 99999999999")).movetime, 2147483647 / 1000.0);
    EXPECT_EQ(parse_go(split("go movetime 100")).nodes, ~uint64_t(0));
    EXPECT_EQ(parse_go(split("go nodes 0")).nodes, 0u);
    EXPECT_EQ(parse_go(split("go nodes -5")).nodes, 0u);
}

// Random bytes and random mixtures of real keywords through the tokenizer and the "go"
// parser: nothing may read out of bounds (this runs under AddressSanitizer too).
TEST(UciFuzz, RandomLinesThroughTokenizerAndGoParser) {
    std::mt19937 rng(20240611);
    const char* words[] = {"go", "wtime", "btime", "winc", "binc", "movestogo", "movetime", "depth",
                           "nodes", "searchmoves", "infinite", "ponder", "mate", "-1", "0", "99999999999999999999",
                           "e2e4", "\t", " ", "\r", "x"};
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        if (round % 2) {
            const int n = int(rng() % 300);
            for (int i = 0; i < n; ++i) line += char(rng() % 256);
        } else {
            line = "go";
            const int n = int(rng() % 12);
            for (int i = 0; i < n; ++i) line += std::string(" ") + words[rng() % std::size(words)];
        }
        const CommandLine& cmd = split(line);
        ASSERT_LE(cmd.count, MaxTokens);
        const GoLimits g = parse_go(cmd);
        ASSERT_GE(g.depth, 0);
        ASSERT_LE(g.depth, 150);
        ASSERT_GE(g.wtime, 0.0);
        ASSERT_GE(g.mate, 0);
        ASSERT_LE(g.mate, 1000);
        int64_t v;
        for (int i = 0; i < cmd.count; ++i) read_decimal(token_at(cmd, i), -100, 100, v);
    }
}

// --- Through a pipe ------------------------------------------------------------------------------

constexpr auto Wait = seconds(30);

bool is_banner(const std::string& line) {
    return line.rfind("Tarsel ", 0) == 0 || line.rfind("using ", 0) == 0;
}

// Sends the lines, then "isready"; returns every non-banner line printed before "readyok".
// Fails the test when "readyok" never comes.
std::vector<std::string> replies(EngineProcess& e, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) send_line(e, l);
    send_line(e, "isready");
    std::vector<std::string> seen, out;
    EXPECT_TRUE(read_until_prefix(e, "readyok", Wait, &seen)) << (lines.empty() ? "" : lines.back());
    for (const std::string& l : seen)
        if (!is_banner(l) && l != "readyok") out.push_back(l);
    return out;
}

// The "uci" listing after the lines were sent: every line from "id name" to "uciok".
std::vector<std::string> uci_listing(EngineProcess& e, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) send_line(e, l);
    send_line(e, "uci");
    std::vector<std::string> seen, out;
    EXPECT_TRUE(read_until_prefix(e, "uciok", Wait, &seen));
    bool in = false;
    for (const std::string& l : seen) {
        in = in || l.rfind("id name ", 0) == 0;
        if (in) out.push_back(l);
    }
    return out;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

const std::vector<std::string> DefaultOptionLines = {
    "option name Threads type spin default 1 min 1 max 128",
    "option name Ponder type check default true",
    "option name Hash type spin default 192 min 1 max 65536",
    "option name Clear Hash type button",
    "option name Table Memory type spin default 128 min 1 max 1024",
    "option name MultiPV type spin default 1 min 1 max 218",
    "option name OwnBook type check default true",
    "option name Book File type string default tarsel.bin",
    "option name Book Moves type spin default 1000 min 0 max 1000",
    "option name Best Book Line type check default false",
    "option name Log File type string default <empty>",
    "option name Hash File Name type string default <empty>",
    "option name Save Hash to File type button",
    "option name Load Hash from File type button",
    "option name UCI_Chess960 type check default false",
    "option name UCI_AnalyseMode type check default false",
    "option name Use LMR type check default true",
    "option name Null Move Pruning type check default true",
    "option name Minimal Reporting type spin default 0 min 0 max 200",
    "option name Overhead ms type spin default 50 min 0 max 10000",
    "option name Time Usage type spin default 0 min -9 max 9",
    "option name Use Syzygy type check default true",
    "option name SyzygyPath type string default <empty>",
    "option name Syzygy Probe Depth type spin default 8 min 0 max 99",
    "option name Syzygy Probe Limit type spin default 6 min 0 max 7",
    "option name Syzygy 50 Move Rule type check default true",
    "option name Smart Syzygy type check default true",
    "option name King Safety type spin default 72 min 0 max 200",
    "option name Selectivity type spin default 170 min 10 max 250",
    "option name Reduction type spin default -15 min -500 max 50",
    "option name Dynamism type spin default 125 min 0 max 400",
    "option name Contempt type spin default 16 min -250 max 250",
    "option name White Contempt type check default false",
    "option name MCTS Hash type spin default 128 min 128 max 32768",
    "option name Use MCTS type check default false",
    "option name MCTS Explore type spin default 40 min 1 max 500",
    "option name Progress Threshold type spin default 30 min 10 max 99",
    "option name Variety type spin default 0 min 0 max 20",
    "option name Skill type spin default 20 min 0 max 20",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 2000 min 1400 max 2600",
    "option name UCI_ShowWDL type check default false",
};

TEST(ThreadsUciSession, IsReadyWithLeadingBlanksAndCarriageReturn) {
    EngineProcess e = start_engine(TARSEL_BINARY);
    ASSERT_GT(e.pid, 0);
    send_line(e, "  isready\r");
    std::vector<std::string> seen;
    ASSERT_TRUE(read_until_prefix(e, "readyok", Wait, &seen));
    EXPECT_EQ(seen.back(), "readyok");
    EXPECT_EQ(finish_engine(e), 0);
}

TEST(UciSession, BannerThenUciListsAllOptionsInOrder) {
    EngineProcess e = start_engine(TARSEL_BINARY);
    std::string first;
    ASSERT_TRUE(read_line(e, first, Wait));
    EXPECT_EQ(first.rfind("Tarsel 1.0 64-bit ", 0), 0u) << first;
    const std::vector<std::string> listing = uci_listing(e, {});
    ASSERT_EQ(listing.size(), DefaultOptionLines.size() + 3);
    EXPECT_EQ(listing[0].rfind("id name Tarsel 1.0 64-bit ", 0), 0u);
    EXPECT_EQ(listing[1].rfind("id author ", 0), 0u);
    for (size_t i = 0; i < DefaultOptionLines.size(); ++i) EXPECT_EQ(listing[i + 2], DefaultOptionLines[i]);
    EXPECT_EQ(listing.back(), "uciok");
    EXPECT_EQ(finish_engine(e), 0);
}

// "setoption" cases, each checked by the option's line in a later "uci" listing.
TEST(UciSession, SetOptionChangesWhatUciShows) {
    struct Case {
        std::vector<std::string> send;
        std::string listed;
    };
    const Case cases[] = {
        {{"setoption name multipv value 3"}, "option name MultiPV type spin default 3 min 1 max 218"},
        {{"setoption name TABLE MEMORY value 64"}, "option name Table Memory type spin default 64 min 1 max 1024"},
        {{"setoption name Book File value my book.bin"}, "option name Book File type string default my book.bin"},
        {{"setoption name Book Moves value 5000"}, "option name Book Moves type spin default 1000 min 0 max 1000"},
        {{"setoption name Book Moves value -7"}, "option name Book Moves type spin default 0 min 0 max 1000"},
        {{"setoption name Book Moves value 12abc"}, "option name Book Moves type spin default 12 min 0 max 1000"},
        {{"setoption name Hash File Name value  two  blanks"},
         "option name Hash File Name type string default  two  blanks"},
        {{"setoption name Threads value -3"}, "option name Threads type spin default 1 min 1 max 128"},
        {{"setoption name Contempt value 999"}, "option name Contempt type spin default 250 min -250 max 250"},
        {{"setoption name Reduction value -9999"}, "option name Reduction type spin default -500 min -500 max 50"},
        {{"setoption name Hash value 64", "setoption name Table Memory value 100"},  // never above Hash
         "option name Table Memory type spin default 64 min 1 max 1024"},
        // "Hash" and "MCTS Hash" keep to their ranges too; "Table Memory" follows "Hash" down.
        {{"setoption name Hash value 0"}, "option name Hash type spin default 1 min 1 max 65536"},
        {{"setoption name Hash value -64"}, "option name Table Memory type spin default 1 min 1 max 1024"},
        {{"setoption name MCTS Hash value 0"}, "option name MCTS Hash type spin default 128 min 128 max 32768"},
        {{"setoption name Skill value abc"}, "option name Skill type spin default 0 min 0 max 20"},
        {{"setoption name Overhead ms value 120ms"}, "option name Overhead ms type spin default 120 min 0 max 10000"},
        {{"setoption name UCI_Chess960 value TRUE"}, "option name UCI_Chess960 type check default true"},
        {{"setoption name UCI_Chess960 value 7"}, "option name UCI_Chess960 type check default true"},
        {{"setoption name Ponder value yes"}, "option name Ponder type check default false"},
        {{"setoption name Use MCTS value true", "setoption name Use MCTS value False"},
         "option name Use MCTS type check default false"},
        {{"setoption name Syzygy Probe Limit value 9"},
         "option name Syzygy Probe Limit type spin default 7 min 0 max 7"},
        {{"setoption name Skill", "setoption name Skill value"}, "option name Skill type spin default 0 min 0 max 20"},
        {{"setoption junk name Variety value 4 name Skill"}, "option name Variety type spin default 4 min 0 max 20"},
        {{"setoption name UCI_LimitStrength value true"}, "option name UCI_LimitStrength type check default true"},
        {{"setoption name UCI_Elo value 1200"}, "option name UCI_Elo type spin default 1400 min 1400 max 2600"},
        {{"setoption name UCI_Elo value 99999"}, "option name UCI_Elo type spin default 2600 min 1400 max 2600"},
        {{"setoption name UCI_Elo value 2150"}, "option name UCI_Elo type spin default 2150 min 1400 max 2600"},
    };
    for (const Case& c : cases) {
        EngineProcess e = start_engine(TARSEL_BINARY);
        const std::vector<std::string> listing = uci_listing(e, c.send);
        EXPECT_TRUE(contains(listing, c.listed)) << c.send.back();
        EXPECT_EQ(listing.size(), DefaultOptionLines.size() + 3) << c.send.back();
        EXPECT_EQ(finish_engine(e), 0) << c.send.back();
    }
}

// "MCTS Hash" above its range asks for the largest table, 32768 MB. Whether this machine can
// give that much decides only which of the two lines answers; the request itself is clamped.
TEST(UciSession, MctsHashAboveItsRangeAsksForTheLargestTable) {
    EngineProcess e = start_engine(TARSEL_BINARY);
    const std::vector<std::string> reply = replies(e, {"setoption name MCTS Hash value 40000"});
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_TRUE(reply[0] == "info string MCTS Hash table size is now 32768 meg" ||
                reply[0].rfind("info string MCTS Hash: no memory for 32768 meg", 0) == 0)
        << reply[0];
    EXPECT_EQ(finish_engine(e), 0);
}

// Replies printed between the commands and "readyok"; exact, so nothing extra may appear.
TEST(UciSession, SetOptionRepliesExactly) {
    struct Case {
        std::vector<std::string> send;
        std::vector<std::string> reply;
    };
    const std::string log = testing::TempDir() + "tarsel_uci_reply.log";
    const Case cases[] = {
        {{"setoption name NoSuchThing value 3"}, {"info string NoSuchThing not recognized"}},
        {{"setoption name No  Such\tThing"}, {"info string No Such Thing not recognized"}},
        {{"setoption value 3"}, {"info string  not recognized"}},
        {{"setoption name Log File value <empty>"}, {}},       // already empty: nothing happens
        {{"setoption name Threads value 1"}, {}},              // the same text: nothing happens
        {{"setoption name Hash value 192"}, {}},
        {{"setoption name hash value 64"}, {"info string Hash table size is now 64 meg"}},
        {{"setoption name Hash value 64", "setoption name Hash value 064"},  // same size: cleared only
         {"info string Hash table size is now 64 meg"}},
        {{"setoption name Clear Hash value <none>"}, {}},      // the shown text of a button
        {{"setoption name Clear Hash"}, {"info string Clearing Hash"}},
        {{"setoption name Log File value " + log, "setoption name log file value " + log},
         {"info string Log file is " + log}},
        {{"xyzzy", "Go", "UCI", "isready2", "stopp", "  \t  "}, {}},  // unknown commands are silent
    };
    for (const Case& c : cases) {
        EngineProcess e = start_engine(TARSEL_BINARY);
        EXPECT_EQ(replies(e, c.send), c.reply) << c.send.front();
        EXPECT_EQ(finish_engine(e), 0) << c.send.front();
    }
    std::remove(log.c_str());
}

TEST(ThreadsUciSession, LogFileRecordsEveryInputLine) {
    const std::string log = testing::TempDir() + "tarsel_uci_input.log";
    std::remove(log.c_str());
    EngineProcess e = start_engine(TARSEL_BINARY);
    // The input thread may read ahead of the command that opens the log: wait for it first.
    replies(e, {"setoption name Log File value " + log});
    replies(e, {"ucinewgame"});
    EXPECT_EQ(finish_engine(e), 0);
    FILE* f = std::fopen(log.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, f)) text += chunk;
    std::fclose(f);
    std::remove(log.c_str());
    EXPECT_NE(text.find(" uci inp: ucinewgame\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" uci inp: isready\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" uci inp: quit\n"), std::string::npos) << text;
}

TEST(UciSession, GoAlwaysAnswersWithBestmove) {
    const std::vector<std::vector<std::string>> cases = {
        {"go depth 1"},                                   // no "position" yet: the initial position
        {"go wtime"},                                     // value missing
        {"go wtime 1000 btime 1000"},
        {"go movetime 50"},
        {"go depth 1 searchmoves e2e4"},
        {"position startpos moves e2e4 e9e9", "go depth 1"},  // off-board square ignored
        {"position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", "go depth 2"},
        {"setoption name Hash value 0", "go depth 6"},  // the smallest table and caches still search
    };
    for (const auto& send : cases) {
        EngineProcess e = start_engine(TARSEL_BINARY);
        for (const std::string& l : send) send_line(e, l);
        std::vector<std::string> seen;
        EXPECT_TRUE(read_until_prefix(e, "bestmove ", Wait, &seen)) << send.back();
        if (!seen.empty()) { EXPECT_NE(seen.back(), "bestmove 0000") << send.back(); }
        EXPECT_EQ(finish_engine(e), 0) << send.back();
    }
}

// The move counts of the position after the given lines, as "perft 2" prints them.
std::string perft_after(const std::vector<std::string>& lines) {
    EngineProcess e = start_engine(TARSEL_BINARY);
    for (const std::string& l : lines) send_line(e, l);
    send_line(e, "perft 2");
    std::string result;
    std::string line;
    while (read_line(e, line, Wait)) {
        if (!is_banner(line) && line.rfind("info", 0) != 0) {
            result = line.substr(0, line.find(','));
            break;
        }
    }
    EXPECT_EQ(finish_engine(e), 0);
    return result;
}

TEST(UciSession, PositionCommandsReachTheExpectedPositions) {
    const std::string castled = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4";
    const std::string reference = perft_after({"position fen " + castled});
    ASSERT_FALSE(reference.empty());
    struct Case {
        std::vector<std::string> send;
        std::string expected;
    };
    const Case cases[] = {
        {{"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1"}, reference},
        {{"setoption name UCI_Chess960 value true",
          "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1"}, reference},
        {{"position startpos moves E2E4 e7e5 g1f3 b8c6 f1c4 g8f6 E1G1"}, reference},  // case ignored
        {{"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 e1e9 zz"}, reference},
        {{"position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 99 300"}, reference},
        {{"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"}, "400"},   // no en-passant field
        {{"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq moves e2e4"}, "600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(perft_after(c.send), c.expected) << c.send.back();
    }
}

// Placements the search cannot work on end the engine with status 1, like a bad side to move.
TEST(UciSession, UnsearchableFenEndsTheEngine) {
    const char* const refused[] = {
        "position fen 8/8/8/8/8/8/8/8 w - -",                                      // no kings
        "position fen 4k3/8/8/8/8/8/8/4KK2 w - -",                                 // two white kings
        "position fen 4k3/8/8/8/8/8/8/P3K3 w - -",                                 // pawn on the first rank
        "position fen 4k3/4R3/8/8/8/8/8/4K3 w - -",                                // Black, not to move, in check
        "position fen QQQQkQQQ/QQQQQQQQ/8/8/8/8/8/QQQQKQQQ w - -",                 // 22 white men
    };
    for (const char* line : refused) {
        EngineProcess e = start_engine(TARSEL_BINARY);
        send_line(e, line);
        EXPECT_EQ(finish_engine(e, "isready"), 1) << line;
    }
}

TEST(ThreadsUciSession, ProcessEndsWithTheRightStatus) {
    struct Case {
        std::vector<std::string> send;
        bool close_input;
        int status;
    };
    const Case cases[] = {
        {{"quit"}, false, 0},
        {{"isready", "quit"}, false, 0},
        {{"  quit"}, false, 0},              // leading blanks: still the command
        {{"quitting", "isready"}, true, 0},  // not "quit": the engine answers on until the input ends
        {{}, true, 0},              // end of input
        {{"go depth 1"}, true, 0},
        {{"position"}, false, 1},
        {{"position fen_like"}, false, 1},
        {{"position STARTPOS"}, false, 1},
    };
    for (const Case& c : cases) {
        EngineProcess e = start_engine(TARSEL_BINARY);
        for (const std::string& l : c.send) send_line(e, l);
        if (c.close_input) close_input(e);
        EXPECT_EQ(wait_engine(e, seconds(60)), c.status) << (c.send.empty() ? "EOF" : c.send.back());
        if (c.status == 1) { EXPECT_NE(e.err_text.find("Error here!"), std::string::npos); }
    }
}

// A new table size must not free the table under a running search: it takes effect after it.
TEST(ThreadsUciSession, HashResizeDuringASearchWaitsForItsEnd) {
    EngineProcess e = start_engine(TARSEL_BINARY);
    send_line(e, "go infinite");
    const std::vector<std::string> during = replies(e, {"setoption name Hash value 16", "setoption name MultiPV value 2"});
    for (const std::string& l : during) EXPECT_EQ(l.find("Hash table size"), std::string::npos) << l;
    send_line(e, "stop");
    std::vector<std::string> after;
    ASSERT_TRUE(read_until_prefix(e, "bestmove ", Wait, &after));
    EXPECT_EQ(replies(e, {}), std::vector<std::string>{"info string Hash table size is now 16 meg"});
    const std::vector<std::string> listing = uci_listing(e, {});
    EXPECT_TRUE(contains(listing, "option name Hash type spin default 16 min 1 max 65536"));
    EXPECT_TRUE(contains(listing, "option name MultiPV type spin default 2 min 1 max 218"));
    EXPECT_EQ(finish_engine(e), 0);
}

// Resident memory of a process in megabytes, from /proc; -1 when it cannot be read.
long resident_megabytes(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb < 0 ? -1 : kb / 1024;
}

// The table and the caches are filled when they are made, so by "readyok" their pages are the
// process's own: the first search must not stall on fresh pages. At start-up the table of 192 MB
// takes 192 MB (4M clusters) and the caches of 128 MB about 112 MB; after the changes below a
// table of 24 MB and two threads' caches of 14 MB each.
TEST(ThreadsUciSession, TablesAreFilledBeforeReadyok) {
    struct Case {
        std::vector<std::string> send;
        long at_least_mb;
    };
    const Case cases[] = {
        {{}, 290},
        {{"setoption name Hash value 32", "setoption name Table Memory value 32", "setoption name Threads value 2"},
         48},
    };
    for (const Case& c : cases) {
        EngineProcess e = start_engine(TARSEL_BINARY);
        replies(e, c.send);
        const long resident = resident_megabytes(e.pid);
        ASSERT_GE(resident, 0) << "no /proc status for the engine";
        EXPECT_GE(resident, c.at_least_mb) << (c.send.empty() ? "start-up" : c.send.back());
        EXPECT_EQ(finish_engine(e), 0);
    }
}

// A "Table Memory" sent during "go infinite" is not lost: the caches take the new size when the
// search ends. Table 48 MB; caches of 8 MB (7 MB) grow to 64 MB (56 MB).
TEST(ThreadsUciSession, TableMemorySentDuringASearchIsAppliedAfterIt) {
    EngineProcess e = start_engine(TARSEL_BINARY);
    replies(e, {"setoption name Hash value 64", "setoption name Table Memory value 8"});
    send_line(e, "go infinite");
    replies(e, {"setoption name Table Memory value 64"});
    send_line(e, "stop");
    ASSERT_TRUE(read_until_prefix(e, "bestmove ", Wait));
    replies(e, {});
    const long resident = resident_megabytes(e.pid);
    ASSERT_GE(resident, 0) << "no /proc status for the engine";
    EXPECT_GE(resident, 48 + 56 - 8);
    EXPECT_EQ(finish_engine(e), 0);
}

TEST(ThreadsUciSession, LongLinesAreCutSafely) {
    EngineProcess e = start_engine(TARSEL_BINARY);
    const std::string prefix = "setoption name Book File value ";
    std::vector<std::string> lines = {
        std::string(20000, 'a'),
        "isready" + std::string(9000, ' ') + "junk",
        prefix + std::string(9000, 'x'),
    };
    std::string moves = "position startpos moves";
    while (moves.size() < 12000) moves += " g1f3 g8f6 f3g1 f6g8";
    lines.push_back(moves);
    for (const std::string& l : lines) send_line(e, l);
    std::vector<std::string> seen;
    ASSERT_TRUE(read_until_prefix(e, "readyok", Wait, &seen));
    const std::vector<std::string> listing = uci_listing(e, {});
    EXPECT_TRUE(contains(listing, "option name Book File type string default " +
                                      std::string(8191 - prefix.size(), 'x')));
    send_line(e, "go depth 1");
    EXPECT_TRUE(read_until_prefix(e, "bestmove ", Wait));
    EXPECT_EQ(finish_engine(e), 0);
}

// Random lines built from real command words, option names and junk, one engine for the whole
// stream: the engine must survive all of it and still answer.
TEST(ThreadsUciFuzz, RandomCommandStreamLeavesEngineResponsive) {
    std::mt19937 rng(777);
    const char* words[] = {"uci", "isready", "ponderhit", "position", "startpos", "fen", "moves", "go",
                           "depth", "1", "movetime", "5", "wtime", "-1", "stop", "setoption", "name",
                           "value", "MultiPV", "Skill", "Contempt", "UCI_Chess960", "Variety", "true",
                           "e2e4", "e7e5", "a7a8q", "e1g1", "zz", "99999999999999", "ucinewgame", "attacks",
                           "perft", "0", "8/8/8/8/8/8/8/8", "w", "-", "KQkq", "\x01", "\t"};
    EngineProcess e = start_engine(TARSEL_BINARY);
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        if (round % 5 == 0) {
            const int n = int(rng() % 200);
            for (int i = 0; i < n; ++i) {
                char c = char(rng() % 256);
                if (c == '\n') c = ' ';
                line += c;
            }
        } else {
            // The first word is never a blank, so the checks below see the command word.
            line = words[rng() % (std::size(words) - 1)];
            const int n = int(rng() % 10);
            for (int i = 0; i < n; ++i) line += std::string(" ") + words[rng() % std::size(words)];
            // A malformed "position" ends the process by design; keep this stream alive.
            if (line.rfind("position", 0) == 0) line = "position startpos" + line.substr(8);
            if (line.rfind("go", 0) == 0) line = "go depth 1";
            if (line.rfind("perft", 0) == 0) line = "perft 1";
        }
        ASSERT_TRUE(send_line(e, line)) << "engine gone at round " << round;
    }
    send_line(e, "isready");
    EXPECT_TRUE(read_until_prefix(e, "readyok", seconds(120)));
    EXPECT_EQ(finish_engine(e), 0);
}

}  // namespace
