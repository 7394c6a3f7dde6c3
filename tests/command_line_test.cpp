// tests/command_line_test.cpp: the program's own arguments. "--help" and "--version" answer on
// standard output and end with status 0; any other argument but "bench" is refused with the
// usage on standard error and status 2, so a typo never leaves a silent engine waiting for a GUI.
#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"

namespace {

// Runs the engine with arguments and empty input; reads one of its two streams.
CommandRun run_engine(const std::string& arguments, bool read_stderr) {
    const std::string redirect = read_stderr ? " 2>&1 >/dev/null" : " 2>/dev/null";
    return run_command(std::string(TARSEL_BINARY) + " " + arguments + " </dev/null" + redirect);
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerAndEnd) {
    const CommandRun help = run_engine("--help", false);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("UCI"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("tarsel bench [threads] [depth] [repetitions]"), std::string::npos) << help.out;
    // The engine did not start: no banner, no tables.
    EXPECT_EQ(help.out.find("64-bit UCI chess engine"), std::string::npos) << help.out;

    const CommandRun version = run_engine("--version", false);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("Tarsel ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << "one line: " << version.out;
}

TEST(CommandLine, AnyOtherArgumentIsRefusedWithTheUsage) {
    for (const char* argument : {"--bogus", "-h", "uci", "Bench", "benchmark", "''"}) {
        const CommandRun err = run_engine(argument, true);
        EXPECT_EQ(err.status, 2) << argument;
        EXPECT_NE(err.out.find("Usage:"), std::string::npos) << argument << ": " << err.out;
        const CommandRun out = run_engine(argument, false);
        EXPECT_EQ(out.out, "") << argument << ": nothing on standard output";
    }
}

TEST(CommandLine, NoArgumentStartsTheEngine) {
    const CommandRun r = run_engine("", false);
    EXPECT_EQ(r.status, 0) << "the end of input ends the engine normally";
    EXPECT_EQ(r.out.rfind("Tarsel ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("64-bit UCI chess engine"), std::string::npos) << r.out;
}
