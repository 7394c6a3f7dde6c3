// tests/wdl_test.cpp: the win/draw/loss model (eval/wdl.cpp) and the " wdl" field the score
// lines of both searches carry when "UCI_ShowWDL" is on: per mille values that add up to 1000,
// certain mates, a model that rises with the score and treats both sides alike, the material count
// it is read at, the tablebase verdicts of a resolved root, and the field's place in the line.
#include "eval/wdl.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/report.h"
#include "mcts/report.h"
#include "mcts/tree.h"
#include "search/search_settings.h"
#include "search/thread_pool.h"
#include "support/board_fixture.h"

namespace {

// "UCI_ShowWDL" on for one test; the table's other users see it off.
struct ScopedShowWdl {
    ScopedShowWdl() { search_settings.show_wdl = 1; }
    ~ScopedShowWdl() { search_settings.show_wdl = 0; }
};

std::string text(const Wdl& w) {
    return std::to_string(w.win) + " " + std::to_string(w.draw) + " " + std::to_string(w.loss);
}

TEST(WdlModel, CountsMaterialAsPawnOneMinorThreeRookFiveQueenNine) {
    struct Case {
        const char* fen;
        int material;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 78},
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0},
        {"4k3/pp6/8/8/8/8/8/R3K2Q w - -", 2 + 5 + 9},
        {"2b1k1n1/8/8/8/8/8/3P4/1N2K1B1 b - -", 3 * 4 + 1},
        {"4k3/8/8/8/8/8/8/QQQQK3 w - -", 36},  // promoted pieces count like any other
    };
    for (const Case& c : cases) EXPECT_EQ(wdl_material(fen_position(c.fen)), c.material) << c.fen;
}

TEST(WdlModel, MateScoresAreCertainWhateverTheMaterial) {
    for (int material : {0, 20, 78}) {
        EXPECT_EQ(text(wdl_of_score(MateScore - 1, material)), "1000 0 0");
        EXPECT_EQ(text(wdl_of_score(MateBound, material)), "1000 0 0");
        EXPECT_EQ(text(wdl_of_score(-(MateScore - 2), material)), "0 0 1000");
        EXPECT_EQ(text(wdl_of_score(-MateBound, material)), "0 0 1000");
    }
}

// Over every score a search can print and every material count a board can hold: three values
// in 0..1000 adding up to 1000, the win chance never falling and the loss chance never rising as
// the score grows, and a score and its negation mirror each other.
TEST(WdlModel, PerMilleSumsToThousandRisesWithTheScoreAndIsSymmetric) {
    for (int material = 0; material <= 104; material += 2) {
        Wdl previous = wdl_of_score(-MateBound + 1, material);
        for (int score = -MateBound + 1; score < MateBound; score += score > -3000 && score < 3000 ? 3 : 397) {
            const Wdl w = wdl_of_score(score, material);
            ASSERT_EQ(w.win + w.draw + w.loss, 1000) << score << " at material " << material;
            ASSERT_GE(w.win, 0);
            ASSERT_GE(w.draw, 0);
            ASSERT_GE(w.loss, 0);
            ASSERT_GE(w.win, previous.win) << score << " at material " << material;
            ASSERT_LE(w.loss, previous.loss) << score << " at material " << material;
            const Wdl mirror = wdl_of_score(-score, material);
            ASSERT_LE(std::abs(w.win - mirror.loss), 1) << score << " at material " << material;
            previous = w;
        }
    }
}

// What the fitted constants must give for the model to mean anything: a level score is as likely
// won as lost, with real room for a draw, and five pawns up is nearly always won, at any material.
TEST(WdlModel, FittedConstantsGiveSensibleChances) {
    for (int material : {12, 40, 78}) {
        const Wdl level = wdl_of_score(0, material);
        EXPECT_EQ(level.win, level.loss) << material;
        EXPECT_GT(level.draw, 200) << material;
        EXPECT_GT(wdl_of_score(500, material).win, 900) << material;
        EXPECT_GT(wdl_of_score(-500, material).loss, 900) << material;
    }
    EXPECT_NEAR(wdl_win_chance(0, 40), wdl_of_score(0, 40).win / 1000.0, 0.0005);
}

