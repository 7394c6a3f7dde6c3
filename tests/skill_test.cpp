// tests/skill_test.cpp: "Skill" and "Variety". The plan each level gives (noise range, jitter,
// iteration cap, book limit), the king-safety jitter that comes only with a new game, the
// evaluation offset that follows the noise seed, and the iteration cap in a real search.
#include "search/skill.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "board/fen.h"
#include "eval/evaluate.h"
#include "eval/king_safety.h"
#include "search/search_settings.h"
#include "search/search_thread.h"
#include "search/think.h"
#include "search/time_manager.h"
#include "support/search_fixture.h"
#include "support/strength_fixture.h"

namespace {

constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

class Skill : public StrengthTest {
protected:
    static Position at_ply(int ply) {
        Position pos;
        set_position(pos, Start);
        pos.ply = uint16_t(ply);
        return pos;
    }
};

}  // namespace

TEST_F(Skill, PlanForEachLevel) {
    struct Case {
        int skill, variety;
        SkillPlan plan;
    };
    const Case cases[] = {
        {20, 0, {0, 0, NoSkillDepthLimit, false, NoNodeBudget}},    // full strength: nothing changes
        {20, 10, {0, 10, NoSkillDepthLimit, false, NoNodeBudget}},  // variety alone
        {0, 0, {5000, 25, 1, true, NoNodeBudget}},
        {0, 20, {5000, 25, 1, true, NoNodeBudget}},                 // a weak player's jitter overrides "Variety"
        {4, 0, {760, 21, 2, true, NoNodeBudget}},
        {19, 0, {6, 6, 10, true, NoNodeBudget}},
        {-3, 0, {5000, 25, 1, true, NoNodeBudget}},                 // out of range is clamped
        {25, 30, {0, 20, NoSkillDepthLimit, false, NoNodeBudget}},
    };
    for (const Case& c : cases) {
        const SkillPlan p = skill_plan(c.skill, c.variety);
        EXPECT_EQ(p.eval_noise, c.plan.eval_noise) << c.skill << "/" << c.variety;
        EXPECT_EQ(p.variety_level, c.plan.variety_level) << c.skill << "/" << c.variety;
        EXPECT_EQ(p.depth_limit, c.plan.depth_limit) << c.skill << "/" << c.variety;
        EXPECT_EQ(p.new_game_key, c.plan.new_game_key) << c.skill << "/" << c.variety;
        EXPECT_EQ(p.node_budget, c.plan.node_budget) << c.skill << "/" << c.variety;  // "Skill" counts no nodes
    }
}

TEST_F(Skill, BookMoveLimit) {
    struct Case {
        int skill, book_moves, limit;
    };
    const Case cases[] = {{20, 1000, 1000}, {20, 7, 7}, {20, 0, 0}, {19, 1000, 17}, {19, 3, 3},
                          {3, 1000, 1},     {2, 1000, 0}, {0, 1000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(book_move_limit(c.skill, c.book_moves), c.limit) << c.skill << "/" << c.book_moves;
}

// The set-up writes what the evaluation and the king-safety builder read, and draws a new seed
// only for a weakened search.
TEST_F(Skill, SetupAppliesThePlan) {
    search_settings.skill = 20;
    search_settings.variety = 0;
    eval_context.game_key = 12345;
    EXPECT_EQ(skill_setup(), NoSkillDepthLimit);
    EXPECT_EQ(eval_context.eval_noise, 0);
    EXPECT_EQ(king_safety.variety_level, 0);
    EXPECT_EQ(eval_context.game_key, 12345u);

    search_settings.skill = 0;
    EXPECT_EQ(skill_setup(), 1);
    EXPECT_EQ(eval_context.eval_noise, 5000);
    EXPECT_EQ(king_safety.variety_level, 25);
    EXPECT_NE(eval_context.game_key, 12345u);
}

// The weight is re-drawn when the root lies earlier in the game than the last one (the first
// search counts), never in mid-game, and stays within the jitter.
TEST_F(Skill, KingSafetyJitterOnlyAtANewGame) {
    search_settings.skill = 20;
    search_settings.variety = 10;
    skill_setup();
    struct Step {
        int ply;
        bool redrawn;
    };
    const Step game[] = {{0, true}, {2, false}, {4, false}, {40, false}, {0, true}, {1, false}, {3, false}, {2, true}};
    for (const Step& s : game) {
        const int w = variety_new_game(at_ply(s.ply), 72);
        EXPECT_EQ(w >= 0, s.redrawn) << "ply " << s.ply;
        if (w >= 0) {
            EXPECT_EQ(king_safety.table[128], make_packed(w * KingCurve[128] / 10, 0));
        }
    }

    struct Range {
        int skill, variety, lo, hi;
    };
    for (const Range r : {Range{20, 10, 63, 81}, Range{19, 0, 67, 77}, Range{20, 1, 72, 72}}) {
        search_settings.skill = r.skill;
        search_settings.variety = r.variety;
        skill_setup();
        std::set<int> seen;
        for (int i = 0; i < 400; ++i) {
            skill_reset();
            const int w = variety_new_game(at_ply(0), 72);
            EXPECT_GE(w, r.lo);
            EXPECT_LE(w, r.hi);
            seen.insert(w);
        }
        EXPECT_EQ(int(seen.size()), r.hi - r.lo + 1) << "skill " << r.skill << " variety " << r.variety;
    }

    // No variety: the table stays built from the option value.
    search_settings.skill = 20;
    search_settings.variety = 0;
    skill_setup();
    rebuild_king_safety(72);
    skill_reset();
    EXPECT_EQ(variety_new_game(at_ply(0), 72), -1);
    EXPECT_EQ(king_safety.table[31], make_packed(3686, 0));
}

// The offset depends on the seed and the position only: the same key evaluates alike, another
// seed differently, and all within half the range of the noise-free value.
TEST_F(Skill, EvaluationOffsetFollowsTheSeed) {
    prepare_search();
    Position pos;
    ASSERT_TRUE(root_from_fen(pos, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -"));
    auto fresh_eval = [&] {
        fresh_search_state();
        return evaluate(pos, -35000, 35000);
    };
    eval_context.eval_noise = 0;
    const int plain = fresh_eval();
    eval_context.eval_noise = 5000;
    std::set<int> values;
    for (uint64_t key = 1; key <= 30; ++key) {
        eval_context.game_key = key * 0x9e3779b97f4a7c15ULL;
        const int v = fresh_eval();
        EXPECT_EQ(fresh_eval(), v);
        EXPECT_LE(std::abs(v - plain), 2500);
        values.insert(v);
    }
    EXPECT_GT(values.size(), 25u);
    EXPECT_GT(*values.rbegin() - *values.begin(), 2000);
    eval_context.eval_noise = 0;
    fresh_search_state();
    search_state.limits.quiet = false;
}

// A real search stops at the level's iteration cap whatever depth was asked for.
TEST_F(Skill, SearchStopsAtTheSkillDepth) {
    prepare_search();
    for (const int skill : {0, 4, 13}) {
        fresh_search_state();
        search_settings.skill = skill;
        Position pos;
        ASSERT_TRUE(set_position(pos, Start));
        think(pos, depth_limits(8));
        const int cap = SkillDepth[skill];
        const SearchThread& t = thread_pool.threads[0];
        EXPECT_NE(t.iteration_pvs[cap][0], 0u) << "skill " << skill;
        EXPECT_EQ(t.iteration_pvs[cap + 1][0], 0u) << "skill " << skill;
    }
    fresh_search_state();  // no noisy evaluation stays cached for later tests
    search_state.limits.quiet = false;
    set_contempt(White, 0, false);
}
