// tests/rating_test.cpp: play at a chosen rating ("UCI_LimitStrength", "UCI_Elo"). The plan a
// rating gives (node budget, noise, jitter, book), that it only grows stronger up the scale,
// that "Skill" alone decides while the rating is off, that a rated search stops at its budget,
// and that a rated ponder or infinite search still waits for its release.
#include "search/skill.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eval/evaluate.h"
#include "eval/king_safety.h"
#include "search/search_settings.h"
#include "search/search_thread.h"
#include "search/think.h"
#include "search/time_manager.h"
#include "support/engine_process.h"
#include "support/search_fixture.h"
#include "support/strength_fixture.h"
#include "support/tb_fixture.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Rating : public StrengthTest {};

void expect_same_plan(const SkillPlan& a, const SkillPlan& b, const std::string& what) {
    EXPECT_EQ(a.eval_noise, b.eval_noise) << what;
    EXPECT_EQ(a.variety_level, b.variety_level) << what;
    EXPECT_EQ(a.depth_limit, b.depth_limit) << what;
    EXPECT_EQ(a.new_game_key, b.new_game_key) << what;
    EXPECT_EQ(a.node_budget, b.node_budget) << what;
}

// Middle games, an open position, an endgame and a position in check: the budget must bind in
// each kind of tree.
constexpr const char* Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/5pk1/6p1/3P4/2K5/8/5PP1/8 w - -",
    "rnbqk1nr/pppp1ppp/8/4p3/1b1P4/8/PPP1PPPP/RNBQKBNR w KQkq -",
};

}  // namespace

// The anchors are met exactly; between them the budget is their geometric mean and the noise
// their arithmetic mean; out of range is clamped; no rating caps the iterations.
TEST_F(Rating, PlanFollowsTheAnchors) {
    struct Case {
        int elo;
        uint64_t nodes;
        int eval_noise;  // full range: twice the anchors' half range
        int variety_level;
    };
    const Case cases[] = {
        {1400, 180, 260, 21},     {1600, 585, 180, 19},      {1800, 1900, 100, 16},
        {2000, 10677, 60, 14},    {2200, 60000, 20, 11},     {2400, 346410, 10, 9},
        {2600, 2000000, 0, 6},    {1000, 180, 260, 21},      {9999, 2000000, 0, 6},
        {-5, 180, 260, 21},
    };
    for (const Case& c : cases) {
        const SkillPlan p = elo_plan(c.elo, 0);
        EXPECT_EQ(p.node_budget, c.nodes) << c.elo;
        EXPECT_EQ(p.eval_noise, c.eval_noise) << c.elo;
        EXPECT_EQ(p.variety_level, c.variety_level) << c.elo;
        EXPECT_EQ(p.depth_limit, NoSkillDepthLimit) << c.elo;
        EXPECT_TRUE(p.new_game_key) << c.elo;
    }
    // "Variety" above the rating's own jitter wins, as it does for "Skill".
    EXPECT_EQ(elo_plan(2600, 20).variety_level, 20);
    EXPECT_EQ(elo_plan(1400, 20).variety_level, 21);
}

// Every step up the scale: at least the budget, at most the noise and the jitter, at least the
// book of the step below.
TEST_F(Rating, HigherRatingIsNeverWeaker) {
    SkillPlan below = elo_plan(EloMin - 100, 0);
    int book_below = book_move_limit(skill_of_elo(EloMin - 100), 1000);
    for (int elo = EloMin - 99; elo <= EloMax + 100; ++elo) {
        const SkillPlan p = elo_plan(elo, 0);
        const int book = book_move_limit(skill_of_elo(elo), 1000);
        ASSERT_GE(p.node_budget, below.node_budget) << elo;
        ASSERT_LE(p.eval_noise, below.eval_noise) << elo;
        ASSERT_LE(p.variety_level, below.variety_level) << elo;
        ASSERT_GE(book, book_below) << elo;
        below = p;
        book_below = book;
    }
    EXPECT_EQ(skill_of_elo(EloMin), 4);
    EXPECT_EQ(skill_of_elo(EloMax), 19);
    EXPECT_EQ(book_move_limit(skill_of_elo(EloMin), 1000), 2);
    EXPECT_EQ(book_move_limit(skill_of_elo(EloMax), 1000), 17);
}

// With "UCI_LimitStrength" off the rating is ignored and the plan is the "Skill" plan, budget
// included; with it on, "Skill" is ignored.
TEST_F(Rating, LimitStrengthOffLeavesTheSkillPlan) {
    SearchSettings s = search_settings;
    for (int skill = 0; skill <= FullSkill; ++skill)
        for (const int variety : {0, 7, 20})
            for (const int elo : {EloMin, 2000, EloMax}) {
                const std::string what = "skill " + std::to_string(skill) + " variety " + std::to_string(variety) +
                                         " elo " + std::to_string(elo);
                s.skill = skill;
                s.variety = variety;
                s.uci_elo = elo;
                s.limit_strength = 0;
                expect_same_plan(strength_plan(s), skill_plan(skill, variety), what + " off");
                EXPECT_EQ(strength_plan(s).node_budget, NoNodeBudget) << what;
                EXPECT_EQ(strength_skill(s), skill) << what;
                s.limit_strength = 1;
                expect_same_plan(strength_plan(s), elo_plan(elo, variety), what + " on");
                EXPECT_EQ(strength_skill(s), skill_of_elo(elo)) << what;
            }
}

