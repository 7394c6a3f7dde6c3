// eval/evaluate.cpp: the evaluation driver and its per-thread caches.
#include "eval/evaluate.h"

uint64_t eval_cache_mask = 0;
uint64_t pawn_hash_mask = 0;
