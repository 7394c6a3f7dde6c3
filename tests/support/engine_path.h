#pragma once
// tests/support/engine_path.h: the engine binary a test binary drives over pipes. Each test
// binary defines it for its own processor variant (a generated one-line file).
const char* tarsel_engine_path();
