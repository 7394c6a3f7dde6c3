#pragma once
// bench/random_material.h: random legal positions of one material signature, for the tablebase
// speed drivers. Header-only, since every .cpp here is a driver of its own.
#include <random>
#include <string>

#include "board/fen.h"

// A random legal position of the material ("KRPvKR"), colours and side to move at random.
inline Position random_position(std::mt19937_64& rng, const std::string& name) {
    for (;;) {
        char board[64] = {};
        int side = 0;
        const bool swap = rng() & 1;
        for (const char ch : name) {
            if (ch == 'v') {
                side = 1;
                continue;
            }
            int s;
            do s = int(rng() % 64);
            while (board[s] || (ch == 'P' && (s < 8 || s >= 56)));
            board[s] = (side == 0) != swap ? ch : char(ch - 'A' + 'a');
        }
        std::string fen;
        for (int r = 7; r >= 0; --r) {
            int empty = 0;
            for (int f = 0; f < 8; ++f) {
                const char c = board[r * 8 + f];
                if (!c) {
                    ++empty;
                    continue;
                }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += c;
            }
            if (empty) fen += char('0' + empty);
            if (r) fen += '/';
        }
        fen += rng() & 1 ? " b - -" : " w - -";
        Position pos;
        // The set-up refuses a side not to move in check, touching kings included.
        if (set_position(pos, fen.c_str())) return pos;
    }
}
