// eval/material.cpp: material values from the piece counts, the drawish-material scale factors
// and the recogniser table of known endgames.
#include "eval/material.h"

#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "board/keys.h"
#include "eval/endgames.h"
#include "eval/eval_tables.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"

Recogniser Recognisers[RecogniserSlots];

// clang-format off
// Fixed results for material that plays the same wherever the pieces stand, and four
// endgames with functions of their own. Scale 0 means the value is the whole evaluation.
// The table is filled in this order, so a later row wins a shared slot.
const RecogniserRow RecogniserRows[RecogniserRowCount] = {
    {"", 0, 0.0f, nullptr},
    {"B", 10, 0.0f, nullptr},
    {"C", 10, 0.0f, nullptr},
    {"N", 10, 0.0f, nullptr},
    {"BCb", 60, 0.02f, nullptr},
    {"BCc", 60, 0.02f, nullptr},
    {"BC", 6000, 1.0f, nullptr},
    {"BCn", 1000, 0.5f, nullptr},
    {"BN", 5000, 0.0f, endgame_kbnk},
    {"CN", 5000, 0.0f, endgame_kbnk},
    {"BNb", 30, 0.03f, nullptr},
    {"CNb", 30, 0.03f, nullptr},
    {"BNc", 30, 0.03f, nullptr},
    {"CNc", 30, 0.03f, nullptr},
    {"BNn", 40, 0.03f, nullptr},
    {"CNn", 40, 0.03f, nullptr},
    {"NP", 2000, 0.35f, endgame_knpk},
    {"Bb", 0, 0.0f, nullptr},
    {"Cb", 0, 0.0f, nullptr},
    {"Bc", 0, 0.0f, nullptr},
    {"Cc", 0, 0.0f, nullptr},
    {"Bn", 0, 0.0f, nullptr},
    {"Cn", 0, 0.0f, nullptr},
    {"Nn", 0, 0.0f, nullptr},
    {"Bp", -20, 0.05f, nullptr},
    {"Cp", -20, 0.05f, nullptr},
    {"Bpp", -125, 0.15f, nullptr},
    {"Cpp", -125, 0.15f, nullptr},
    {"Bppp", -400, 0.35f, nullptr},
    {"Cppp", -400, 0.35f, nullptr},
    {"NN", 25, 0.02f, nullptr},
    {"NNb", 20, 0.02f, nullptr},
    {"NNc", 20, 0.02f, nullptr},
    {"NNn", 20, 0.02f, nullptr},
    {"NNp", 400, 0.05f, nullptr},
    {"Np", -80, 0.1f, nullptr},
    {"Npp", -700, 0.5f, nullptr},
    {"P", 0, 0.0f, endgame_kpk},
    {"Q", 8000, 1.0f, nullptr},
    {"Qb", 6000, 1.0f, nullptr},
    {"Qc", 6000, 1.0f, nullptr},
    {"Qn", 5000, 1.0f, nullptr},
    {"Qq", 0, 0.05f, nullptr},
    {"Qr", 3000, 0.75f, nullptr},
    {"R", 7000, 1.0f, nullptr},
    {"RPr", 500, 0.5f, endgame_krpkr},
    {"RNr", 400, 0.25f, nullptr},
    {"RNrp", 200, 0.35f, nullptr},
    {"RBr", 500, 0.25f, nullptr},
    {"RCr", 500, 0.25f, nullptr},
    {"RBrp", 250, 0.35f, nullptr},
    {"RCrp", 250, 0.35f, nullptr},
    {"Rbp", 150, 0.35f, nullptr},
    {"Rcp", 150, 0.35f, nullptr},
    {"Rnp", 125, 0.35f, nullptr},
    {"Rb", 300, 0.15f, nullptr},
    {"Rc", 300, 0.15f, nullptr},
    {"Rn", 250, 0.15f, nullptr},
    {"Rr", 0, 0.05f, nullptr},
    {"RRNqb", 54, 0.03f, nullptr},
    {"RRNqc", 54, 0.03f, nullptr},
    {"RBNrb", 867, 0.43f, nullptr},
    {"RBNrc", 867, 0.43f, nullptr},
    {"RCNrb", 867, 0.43f, nullptr},
    {"RCNrc", 867, 0.43f, nullptr},
    {"RBNqn", 704, 0.35f, nullptr},
    {"RCNqn", 704, 0.35f, nullptr},
    {"RBNrn", 1146, 0.57f, nullptr},
    {"RCNrn", 1146, 0.57f, nullptr},
    {"RBNqb", 677, 0.34f, nullptr},
    {"RBNqc", 677, 0.34f, nullptr},
    {"RCNqb", 677, 0.34f, nullptr},
    {"RCNqc", 677, 0.34f, nullptr},
    {"QBNqn", 550, 0.28f, nullptr},
    {"QCNqn", 550, 0.28f, nullptr},
    {"QBNqb", 432, 0.22f, nullptr},
    {"QBNqc", 432, 0.22f, nullptr},
    {"QCNqb", 432, 0.22f, nullptr},
    {"QCNqc", 432, 0.22f, nullptr},
    {"RNNrb", 595, 0.3f, nullptr},
    {"RNNrc", 595, 0.3f, nullptr},
    {"RNNqn", 608, 0.3f, nullptr},
    {"RNNqb", 741, 0.37f, nullptr},
    {"RNNqc", 741, 0.37f, nullptr},
    {"RNNqr", 453, 0.23f, nullptr},
    {"RNNrn", 971, 0.49f, nullptr},
    {"BNNnn", 451, 0.23f, nullptr},
    {"CNNnn", 451, 0.23f, nullptr},
    {"QBNqr", 24, 0.01f, nullptr},
    {"QCNqr", 24, 0.01f, nullptr},
    {"BNNrr", 789, 0.39f, nullptr},
    {"CNNrr", 789, 0.39f, nullptr},
    {"QNNqb", 260, 0.13f, nullptr},
    {"QNNqc", 260, 0.13f, nullptr},
    {"RBNqr", 1050, 0.53f, nullptr},
    {"RCNqr", 1050, 0.53f, nullptr},
    {"RNNrr", 34, 0.02f, nullptr},
    {"RRBqn", 248, 0.12f, nullptr},
    {"RRCqn", 248, 0.12f, nullptr},
    {"RRNrr", 734, 0.37f, nullptr},
    {"BNNqn", 1319, 0.66f, nullptr},
    {"CNNqn", 1319, 0.66f, nullptr},
    {"RRBqr", 319, 0.16f, nullptr},
    {"RRCqr", 319, 0.16f, nullptr},
    {"BNNbn", 373, 0.19f, nullptr},
    {"BNNcn", 373, 0.19f, nullptr},
    {"CNNbn", 373, 0.19f, nullptr},
    {"CNNcn", 373, 0.19f, nullptr},
    {"QNNqr", 147, 0.07f, nullptr},
    {"BNNkrn", 98, 0.05f, nullptr},
    {"CNNkrn", 98, 0.05f, nullptr},
    {"RRBrr", 981, 0.49f, nullptr},
    {"RRCrr", 981, 0.49f, nullptr},
    {"RRBqb", 80, 0.04f, nullptr},
    {"RRBqc", 80, 0.04f, nullptr},
    {"QNNqn", 351, 0.18f, nullptr},
    {"RRNqn", 133, 0.07f, nullptr},
    {"RBNrr", 103, 0.05f, nullptr},
    {"RCNrr", 103, 0.05f, nullptr},
    {"BNNrb", 244, 0.12f, nullptr},
    {"BNNrc", 244, 0.12f, nullptr},
    {"CNNrb", 244, 0.12f, nullptr},
    {"CNNrc", 244, 0.12f, nullptr},
    {"qrbkqr", 521, 0.26f, nullptr},
    {"qrckqr", 521, 0.26f, nullptr},
    {"qrnkqr", 391, 0.2f, nullptr},
};
// clang-format on

