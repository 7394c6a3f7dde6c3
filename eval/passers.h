#pragma once
// eval/passers.h: passed pawns judged with the pieces on the board, and pawn endings.

struct Position;
struct EvalState;

// Step 7 of the evaluation, after the threats: each passer's path, support and blockade; with
// phase 0 (kings and pawns only) also the pawn-ending race terms.
void passer_eval(const Position& pos, EvalState& st);
