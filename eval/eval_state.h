#pragma once
// eval/eval_state.h: what the terms of one full evaluation share: the two packed accumulators
// and the attack sets and king-attack counts that one term computes and later ones read.
#include "board/types.h"

struct PawnEntry;

struct EvalState {
    PackedScore score[2];    // [colour] W and B: terms credited to a side add here
    const PawnEntry* pawns;  // this position's pawn-structure entry
    int phase;               // min(phase, 96)
    // [colour]: squares attacked by that side's men of each kind. Bishops see through their own
    // queens, rooks through their own rooks and queens, so a battery counts along its line.
    Bitboard pawn_attacks[2];
    Bitboard knight_attacks[2];
    Bitboard bishop_attacks[2];
    Bitboard rook_attacks[2];
    Bitboard queen_attacks[2];
    Bitboard king_attacks[2];
    Bitboard attacks[2];            // [colour] union of the above without the king
    Bitboard attacks_with_king[2];  // [colour] the same with the king
    Bitboard blockers[2];  // [colour] men of either colour alone on a line between that king and an enemy slider
    int attack_count[2];   // [attacking colour] king-attack count against the other side's king
};

inline void credit(EvalState& st, int side, PackedScore s) { st.score[side] = packed_add(st.score[side], s); }
// A per-unit pair times a count; both lanes stay far inside 31 bits for every count used.
constexpr PackedScore times(PackedScore s, int n) { return make_packed(packed_mg(s) * n, packed_eg(s) * n); }
