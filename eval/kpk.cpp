// eval/kpk.cpp: king and pawn against king, solved exactly at start-up. Positions are stored
// with the pawn's side as White and the pawn on files a-d (the others mirror onto them).
#include "eval/kpk.h"

#include <cstdint>

#include "board/bitboard.h"

namespace {

// Index: pawn (files a-d, ranks 2-7: 24 places) x strong king x weak king x side to move.
constexpr int PawnPlaces = 24;
constexpr int KpkSize = PawnPlaces * 64 * 64 * 2;

// [index / 64] bit index % 64: the strong side wins.
uint64_t KpkWins[KpkSize / 64];

enum : uint8_t { Invalid, Unknown, Draw, Win };

constexpr int index_of(Square wk, Square pawn, Square bk, int strong_to_move) {
    const int place = (rank_of(pawn) - 1) * 4 + file_of(pawn);
    return ((place * 64 + wk) * 64 + bk) * 2 + strong_to_move;
}

constexpr Bitboard white_pawn_attack(Square pawn) { return white_pawn_attacks(bit(pawn)); }
constexpr bool adjacent(Square a, Square b) { return (KingAttacks[a] & bit(b)) != 0; }

// A new queen or rook on promo, weak side to move: the ending is won unless the king takes the
// piece or has no move and is not in check (stalemate). Lines pass through the weak king's own
// square, so it cannot step back along a checking line.
bool promotion_wins(Square wk, Square promo, Square bk, bool queen) {
    if (adjacent(bk, promo) && !adjacent(wk, promo)) return false;
    const Bitboard occ = bit(wk);
    Bitboard attacked = geometry::slide(promo, occ, geometry::RookDirs) | KingAttacks[wk];
    if (queen) attacked |= geometry::slide(promo, occ, geometry::BishopDirs);
    if (KingAttacks[bk] & ~attacked & ~bit(promo)) return true;
    return (attacked & bit(bk)) != 0;  // no move: mate if in check, else stalemate
}

// The verdict that needs no look-ahead, or Unknown.
uint8_t initial_state(Square wk, Square pawn, Square bk, int strong_to_move) {
    if (wk == bk || wk == pawn || bk == pawn || adjacent(wk, bk)) return Invalid;
    const bool bk_in_check = (white_pawn_attack(pawn) & bit(bk)) != 0;
    if (strong_to_move) {
        if (bk_in_check) return Invalid;
        const Square promo = pawn + 8;
        if (rank_of(pawn) == 6 && promo != wk && promo != bk &&
            (promotion_wins(wk, promo, bk, true) || promotion_wins(wk, promo, bk, false)))
            return Win;
        return Unknown;
    }
    if (adjacent(bk, pawn) && !adjacent(wk, pawn)) return Draw;  // the pawn falls
    const Bitboard flight = KingAttacks[bk] & ~KingAttacks[wk] & ~white_pawn_attack(pawn) & ~bit(pawn);
    if (!flight) return bk_in_check ? Win : Draw;
    return Unknown;
}

// One look at the moves of an undecided position; returns its new state.
uint8_t resolve(const uint8_t* state, Square wk, Square pawn, Square bk, int strong_to_move) {
    if (strong_to_move) {
        bool all_draw = true;
        for (Bitboard b = KingAttacks[wk] & ~KingAttacks[bk] & ~bit(pawn); b;) {
            const uint8_t s = state[index_of(pop_lsb(b), pawn, bk, 0)];
            if (s == Win) return Win;
            all_draw &= s == Draw;
        }
        const Square push = pawn + 8;
        // A push to the last rank that was not a win at the start only draws.
        if (push != wk && push != bk && rank_of(push) < 7) {
            const uint8_t s = state[index_of(wk, push, bk, 0)];
            if (s == Win) return Win;
            all_draw &= s == Draw;
            const Square jump = pawn + 16;
            if (rank_of(pawn) == 1 && jump != wk && jump != bk) {
                const uint8_t j = state[index_of(wk, jump, bk, 0)];
                if (j == Win) return Win;
                all_draw &= j == Draw;
            }
        }
        return all_draw ? Draw : Unknown;  // no move at all is stalemate: all_draw stays true
    }
    bool all_win = true;
    for (Bitboard b = KingAttacks[bk] & ~KingAttacks[wk] & ~white_pawn_attack(pawn) & ~bit(pawn); b;) {
        const uint8_t s = state[index_of(wk, pawn, pop_lsb(b), 1)];
        if (s == Draw) return Draw;
        all_win &= s == Win;
    }
    return all_win ? Win : Unknown;
}

Square pawn_of_place(int place) { return (place / 4 + 1) * 8 + place % 4; }

}  // namespace

void build_kpk() {
    static uint8_t state[KpkSize];
    for (int place = 0; place < PawnPlaces; ++place)
        for (Square wk = 0; wk < 64; ++wk)
            for (Square bk = 0; bk < 64; ++bk)
                for (int stm = 0; stm < 2; ++stm) {
                    const Square pawn = pawn_of_place(place);
                    state[index_of(wk, pawn, bk, stm)] = initial_state(wk, pawn, bk, stm);
                }
    // Sweep until nothing changes; a win is always finite, so what stays open is a draw.
    for (bool changed = true; changed;) {
        changed = false;
        for (int place = PawnPlaces - 1; place >= 0; --place) {
            const Square pawn = pawn_of_place(place);
            for (Square wk = 0; wk < 64; ++wk)
                for (Square bk = 0; bk < 64; ++bk)
                    for (int stm = 0; stm < 2; ++stm) {
                        uint8_t& s = state[index_of(wk, pawn, bk, stm)];
                        if (s != Unknown) continue;
                        s = resolve(state, wk, pawn, bk, stm);
                        changed |= s != Unknown;
                    }
        }
    }
    for (int i = 0; i < KpkSize; ++i) {
        if (state[i] == Win)
            KpkWins[i / 64] |= uint64_t(1) << (i % 64);
        else
            KpkWins[i / 64] &= ~(uint64_t(1) << (i % 64));
    }
}

bool kpk_wins(Square strong_king, Square pawn, Square weak_king, bool strong_to_move) {
    if (file_of(pawn) > 3) {
        strong_king ^= 7;
        pawn ^= 7;
        weak_king ^= 7;
    }
    const int i = index_of(strong_king, pawn, weak_king, strong_to_move ? 1 : 0);
    return (KpkWins[i / 64] >> (i % 64)) & 1;
}
