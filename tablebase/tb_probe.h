#pragma once
// tablebase/tb_probe.h: exact tablebase answers for a position. The tables leave captures and
// en passant aside; these probes resolve them with a small capture search over the
// win/draw/loss tables, and add the one-ply searches the distance-to-zeroing tables need.
#include <string>

#include "board/position.h"

// [wdl + 2] -> distance to zeroing when a zeroing move settles the position at once.
inline constexpr int DtzOfWdl[5] = {-1, -101, 0, 101, 1};

// Exact win/draw/loss value -2..2 from the side to move's view (the position read as if its
// halfmove clock were 0). success: 0 failure (no table somewhere in the capture search, a file
// that could not be loaded, castling rights on the board), 1 the value rests on the table, 2 a
// capture or an en-passant capture decided it.
int tb_wdl(const Position& pos, int& success);

// Signed distance to zeroing in plies: 0 draw, positive win (above 100 a cursed win), negative
// loss (below -100 a blessed loss), -1 when mated. success 0 on failure, anything else is success.
int tb_dtz(const Position& pos, int& success);

// The reply line of the "tbprobe" command for the position: "info string tbprobe wdl W dtz D\n",
// "info string tbprobe wdl W dtz none\n" when only the distance probe fails, or
// "info string tbprobe none\n" when no table covers it.
std::string tb_probe_line(const Position& pos);
