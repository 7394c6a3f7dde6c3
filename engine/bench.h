#pragma once
// engine/bench.h: "tarsel bench [threads] [depth] [repetitions]": a fixed speed test over 50
// positions searched to increasing depths. Its one-thread node total fingerprints the search.

// Runs the bench with main's arguments (argv[1] is "bench", then threads, depth, repetitions),
// shuts the engine down and ends the process with status 0. Needs the start-up done.
[[noreturn]] void run_bench(int argc, char** argv);

// The bench positions: board, side to move, castling and en-passant fields.
constexpr int BenchPositionCount = 50;
extern const char* const BenchPositions[BenchPositionCount];
