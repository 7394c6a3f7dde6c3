// tests/fuzz/fuzz_fen.cpp: feeds the text after "position fen " to the FEN reader and the move
// tokens to the move-text parser, exactly as a "position" line reaches them: split into tokens by
// the command splitter, the FEN assembled from the tokens before "moves", every move applied on
// the game's position stack. A GUI pastes whatever a user typed, so every byte here is untrusted.
//
// The reader refuses placements the search cannot handle by returning false; a side-to-move
// field it cannot read ends the process with status 1 by design, so such texts stop here.
// On every position the reader accepts, and after every move, the target checks what the
// search takes for granted: the incremental keys equal keys computed from scratch, the move
// picker finds exactly the legal moves the generator does, and the position written back as a
// FEN reads in again as the same position.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/keys.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "fuzz_support.h"
#include "search/perft.h"

namespace {

Position game[MaxGamePlies];

int legal_move_count(const Position& pos) {
    Move list[MaxMoves];
    const int n = generate_all(pos, list);
    int legal = 0;
    for (int i = 0; i < n; ++i) {
        Position child;
        if (make_move(pos, child, list[i] & 0xffff)) ++legal;
    }
    return legal;
}

void check_keys(const Position& pos) {
    Position fresh = pos;
    compute_keys(fresh);
    expect(fresh.key == pos.key, "key differs from the key computed from scratch");
    expect(fresh.pawn_key == pos.pawn_key, "pawn key differs from the one computed from scratch");
    expect(fresh.material_key == pos.material_key, "material key differs from the one computed from scratch");
    expect(fresh.tb_material_key == pos.tb_material_key, "table key differs from the one computed from scratch");
    expect(pos.in_check == (king_attacked(pos, side_to_move(pos)) ? 1 : 0), "in_check flag is stale");
}

// The FEN the engine writes must read back as the same position. Done last: reading a FEN
// replaces the game's castling geometry.
void check_round_trip(const Position& pos) {
    const std::string fen = position_to_fen(pos);
    Position again;
    expect(set_position(again, fen.c_str()), "the engine's own FEN is refused");
    expect(again.key == pos.key, "the engine's own FEN reads back with another key");
    expect(again.castling_lost == pos.castling_lost, "the engine's own FEN reads back with other castling rights");
    expect(side_to_move(again) == side_to_move(pos), "the engine's own FEN reads back with the other side to move");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    init_board_tables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CommandLine cmd;
    std::string line = "position fen ";
    line.append(reinterpret_cast<const char*>(data), size);
    split_command(line, cmd);
    std::string fen;
    int next = 0;
    if (!position_fen_text(cmd, fen, next) || !side_to_move_readable(fen)) return 0;
    if (!set_position(game[0], fen.c_str())) return 0;
    check_keys(game[0]);

    // The moves, as the "position" command applies them: from the token after "moves" on, a
    // token that is no legal move changes nothing.
    int i = next;
    while (i < cmd.count && token_at(cmd, i) != "moves") ++i;
    int ply = 0;
    for (++i; i < cmd.count && ply + 1 < MaxGamePlies; ++i) {
        if (!apply_move_text(game[ply], game[ply + 1], cmd.word[i])) continue;
        ++ply;
        check_keys(game[ply]);
        is_repetition(game[ply], 2);
    }

    const Position& last = game[ply];
    expect(perft(last, 1) == uint64_t(legal_move_count(last)), "the move picker and the generator disagree");
    perft(last, 2);
    check_round_trip(last);
    return 0;
}
