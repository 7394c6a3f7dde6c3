#pragma once
// search/skill.h: weaker and less predictable play, set up at the start of every search.
// "Skill" below 20 caps the iterations, adds a pseudo-random offset to every evaluation, shortens
// the book and jitters the king-safety weight; "Variety" jitters that weight once per game.
#include <cstdint>

#include "board/position.h"

constexpr int FullSkill = 20;
constexpr int NoSkillDepthLimit = 999;

// [skill 0..20] half the range of the evaluation offset, centipawns. Not monotonic on purpose:
// the middle levels were tuned by play, where a shallow search with much noise and a deeper one
// with less can play alike.
inline constexpr int SkillNoise[21] = {2500, 1400, 750, 420, 380, 280, 200, 220, 155, 105, 65,
                                       95,   50,   65,  90,  25,  15,  7,   5,   3,   0};
// [skill 0..20] the last iteration the search may complete.
inline constexpr int SkillDepth[21] = {1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 5, 6, 6, 7, 8, 9, 10, NoSkillDepthLimit};

// What the options ask of one search.
struct SkillPlan {
    int eval_noise;     // range of the per-position evaluation offset; 0: none
    int variety_level;  // modulus of the king-safety jitter; 0: none
    int depth_limit;    // iterations allowed (NoSkillDepthLimit at full strength)
    bool new_game_key;  // a weakened search draws a fresh noise seed every time
};
// skill and variety as the options give them (clamped to 0..20 here too).
SkillPlan skill_plan(int skill, int variety);

// Full moves of a game the opening book may answer: "Book Moves" at full strength, else
// skill - 2 (none at all below skill 3), so a weak player leaves its book early.
int book_move_limit(int skill, int book_moves);

// Seeds rand from the clock and draws a new noise seed (game_key) from three successive values.
void new_game_key();

// Preparation, before the mode builder: the noise range and the variety level from the search
// settings, and a new game_key when weakened. Returns the iteration limit.
int skill_setup();
// After the mode builder: a root earlier in the game than the previous search's root (a new
// game, or a position set back) re-draws the king-safety weight when variety is on; the first
// search of the process counts as a new game. Returns the weight drawn, or -1 when none was.
int variety_new_game(const Position& root, int king_safety);
// Forgets the previous root, as at start-up (for tests).
void skill_reset();
