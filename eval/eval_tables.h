#pragma once
// eval/eval_tables.h: piece-square values and the other tables the evaluation builds from
// the options, at start-up and after every effective option change. The search's quiescence
// reads phase_tables.capture_value from here too.
#include <array>
#include <cstdint>

#include "board/psq.h"
#include "board/types.h"

// Phase of a full board (knight 3, bishop 4, rook 8, queen 18); promotions can push the
// position's phase above it, so every phase-indexed table is read at min(phase, PhaseFull).
constexpr int PhaseFull = 96;

// PSQ ([colour][type][square]) is declared with the board, whose make_move keeps its running
// sum; the values are the evaluation's and are filled here.
struct PhaseTables {
    // [phase 0..96][captured type 0..6]: what the quiescence search expects a capture to win;
    // type 0 (a quiet move) 75, a king 10000.
    int32_t capture_value[PhaseFull + 1][7];
    // [phase 0..96]: 0.95 + phase / 480 as a float; material counts for more with pieces on board.
    float material_scale[PhaseFull + 1];
};
extern PhaseTables phase_tables;

// [phase 0..96], millipawns: the side to move's bonus, larger in the middle game.
inline constexpr std::array<int32_t, PhaseFull + 1> Tempo = [] {
    std::array<int32_t, PhaseFull + 1> t{};
    for (int p = 0; p <= PhaseFull; ++p) t[p] = (2496 + 91 * p + 48) / 96;
    return t;
}();
static_assert(Tempo[0] == 26 && Tempo[18] == 43 && Tempo[48] == 72 && Tempo[96] == 117);

// [pawn file span 0..8], millipawns per 12288 of the leading side's score and the missing phase:
// pawns crowded on few files are hard to convert, pawns on both wings easy.
inline constexpr int32_t SpanDraw[9] = {12, 10, 8, 6, 4, 2, 0, -2, -4};
// [white pawns blocked by black pawns 0..8]: locked pawn chains make the position drawish.
inline constexpr float RamScale[9] = {1.0f, 1.0f, 0.95f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f};
// [pawn file span 0..8], endgame lane in millipawns: late in the game spread pawns are worth more.
inline constexpr int32_t SpanEndgame[9] = {-32, -30, -24, -14, 0, 18, 36, 54, 72};

// The fixed tables (phase_tables.material_scale, PSQ, phase_tables.capture_value). They are also filled when the program
// loads, so code that never runs start-up still sees the real values.
void build_fixed_eval_tables();
// The tables that follow the options and the search mode: the king-safety weights ("King
// Safety", or 72 for the Monte-Carlo search) and the positional weights ("Dynamism" and the
// thread count). The search's mode builder calls it; call it only while no search runs.
void build_mode_eval_tables(bool mcts, int threads);
