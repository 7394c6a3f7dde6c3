#pragma once
// search/skill.h: weaker and less predictable play, set up at the start of every search.
// "Skill" below 20 caps the iterations, adds a pseudo-random offset to every evaluation, shortens
// the book and jitters the king-safety weight; "Variety" jitters that weight once per game.
// "UCI_LimitStrength" with "UCI_Elo" replaces "Skill" by a plan read from a rating: a node
// budget per move, evaluation noise, the same jitter and book shortening.
#include <cstdint>

#include "board/position.h"

struct SearchSettings;

constexpr int FullSkill = 20;
constexpr int NoSkillDepthLimit = 999;
constexpr int EloMin = 1400, EloMax = 2600;  // the range of "UCI_Elo"
constexpr uint64_t NoNodeBudget = ~uint64_t(0);

// [skill 0..20] half the range of the evaluation offset, centipawns. Not monotonic on purpose:
// the middle levels were tuned by play, where a shallow search with much noise and a deeper one
// with less can play alike.
inline constexpr int SkillNoise[21] = {2500, 1400, 750, 420, 380, 280, 200, 220, 155, 105, 65,
                                       95,   50,   65,  90,  25,  15,  7,   5,   3,   0};
// [skill 0..20] the last iteration the search may complete.
inline constexpr int SkillDepth[21] = {1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 5, 6, 6, 7, 8, 9, 10, NoSkillDepthLimit};

// What the options ask of one search.
struct SkillPlan {
    int eval_noise;        // range of the per-position evaluation offset; 0: none
    int variety_level;     // modulus of the king-safety jitter; 0: none
    int depth_limit;       // iterations allowed (NoSkillDepthLimit at full strength)
    bool new_game_key;     // a weakened search draws a fresh noise seed every time
    uint64_t node_budget;  // nodes of all threads one search may spend (NoNodeBudget: no limit)
};
// skill and variety as the options give them (clamped to 0..20 here too). No node budget.
SkillPlan skill_plan(int skill, int variety);

// One calibration point of the rating scale: the nodes per move and the evaluation noise
// (half range, centipawns) that played at that rating against a rated reference opponent.
struct EloAnchor {
    int elo;
    uint64_t nodes;
    int noise;
};
// [anchor], by rising rating. Measured at 10 s + 0.1 s a game on one thread; rerun
// tools/calibrate_elo.js after changing the search or the evaluation.
inline constexpr EloAnchor EloAnchors[] = {
    {1400, 180, 130},
    {1800, 1900, 50},
    {2200, 60000, 10},
    {2600, 2000000, 0},
};
static_assert(EloAnchors[0].elo == EloMin && EloAnchors[sizeof EloAnchors / sizeof EloAnchors[0] - 1].elo == EloMax,
              "the anchors span the option's range");

// The plan for a rating (clamped to EloMin..EloMax): nodes interpolated geometrically and noise
// linearly between the anchors, so every step up the scale searches at least as much with no
// more noise. No iteration cap: the node budget alone sets the depth.
SkillPlan elo_plan(int elo, int variety);
// The "Skill" level that goes with a rating, 4 at EloMin to 19 at EloMax: it sets the book
// shortening and the king-safety jitter of a rated plan.
int skill_of_elo(int elo);
// The plan the options ask for: the rating's with "UCI_LimitStrength" on, else the skill's.
SkillPlan strength_plan(const SearchSettings& settings);
// The "Skill" level the options amount to, for the book's move limit.
int strength_skill(const SearchSettings& settings);

// The running search's node budget and the mask of the node poll (the search polls when the
// call count has no bit of the mask set). Written by skill_setup; a budget of a few hundred
// nodes is polled every few nodes, so it is kept to within a sixteenth.
constexpr uint64_t DefaultPollMask = 4095;
// Root ply of the previous search. Larger than any game, so the first search is a new game.
constexpr int NoPreviousRoot = 99999;
struct SkillState {
    uint64_t node_budget = NoNodeBudget;
    uint64_t poll_mask = DefaultPollMask;
    int previous_root_ply = NoPreviousRoot;  // a lower root ply than this starts a new game
};
// The poll mask for a budget: a power of two below a sixteenth of it, at most DefaultPollMask + 1.
uint64_t poll_mask_for(uint64_t node_budget);


// Full moves of a game the opening book may answer: "Book Moves" at full strength, else
// skill - 2 (none at all below skill 3), so a weak player leaves its book early.
int book_move_limit(int skill, int book_moves);

// Seeds rand from the clock and draws a new noise seed (eval_context.game_key) from three successive values.
void new_game_key();

// Preparation, before the mode builder: the noise range, the variety level and the node budget
// from the search settings, and a new eval_context.game_key when weakened. Returns the iteration limit.
int skill_setup();
// After the mode builder: a root earlier in the game than the previous search's root (a new
// game, or a position set back) re-draws the king-safety weight when variety is on; the first
// search of the process counts as a new game. Returns the weight drawn, or -1 when none was.
int variety_new_game(const Position& root, int base_weight);
// Forgets the previous root and the node budget, as at start-up (for tests).
void skill_reset();
