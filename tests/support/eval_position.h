#pragma once
// tests/support/eval_position.h: positions ready for the evaluation in tests: board tables and
// evaluation tables built once, one private set of caches, piece-square sum and phase filled.
#include "board/position.h"

// Builds the board, evaluation and recogniser tables and this helper's caches (idempotent).
void prepare_eval_tests();
// Zero-fills the helper's three caches so no earlier test's result is found.
void clear_eval_caches();
// The FEN position with the helper's caches attached, psq and phase computed, and rule50 set.
Position eval_position(const char* fen, int rule50 = 0);
