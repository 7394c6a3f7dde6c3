// bench/book_speed.cpp: microseconds per opening-book probe on a large real book (Debian's
// gnuchess-book, 180,000 entries), over positions along book lines and just past them, so both
// hits (binary search, run, legal-move check) and misses are timed. Says "skipped" without it.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "book/book.h"

namespace {

// Read once by main: book_open takes it, and the skip message and the report line print it.
constexpr const char* BookPath = "/usr/share/games/gnuchess/book.bin";

// Counts only this thread's processor time, with seconds and nanoseconds joined into one double,
// so time spent descheduled is left out.
double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// Monotonic clock: setting the system clock during the run cannot move it.
double wall_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// Games that follow the book while it answers, then a few random legal moves.
std::vector<Position> bench_positions(const Book& book) {
    // Fixed seeds give the same position set on every run with the same book: rng picks the moves
    // off the book, and pick is the random state book_probe uses to choose among book moves.
    std::mt19937 rng(2024);
    BookRandom pick;
    book_random_seed(pick, 2024);
    std::vector<Position> out;
    for (int game = 0; game < 60; ++game) {
        Position pos;
        // Every field starts at zero before set_position fills in the start position.
        std::memset(&pos, 0, sizeof pos);
        set_position(pos, StartFen);
        int off_book = 0;
        // Each position is stored before its move is chosen, so the set holds the book positions
        // and the off-book ones. A game ends after 60 plies or once four probes in total have
        // missed, and the position after the fourth miss is not stored. That gives at most 60 × 60
        // = 3600 positions.
        for (int ply = 0; ply < 60 && off_book < 4; ++ply) {
            out.push_back(pos);
            // A zero move means the book has no answer here.
            Move m = book_probe(book, pos, BookSettings{}, pick);
            if (!m) {
                ++off_book;
                Move list[MaxMoves];
                const int n = generate_all(pos, list);
                Move legal[MaxMoves];
                int count = 0;
                Position child;
                for (int i = 0; i < n; ++i)
                    if (make_move(pos, child, list[i] & 0xffff)) legal[count++] = list[i] & 0xffff;
                // No legal move (mate or stalemate) ends this game early.
                if (count == 0) break;
                m = legal[rng() % unsigned(count)];
            }
            Position child;
            make_move(pos, child, m);
            // The child gets its check flag, and its previous link is cleared, so no stored copy
            // points back at pos, which the next ply overwrites.
            child.in_check = king_attacked(child, side_to_move(child));
            child.previous = nullptr;
            pos = child;
        }
    }
    return out;
}

}  // namespace

int main() {
    init_board_tables();
    Book book;
    // If the open fails, book.file stays null, which the next line turns into a skip with exit
    // status 0.
    book_open(book, BookPath, 1000);
    if (!book.file) {
        std::printf("book_speed: skipped, %s not found (apt-get install gnuchess-book)\n", BookPath);
        return 0;
    }
    std::fseek(book.file, 0, SEEK_END);
    // Entries are 16 bytes each, so a 2,880,000-byte file gives 180,000.
    const long entries = std::ftell(book.file) / 16;

    const std::vector<Position> positions = bench_positions(book);
    BookRandom rng;
    book_random_seed(rng, 1);
    int hits = 0;
    // An untimed pass with its own generator: it counts the positions that get a book move, and it
    // makes every probe once before the clocks start.
    for (const Position& pos : positions) hits += book_probe(book, pos, BookSettings{}, rng) != 0;

    constexpr int Rounds = 40;
    // The returned moves are summed and printed, so the timed calls' results are used.
    long long checksum = 0;
    const double c0 = cpu_seconds(), w0 = wall_seconds();
    for (int r = 0; r < Rounds; ++r)
        for (const Position& pos : positions) checksum += book_probe(book, pos, BookSettings{}, rng);
    // For example, 2000 positions × 40 rounds give 80,000 probes, and 0.4 s of CPU time then gives
    // 1e6 × 0.4 / 80,000 = 5 µs a probe.
    const double probes = double(Rounds) * double(positions.size());
    const double cpu_us = 1e6 * (cpu_seconds() - c0) / probes, wall_us = 1e6 * (wall_seconds() - w0) / probes;

    std::printf("book_speed: %s, %ld entries; %zu positions, %d in the book; checksum %lld\n", BookPath, entries,
                positions.size(), hits, checksum);
    std::printf("microseconds per probe (CPU time / wall time): %.2f / %.2f\n", cpu_us, wall_us);
    book_close(book);
    return 0;
}
