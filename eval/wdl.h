#pragma once
// eval/wdl.h: the chances of a win, a draw and a loss that a score stands for. The model was
// fitted to tarsel's own games (tools/wdl_fit.py writes the constants in eval/wdl.cpp): the
// chance of a win is a logistic function of the score, centred at a(m) with width b(m), both
// cubic in the material m on the board; the chance of a loss is the same function of the negated
// score. Pure functions; nothing here is written at run time.
#include "board/position.h"

// Per mille, from the side to move's point of view; the three add up to 1000.
struct Wdl {
    int win, draw, loss;
};

// Material on the board as the model counts it: pawn 1, knight and bishop 3, rook 5, queen 9,
// both sides together (78 in the starting position).
int wdl_material(const Position& pos);

// The model's chances for a score in centipawns (side to move) with that much material. A mate
// score (|score| >= MateBound) is a certain win or loss.
Wdl wdl_of_score(int score, int material);

// The fitted chance of a win, 0..1, before rounding; the chance of a loss is wdl_win_chance(-score).
double wdl_win_chance(int score, int material);
