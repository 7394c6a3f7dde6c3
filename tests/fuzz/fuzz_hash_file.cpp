// tests/fuzz/fuzz_hash_file.cpp: feeds a hash file's bytes to "Load Hash from File" and lets a
// short search run on what it loaded. A hash file is the raw image of the transposition table,
// and the search trusts a table entry only as far as it tests it: a move from the table must be
// checked before it is played, a score or depth from another session must not lead anywhere
// strange. The file may come from an older build, another machine, or a disk that lost half of it.
//
// The table is made small (64 clusters, a 3072-byte file) through the allocator hook the tests
// use to refuse allocations: the table then halves until it fits, as it does on a machine short
// of memory. The input is fitted to the table's length (cut, or padded with zero bytes), so
// every input gets past the size check into the table; refusals of a wrong size are a plain
// comparison the unit tests cover. The byte after the table's length, if there is one, picks
// the root among a few (the start by default). After the load a search to depth 5 (at most a
// few thousand nodes) runs from that root on one thread, as "go" would run it straight after
// the load, and the move it plays must be legal.
//
// Seeds are tables saved after searching those roots, each followed by its root's number: with
// TARSEL_FUZZ_SAVE_TABLE=<prefix> in the environment, the target saves its input's table after
// the search as <prefix>-<root>, that byte included; run it on an empty input per root number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "fuzz_support.h"
#include "search/think.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "support/search_fixture.h"
#include "tt/hash_file.h"
#include "tt/tt.h"

namespace {

constexpr uint64_t TableClusters = 64;
constexpr int SearchDepth = 5;
constexpr uint64_t SearchNodes = 4000;  // a safety net; depth 5 ends sooner from these roots

// clang-format off
constexpr const char* Roots[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",  // castling, pins, promotions near
    "8/2P5/8/3k4/8/8/5Kp1/8 b - -",                                     // both sides promote
    "4k3/8/8/8/8/8/3q4/4K3 w - -",                                      // in check, few replies
};
// clang-format on

// The search's table allocation succeeds only at the fuzz table's size or below.
void* small_table_allocator(size_t bytes) {
    return bytes <= TableClusters * sizeof(TTCluster) + 63 ? std::calloc(1, bytes) : nullptr;
}

bool is_legal_text(const Position& pos, const char* text) {
    Move list[MaxMoves];
    const int n = generate_all(pos, list);
    for (int i = 0; i < n; ++i) {
        const Move m = list[i] & 0xffff;
        Position child;
        if (move_to_text(m) == text && make_move(pos, child, m)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_search();
    // The smallest evaluation caches: every search starts by clearing them.
    eval_settings.table_memory = 1;
    set_thread_count();
    void* (*const normal)(size_t) = hash_table.allocator;
    hash_table.allocator = small_table_allocator;
    tt_allocate(1);
    hash_table.allocator = normal;
    if (hash_table.cluster_count != TableClusters) invariant_failed("the small table did not come out at 64 clusters");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = scratch_dir() + "/table.hash";
    std::vector<uint8_t> file(hash_table.bytes, 0);
    std::memcpy(file.data(), data, size < hash_table.bytes ? size : hash_table.bytes);
    if (!write_file(path, file.data(), file.size())) return 0;
    const uint8_t r = size > hash_table.bytes ? uint8_t(data[hash_table.bytes] % (sizeof Roots / sizeof Roots[0])) : 0;

    Position root;
    if (!set_position(root, Roots[r])) invariant_failed("a root position is refused");
    fresh_search_state();
    hash_file_load(path);
    // As "go" does after a load: the loaded entries count as this search's own.
    if (take_hash_loaded_flag()) hash_table.last_root_key = root.key;
    SearchLimits limits = depth_limits(SearchDepth);
    limits.nodes = SearchNodes;
    const SearchResult result = think(root, limits);
    expect(is_legal_text(root, move_to_text(result.best).c_str()), "the search plays an illegal move after a load");

    if (const char* prefix = std::getenv("TARSEL_FUZZ_SAVE_TABLE")) {
        const std::string seed = std::string(prefix) + "-" + std::to_string(r);
        if (hash_file_save(seed)) {
            std::FILE* f = std::fopen(seed.c_str(), "ab");
            if (f) std::fputc(r, f), std::fclose(f);
        }
    }
    return 0;
}
