#pragma once
// engine/pending.h: TEMPORARY. Interfaces the front end calls whose owners have not declared
// them yet. Each moves to its owner's header when that subsystem lands; then delete it here.
#include <cstdint>
#include <string>

#include "board/position.h"

// Tablebases: (re)initialises from a "SyzygyPath" value.
void tb_init(const std::string& path);
// Tablebases: probes that found a value in the running search.
uint64_t tablebase_hits();
