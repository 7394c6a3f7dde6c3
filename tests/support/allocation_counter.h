#pragma once
// tests/support/allocation_counter.h: every test binary counts its heap allocations, so a test
// can prove that a piece of engine code allocates nothing.
#include <cstdint>

// Number of calls of the global operator new (all forms) since the process started.
uint64_t allocations_made();
