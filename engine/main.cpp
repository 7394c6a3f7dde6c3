// engine/main.cpp: the program entry point. "tarsel" speaks UCI on standard input and output;
// "tarsel bench [threads] [depth] [repetitions]" runs the speed test and ends.
#include <cstdio>
#include <cstring>

#include "engine/bench.h"
#include "engine/log.h"
#include "engine/uci.h"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::fflush(nullptr);
    program_start_time = now_seconds();
    const bool bench = argc > 1 && std::strcmp(argv[1], "bench") == 0;
    engine_startup(bench);
    if (bench) run_bench(argc, argv);
    run_main_loop();
}
