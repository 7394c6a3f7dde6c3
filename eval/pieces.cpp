// eval/pieces.cpp: the piece terms of the evaluation.
//
// Still to be written: mobility, king tropism, x-rays, rook files, outposts, trapped pieces and
// the attack sets. Until then piece_eval adds nothing and leaves the attack sets empty.
#include "eval/pieces.h"

#include "eval/eval_state.h"

void piece_eval(const Position&, EvalState&) {}
