// engine/pending.cpp: TEMPORARY stand-ins so the engine links and speaks the protocol before
// every subsystem exists. All are weak: the real definition replaces each one as soon as its
// object file is linked. Delete each stand-in once its owner's definition has landed.
#include "engine/pending.h"

#define TARSEL_PENDING __attribute__((weak))

// TEMPORARY until the tablebases land.
TARSEL_PENDING void tb_init(const std::string&) {}
TARSEL_PENDING uint64_t tablebase_hits() { return 0; }
