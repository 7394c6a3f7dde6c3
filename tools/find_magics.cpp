// tools/find_magics.cpp: searches multipliers for the POPCNT build's slider indexing with the
// fixed shifts 52 (rooks) and 55 (bishops), one private sub-table per square. Prints C++
// initialisers for board/attacks_magic.cpp. Deterministic: a fixed xorshift seed.
#include <cstdio>
#include <vector>

#include "board/bitboard.h"

// A fixed nonzero seed makes every run print the same multipliers; xorshift started from zero
// would stay zero.
static uint64_t rng_state = 0x9e3779b97f4a7c15ULL;
static uint64_t next_random() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return rng_state;
}
// ANDing three draws leaves about an eighth of the bits set.
static uint64_t sparse_random() { return next_random() & next_random() & next_random(); }

static uint64_t find(Square s, Bitboard mask, const int (*dirs)[2], int shift) {
    std::vector<Bitboard> occ, att;
    Bitboard sub = 0;
    // Walks every subset of the mask: (sub - mask) & mask steps from 0 through each subset and
    // wraps back to 0 at the end.
    do {
        occ.push_back(sub);
        att.push_back(geometry::slide(s, sub, dirs));
        sub = (sub - mask) & mask;
    } while (sub);
    const size_t size = size_t(1) << (64 - shift);
    std::vector<Bitboard> used(size);
    // Stamping entries with the attempt number stands in for clearing the table before each try.
    std::vector<int> stamp(size, -1);
    for (int attempt = 0;; ++attempt) {
        const uint64_t magic = sparse_random();
        // A cheap filter that drops multipliers putting under six bits of the mask into the top
        // byte.
        if (popcount((mask * magic) >> 56) < 6) continue;
        bool ok = true;
        for (size_t i = 0; i < occ.size() && ok; ++i) {
            const size_t idx = size_t((occ[i] * magic) >> shift);
            // Two occupancies may share an index only when their attack sets match.
            if (stamp[idx] != attempt) {
                stamp[idx] = attempt;
                used[idx] = att[i];
            } else if (used[idx] != att[i]) {
                ok = false;
            }
        }
        if (ok) return magic;
    }
}

int main() {
    std::printf("// [square] rook multipliers, shift 52\n");
    // Four initialisers per line.
    for (int s = 0; s < 64; ++s) std::printf("0x%llxULL,%s", (unsigned long long)find(s, RookMask[s], geometry::RookDirs, 52), s % 4 == 3 ? "\n" : " ");
    std::printf("// [square] bishop multipliers, shift 55\n");
    for (int s = 0; s < 64; ++s) std::printf("0x%llxULL,%s", (unsigned long long)find(s, BishopMask[s], geometry::BishopDirs, 55), s % 4 == 3 ? "\n" : " ");
}
