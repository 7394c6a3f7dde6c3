// bench/tb_search_speed.cpp: what the tablebases cost the search in nodes per second. Bench-like
// depth-limited searches of random 5-man positions (the tables resolve the root and the search
// below it probes nothing) and of random 6-man positions (the root is beyond the tables, the
// positions after a capture are not), each searched with "Use Syzygy" on and off, alternately and
// from an empty table. Thread CPU time, so that other processes on the machine count less.
// Usage: tb_search_speed [syzygy folder] [depth] [positions per set]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include "bench/random_material.h"
#include "board/fen.h"
#include "engine/options.h"
#include "engine/engine.h"
#include "engine/uci.h"
#include "search/search_settings.h"
#include "search/search_thread.h"
#include "search/think.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "tablebase/tb_decode.h"
#include "tablebase/tb_files.h"
#include "tt/tt.h"

namespace {

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Totals {
    double nodes = 0, seconds = 0;
    uint64_t hits = 0;
};

void search_once(const Position& pos, int depth, bool tables, Totals& t) {
    search_settings.use_syzygy = tables;
    tt_clear();
    const double t0 = cpu_seconds();
    SearchLimits limits;
    limits.depth = depth;
    limits.quiet = true;
    think(pos, limits);
    t.seconds += cpu_seconds() - t0;
    t.nodes += double(thread_pool.threads[0].nodes.load());
    t.hits += tablebase_hits();
}

void run_set(const char* title, const char* const* materials, int count, int depth, int positions) {
    std::mt19937_64 rng(20240611);
    Totals on, off;
    for (int i = 0; i < positions; ++i) {
        const Position pos = random_position(rng, materials[i % count]);
        search_once(pos, depth, false, off);
        search_once(pos, depth, true, on);
    }
    const double nps_on = on.nodes / on.seconds, nps_off = off.nodes / off.seconds;
    std::printf("%s, %d positions at depth %d:\n", title, positions, depth);
    std::printf("  tables on : %10.0f nodes %6.2f s %9.0f nodes/s, %llu tbhits\n", on.nodes, on.seconds, nps_on,
                static_cast<unsigned long long>(on.hits));
    std::printf("  tables off: %10.0f nodes %6.2f s %9.0f nodes/s\n", off.nodes, off.seconds, nps_off);
    std::printf("  nodes/s with tables: %+.1f%%\n", 100.0 * (nps_on / nps_off - 1.0));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : std::string(TARSEL_SHARED_DATA) + "/syzygy";
    const int depth = argc > 2 ? std::atoi(argv[2]) : 14;
    const int positions = argc > 3 ? std::atoi(argv[3]) : 24;
    engine_startup(*new Engine);  // never destroyed, as in the engine itself
    tb_init(dir);
    if (tb_counters.largest < 5) {
        std::printf("no 5-man tables in %s\n", dir.c_str());
        return 1;
    }
    static const char* const Five[] = {"KRPvKR", "KQRvKR", "KBPvKB", "KRBvKR", "KQRvKQ", "KRPvKP"};
    static const char* const Six[] = {"KRPPvKR", "KRPvKRP", "KBPPvKB", "KQRvKRP", "KRBvKRP", "KRPPvKP"};
    run_set("5-man roots", Five, 6, depth, positions);
    run_set("6-man roots", Six, 6, depth, positions);
    return 0;
}
