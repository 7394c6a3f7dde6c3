// board/keys.cpp: keys computed from scratch; make_move keeps them incrementally.
#include "board/keys.h"

#include "board/bitboard.h"

// The case of each letter picks the colour and its lower-case form the type, so 'c' and 'C' both
// select the dark-square bishop column, of Black and White respectively.
uint64_t signature_key(const char* text) {
    uint64_t key = 0;
    for (const char* p = text; *p; ++p) {
        const char ch = *p;
        const int color = ch >= 'a' && ch <= 'z' ? Black : White;
        int type = 0, shade = 0;
        switch (ch | 0x20) {
            case 'p': type = Pawn; break;
            case 'n': type = Knight; break;
            case 'b': type = Bishop; shade = 0; break;  // light square
            case 'c': type = Bishop; shade = 1; break;  // dark square
            case 'r': type = Rook; break;
            case 'q': type = Queen; break;
            default: break;
        }
        // Deltas are added, not XORed, so letter order does not change the result and a repeated
        // letter counts each man.
        key += MaterialDelta[color][type][shade];
    }
    return key;
}

void compute_keys(Position& pos) {
    const int stm = side_to_move(pos);
    // Both keys start from the castling entry for castling_lost; only the full key also takes the
    // side-to-move entry.
    Key key = ZobristPiece[0][0][stm] ^ ZobristCastle[pos.castling_lost];
    Key pawn_key = ZobristCastle[pos.castling_lost];
    uint64_t material = 0, tb_material = 0;
    for (int c = 0; c < 2; ++c)
        for (int t = Pawn; t <= King; ++t)
            for (Bitboard b = pos.pieces[c][t]; b;) {
                const Square s = pop_lsb(b);
                key ^= ZobristPiece[c][t][s];
                pawn_key ^= ZobristPawn[c][t][s];
                // material_key separates bishops by square colour through SquareColor, while
                // tb_material_key always reads column 0, so bishops on different square colours
                // change only the first.
                material += MaterialDelta[c][t][SquareColor[s]];
                tb_material += MaterialDelta[c][t][0];
            }
    // The en-passant entry is folded into the full key only; the pawn key ignores it.
    if (pos.ep_square) key ^= ZobristPiece[1][0][lsb(pos.ep_square)];
    pos.key = key;
    pos.pawn_key = pawn_key;
    pos.material_key = material;
    pos.tb_material_key = tb_material;
}
