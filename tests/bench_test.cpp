// tests/bench_test.cpp: the bench command line. Its exact output layout, the arguments it
// accepts or ignores, and the repeatability of its node totals, which fingerprint the search.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "engine/bench.h"
#include "support/engine_process.h"

namespace {

using BenchRun = CommandRun;

BenchRun run_bench_process(const std::string& arguments, const std::string& binary = TARSEL_BINARY) {
    return run_command(binary + " bench " + arguments + " </dev/null");
}

// The part after the banner: everything from the first depth line (or the closing newlines).
std::string after_banner(const std::string& out) {
    const size_t first = out.find("\n 5 ");
    return first == std::string::npos ? out.substr(out.size() >= 2 ? out.size() - 2 : 0) : out.substr(first);
}

// The closing line "<nodes> nodes <speed> nps": split off the output, with its node count.
struct Summary {
    std::string body;  // everything before the line
    long long nodes;   // -1 when the last line is not a summary
};

Summary split_summary(const std::string& out) {
    const size_t start = out.size() >= 2 ? out.rfind('\n', out.size() - 2) : std::string::npos;
    const std::string last = start == std::string::npos ? out : out.substr(start + 1);
    std::smatch m;
    if (!std::regex_match(last, m, std::regex(R"((\d+) nodes \d+ nps\n)"))) return {out, -1};
    return {out.substr(0, start + 1), std::stoll(m[1])};
}

std::vector<long long> node_totals(const std::string& out) {
    std::vector<long long> totals;
    const std::regex total(R"(\s(\d+) nds )");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), total); it != std::sregex_iterator(); ++it)
        totals.push_back(std::stoll((*it)[1]));
    return totals;
}

}  // namespace

TEST(Bench, PrintsTheExactLayout) {
    const BenchRun r = run_bench_process("1 6");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("Tarsel ", 0), 0u) << "the banner comes first";
    const std::string dots(50, '.');
    const std::regex layout("\n 5 " + dots + " {1,14}\\d{1,14} nds {1,7}\\d+\\.\\d\\d sec" + "\n 6 " + dots +
                            " {1,14}\\d{1,14} nds {1,7}\\d+\\.\\d\\d sec  {1,6}\\d+\\.\\d\\d bf\n\n" +
                            "\\d+ nodes \\d+ nps\n");
    EXPECT_TRUE(std::regex_match(after_banner(r.out), layout)) << after_banner(r.out);
    // Fixed widths: 14 for the total, 7 for the seconds, 6 for the factor.
    const std::regex widths(R"(\n 5 \.{50} [ \d]{14} nds [ .\d]{7} sec)"
                            R"(\n 6 \.{50} [ \d]{14} nds [ .\d]{7} sec  [ .\d]{6} bf)");
    EXPECT_TRUE(std::regex_search(r.out, widths)) << r.out;
    EXPECT_EQ(r.out.find("bestmove"), std::string::npos);
    EXPECT_EQ(r.out.find("info depth"), std::string::npos);
    const std::vector<long long> totals = node_totals(r.out);
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_GT(totals[1], totals[0]);
    // The closing line counts every node of every depth.
    EXPECT_EQ(split_summary(r.out).nodes, totals[0] + totals[1]) << r.out;
}

TEST(Bench, OneThreadTotalsRepeatAndBadThreadCountsAreIgnored) {
    const BenchRun a = run_bench_process("1 6");
    const BenchRun b = run_bench_process("1 6");
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(node_totals(a.out), node_totals(b.out));
    // Outside 1..64 the count is ignored and the bench runs on the threads already there. (Its
    // totals may differ from "1 6": without a resize the evaluation caches keep their start-up
    // size, and a cache of another size keeps other entries.)
    for (const char* threads : {"0", "65", "100", "-3", "x"}) {
        const BenchRun c = run_bench_process(std::string(threads) + " 5");
        EXPECT_EQ(c.status, 0) << threads;
        EXPECT_EQ(node_totals(c.out).size(), 1u) << threads << "\n" << c.out;
    }
}

TEST(Bench, RepetitionsAndShallowDepths) {
    struct Row {
        const char* args;
        int depth_lines;
        bool closing_newlines;
    };
    const Row rows[] = {
        {"1 5 0", 0, false},  // no repetition: nothing runs, nothing is printed
        {"1 4", 0, true},     // below depth 5 only the closing newlines of the repetition
        {"1 5 2", 2, true},   // two repetitions of depth 5
    };
    const Summary banner_only = split_summary(run_bench_process("1 5 0").out);
    EXPECT_EQ(banner_only.nodes, 0);
    for (const Row& row : rows) {
        const BenchRun r = run_bench_process(row.args);
        EXPECT_EQ(r.status, 0) << row.args;
        EXPECT_EQ(int(node_totals(r.out).size()), row.depth_lines) << row.args << "\n" << r.out;
        const Summary summary = split_summary(r.out);
        ASSERT_GE(summary.nodes, 0) << row.args << ": no closing summary line\n" << r.out;
        long long sum = 0;
        for (long long t : node_totals(r.out)) sum += t;
        EXPECT_EQ(summary.nodes, sum) << row.args;
        const std::string closing = row.closing_newlines ? "\n\n" : "";
        if (row.depth_lines == 0) {
            EXPECT_EQ(summary.body, banner_only.body + closing) << row.args;
        }
        EXPECT_EQ(summary.body.substr(summary.body.size() - closing.size()), closing) << row.args;
    }
}

TEST(Bench, PositionsAreLegalAndPlayable) {
    for (const char* text : BenchPositions) {
        Position pos;
        ASSERT_TRUE(set_position(pos, text)) << text;
        Move list[MaxMoves];
        const int n = generate_all(pos, list);
        int legal = 0;
        for (int i = 0; i < n; ++i) {
            Position child;
            legal += make_move(pos, child, list[i] & 0xffff);
        }
        EXPECT_GT(legal, 0) << text;
        EXPECT_FALSE(king_attacked(pos, side_to_move(pos) ^ 1)) << text << ": the side not to move is in check";
    }
}

// The full default bench in both processor variants: the same layout and the same totals at
// every depth. The two builds differ only in how slider attacks are indexed.
TEST(DeepBench, TwelvePliesAgreeAcrossVariants) {
    const std::string self = TARSEL_BINARY;
    const std::string suffix = "-popcnt";
    const bool is_popcnt =
        self.size() > suffix.size() && self.compare(self.size() - suffix.size(), suffix.size(), suffix) == 0;
    const std::string other = is_popcnt ? self.substr(0, self.size() - suffix.size()) : self + suffix;
    const BenchRun a = run_bench_process("1 12");
    const BenchRun b = run_bench_process("1 12", other);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0) << other;
    const std::vector<long long> totals = node_totals(a.out);
    EXPECT_EQ(totals.size(), 8u) << a.out;
    EXPECT_EQ(totals, node_totals(b.out));
    const std::regex line(R"(\n(\d\d| \d) \.{50} [ \d]{14} nds [ .\d]{7} sec(  [ .\d]{6} bf)?)");
    EXPECT_EQ(std::distance(std::sregex_iterator(a.out.begin(), a.out.end(), line), std::sregex_iterator()), 8);
    EXPECT_EQ(split_summary(a.out).body.substr(split_summary(a.out).body.size() - 2), "\n\n");
    EXPECT_EQ(split_summary(a.out).nodes, split_summary(b.out).nodes);
}