namespace {

constexpr Bitboard DarkSquares = 0xaa55aa55aa55aa55ULL;  // a1's colour
static_assert(SquareColor[0] == 1 && SquareColor[1] == 0);

// Drawish-material factors: A by the difference in piece material (in rook-ish units of 8),
// B by the pawns of the side that is ahead.
constexpr double FewPawnsScale[4] = {0.05, 0.11, 0.20, 0.28};
constexpr double PawnCountScale[6] = {0.4, 0.5, 0.62, 0.72, 0.82, 0.9};

struct Counts {
    int pawns, knights, bishops, rooks, queens;
    int pieces;  // 28 B + 24 N + 40 R + 72 Q: piece material without pawns
};

Counts count_side(const Position& pos, int c) {
    Counts n;
    n.pawns = popcount(pos.pieces[c][Pawn]);
    n.knights = popcount(pos.pieces[c][Knight]);
    n.bishops = popcount(pos.pieces[c][Bishop]);
    n.rooks = popcount(pos.pieces[c][Rook]);
    n.queens = popcount(pos.pieces[c][Queen]);
    n.pieces = 28 * n.bishops + 24 * n.knights + 40 * n.rooks + 72 * n.queens;
    return n;
}

// One side's material, millipawns: each piece's worth depends on what else is on the board.
int side_total(const Counts& own, const Counts& enemy) {
    const int P = own.pawns, N = own.knights, B = own.bishops, R = own.rooks, Q = own.queens;
    int total = 1200 * P + (25 * P + 4420) * N + (5 * N + 4680) * B + (8033 - 36 * B - 95 * P - 54 * N - 232 * R) * R +
                (15732 - 629 * R - 155 * P - 854 * Q - 56 * N - 72 * B) * Q;
    if (B >= 2) {
        // The pair is worth most when no enemy minor can contest the second colour.
        const int base = enemy.knights == 0 && enemy.bishops == 0 ? 691 : 647;
        total += base - 20 * R - 91 * Q - 10 * P - 4 * N;
    }
    total += enemy.pawns * (22 * N + 2 * B + 11 * R + 29 * Q);
    return total;
}

// A bishop nobody can oppose: the enemy has no knight and at most one bishop. Two single
// bishops on the same colour oppose each other, so then neither gains.
int unopposed_bishop(const Position& pos, int us, const Counts& own, const Counts& enemy) {
    if (enemy.knights != 0 || enemy.bishops > 1 || own.bishops == 0) return 0;
    if (own.bishops == 1 && enemy.bishops == 1) {
        const bool ours_dark = (pos.pieces[us][Bishop] & DarkSquares) != 0;
        const bool theirs_dark = (pos.pieces[us ^ 1][Bishop] & DarkSquares) != 0;
        if (ours_dark == theirs_dark) return 0;
    }
    return 30;
}

bool opposite_bishops(const Position& pos, const Counts& w, const Counts& b) {
    if (w.bishops != 1 || b.bishops != 1) return false;
    return ((pos.pieces[White][Bishop] & DarkSquares) != 0) != ((pos.pieces[Black][Bishop] & DarkSquares) != 0);
}

// Drawish material: few pawns for the side that is ahead, or none at all, and little piece
// material to tell the sides apart.
float drawish_scale(float scale, const Position& pos, const Counts& w, const Counts& b, int diff) {
    const int d = std::abs(w.pieces / 8 - b.pieces / 8);
    if (w.pawns + b.pawns == 0) return d < 4 ? float(scale * FewPawnsScale[d]) : scale;
    if (pos.phase == 0) return scale;
    const int ahead = diff > 0 ? w.pawns : diff < 0 ? b.pawns : (w.pawns > b.pawns ? w.pawns : b.pawns);
    const int behind = diff > 0 ? b.pawns : diff < 0 ? w.pawns : 0;
    if (diff != 0 && ahead == 0) return float(scale * (behind < 2 && d < 4 ? FewPawnsScale[d] : PawnCountScale[0]));
    if (diff == 0 && ahead < 2 && d < 4) return float(scale * FewPawnsScale[d]);
    if (ahead <= 5) return float(scale * PawnCountScale[ahead]);
    return scale;
}

// The material value of a balance no recogniser knows: piece values with the imbalance terms
// between the two sides' counts, and the scale that drawish material earns.
int imbalance_eval(const Position& pos, float& scale) {
    const Counts w = count_side(pos, White), b = count_side(pos, Black);
    int white_total = side_total(w, b), black_total = side_total(b, w);

    // A majority of three minor pieces is more than their sum.
    if (w.knights + w.bishops >= b.knights + b.bishops + 3)
        white_total += 200;
    else if (b.knights + b.bishops >= w.knights + w.bishops + 3)
        black_total += 200;
    white_total += unopposed_bishop(pos, White, w, b);
    black_total += unopposed_bishop(pos, Black, b, w);
    const int diff = white_total - black_total;

    const int p = pos.phase < PhaseFull ? pos.phase : PhaseFull;
    scale = phase_tables.material_scale[p];
    const bool pawns = w.pawns + b.pawns != 0;
    if (!pawns || w.pieces != 0) {
        // Lone queens or lone rooks on each side trade down easily.
        if ((w.pieces == 72 && b.pieces == 72) || (w.pieces == 40 && b.pieces == 40)) scale = float(scale * 0.9);
    } else if (b.pieces == 0) {
        scale = 1.3f;  // pure pawn ending: every positional detail decides it
    }
    const bool opposite = opposite_bishops(pos, w, b);
    if (opposite && w.pieces == 28 && b.pieces == 28) scale = 0.64f;
    scale = drawish_scale(scale, pos, w, b, diff);

    int value = int(scale * float(diff * 96));
    if (opposite) value = value * 9 / 10;
    return damp_advantage(value, p);
}

}  // namespace

