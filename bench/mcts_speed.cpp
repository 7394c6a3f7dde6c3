// bench/mcts_speed.cpp: the Monte-Carlo search's speed: completed visits (playouts) and tree
// nodes per second over a few opening, middle-game and ending positions, one fixed-time search
// each ("go movetime"), with the default 128 MB tree. Usage: mcts_speed [seconds] [threads].
#include <cstdio>
#include <cstdlib>

#include "board/fen.h"
#include "engine/engine.h"
#include "engine/uci.h"
#include "mcts/driver.h"
#include "search/search_settings.h"
#include "search/think.h"
#include "search/time_manager.h"

namespace {

const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4r1k1/1p3pp1/p1p4p/2P1n3/1P2P3/P3BP2/5KPP/3R4 b - - 0 30",
    "8/pp3kpp/2p1p3/3p4/3P4/2P1P3/PP3KPP/8 w - - 0 30",
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    engine_startup(*new Engine);  // never destroyed, as in the engine itself
    search_settings.threads = threads;
    search_settings.use_mcts = 1;
    uint64_t all_visits = 0, all_nodes = 0;
    double all_time = 0;
    for (const char* fen : Positions) {
        Position root;
        if (!set_position(root, fen)) return 1;
        SearchLimits limits;
        limits.movetime = seconds;
        limits.target = seconds;
        think(root, limits);
        const double elapsed = now_seconds() - search_state.timing.clock.start;
        const uint64_t visits = tree_root()->visits - 3;  // the root starts at 3
        const uint64_t nodes = mcts_state.tree_nodes.load();
        std::fprintf(stderr, "%-72s %8.0f visits/s %8.0f nodes/s\n", fen, visits / elapsed, nodes / elapsed);
        all_visits += visits;
        all_nodes += nodes;
        all_time += elapsed;
    }
    std::fprintf(stderr, "threads %d, %.1f s a position: %.0f visits/s, %.0f tree nodes/s\n", threads, seconds,
                 all_visits / all_time, all_nodes / all_time);
    return 0;
}
