#pragma once
// board/ordering.h: the ordering scores the generators write into bits 16-31 of move words,
// read from the owning thread's history tables. Before a thread pool exists (perft and the
// "position" command at start-up) the table pointers are null and every score reads as 0.
#include "board/position.h"
#include "board/thread_tables.h"

// [piece type] -> value a capture of that piece adds to its ordering score.
inline constexpr int CaptureOrderValue[8] = {0, 600, 2210, 2340, 3900, 7439, 9939, 0};

// Continuation rows of this position plus the butterfly entry; a missing table adds nothing.
inline int history_sum_of(const Position& pos, Piece p, Square from, Square to) {
    int sum = 0;
    if (pos.cont_history) sum += (*pos.cont_history)[p][to];
    if (pos.butterfly_history) sum += (*pos.butterfly_history)[p][from * 64 + to];
    if (pos.prev_cont_history) sum += (*pos.prev_cont_history)[p][to];
    return sum;
}

// The three history rows of one moving piece, with a zero row standing in for a missing table,
// so that the generators score each move of the piece with three loads and two adds.
struct QuietRows {
    const uint16_t* cont;
    const uint16_t* prev;
    const int32_t* butterfly;  // [from * 64 + to]
};
inline constexpr uint16_t ZeroContinuationRow[64] = {};
inline constexpr int32_t ZeroButterflyRow[4096] = {};

inline QuietRows quiet_rows(const Position& pos, Piece p) {
    return {pos.cont_history ? (*pos.cont_history)[p] : ZeroContinuationRow,
            pos.prev_cont_history ? (*pos.prev_cont_history)[p] : ZeroContinuationRow,
            pos.butterfly_history ? (*pos.butterfly_history)[p] : ZeroButterflyRow};
}

// The history sum of a move of the rows' piece / 4 in bits 16-31: the two low bits cleared,
// then shifted by 14.
inline Move quiet_score(const QuietRows& r, Square from, Square to) {
    return Move((r.cont[to] + r.butterfly[from * 64 + to] + r.prev[to]) & ~3) << 14;
}

inline Move quiet_score(const Position& pos, Piece p, Square from, Square to) {
    return quiet_score(quiet_rows(pos, p), from, to);
}

// [moving piece][to][captured piece] of the owning thread, 0 without a thread pool.
inline int capture_history_of(const Position& pos, Piece mover, Square to, Piece captured) {
    const ThreadTables* const t = thread_tables[pos.thread_id];
    return t ? t->capture_history[mover][to][captured] : 0;
}
