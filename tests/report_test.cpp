// tests/report_test.cpp: score text, the iteration and multi-PV lines, "bestmove", and the
// log file with its time stamps.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/log.h"
#include "engine/option_vars.h"
#include "engine/report.h"
#include "search/multipv.h"

namespace {

// Writes into a fixed buffer of ScoreTextBytes and returns it as a string, so score_text must end
// its text with a null. When shown is given, it also receives the int that score_text returns.
std::string text_of(int score, Bound bound, int* shown = nullptr) {
    char out[ScoreTextBytes];
    const int s = score_text(score, bound, out);
    if (shown) *shown = s;
    return out;
}

// The cases mark the edges: 25500 and 31799 both clamp to "cp 25000", while 31800 is already "mate
// 101". Neighbouring scores can share a mate count: 31997 and 31998 both print "mate 2", and
// -31998 and -32000 both print "mate -1".
TEST(ReportScore, WritesCentipawnsMatesAndBounds) {
    struct Case {
        int score;
        Bound bound;
        const char* text;
    };
    const Case cases[] = {
        {0, BoundExact, "cp 0"},           {35, BoundExact, "cp 35"},          {-120, BoundExact, "cp -120"},
        {25500, BoundExact, "cp 25000"},   {-30000, BoundExact, "cp -25000"},  {31799, BoundExact, "cp 25000"},
        {31999, BoundExact, "mate 1"},     {31997, BoundExact, "mate 2"},      {31998, BoundExact, "mate 2"},
        {31800, BoundExact, "mate 101"},   {-31998, BoundExact, "mate -1"},    {-32000, BoundExact, "mate -1"},
        {-31996, BoundExact, "mate -2"},   {-31800, BoundExact, "mate -100"},  {40, BoundLower, "cp 40 lowerbound"},
        {40, BoundUpper, "cp 40 upperbound"}, {31999, BoundLower, "mate 1 lowerbound"},
    };
    // search_state is global and outlives each test, so any tablebase verdict is cleared first.
    // Otherwise it would replace the scores written below.
    search_state.root_tb_score = RootTbNone;
    for (const Case& c : cases) EXPECT_EQ(text_of(c.score, c.bound), c.text) << c.score << " " << int(c.bound);
}

// While the root has a tablebase verdict, the text and the returned value come from that verdict,
// whatever the search bound. The exception is a search score of 31995, which lies in the mate
// range and is kept. A score of 31750 lies below the mate range, so the verdict of 1 wins and
// prints "cp 1".
TEST(ReportScore, ResolvedRootReportsTheTablebaseVerdict) {
    struct Case {
        int tb, score;
        Bound bound;
        const char* text;
        int shown;
    };
    const Case cases[] = {
        {31799, 150, BoundLower, "mate 1000", 31799},
        {-31799, 150, BoundUpper, "mate -1000", -31799},
        {0, 150, BoundLower, "cp 0", 0},
        {31799, 31995, BoundExact, "mate 3", 31995},  // a real mate stays a mate
        {1, 31750, BoundExact, "cp 1", 1},
    };
    for (const Case& c : cases) {
        search_state.root_tb_score = c.tb;
        int shown = 0;
        EXPECT_EQ(text_of(c.score, c.bound, &shown), c.text) << c.tb << " " << c.score;
        EXPECT_EQ(shown, c.shown);
    }
    // Reset so the next test does not inherit the verdict.
    search_state.root_tb_score = RootTbNone;
}

// Captures what fn prints on standard output.
template <class F>
std::string printed(F fn) {
    // Output is redirected for the whole of fn. The flush pushes buffered stdio text into the
    // capture before it is read back.
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Squares count from a1 = 0 along each rank, so 12, 28, 52 and 36 are e2, e4, e7 and e5. The tests
// check this through the printed "e2e4".
constexpr Move E2E4 = make_move_word(12, 28, KindDouble);
constexpr Move E7E5 = make_move_word(52, 36, KindDouble);

TEST(ReportLines, IterationLineHasHashfullFromDepth18AndBoundSuffixes) {
    search_state.root_tb_score = RootTbNone;
    // The clock starts now, so elapsed time and nps stay small. The regexes accept any digits for
    // them.
    search_state.timing.clock.start = now_seconds();
    const Move pv[3] = {E2E4, E7E5, 0};
    const std::string shallow = printed([&] { report_iteration(17, 25, pv, BoundExact); });
    const std::string deep = printed([&] { report_iteration(18, 25, pv, BoundLower); });
    const std::string low = printed([&] { report_iteration(3, -40, pv, BoundUpper); });
    // Depth 17 has no hashfull field and depth 18 has one. A bound suffix follows the score before
    // "nps".
    const std::regex line17(R"(info depth 17 time \d+ nodes \d+ score cp 25 nps \d+ tbhits \d+ pv e2e4 e7e5\n)");
    const std::regex line18(
        R"(info depth 18 time \d+ nodes \d+ score cp 25 lowerbound nps \d+ hashfull \d+ tbhits \d+ pv e2e4 e7e5\n)");
    EXPECT_TRUE(std::regex_match(shallow, line17)) << shallow;
    EXPECT_TRUE(std::regex_match(deep, line18)) << deep;
    EXPECT_NE(low.find("score cp -40 upperbound nps "), std::string::npos) << low;
}

// Eighty moves are passed but only 64 are printed. The count is the number of spaces after " pv "
// plus one, so 63 spaces means 64 moves.
TEST(ReportLines, LongVariationPrintsItsFirst64Moves) {
    Move pv[80];
    for (int i = 0; i < 80; ++i) pv[i] = i % 2 ? make_move_word(57, 42) : make_move_word(1, 18);  // b1c3 / b8c6
    search_state.timing.clock.start = now_seconds();
    const std::string line = printed([&] { report_iteration(5, 0, pv, BoundExact); });
    const std::string moves = line.substr(line.find(" pv ") + 4);
    int count = 0;
    for (char c : moves) count += c == ' ';
    EXPECT_EQ(count + 1, 64) << line;
}

TEST(ReportLines, BestmoveWithAndWithoutPonderAndCastlingText) {
    // chess960 is a global setting, so it is saved here and restored before the remaining checks.
    const int32_t saved = board_settings.chess960;
    EXPECT_EQ(printed([] { report_bestmove(E2E4, E7E5); }), "bestmove e2e4 ponder e7e5\n");
    EXPECT_EQ(printed([] { report_bestmove(E2E4, 0); }), "bestmove e2e4\n");
    // A castle is coded as the king moving onto its own rook, e1 to h1. Standard chess prints it
    // as e1g1; Chess960 prints the rook square.
    const Move short_castle = make_move_word(4, 7, KindCastle);  // the king takes its own rook
    board_settings.chess960 = 0;
    EXPECT_EQ(printed([&] { report_bestmove(short_castle, 0); }), "bestmove e1g1\n");
    board_settings.chess960 = 1;
    EXPECT_EQ(printed([&] { report_bestmove(short_castle, 0); }), "bestmove e1h1\n");
    board_settings.chess960 = saved;
    EXPECT_EQ(printed([] { report_currmove(E2E4, 3); }), "info currmove e2e4 currmovenumber 3\n");
    EXPECT_EQ(printed([] { report_book_move(E7E5); }), "info book move is e7e5\n");
}

// A depth of 0 prints nothing from either summary. From depth 1 on, the time summary leaves out
// the depth field.
TEST(ReportLines, SummariesOnlyFromDepthOne) {
    search_state.timing.clock.start = now_seconds();
    EXPECT_EQ(printed([] { report_depth_summary(0); }), "");
    EXPECT_EQ(printed([] { report_time_summary(0); }), "");
    EXPECT_TRUE(std::regex_match(printed([] { report_depth_summary(4); }),
                                 std::regex(R"(info depth 4 time \d+ nodes \d+ nps \d+\n)")));
    EXPECT_TRUE(std::regex_match(printed([] { report_time_summary(4); }),
                                 std::regex(R"(info time \d+ nodes \d+ nps \d+\n)")));
}

// --- Multi-PV table ------------------------------------------------------------------------------

class MultiPvTest : public ::testing::Test {
protected:
    // multipv_reset empties the shared table. The MultiPV setting is saved so TearDown can restore
    // it for later tests.
    void SetUp() override {
        saved = search_settings.multipv;
        search_state.root_tb_score = RootTbNone;
        search_state.timing.clock.start = now_seconds();
        multipv_reset();
    }
    void TearDown() override { search_settings.multipv = saved; }
    // One iteration's update for a root move with a one-move PV.
    bool update(int depth, int& threshold, int done, int score, Move m, bool changed = false) {
        const Move pv[2] = {m, 0};
        return multipv_update(2 * depth, threshold, 32001, done, score, m, pv, changed);
    }
    // Each match restarts the search one character later, so every "info multipv " occurrence is
    // counted once.
    static int lines_in(const std::string& s) {
        int n = 0;
        for (size_t at = s.find("info multipv "); at != std::string::npos; at = s.find("info multipv ", at + 1)) ++n;
        return n;
    }
    int32_t saved;
};

TEST_F(MultiPvTest, FirstIterationListsEveryMoveWithoutPrinting) {
    int threshold = -32001;
    const std::string out = printed([&] {
        EXPECT_FALSE(update(1, threshold, 1, 10, E2E4));
        EXPECT_FALSE(update(1, threshold, 2, 5, E7E5));
    });
    EXPECT_EQ(out, "");
    ASSERT_EQ(search_state.multipv.count, 2);
    EXPECT_EQ(search_state.multipv.line[0].score, MultiPvScoreNone);
    EXPECT_EQ(search_state.multipv.line[1].pv[0], E7E5);
    EXPECT_EQ(search_state.multipv.line[1].pv[1], 0);
}

// From depth 1 to 4 scores are recorded but nothing is printed. At depth 5, printing begins once
// every root move is done.
TEST_F(MultiPvTest, NothingIsPrintedUpToDepthFour) {
    search_settings.multipv = 2;
    int threshold = -32001;
    update(1, threshold, 1, 0, E2E4);
    update(1, threshold, 2, 0, E7E5);
    const std::string out = printed([&] {
        EXPECT_FALSE(update(4, threshold, 1, 30, E2E4));
        EXPECT_FALSE(update(4, threshold, 2, 20, E7E5));
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(search_state.multipv.line[0].score, 30);  // recorded all the same
}

// MultiPV asks for 3 lines but only 2 exist, so only 2 are printed. They are sorted by score, so
// e7e5 at 40 comes before e2e4 at 12. The call returns true only after the second, and last, root
// move is done.
TEST_F(MultiPvTest, PrintsAtMostTheLinesThatExistSortedBestFirst) {
    search_settings.multipv = 3;
    int threshold = -32001;
    update(1, threshold, 1, 0, E2E4);
    update(1, threshold, 2, 0, E7E5);
    std::string out = printed([&] {
        EXPECT_FALSE(update(5, threshold, 1, 12, E2E4));  // not every move searched yet
        EXPECT_TRUE(update(5, threshold, 2, 40, E7E5));
    });
    EXPECT_EQ(lines_in(out), 2) << out;
    const size_t first = out.find("info multipv 1 depth 5 ");
    const size_t second = out.find("info multipv 2 depth 5 ");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_NE(out.find("score cp 40", first), std::string::npos);
    EXPECT_LT(out.find("pv e7e5"), out.find("pv e2e4"));
    // With fewer lines than "MultiPV" at this depth, the threshold stays as it was.
    EXPECT_EQ(threshold, -32001);
}

// With MultiPV 1 the threshold follows the first line's score, becoming 50. The second move's 50
// is not above it, so that line loses its exact score.
TEST_F(MultiPvTest, ThresholdFollowsTheMultiPvthLineAndFailsBecomeUnscored) {
    search_settings.multipv = 1;
    int threshold = -32001;
    update(1, threshold, 1, 0, E2E4);
    update(1, threshold, 2, 0, E7E5);
    printed([&] {
        update(5, threshold, 1, 50, E2E4);
        EXPECT_EQ(threshold, 50);
        update(5, threshold, 2, 50, E7E5);  // not above the threshold: no exact score
    });
    EXPECT_EQ(search_state.multipv.line[0].score, 50);
    EXPECT_EQ(search_state.multipv.line[1].score, MultiPvScoreNone);
    // A score at or above beta has no exact value either.
    const Move pv[2] = {E7E5, 0};
    // Depth argument 12 is depth 6 doubled. The score of 70 is at or above beta 60, so that line
    // gets no exact score either.
    printed([&] { multipv_update(12, threshold, 60, 2, 70, E7E5, pv, false); });
    EXPECT_EQ(search_state.multipv.line[1].score, MultiPvScoreNone);
}

// The first two updates print and set the listed line to 50. Repeating the same values with a
// fresh alpha prints nothing. Passing changed as true forces a reprint.
TEST_F(MultiPvTest, UnchangedListedLinesAreNotReprinted) {
    search_settings.multipv = 1;
    int threshold = -32001;
    update(1, threshold, 1, 0, E2E4);
    update(1, threshold, 2, 0, E7E5);
    printed([&] {
        update(5, threshold, 1, 50, E2E4);
        update(5, threshold, 2, 10, E7E5);
    });
    // The listed line keeps its score, depth and first move; only an unlisted line moves.
    int alpha = -32001;
    const std::string out = printed([&] {
        EXPECT_FALSE(update(5, alpha, 2, 50, E2E4));
        EXPECT_FALSE(update(5, alpha, 2, 20, E7E5));
    });
    EXPECT_EQ(out, "");
    // A change passed in by the caller prints again.
    EXPECT_EQ(lines_in(printed([&] { update(5, alpha, 2, 20, E7E5, true); })), 1);
}

// --- Log file ------------------------------------------------------------------------------------

std::string file_text(const std::string& path) {
    // Reads the whole file. A file that cannot be opened yields an empty string.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ReportLog, HandlerOpensAppendsStampsAndCloses) {
    // Removing the file first matters because the handler appends, and old runs would otherwise
    // break the full-text match.
    const std::string path = testing::TempDir() + "tarsel_report_test.log";
    std::remove(path.c_str());
    std::string variable;
    EXPECT_FALSE(log_is_open());
    // Nothing is open yet, so this message must not reach the file written later.
    log_message("dropped %d\n", 1);  // no log yet: goes nowhere

    const std::string announced = printed([&] { log_file_handler(path, &variable); });
    EXPECT_EQ(announced, "info string Log file is " + path + "\n");
    EXPECT_EQ(variable, path);
    EXPECT_TRUE(log_is_open());
    log_message("uci inp: %s\n", "isready");
    // The 400 z's are cut to 255 characters. The cut also drops the trailing newline, which is why
    // the regex ends at z{255} with no "\n".
    log_message("%s\n", std::string(400, 'z').c_str());  // cut at 255 characters

    EXPECT_EQ(printed([&] { log_file_handler("<empty>", &variable); }), "");
    EXPECT_EQ(variable, "");
    EXPECT_FALSE(log_is_open());
    log_message("after close\n");

    const std::string text = file_text(path);
    // regex_match must cover the whole file. Each line starts with a space-padded stamp of seconds
    // with three decimals, followed by a space and the message.
    const std::regex expected(R"( *\d+\.\d{3} uci inp: isready\n *\d+\.\d{3} z{255})");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_EQ(text.find("after close"), std::string::npos);
    EXPECT_EQ(text.substr(0, 10).size(), 10u);  // the stamp is ten characters wide

    // Reopening appends to what is there.
    printed([&] { log_file_handler(path, &variable); });
    log_message("again\n");
    printed([&] { log_file_handler("", &variable); });
    EXPECT_NE(file_text(path).find(" again\n"), std::string::npos);
    // The earlier text is still at offset 0, so reopening appended rather than truncated.
    EXPECT_EQ(file_text(path).find(text), 0u);
    std::remove(path.c_str());
}

TEST(ReportLog, UnopenableFileLeavesLoggingOffSilently) {
    std::string variable;
    // A path inside a missing directory. It is still announced and stored, but logging stays off
    // with no error line.
    const std::string bad = "/nonexistent-directory/x/tarsel.log";
    const std::string out = printed([&] { log_file_handler(bad, &variable); });
    EXPECT_EQ(out, "info string Log file is " + bad + "\n");
    EXPECT_FALSE(log_is_open());
    EXPECT_EQ(variable, bad);
}

TEST(ReportLog, IterationLineIsLoggedWithTagAndShortVariation) {
    const std::string path = testing::TempDir() + "tarsel_report_iter.log";
    std::remove(path.c_str());
    std::string variable;
    printed([&] { log_file_handler(path, &variable); });
    search_state.root_tb_score = RootTbNone;
    search_state.timing.clock.start = now_seconds();
    Move pv[12];
    // Eleven moves alternating b1c3 and b8c6, ending with a 0. This lets the variation be printed
    // in the log in short form.
    for (int i = 0; i < 11; ++i) pv[i] = i % 2 ? make_move_word(57, 42) : make_move_word(1, 18);
    pv[11] = 0;
    // The lower bound appears in the log as "FH" after the score. The depth and score sit in
    // right-aligned fields.
    printed([&] { report_iteration(7, 33, pv, BoundLower); });
    printed([&] { log_file_handler("", &variable); });
    const std::string text = file_text(path);
    // 31 characters of "b1c3 b8c6 ..." end inside the seventh move; the cut drops it.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"( info:   7 +\d+\.\d\d       33 FH  b1c3 b8c6 b1c3 b8c6 b1c3 b8c6\n)")))
        << text;
    std::remove(path.c_str());
}

}  // namespace