// The iteration lines' score text: " wdl W D L" after the score and its bound word, only with the
// option on; a root the tables resolved gives their verdict, mates are certain, the rest is the
// model's at the searched root's material.
TEST(WdlReport, ScoreTextCarriesTheFieldAfterTheBoundWord) {
    thread_pool.published_root = fen_position("4k3/pp6/8/8/8/8/8/R3K2Q w - -");
    const int material = wdl_material(thread_pool.published_root);
    char out[ScoreTextBytes];
    search_state.root_tb_score = RootTbNone;
    score_text(40, BoundLower, out);
    EXPECT_EQ(std::string(out), "cp 40 lowerbound");  // off: as before

    ScopedShowWdl on;
    struct Case {
        int tb, score;
        Bound bound;
        std::string text;
    };
    const Case cases[] = {
        {RootTbNone, 40, BoundLower, "cp 40 lowerbound wdl " + text(wdl_of_score(40, material))},
        {RootTbNone, -75, BoundUpper, "cp -75 upperbound wdl " + text(wdl_of_score(-75, material))},
        {RootTbNone, 0, BoundExact, "cp 0 wdl " + text(wdl_of_score(0, material))},
        {RootTbNone, 31997, BoundExact, "mate 2 wdl 1000 0 0"},
        {RootTbNone, -31996, BoundExact, "mate -2 wdl 0 0 1000"},
        {31799, 150, BoundLower, "mate 1000 wdl 1000 0 0"},  // the tables' win
        {-31799, 150, BoundUpper, "mate -1000 wdl 0 0 1000"},
        {0, 150, BoundExact, "cp 0 wdl 0 1000 0"},             // the tables' draw
        {37, 150, BoundExact, "cp 37 wdl 0 1000 0"},           // a win the fifty-move rule spoils
        {-2, -150, BoundExact, "cp -2 wdl 0 1000 0"},          // a loss it saves
        {31799, 31995, BoundExact, "mate 3 wdl 1000 0 0"},     // the search's own mate
    };
    for (const Case& c : cases) {
        search_state.root_tb_score = c.tb;
        score_text(c.score, c.bound, out);
        EXPECT_EQ(std::string(out), c.text) << c.tb << " " << c.score;
    }
    search_state.root_tb_score = RootTbNone;
}

// The words of a line after "score cp": the score, then the next four words.
std::vector<std::string> words_after_score(const std::string& line) {
    std::istringstream in(line.substr(line.find(" score cp ") + 10));
    std::vector<std::string> w;
    for (std::string t; w.size() < 5 && in >> t;) w.push_back(t);
    return w;
}

TEST(WdlReport, MonteCarloLinesCarryTheFieldAfterTheScore) {
    const uint64_t saved = mcts_state.table.capacity;
    ASSERT_TRUE(mcts_resize_nodes(64));
    MctsNode* root = mcts_reserve(1);
    *root = MctsNode{6.0, 0.0f, nullptr, nullptr, 0, 10.0, 10, 0};
    MctsNode* e4 = mcts_reserve(1);
    *e4 = MctsNode{7.0, 0.0f, nullptr, nullptr, make_move_word(12, 28, KindDouble), 10.0, 10, 0};
    root->first_child = e4;
    char buffer[1024];
    struct Case {
        void (*format)(TextBuffer&, const MctsNode*, const ReportFacts&);
        const MctsNode* node;
        int multipv, material;
    };
    const Case cases[] = {{format_periodic_report, root, 1, 78}, {format_periodic_report, root, 2, 40},
                          {format_final_report, e4, 1, 9}};
    for (const Case& c : cases) {
        TextBuffer off{buffer, sizeof buffer, 0};
        c.format(off, c.node, ReportFacts{1.0, 0, 0, c.multipv});
        const std::string plain(buffer, off.length);
        EXPECT_EQ(plain.find(" wdl "), std::string::npos) << plain;
        TextBuffer on{buffer, sizeof buffer, 0};
        c.format(on, c.node, ReportFacts{1.0, 0, 0, c.multipv, c.material});
        const std::string line(buffer, on.length);
        const std::vector<std::string> w = words_after_score(line.substr(line.rfind("info ")));
        ASSERT_EQ(w.size(), 5u) << line;
        EXPECT_EQ(w[1], "wdl") << line;
        EXPECT_EQ(w[2] + " " + w[3] + " " + w[4], text(wdl_of_score(std::stoi(w[0]), c.material))) << line;
        // Apart from the field, the line is the one printed without it.
        std::string stripped = line;
        stripped.erase(stripped.find(" wdl "), 5 + w[2].size() + w[3].size() + w[4].size() + 2);
        EXPECT_EQ(stripped, plain);
    }
    mcts_resize_nodes(saved ? saved : 16384);
}

}  // namespace
