#pragma once
// search/perft.h: leaf counts of the legal move tree, through the move picker and make_move.
#include <cstdint>

#include "board/position.h"

uint64_t perft(const Position& pos, int depth);
// The "perft" command: counts, times and prints "%llu, MNPS=%f\n".
void perft_command(const Position& pos, int depth);
