// tablebase/tb_index.cpp: the two index functions of Syzygy tables. Pawnless tables fold the
// first piece into the a1-d1-d4 triangle; pawn tables mirror the leading pawn onto files a-d.
// Further pieces of one kind count as a combination of the squares still free.
#include "tablebase/tb_index.h"

#include "tablebase/tb_decode.h"

using namespace tb_index;

namespace {

// Sub-index of the groups from position k on: each group's squares in ascending order, each
// counted among the squares not taken by an earlier piece.
uint64_t group_index(const TbEncoding& enc, int* sq, int n, int k) {
    uint64_t index = 0;
    while (k < n) {
        const int m = enc.group[k];
        for (int i = k + 1; i < k + m; ++i)
            for (int j = i; j > k && sq[j - 1] > sq[j]; --j) std::swap(sq[j - 1], sq[j]);
        uint64_t sum = 0;
        for (int i = k; i < k + m; ++i) {
            int skip = 0;
            for (int j = 0; j < k; ++j) skip += sq[j] < sq[i];
            sum += Binomial[i - k + 1][sq[i] - skip];
        }
        index += sum * enc.factor[k];
        k += m;
    }
    return index;
}

}  // namespace

uint64_t tb_index_pieces(const TbEncoding& enc, bool two_king_lead, int* sq, int n) {
    // Bring the first piece into the a1-d1-d4 triangle's quadrant, then below the diagonal
    // with the first leading piece that is off it.
    if (sq[0] & 4)
        for (int i = 0; i < n; ++i) sq[i] ^= 7;
    if (sq[0] & 32)
        for (int i = 0; i < n; ++i) sq[i] ^= 56;
    const int lead = two_king_lead ? 2 : 3;
    for (int i = 0; i < lead; ++i) {
        if (!off_diagonal(sq[i])) continue;
        if (rank_of(sq[i]) > file_of(sq[i]))
            for (int j = 0; j < n; ++j) sq[j] = DiagonalFlip[sq[j]];
        break;
    }
    uint64_t lead_index;
    if (two_king_lead) {
        lead_index = uint64_t(KingPairIndex[TriangleClass[sq[0]]][sq[1]]);
    } else {
        const int s0 = sq[0], s1 = sq[1], s2 = sq[2];
        const int a1 = s1 > s0, a2 = (s2 > s0) + (s2 > s1);
        if (off_diagonal(s0))
            lead_index = TriangleClass[s0] * 3906 + (s1 - a1) * 62 + (s2 - a2);
        else if (off_diagonal(s1))
            lead_index = 23436 + DiagonalIndex[s0] * 1736 + LowerIndex[s1] * 62 + (s2 - a2);
        else if (off_diagonal(s2))
            lead_index = 30380 + DiagonalIndex[s0] * 196 + (DiagonalIndex[s1] - a1) * 28 + LowerIndex[s2];
        else
            lead_index = 31164 + DiagonalIndex[s0] * 42 + (DiagonalIndex[s1] - a1) * 6 + (DiagonalIndex[s2] - a2);
    }
    return lead_index * enc.factor[0] + group_index(enc, sq, n, lead);
}

uint64_t tb_index_pawns(const TbEncoding& enc, int lead, int other_pawns, int* sq, int n) {
    if (sq[0] & 4)
        for (int i = 0; i < n; ++i) sq[i] ^= 7;
    for (int i = 1; i < lead - 1; ++i)
        for (int j = i + 1; j < lead; ++j)
            if (PawnOrder[sq[i]] < PawnOrder[sq[j]]) std::swap(sq[i], sq[j]);
    uint64_t lead_index = LeadPawn.base[lead][LeadPawnIndex[sq[0]]];
    for (int i = 1; i < lead; ++i) lead_index += Binomial[lead - i][PawnOrder[sq[i]]];
    uint64_t index = lead_index * enc.factor[0];
    int k = lead;
    if (other_pawns) {
        // The other side's pawns: ranks 2..7 only, minus the leading pawns below each.
        for (int i = k + 1; i < k + other_pawns; ++i)
            for (int j = i; j > k && sq[j - 1] > sq[j]; --j) std::swap(sq[j - 1], sq[j]);
        uint64_t sum = 0;
        for (int i = k; i < k + other_pawns; ++i) {
            int skip = 0;
            for (int j = 0; j < lead; ++j) skip += sq[j] < sq[i];
            sum += Binomial[i - k + 1][sq[i] - 8 - skip];
        }
        index += sum * enc.factor[k];
        k += other_pawns;
    }
    return index + group_index(enc, sq, n, k);
}

