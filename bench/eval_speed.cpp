// bench/eval_speed.cpp: full static evaluations per second over a fixed set of varied positions
// (random legal walks from opening, middle-game and ending positions), with the whole-evaluation
// cache bypassed so every call runs every term. Reported twice: with the pawn and material
// hashes warm, as the search mostly sees them, and with every cache cold.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "engine/option_vars.h"
#include "eval/eval_tables.h"
#include "eval/evaluate.h"
#include "eval/king_safety.h"
#include "eval/material.h"
#include "search/search_thread.h"

namespace {

const char* const Starts[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/pp1bbppp/2np1n2/4p3/4P3/1NN1B3/PPP1BPPP/R2Q1RK1 w - - 6 10",
    "r1bq1rk1/ppp1npbp/3p1np1/3Pp3/2P1P3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 1 9",
    "2kr3r/pppq1ppp/2n1bn2/2b1p3/4P3/2NP1N2/PPPBBPPP/R2Q1RK1 w - - 5 9",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4rrk1/pp1n2pp/2p1qp2/3p4/3P4/2PBPQ2/P4PPP/R4RK1 w - - 0 18",
    "r3kb1r/1p1n1ppp/p2pbn2/4p3/4P3/1NN1BP2/PPPQ2PP/2KR1B1R b kq - 3 10",
    "2r3k1/5ppp/p3p3/1p1pP3/3P4/P3K3/1P3PPP/2R5 b - - 0 28",
    "5rk1/p4ppp/1p6/2pP4/2P5/1P3N2/P4PPP/5RK1 w - - 0 24",
    "6k1/1q3pp1/p3p2p/1p2P3/3Q4/P6P/1P3PP1/6K1 w - - 0 33",
    "8/pp3kpp/2p1p3/3p4/3P4/2P1P3/PP3KPP/8 w - - 0 30",
    "4r1k1/1p3pp1/p1p4p/2P1n3/1P2P3/P3BP2/5KPP/3R4 b - - 0 30",
};

std::vector<Position> bench_positions(SearchThread& caches) {
    std::mt19937 rng(12345);
    std::vector<Position> out;
    for (const char* start : Starts)
        for (int walk = 0; walk < 8; ++walk) {
            Position pos;
            std::memset(&pos, 0, sizeof pos);
            set_position(pos, start);
            for (int ply = 0; ply < 40; ++ply) {
                Move list[MaxMoves];
                const int n = generate_all(pos, list);
                Position children[MaxMoves];
                int legal = 0;
                for (int i = 0; i < n; ++i)
                    if (make_move(pos, children[legal], list[i] & 0xffff)) ++legal;
                if (legal == 0) break;
                pos = children[rng() % legal];
                pos.previous = nullptr;
                if (ply % 4 != 3) continue;  // every fourth ply: about 1100 positions, 370 KB
                Position kept = pos;
                kept.psq = psq_sum(kept);
                kept.phase = int16_t(phase_sum(kept));
                kept.eval_cache = caches.eval_cache;
                kept.pawn_hash = caches.pawn_hash;
                kept.mat_hash = caches.mat_hash;
                out.push_back(kept);
            }
        }
    return out;
}

// Processor time of this thread: the machine is shared, and wall time would count the waits.
double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// Wall time, reported beside processor time so a reader can see how much the waits cost.
double wall_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Rate {
    double cpu, wall;  // evaluations per second of processor time and of wall time
};

// Evaluations per second over rounds passes of the set; cold also empties the pawn and
// material entries before each call.
Rate run(const std::vector<Position>& positions, int rounds, bool cold, long long& checksum) {
    const double t0 = cpu_seconds(), w0 = wall_seconds();
    for (int r = 0; r < rounds; ++r)
        for (const Position& pos : positions) {
            pos.eval_cache[pos.key & eval_context.eval_cache_mask].key = 0;
            if (cold) {
                pos.pawn_hash[pos.pawn_key & eval_context.pawn_hash_mask].key = 0;
                pos.mat_hash[pos.material_key & (MaterialHashSize - 1)].key = 0;
            }
            checksum += evaluate(pos, -35000, 35000);
        }
    const double evaluations = double(rounds) * double(positions.size());
    return {evaluations / (cpu_seconds() - t0), evaluations / (wall_seconds() - w0)};
}

}  // namespace

int main() {
    init_board_tables();
    build_fixed_eval_tables();
    build_recognisers();
    rebuild_king_safety(eval_settings.king_safety);
    eval_settings.contempt = 0;
    // Small caches: the bench measures the terms, not the memory latency of a 512 MB table.
    eval_settings.table_memory = 8;
    static SearchThread caches;
    allocate_eval_tables(caches, 1);

    const std::vector<Position> positions = bench_positions(caches);
    long long checksum = 0;
    run(positions, 2, false, checksum);  // warm the tables and the branch predictors
    const Rate warm = run(positions, 800, false, checksum);
    const Rate cold = run(positions, 200, true, checksum);
    std::printf("eval_speed (%s): %zu positions, checksum %lld\n", uses_bmi2() ? "bmi2" : "popcnt",
                positions.size(), checksum);
    std::printf("full evaluations per second (CPU time / wall time)\n");
    std::printf("  pawn and material hashes warm: %9.0f / %9.0f\n", warm.cpu, warm.wall);
    std::printf("  every cache cold:              %9.0f / %9.0f\n", cold.cpu, cold.wall);
    return 0;
}