int damp_advantage(int value, int phase) {
    constexpr int Threshold = 72000;  // 75 centipawns x 96
    if (value > Threshold) return value - (value - Threshold) * phase / 384;
    if (value < -Threshold) return value - (value + Threshold) * phase / 384;
    return value;
}

int material_eval(const Position& pos, float& scale) {
    MaterialEntry& entry = pos.mat_hash[pos.material_key & (MaterialHashSize - 1)];
    if (entry.key == pos.material_key) {
        scale = entry.scale;
        return entry.value;
    }
    scale = 1.0f;
    int value;
    const Recogniser& known = Recognisers[pos.material_key & (RecogniserSlots - 1)];
    if (known.key == pos.material_key) {
        // Placement-dependent results are not cached: the next position has the same key.
        if (known.function) return known.function(pos, scale) * 96;
        value = known.value * 96;
        scale = known.scale;
    } else {
        value = imbalance_eval(pos, scale);
    }
    entry.key = pos.material_key;
    entry.scale = scale;
    entry.value = value;
    return value;
}

void swap_signature_colours(const char* text, char* out, int out_size) {
    int i = 0;
    for (; text[i] && i < out_size - 1; ++i) {
        const char ch = text[i];
        out[i] = ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch >= 'A' && ch <= 'Z' ? char(ch + 32) : ch;
    }
    out[i] = 0;
}

void build_recognisers() {
    build_kpk();
    std::memset(Recognisers, 0, sizeof(Recognisers));
    for (const RecogniserRow& row : RecogniserRows) {
        const uint64_t key = signature_key(row.text);
        Recognisers[key & (RecogniserSlots - 1)] = {key, row.value, row.scale, row.function};
    }
    // The twins come second, so a row that is its own twin (Bb, Rr, Qq) ends with value 0.
    for (const RecogniserRow& row : RecogniserRows) {
        char swapped[16];
        swap_signature_colours(row.text, swapped, int(sizeof(swapped)));
        const uint64_t key = signature_key(swapped);
        Recognisers[key & (RecogniserSlots - 1)] = {key, -row.value, row.scale, row.function};
    }
}
