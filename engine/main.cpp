// engine/main.cpp: the program entry point. "tarsel" speaks UCI on standard input and output;
// "tarsel bench [threads] [depth] [repetitions]" runs the speed test and ends; "--help" and
// "--version" answer and end. Anything else is refused, so a mistyped argument is never taken
// for a running engine that silently waits for a GUI.
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "engine/bench.h"
#include "engine/cpu_check.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/uci.h"
#include "engine/web_io.h"

namespace {

void print_usage(std::FILE* out) {
    std::fprintf(out,
                 "Tarsel %s, a UCI chess engine.\n"
                 "\n"
                 "Usage:\n"
                 "  tarsel                      speak UCI on standard input and output; a chess GUI,\n"
                 "                              analysis tool or tournament manager starts it this way\n"
                 "  tarsel bench [threads] [depth] [repetitions]\n"
                 "                              search 50 built-in positions to depths 5..depth\n"
                 "                              (default: the current thread count, 12, 1), print the\n"
                 "                              node counts and times, and exit\n"
                 "  tarsel --help               this text\n"
                 "  tarsel --version            the version line\n",
                 EngineVersion);
}

void print_version() {
    std::printf("Tarsel %s (%s build)\n", EngineVersion, build_name());
}

}  // namespace

int main(int argc, char** argv) {
    check_processor();
    const bool bench = argc > 1 && std::strcmp(argv[1], "bench") == 0;
    if (argc > 1 && !bench) {
        if (std::strcmp(argv[1], "--help") == 0) {
            print_usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            print_version();
            return 0;
        }
        std::fprintf(stderr, "tarsel: unknown argument \"%s\"\n\n", argv[1]);
        print_usage(stderr);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::fflush(nullptr);
    log_state.start_time = now_seconds();
    // Never destroyed: the process ends in engine_quit, and its reader may still sit in a read.
    Engine* const engine = new Engine;
    engine_startup(*engine);
    if (bench) run_bench(argc, argv);
#ifdef __EMSCRIPTEN__
    // In the browser and under node the JavaScript side reads the input and hands each line to
    // the engine (engine/web_io.cpp) once it has started; a blocking read here would stall the
    // output.
    web_attach_engine(*engine);
    web_engine_started();
    run_engine(*engine, false);
#else
    run_engine(*engine, true);
#endif
}
