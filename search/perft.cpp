// search/perft.cpp: leaf counts of the legal move tree. It walks the same path as the search:
// the picker's plain mode hands out the pseudo-legal moves and make_move filters them.
#include "search/perft.h"

#include <cstdio>
#include <ctime>

#include "board/copy_make.h"
#include "search/move_picker.h"

uint64_t perft(const Position& pos, int depth) {
    MovePicker picker;
    // Depth 20 in half-plies: deep enough that the picker runs every stage it has.
    picker_start(picker, pos, PickerMode::Plain, 20, 0, 0, 0, 0);
    Position child;
    uint64_t leaves = 0;
    for (Move m = next_move(picker); m; m = next_move(picker)) {
        // make_move's body inlined: at the leaves it is most of the work.
        if (!copy_make(pos, child, m)) continue;
        if (depth <= 1) {
            ++leaves;
            continue;
        }
        const int side = side_to_move(child);
        child.in_check = square_attacked(child, lsb(child.pieces[side][King]), side ^ 1);
        leaves += perft(child, depth - 1);
    }
    return leaves;
}

namespace {
uint64_t nanoseconds_now() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return uint64_t(t.tv_sec) * 1000000000ULL + uint64_t(t.tv_nsec);
}
}  // namespace

void perft_command(const Position& pos, int depth) {
    const uint64_t start = nanoseconds_now();
    const uint64_t leaves = perft(pos, depth);
    const uint64_t elapsed = nanoseconds_now() - start;
    const double seconds = double(elapsed ? elapsed : 1) / 1000000000.0;
    std::printf("%llu, MNPS=%f\n", static_cast<unsigned long long>(leaves), double(leaves) / seconds / 1000000);
    std::fflush(stdout);
}
