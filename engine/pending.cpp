// engine/pending.cpp: TEMPORARY stand-ins so the engine links and speaks the protocol before
// every subsystem exists. All are weak: the real definition replaces each one as soon as its
// object file is linked. Delete each stand-in once its owner's definition has landed.
#include "engine/pending.h"

#define TARSEL_PENDING __attribute__((weak))

// TEMPORARY until the Monte-Carlo tree lands.
TARSEL_PENDING void mcts_allocate(int) {}
// TEMPORARY until the opening book lands.
TARSEL_PENDING void book_open() {}
// TEMPORARY until the hash file lands.
TARSEL_PENDING bool take_hash_loaded_flag() { return false; }
