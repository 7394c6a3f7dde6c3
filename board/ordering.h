#pragma once
// board/ordering.h: the ordering scores the generators write into bits 16-31 of move words,
// read from the owning thread's history tables. Before a thread pool exists (perft and the
// "position" command at start-up) the table pointers are null and every score reads as 0.
#include "board/position.h"
#include "search/search_thread.h"

// [piece type] -> value a capture of that piece adds to its ordering score.
inline constexpr int CaptureOrderValue[8] = {0, 600, 2210, 2340, 3900, 7439, 9939, 0};

// Continuation rows of this position plus the butterfly entry; a missing table adds nothing.
inline int history_sum_of(const Position& pos, Piece p, Square from, Square to) {
    int sum = 0;
    if (pos.cont_history) sum += (*pos.cont_history)[p][to];
    if (pos.history) sum += (*pos.history)[p][from * 64 + to];
    if (pos.prev_cont_history) sum += (*pos.prev_cont_history)[p][to];
    return sum;
}

// The sum / 4 in bits 16-31: the two low bits cleared, then shifted by 14.
inline Move quiet_score(const Position& pos, Piece p, Square from, Square to) {
    return Move(history_sum_of(pos, p, from, to) & ~3) << 14;
}

// [moving piece][to][captured piece] of the owning thread, 0 without a thread pool.
inline int capture_history_of(const Position& pos, Piece mover, Square to, Piece captured) {
    return search_threads ? search_threads[pos.thread_id].capture_history[mover][to][captured] : 0;
}
