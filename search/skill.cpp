// search/skill.cpp: the skill and variety set-up that the root search runs before each search:
// evaluation noise, the iteration cap, the noise seed, and the king-safety jitter at a new game.
#include "search/skill.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "eval/evaluate.h"
#include "eval/king_safety.h"
#include "search/search_settings.h"

namespace {

// Root ply of the previous search. Larger than any game, so the first search is a new game.
constexpr int NoPreviousRoot = 99999;
int previous_root_ply = NoPreviousRoot;

int clamp_level(int v) { return std::clamp(v, 0, FullSkill); }

}  // namespace

SkillPlan skill_plan(int skill, int variety) {
    skill = clamp_level(skill);
    SkillPlan p{2 * SkillNoise[skill], clamp_level(variety), SkillDepth[skill], false};
    if (skill < FullSkill) {
        // A weak player also varies its attacking appetite: more the weaker it is.
        p.variety_level = 25 - skill;
        p.new_game_key = true;
    }
    return p;
}

// A weakened engine leaves the book after Skill - 2 moves, but Skill never lengthens the book:
// "Book Moves" 0 means no book at every strength.
int book_move_limit(int skill, int book_moves) {
    skill = clamp_level(skill);
    return skill < FullSkill ? std::min(book_moves, std::max(skill - 2, 0)) : book_moves;
}

void new_game_key() {
    std::srand(unsigned(std::time(nullptr)));
    const uint64_t r1 = uint64_t(std::rand()), r2 = uint64_t(std::rand()), r3 = uint64_t(std::rand());
    game_key = (r1 << 29) ^ (r2 << 14) ^ r3;
}

int skill_setup() {
    const SkillPlan p = skill_plan(search_settings.skill, search_settings.variety);
    eval_noise = p.eval_noise;
    variety_level = p.variety_level;
    // A new seed every move: the same position then misjudges differently from move to move,
    // so a weak engine does not repeat one blunder pattern.
    if (p.new_game_key) new_game_key();
    return p.depth_limit;
}

// Only at a new game: a weight that changed in mid-game would make the engine's plans drift.
int variety_new_game(const Position& root, int king_safety) {
    const int ply = root.ply;
    const bool new_game = ply < previous_root_ply;
    previous_root_ply = ply;
    if (!new_game || variety_level == 0) return -1;
    return rebuild_king_safety(king_safety);
}

void skill_reset() { previous_root_ply = NoPreviousRoot; }
