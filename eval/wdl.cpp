// eval/wdl.cpp: the win/draw/loss model and its fitted constants. The constants between the
// markers below are written by tools/wdl_fit.py from self-play games; edit them only by fitting
// again. Scores carry a calibrated meaning only for the search and evaluation they were fitted
// to, so a change that moves the scale of the evaluation calls for a new fit.
#include "eval/wdl.h"

#include <algorithm>
#include <cmath>

#include "board/bitboard.h"

namespace {

// clang-format off
// WDL_FIT_BEGIN
// Fitted by tools/wdl_fit.py to 761 self-play games (90375 positions).
constexpr double WdlA[4] = {215.9281, -588.8811, 818.9249, -361.6193};  // centre: a(x) = A0 + A1 x + A2 x^2 + A3 x^3
constexpr double WdlB[4] = {51.1125, -24.6163, 168.9511, -68.1454};  // width:  b(x) likewise
constexpr int WdlMaterialLow = 4, WdlMaterialHigh = 78;  // the material range the games covered
// WDL_FIT_END
// clang-format on

// x runs from about 0.13 to 1 over the material of real games: the polynomials stay well scaled.
constexpr double MaterialScale = 78.0;

struct Logistic {
    double centre, width;
};

Logistic logistic_at(int material) {
    const double x = std::clamp(material, WdlMaterialLow, WdlMaterialHigh) / MaterialScale;
    const double a = ((WdlA[3] * x + WdlA[2]) * x + WdlA[1]) * x + WdlA[0];
    const double b = ((WdlB[3] * x + WdlB[2]) * x + WdlB[1]) * x + WdlB[0];
    // A centre above 0 keeps win + loss below 1 at every score; a positive width keeps the win
    // chance rising with the score. The fit gives both; the floors only guard the arithmetic.
    return {std::max(a, 1.0), std::max(b, 1.0)};
}

double chance(double score, const Logistic& l) { return 1.0 / (1.0 + std::exp((l.centre - score) / l.width)); }

}  // namespace

int wdl_material(const Position& pos) {
    const auto both = [&](int type) { return popcount(pos.pieces[White][type] | pos.pieces[Black][type]); };
    return both(Pawn) + 3 * (both(Knight) + both(Bishop)) + 5 * both(Rook) + 9 * both(Queen);
}

double wdl_win_chance(int score, int material) { return chance(double(score), logistic_at(material)); }

Wdl wdl_of_score(int score, int material) {
    if (score >= MateBound) return {1000, 0, 0};
    if (score <= -MateBound) return {0, 0, 1000};
    const Logistic l = logistic_at(material);
    const int win = int(std::lround(1000.0 * chance(double(score), l)));
    // win + loss never exceeds 1000 before rounding; after it, the loss gives way by one.
    const int loss = std::min(int(std::lround(1000.0 * chance(double(-score), l))), 1000 - win);
    return {win, 1000 - win - loss, loss};
}
