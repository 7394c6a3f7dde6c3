// eval/eval_tables.cpp: builders of the evaluation's tables.
#include "eval/eval_tables.h"

PackedScore PSQ[2][8][64];
