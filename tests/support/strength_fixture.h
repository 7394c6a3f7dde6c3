#pragma once
// tests/support/strength_fixture.h: a fixture for the tests of weakened play ("Skill", "Variety",
// "UCI_LimitStrength"): it keeps the search settings and the noise seed, and afterwards puts back
// the full-strength evaluation (no noise, no king-safety jitter) and forgets the previous root
// and node budget, so later suites search as the bench does.
#include <gtest/gtest.h>

#include <cstdint>

#include "eval/evaluate.h"
#include "eval/king_safety.h"
#include "search/search_settings.h"
#include "search/skill.h"

class StrengthTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = search_settings;
        saved_key = eval_context.game_key;
        skill_reset();
    }
    void TearDown() override {
        search_settings = saved;
        eval_context.game_key = saved_key;
        eval_context.eval_noise = 0;
        king_safety.variety_level = 0;
        rebuild_king_safety(72);
        skill_reset();
    }
    SearchSettings saved{};
    uint64_t saved_key = 0;
};
