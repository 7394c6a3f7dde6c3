// Keys: the fixed constants keep their promised zero entries and bishop columns, and the
// endgame signatures each get a slot of their own in the 65536-slot recogniser table.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "board/keys.h"

namespace {
// Every material signature the endgame recogniser table knows (white letters upper case;
// B a light-square bishop, C a dark-square one).
const char* const Signatures[] = {
    "", "B", "C", "N", "BCb", "BCc", "BC", "BCn", "BN", "CN", "BNb", "CNb", "BNc", "CNc", "BNn", "CNn", "NP",
    "Bb", "Cb", "Bc", "Cc", "Bn", "Cn", "Nn", "Bp", "Cp", "Bpp", "Cpp", "Bppp", "Cppp", "NN", "NNb", "NNc",
    "NNn", "NNp", "Np", "Npp", "P", "Q", "Qb", "Qc", "Qn", "Qq", "Qr", "R", "RPr", "RNr", "RNrp", "RBr",
    "RCr", "RBrp", "RCrp", "Rbp", "Rcp", "Rnp", "Rb", "Rc", "Rn", "Rr", "RRNqb", "RRNqc", "RBNrb", "RBNrc",
    "RCNrb", "RCNrc", "RBNqn", "RCNqn", "RBNrn", "RCNrn", "RBNqb", "RBNqc", "RCNqb", "RCNqc", "QBNqn",
    "QCNqn", "QBNqb", "QBNqc", "QCNqb", "QCNqc", "RNNrb", "RNNrc", "RNNqn", "RNNqb", "RNNqc", "RNNqr",
    "RNNrn", "BNNnn", "CNNnn", "QBNqr", "QCNqr", "BNNrr", "CNNrr", "QNNqb", "QNNqc", "RBNqr", "RCNqr",
    "RNNrr", "RRBqn", "RRCqn", "RRNrr", "BNNqn", "CNNqn", "RRBqr", "RRCqr", "BNNbn", "BNNcn", "CNNbn",
    "CNNcn", "QNNqr", "BNNkrn", "CNNkrn", "RRBrr", "RRCrr", "RRBqb", "RRBqc", "QNNqn", "RRNqn", "RBNrr",
    "RCNrr", "BNNrb", "BNNrc", "CNNrb", "CNNrc", "qrbkqr", "qrckqr", "qrnkqr"};

std::string swap_colours(std::string s) {
    for (char& ch : s) ch = std::isupper((unsigned char)ch) ? char(std::tolower(ch)) : char(std::toupper(ch));
    return s;
}
}  // namespace

TEST(Keys, RecogniserSignaturesHaveDistinctSlots) {
    ASSERT_EQ(std::size(Signatures), 126u);
    std::set<uint64_t> keys;
    std::set<uint64_t> slots;
    for (const char* s : Signatures)
        for (const std::string& text : {std::string(s), swap_colours(s)}) {
            const uint64_t k = signature_key(text.c_str());
            if (k != 0 && keys.insert(k).second) slots.insert(k & 0xffff);
        }
    EXPECT_EQ(keys.size(), 243u);
    EXPECT_EQ(slots.size(), 243u);
}

TEST(Keys, ConstantsKeepTheirZeroEntriesAndBishopColumns) {
    for (int c = 0; c < 2; ++c) {
        for (int t = 0; t < 8; ++t) {
            const bool bishop = t == Bishop;
            const bool counted = t >= Pawn && t <= Queen;
            EXPECT_EQ(MaterialDelta[c][t][0] != MaterialDelta[c][t][1], bishop) << c << t;
            EXPECT_EQ(MaterialDelta[c][t][0] != 0, counted) << c << t;
            for (int s = 0; s < 64; ++s)
                if (t != Pawn && t != King) { ASSERT_EQ(ZobristPawn[c][t][s], 0u); }
        }
    }
    EXPECT_NE(ZobristCastle[0], 0u);
    EXPECT_NE(ZobristPiece[0][0][0], ZobristPiece[0][0][1]);
}

TEST(Keys, SignatureLettersOutsideTheAlphabetAddNothing) {
    EXPECT_EQ(signature_key("qrbkqr"), signature_key("qrbqr"));
    EXPECT_EQ(signature_key(""), 0u);
    // Swapping which bishop stands on which colour changes the material key of one side.
    EXPECT_NE(signature_key("BB"), signature_key("BC"));
}
