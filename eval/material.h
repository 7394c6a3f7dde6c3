#pragma once
// eval/material.h: the material evaluation (an imbalance formula over the piece counts, cached
// per thread in mat_hash) and the recogniser table of known endgame signatures.
#include <cstdint>

#include "board/position.h"

// An endgame that needs the piece placement: returns a white-relative value in millipawns and
// sets the scale factor. It finds the strong side itself, so one function serves both colours.
using EndgameFunction = int (*)(const Position& pos, float& scale);

struct Recogniser {
    uint64_t key;  // full material_key of the signature; 0 in an empty slot
    int32_t value;  // white-relative, millipawns
    float scale;
    EndgameFunction function;  // replaces value and scale when set
};
constexpr int RecogniserSlots = 65536;  // index material_key & 0xffff
// [material_key & 0xffff]
extern Recogniser Recognisers[RecogniserSlots];

struct RecogniserRow {
    const char* text;  // signature: B/C light/dark bishop, N P Q R; lower case for Black
    int32_t value;
    float scale;
    EndgameFunction function;
};
constexpr int RecogniserRowCount = 126;
extern const RecogniserRow RecogniserRows[RecogniserRowCount];

// Fills the recogniser table: every row, then every row's colour-swapped twin with the value
// negated. Also solves the king-and-pawn table the KPK row reads. Run once at start-up.
void build_recognisers();
// The text with every letter's colour exchanged ("NNp" -> "nnP").
void swap_signature_colours(const char* text, char* out, int out_size);

// White-relative material value x 96, already multiplied by the returned scale factor, which
// the caller applies to the positional terms. Scale 0 marks an exact result.
int material_eval(const Position& pos, float& scale);
// Large advantages count for less while pieces remain: a quarter of the excess over 75
// centipawns is taken off at a full board. value x 96 millipawns in and out.
int damp_advantage(int value, int phase);
