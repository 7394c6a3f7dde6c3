// Perft counts against published values: a fast table at modest depths for every position and
// a Deep table with the full standard suite, Chess960 arrays and special-rule positions.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/attacks.h"
#include "board/fen.h"
#include "search/perft.h"
#include "engine/option_vars.h"

namespace {

// One perft check: the position to set up, the depth to count to, the leaf count expected, and
// whether Chess960 castling rules apply while it runs.
struct PerftCase {
    const char* fen;
    int depth;
    uint64_t nodes;
    // Written into the global board_settings.chess960 by perft_of for the length of one count
    // only.
    bool chess960;
};

// Builds the board tables on every call, so any test can run first. A FEN the parser rejects fails
// the current test with the FEN in the message, but the default position is still returned and
// counted.
Position position_of(const char* fen) {
    init_board_tables();
    Position pos;
    EXPECT_TRUE(set_position(pos, fen)) << fen;
    return pos;
}

// Saves the global Chess960 flag and restores it afterwards, so a Fischer case cannot leak its
// rule into the standard cases after it. The flag is set before set_position, so the FEN is read
// under the same rule the count uses.
uint64_t perft_of(const PerftCase& c) {
    const int saved = board_settings.chess960;
    board_settings.chess960 = c.chess960;
    const Position pos = position_of(c.fen);
    const uint64_t nodes = perft(pos, c.depth);
    board_settings.chess960 = saved;
    return nodes;
}

constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* Kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
constexpr const char* Endgame = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -";
constexpr const char* Promotions = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
constexpr const char* PromotionsMirrored = "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1";
constexpr const char* Talkchess = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";
constexpr const char* Middlegame = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

// Chess960 arrays with castling rights on both wings, given by rook files.
constexpr const char* Fischer1 = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9";
// Like Fischer1, its castling rights name rook files. Fischer3 below holds rights for White only.
constexpr const char* Fischer2 = "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9";
constexpr const char* Fischer3 = "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9";

// clang-format off
const PerftCase FastCases[] = {
    {Start, 0, 20, false},  // depth 0 counts like depth 1
    {Start, 1, 20, false},
    {Start, 2, 400, false},
    {Start, 3, 8902, false},
    {Start, 4, 197281, false},
    {Kiwipete, 1, 48, false},
    {Kiwipete, 2, 2039, false},
    {Kiwipete, 3, 97862, false},
    {Endgame, 4, 43238, false},
    {Promotions, 3, 9467, false},
    {PromotionsMirrored, 3, 9467, false},
    {Talkchess, 3, 62379, false},
    {Middlegame, 3, 89890, false},
    {Fischer1, 3, 12189, true},
    {Fischer2, 3, 18002, true},
    {Fischer3, 3, 10471, true},
    // A position without legal moves counts 0 at every depth.
    {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, 0, false},
    {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 1, 0, false},
};

// These depths make the counts run far longer than the fast table. A separate test name lets them
// be run or skipped on their own.
const PerftCase DeepCases[] = {
    {Start, 6, 119060324, false},
    {Kiwipete, 5, 193690690, false},
    {Endgame, 6, 11030083, false},
    {Promotions, 5, 15833292, false},
    {PromotionsMirrored, 5, 15833292, false},
    {Talkchess, 5, 89941194, false},
    {Middlegame, 5, 164075551, false},
    {Fischer1, 5, 8146062, true},
    {Fischer2, 5, 16253601, true},
    {Fischer3, 5, 6417013, true},
    {"3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 6, 1134888, false},
    {"8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1", 6, 1015133, false},
    {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 6, 1440467, false},
    {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", 6, 661072, false},
    {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 6, 803711, false},
    {"r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 4, 1274206, false},
    {"r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 4, 1720476, false},
    {"2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 6, 3821001, false},
    {"8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 5, 1004658, false},
    {"4k3/1P6/8/8/8/8/K7/8 w - - 0 1", 6, 217342, false},
    {"8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683, false},
    {"K1k5/8/P7/8/8/8/8/8 w - - 0 1", 6, 2217, false},
    {"8/k1P5/8/1K6/8/8/8/8 w - - 0 1", 7, 567584, false},
    {"8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 4, 23527, false},
};
// clang-format on

}  // namespace

// EXPECT_EQ does not abort, so every row runs even after a failure. The message names the FEN and
// depth of the failing row.
TEST(Perft, MatchesPublishedCountsAtModestDepths) {
    for (const PerftCase& c : FastCases) EXPECT_EQ(perft_of(c), c.nodes) << c.fen << " depth " << c.depth;
}

// perft_command is expected to print the depth-2 count from the start position (400) first, then a
// speed figure, and to end its output with a newline.
TEST(Perft, CommandPrintsCountAndSpeed) {
    const Position pos = position_of(Start);
    testing::internal::CaptureStdout();
    perft_command(pos, 2);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind from position 0 matches only at the very start, so this checks that the output begins
    // with the count rather than merely containing it.
    EXPECT_EQ(out.rfind("400, MNPS=", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
}

TEST(DeepPerft, MatchesPublishedCounts) {
    // Same loop as the fast test, over the deep table.
    for (const PerftCase& c : DeepCases) EXPECT_EQ(perft_of(c), c.nodes) << c.fen << " depth " << c.depth;
}