// The poll watches a budget every sixteenth of it at least, and a search without one every 4096
// nodes as always.
TEST_F(Rating, PollMaskShrinksWithTheBudget) {
    struct Case {
        uint64_t budget, mask;
    };
    const Case cases[] = {{NoNodeBudget, 4095}, {2000000, 4095}, {65536, 4095}, {60000, 2047},
                          {4500, 255},          {180, 7},        {31, 0},       {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(poll_mask_for(c.budget), c.mask) << c.budget;
}

TEST_F(Rating, SetupAppliesTheRatedPlan) {
    search_settings.skill = 0;  // ignored below
    search_settings.limit_strength = 1;
    search_settings.uci_elo = 1400;
    eval_context.game_key = 12345;
    EXPECT_EQ(skill_setup(), NoSkillDepthLimit);
    EXPECT_EQ(search_state.skill.node_budget, 180u);
    EXPECT_EQ(search_state.skill.poll_mask, 7u);
    EXPECT_EQ(eval_context.eval_noise, 260);
    EXPECT_EQ(king_safety.variety_level, 21);
    EXPECT_NE(eval_context.game_key, 12345u);

    search_settings.limit_strength = 0;
    search_settings.skill = 20;
    search_settings.variety = 0;
    EXPECT_EQ(skill_setup(), NoSkillDepthLimit);
    EXPECT_EQ(search_state.skill.node_budget, NoNodeBudget);
    EXPECT_EQ(search_state.skill.poll_mask, DefaultPollMask);
    EXPECT_EQ(eval_context.eval_noise, 0);
}

// Real rated searches without any other limit: each stops at its budget, overrunning it by no
// more than a sixteenth (the poll interval) and a few nodes, and a higher rating searches at
// least as many nodes in every position.
TEST_F(Rating, RatedSearchStopsAtItsBudget) {
    prepare_search();
    search_settings.limit_strength = 1;
    for (const char* fen : Positions) {
        uint64_t below = 0;
        for (const int elo : {1400, 1500, 1700, 1800, 2000, 2200}) {
            fresh_search_state();
            search_settings.uci_elo = elo;
            Position pos;
            ASSERT_TRUE(root_from_fen(pos, fen));
            think(pos, depth_limits(DepthUnlimited));
            const uint64_t budget = elo_plan(elo, 0).node_budget;
            const uint64_t nodes = thread_pool.threads[0].nodes.load();
            EXPECT_GE(nodes, budget) << fen << " at " << elo;
            EXPECT_LE(nodes, budget + budget / 16 + 8) << fen << " at " << elo;
            EXPECT_GE(nodes, below) << fen << " at " << elo;
            EXPECT_NE(thread_pool.threads[0].iteration_pvs[1][0], 0u) << fen << " at " << elo;
            below = nodes;
        }
    }
    search_settings.limit_strength = 0;
    skill_reset();
    fresh_search_state();  // no noisy evaluation stays cached for later tests
    search_state.limits.quiet = false;
    set_contempt(White, 0, false);
}

// The budget ends a ponder or infinite search early; it must still answer "bestmove" only after
// "ponderhit" or "stop", and answer "isready" while it waits. The log says when the search has
// ended ("itcomp:" is written before the wait), so the test waits on that, not on the clock.
TEST(RatingProtocol, RatedPonderAndInfiniteWaitForTheirRelease) {
    struct Case {
        const char* go;
        const char* release;
    };
    const Case cases[] = {{"go ponder wtime 60000 btime 60000", "ponderhit"}, {"go infinite", "stop"}};
    const auto patience = std::chrono::seconds(60);  // against a hang only
    for (const Case& c : cases) {
        TempDir dir;
        const std::string log = dir.path() + "/rated.log";
        EngineProcess e = start_engine(TARSEL_BINARY);
        ASSERT_GT(e.pid, 0);
        for (const std::string& line :
             {std::string("setoption name Log File value ") + log, std::string("setoption name UCI_LimitStrength value true"),
              std::string("setoption name UCI_Elo value 1400"), std::string("setoption name OwnBook value false"),
              std::string("position startpos moves e2e4"), std::string(c.go)})
            send_line(e, line);
        const auto give_up = std::chrono::steady_clock::now() + patience;
        while (read_file(log).find("itcomp:") == std::string::npos && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(read_file(log).find("itcomp:"), std::string::npos) << c.go << ": the search never ended";
        send_line(e, "isready");
        std::vector<std::string> seen;
        ASSERT_TRUE(read_until_prefix(e, "readyok", patience, &seen)) << c.go;
        for (const std::string& l : seen) EXPECT_NE(l.rfind("bestmove", 0), 0u) << c.go << ": " << l;
        send_line(e, c.release);
        EXPECT_TRUE(read_until_prefix(e, "bestmove ", patience)) << c.go;
        EXPECT_EQ(finish_engine(e), 0) << c.go;
    }
}
