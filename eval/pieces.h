#pragma once
// eval/pieces.h: knights, bishops, rooks and queens: mobility, placement, outposts, x-rays.

struct Position;
struct EvalState;

// Step 7 of the evaluation, first term: scores the pieces of both sides into st and fills the
// attack sets and the first part of the king-attack counts that later terms read.
void piece_eval(const Position& pos, EvalState& st);
