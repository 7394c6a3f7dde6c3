// search/skill.cpp: the skill and variety set-up that the search driver (think.cpp) runs before
// each search: evaluation noise, the iteration cap, the node budget of a rating and its poll
// interval, the noise seed, and the king-safety jitter at a new game. The pause of a rated
// search that finished early is the driver's (rated_search_wait).
#include "search/skill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iterator>

#include "eval/evaluate.h"
#include "eval/king_safety.h"
#include "search/search_settings.h"
#include "search/search_thread.h"
#include "search/think.h"
#include "search/time_manager.h"

namespace {

int clamp_level(int v) { return std::clamp(v, 0, FullSkill); }

}  // namespace

SkillPlan skill_plan(int skill, int variety) {
    skill = clamp_level(skill);
    SkillPlan p{2 * SkillNoise[skill], clamp_level(variety), SkillDepth[skill], false, NoNodeBudget};
    if (skill < FullSkill) {
        // A weak player also varies its attacking appetite: more the weaker it is.
        p.variety_level = 25 - skill;
        p.new_game_key = true;
    }
    return p;
}

int skill_of_elo(int elo) {
    elo = std::clamp(elo, EloMin, EloMax);
    return 4 + (elo - EloMin) * 15 / (EloMax - EloMin);
}

SkillPlan elo_plan(int elo, int variety) {
    elo = std::clamp(elo, EloMin, EloMax);
    constexpr int Last = int(std::size(EloAnchors)) - 1;
    int i = 0;
    while (i + 1 < Last && elo >= EloAnchors[i + 1].elo) ++i;
    const EloAnchor& lo = EloAnchors[i];
    const EloAnchor& hi = EloAnchors[i + 1];
    const int span = hi.elo - lo.elo, step = elo - lo.elo;
    // Playing strength grows about linearly with the logarithm of the nodes searched, so equal
    // rating steps multiply the budget by equal factors. The noise, a few centipawns near the
    // top, is spread evenly. Both are monotonic in the rating, rounding included.
    const double t = double(step) / span;
    const double nodes = double(lo.nodes) * std::pow(double(hi.nodes) / double(lo.nodes), t);
    const int noise = lo.noise + (hi.noise - lo.noise) * step / span;
    SkillPlan p{2 * noise, clamp_level(variety), NoSkillDepthLimit, true, uint64_t(std::llround(nodes))};
    // A rated player varies its attacking appetite like the "Skill" level of its rating.
    p.variety_level = std::max(p.variety_level, 25 - skill_of_elo(elo));
    return p;
}

SkillPlan strength_plan(const SearchSettings& settings) {
    return settings.limit_strength ? elo_plan(settings.uci_elo, settings.variety)
                                   : skill_plan(settings.skill, settings.variety);
}

int strength_skill(const SearchSettings& settings) {
    return settings.limit_strength ? skill_of_elo(settings.uci_elo) : settings.skill;
}

uint64_t poll_mask_for(uint64_t node_budget) {
    if (node_budget == NoNodeBudget) return DefaultPollMask;
    uint64_t step = 1;
    while (2 * step <= node_budget / 16 && 2 * step <= DefaultPollMask + 1) step *= 2;
    return step - 1;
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
    eval_context.game_key = (r1 << 29) ^ (r2 << 14) ^ r3;
}

int skill_setup() {
    const SkillPlan p = strength_plan(search_settings);
    eval_context.eval_noise = p.eval_noise;
    king_safety.variety_level = p.variety_level;
    search_state.skill.node_budget = p.node_budget;
    search_state.skill.poll_mask = poll_mask_for(p.node_budget);
    // A new seed every move: the same position then misjudges differently from move to move,
    // so a weak engine does not repeat one blunder pattern.
    if (p.new_game_key) new_game_key();
    return p.depth_limit;
}

// Only at a new game: a weight that changed in mid-game would make the engine's plans drift.
int variety_new_game(const Position& root, int base_weight) {
    const int ply = root.ply;
    const bool new_game = ply < search_state.skill.previous_root_ply;
    search_state.skill.previous_root_ply = ply;
    if (!new_game || king_safety.variety_level == 0) return -1;
    return rebuild_king_safety(base_weight);
}

void skill_reset() {
    search_state.skill.previous_root_ply = NoPreviousRoot;
    search_state.skill.node_budget = NoNodeBudget;
    search_state.skill.poll_mask = DefaultPollMask;
}

