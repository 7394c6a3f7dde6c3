// Start-up as a GUI sees it: the banner lines, which tell the two processor variants apart.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/engine_process.h"

TEST(Startup, BannerNamesTheVariant) {
    const std::string path = TARSEL_BINARY;
    const bool popcnt_build = path.size() > 7 && path.compare(path.size() - 7, 7, "-popcnt") == 0;
    EngineProcess e = start_engine(TARSEL_BINARY);
    std::string line;
    ASSERT_TRUE(read_line(e, line, std::chrono::seconds(60)));
    EXPECT_EQ(line.rfind("Tarsel ", 0), 0u) << line;
    EXPECT_NE(line.find(" 64-bit "), std::string::npos) << line;
    // This machine has the population-count instruction; only the BMI2 build says "using BMI2".
    ASSERT_TRUE(read_line(e, line, std::chrono::seconds(60)));
    EXPECT_EQ(line, "using hardware POPCNT");
    send_line(e, "isready");
    ASSERT_TRUE(read_line(e, line, std::chrono::seconds(60)));
    EXPECT_EQ(line, popcnt_build ? "readyok" : "using BMI2");
    EXPECT_EQ(finish_engine(e), 0);
}
