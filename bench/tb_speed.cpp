// bench/tb_speed.cpp: tablebase probes per second on random 5-man positions with every file
// already mapped: tb_wdl over all 5-man tables of the folder (capture search included), and
// tb_dtz over the tables that have their distance files. 100000 positions spread over some
// 90 MB of tables mostly miss the caches; the same probes over 1000 positions show the cost
// without the memory latency. Usage: tb_speed [syzygy folder].
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <random>
#include <string>
#include <vector>

#include "bench/random_material.h"
#include "board/attacks.h"
#include "board/fen.h"
#include "tablebase/tb_decode.h"
#include "tablebase/tb_files.h"
#include "tablebase/tb_probe.h"

namespace {

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// Names of the 5-man tables in the folder with the given extension.
std::vector<std::string> five_man_tables(const std::string& dir, const char* extension) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string f = e->d_name;
            if (f.size() == 6 + 5 && f.compare(6, 5, extension) == 0) names.push_back(f.substr(0, 6));
        }
        closedir(d);
    }
    return names;
}

struct Rate {
    double per_second;
    double lookups;  // table lookups per probe (the capture search makes several)
    long long checksum;
    int failed;
};

template <class Probe>
Rate measure(const std::vector<Position>& positions, int rounds, Probe probe) {
    long long sum = 0;
    int failed = 0;
    for (const Position& p : positions) probe(p, sum, failed);  // maps every file first
    sum = failed = 0;
    const uint64_t hits = tablebase_hits();
    const double t0 = cpu_seconds();
    for (int r = 0; r < rounds; ++r)
        for (const Position& p : positions) probe(p, sum, failed);
    const double probes = double(rounds) * double(positions.size());
    return {probes / (cpu_seconds() - t0), double(tablebase_hits() - hits) / probes, sum, failed / rounds};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : TARSEL_SHARED_DATA "/syzygy";
    init_board_tables();
    tb_init(dir);
    const std::vector<std::string> wdl_tables = five_man_tables(dir, ".rtbw"), dtz_tables = five_man_tables(dir, ".rtbz");
    if (wdl_tables.empty()) {
        std::printf("tb_speed: no 5-man tables in %s\n", dir.c_str());
        return 1;
    }
    std::mt19937_64 rng(1);
    std::vector<Position> wdl_positions, dtz_positions;
    for (int i = 0; i < 100000; ++i) wdl_positions.push_back(random_position(rng, wdl_tables[i % wdl_tables.size()]));
    for (int i = 0; i < 20000 && !dtz_tables.empty(); ++i)
        dtz_positions.push_back(random_position(rng, dtz_tables[i % dtz_tables.size()]));

    auto wdl_probe = [](const Position& p, long long& sum, int& failed) {
        int success;
        sum += tb_wdl(p, success);
        failed += success == 0;
    };
    auto dtz_probe = [](const Position& p, long long& sum, int& failed) {
        int success;
        sum += tb_dtz(p, success);
        failed += success == 0;
    };
    const Rate wdl = measure(wdl_positions, 5, wdl_probe);
    const Rate dtz = measure(dtz_positions, 2, dtz_probe);
    const std::vector<Position> few_wdl(wdl_positions.begin(), wdl_positions.begin() + 1000);
    const std::vector<Position> few_dtz(dtz_positions.begin(), dtz_positions.begin() + 1000);
    const Rate wdl_hot = measure(few_wdl, 500, wdl_probe);
    const Rate dtz_hot = measure(few_dtz, 100, dtz_probe);
    std::printf("tb_speed (%s): %zu WDL positions from %zu tables, %zu DTZ positions from %zu tables\n",
                uses_bmi2() ? "bmi2" : "popcnt", wdl_positions.size(), wdl_tables.size(), dtz_positions.size(),
                dtz_tables.size());
    std::printf("probes per second, one thread, CPU time (table lookups per probe)\n");
    std::printf("  tb_wdl, 100000 positions: %9.0f (%.2f)  checksum %lld, failed %d\n", wdl.per_second, wdl.lookups,
                wdl.checksum, wdl.failed);
    std::printf("  tb_dtz,  20000 positions: %9.0f (%.2f)  checksum %lld, failed %d\n", dtz.per_second, dtz.lookups,
                dtz.checksum, dtz.failed);
    std::printf("  tb_wdl,   1000 positions: %9.0f (%.2f)\n", wdl_hot.per_second, wdl_hot.lookups);
    std::printf("  tb_dtz,   1000 positions: %9.0f (%.2f)\n", dtz_hot.per_second, dtz_hot.lookups);
    return 0;
}
