#pragma once
// board/board_settings.h: the one setting the board reads. The protocol layer binds
// "UCI_Chess960" to it; the board never looks at the option table.
#include <cstdint>

struct BoardSettings {
    int32_t chess960 = 0;  // castling moves are written king-takes-rook, and castling in Chess960
                           // tests the king where it lands
};
extern BoardSettings board_settings;
