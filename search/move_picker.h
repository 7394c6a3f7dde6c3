#pragma once
// search/move_picker.h: the staged move picker. One lives on the stack of every search node.
#include <cstdint>

#include "board/bitboard.h"
#include "board/position.h"

// What a stage hands out. Each stage generates its class of moves only when the previous one is
// spent.
enum class PickerStage : int32_t {
    None = 0,           // before the first stage
    TTMove = 1,         // the table move, if it is pseudo-legal here
    Captures = 2,       // captures and promotions; losing ones are put back
    Killer1 = 3,        // the killers and the counter move, while still quiet moves here
    Killer2 = 4,
    Counter = 5,
    Quiets = 6,         // quiet moves by history; deep nodes put back those onto unsafe squares
    Evasions = 7,       // every answer to a check; losing ones are put back
    Checks = 8,         // quiet checks; losing ones are put back
    Pushes = 9,         // pawn pushes to the sixth and seventh ranks; losing ones are put back
    PutBack = 10,       // the moves earlier stages put back, in the order they were met
    End = 11,
    ChecksKeep = 12,    // quiet checks, nothing put back
    CapturesKeep = 13,  // captures and promotions, nothing put back
    PushesKeep = 14,    // pawn pushes, nothing put back
    QueenChecks = 15,   // queen moves that give check from squares the enemy cannot easily cover
};

// Which row of stages a picker runs.
enum class PickerMode : int32_t {
    Plain = 0,               // every move: table move, captures, killers, counter, quiets, put-back
    Evasions = 4,            // in check: table move, evasions, put-back
    Futile = 5,              // a futile node: table move, captures, checks, pushes
    FutilePutBack = 6,       // the same, then the put-back moves
    QsCaptures = 7,          // quiescence: table move and captures
    QsChecks = 10,           // quiescence at its first ply: captures, quiet checks, pushes
    QsQueenChecks = 11,      // quiescence at its first ply far below alpha: captures, queen checks
    FutileKillers = 12,      // a futile node near beta: captures, killer 1, counter, checks, pushes
    FutileKillersPutBack = 13,  // the same, then the put-back moves
};

struct MovePicker {
    const Position* position;
    PickerMode mode;
    int32_t stage_index;
    PickerStage stage;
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
void picker_start(MovePicker& mp, const Position& pos, PickerMode mode, int depth, Move tt_move, Move killer1,
                  Move killer2, Move counter_move);
// The picker's full loop: stages, put-back tests and returned moves.
Move next_move_slow(MovePicker& mp);

// Most calls hand out the next listed move at once: nothing was returned earlier, and either
// the stage puts nothing back or the move's squares are clear of the opponent's attacks. That
// case returns here, inline in the caller's move loop, without entering the full loop.
inline Move next_move(MovePicker& mp) {
    if (mp.cursor < mp.end && !mp.returned_count) {
        const Move m = mp.list[mp.cursor] & MoveWordMask;
        if (!mp.defer_bad || (mp.attacks_known && clear_of_attacks(mp, m))) {
            ++mp.cursor;
            return m;
        }
    }
    return next_move_slow(mp);
}
Move next_move_qs(MovePicker& mp);
int history_sum(const Position& pos, Move m);
