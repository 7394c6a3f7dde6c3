// search/history.cpp: updates of a thread's histories, killers and counter moves, and the
// special moves a node hands its picker.
#include "search/history.h"

#include <cstring>

namespace {

int moving_piece(const Position& pos, Move m) { return pos.board[move_from(m)]; }

// Both rows the position carries: the one chosen by its own last move and its parent's.
template <typename Update>
void update_continuation(const Position& pos, Move m, int b, Update update) {
    const int piece = moving_piece(pos, m), to = move_to(m);
    for (ContinuationRow* row : {pos.cont_history, pos.prev_cont_history})
        if (row) (*row)[piece][to] = uint16_t(update((*row)[piece][to], b));
}

void update_butterfly(const Position& pos, Move m, int b, int (*update)(int, int)) {
    if (!pos.butterfly_history) return;
    // Indexes the piece's row by the low 12 bits of m; with no butterfly table attached the update
    // is skipped.
    int32_t& h = (*pos.butterfly_history)[moving_piece(pos, m)][m & 4095];
    h = update(h, b);
}

int32_t& capture_entry(SearchThread& t, const Position& pos, Move m) {
    // Indexed by the piece on the to-square as the third key, so an en passant capture, whose
    // target square is empty, lands in the column for no piece.
    return t.capture_history[moving_piece(pos, m)][move_to(m)][pos.board[move_to(m)]];
}

// Guards every killer access, as t.killers has MaxPly rows; counter moves and histories need no
// ply and are updated regardless.
bool ply_in_range(int ply) { return ply >= 0 && ply < MaxPly; }

}  // namespace

void reset_histories(SearchThread& t) {
    for (auto& row : t.butterfly_history)
        for (int32_t& h : row) h = HistoryNeutral;
    for (auto& piece : t.capture_history)
        for (auto& to : piece)
            for (int32_t& c : to) c = CaptureHistoryNeutral;
    for (auto& row : t.continuation_history)
        for (auto& piece : row)
            for (uint16_t& h : piece) h = HistoryNeutral;
}

void clear_killers_and_counters(SearchThread& t) {
    std::memset(t.killers, 0, sizeof(t.killers));
    std::memset(t.counter_moves, 0, sizeof(t.counter_moves));
}

void continuation_bonus(const Position& pos, Move m, int b) { update_continuation(pos, m, b, history_bonus); }
void continuation_malus(const Position& pos, Move m, int b) { update_continuation(pos, m, b, history_malus); }

void quiet_history_bonus(const Position& pos, Move m, int butterfly_b, int cont_b) {
    update_butterfly(pos, m, butterfly_b, history_bonus);
    continuation_bonus(pos, m, cont_b);
}
void quiet_history_malus(const Position& pos, Move m, int butterfly_b, int cont_b) {
    update_butterfly(pos, m, butterfly_b, history_malus);
    continuation_malus(pos, m, cont_b);
}

void capture_history_bonus(SearchThread& t, const Position& pos, Move m, int b) {
    int32_t& c = capture_entry(t, pos, m);
    c = capture_bonus(c, b);
}
void capture_history_malus(SearchThread& t, const Position& pos, Move m, int b) {
    int32_t& c = capture_entry(t, pos, m);
    c = capture_malus(c, b);
}

void record_quiet_cutoff(SearchThread& t, const Position& pos, int ply, Move m) {
    m &= MoveWordMask;
    // The counter move is stored before the ply check, so a cut-off past MaxPly still teaches the
    // reply to the previous move; it is keyed by side to move, the moved piece type and the
    // previous move's low 12 bits.
    t.counter_moves[side_to_move(pos)][pos.moved_type % 7][pos.last_move & 4095] = int32_t(m);
    if (!ply_in_range(ply)) return;
    int32_t* k = t.killers[ply];
    // Killers [A, B] cut off by C become [C, A]; a second cut-off by A leaves [A, B] unchanged, so
    // both slots never hold the same move through this path.
    if (k[0] != int32_t(m)) k[1] = k[0], k[0] = int32_t(m);
}

void record_check_cutoff(SearchThread& t, int ply, Move m) {
    // Slot 2 belongs to in-check cut-offs only, so it never pushes down the quiet killers in slots
    // 0 and 1.
    if (ply_in_range(ply)) t.killers[ply][2] = int32_t(m & MoveWordMask);
}

void record_tt_cutoff(SearchThread& t, const Position& pos, int ply, Move m, int butterfly_b, int cont_b) {
    record_quiet_cutoff(t, pos, ply, m);
    if (!pos.in_check) quiet_history_bonus(pos, m, butterfly_b, cont_b);
}

Move counter_move_of(const SearchThread& t, const Position& pos) {
    // Without a previous move there is nothing to answer, so 0 is returned and the table is not
    // read.
    if (pos.moved_type == 0 || pos.last_move == 0) return 0;
    return Move(t.counter_moves[side_to_move(pos)][pos.moved_type % 7][pos.last_move & 4095]);
}

SpecialMoves special_moves(const SearchThread& t, const Position& pos, int ply) {
    const Move counter = counter_move_of(t, pos);
    if (!ply_in_range(ply)) return {0, 0, counter};
    const int32_t* k = t.killers[ply];
    // In check the picker tries the last in-check cut-off first, then the quiet killer 1.
    if (pos.in_check) return {Move(k[2]), Move(k[0]), counter};
    return {Move(k[0]), Move(k[1]), counter};
}

// Plies past the table's end have no killers to clear.
void clear_grandchild_killers(SearchThread& t, int ply) {
    // Also skipped when ply + 2 is negative.
    if (!ply_in_range(ply + 2)) return;
    t.killers[ply + 2][0] = 0;
    t.killers[ply + 2][1] = 0;
}
