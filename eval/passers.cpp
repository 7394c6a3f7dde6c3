// eval/passers.cpp: passed-pawn terms that depend on the pieces, and pawn endings.
//
// Still to be written: rank, free and defended paths, rooks behind, blockade, and the pawn-ending
// king distances. Until then passer_eval adds nothing.
#include "eval/passers.h"

#include "eval/eval_state.h"

void passer_eval(const Position&, EvalState&) {}
