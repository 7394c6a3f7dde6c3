// tt/tt.cpp: the shared transposition table.
#include "tt/tt.h"

TTCluster* tt_table = nullptr;
uint64_t tt_mask = 0;
