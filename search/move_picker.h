#pragma once
// search/move_picker.h: the staged move picker. One lives on the stack of every search node.
#include <cstdint>

#include "board/bitboard.h"
#include "board/position.h"

struct MovePicker {
    const Position* position;
    int32_t mode;
    int32_t stage_index;
    int32_t stage;
    int32_t end;
    int32_t cursor;
    int32_t tt_move, killer1, killer2, counter_move;
    Move* list;
    Move moves[MaxMoves];
    Move deferred[MaxMoves];
    int32_t deferred_count;
    Move returned[6];
    int32_t returned_count;
    int32_t side;
    int32_t depth;
    uint8_t defer_bad;
    uint8_t attacks_known;    // enemy_attacks and pin_lines are filled on the first test of a move
    Bitboard enemy_attacks;   // squares the opponent attacks with the current occupancy
    Bitboard pin_lines;       // squares between the enemy king and the side's sliders on its lines
};

// No enemy piece attacks the move's target, even through its from-square (needs the attack map).
inline bool clear_of_attacks(const MovePicker& mp, Move m) {
    const Square from = move_from(m), to = move_to(m);
    if (mp.enemy_attacks & bit(to)) return false;
    return !(mp.enemy_attacks & bit(from)) || !(QueenLines[from] & bit(to));
}

// Fills the caller's fields and resets the cursor state.
void picker_start(MovePicker& mp, const Position& pos, int mode, int depth, Move tt_move, Move killer1,
                  Move killer2, Move counter_move);
// The picker's full loop: stages, put-back tests and returned moves.
Move next_move_slow(MovePicker& mp);

// Most calls hand out the next listed move at once: nothing was returned earlier, and either
// the stage puts nothing back or the move's squares are clear of the opponent's attacks. That
// case returns here, inline in the caller's move loop, without entering the full loop.
inline Move next_move(MovePicker& mp) {
    if (mp.cursor < mp.end && !mp.returned_count) {
        const Move m = mp.list[mp.cursor] & 0xffff;
        if (!mp.defer_bad || (mp.attacks_known && clear_of_attacks(mp, m))) {
            ++mp.cursor;
            return m;
        }
    }
    return next_move_slow(mp);
}
Move next_move_qs(MovePicker& mp);
int history_sum(const Position& pos, Move m);
