// tests/support/book_fixture.cpp: see book_fixture.h.
#include "support/book_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "board/fen.h"
#include "support/board_fixture.h"

std::string polyglot_path(const char* name) { return std::string(TARSEL_SHARED_DATA) + "/polyglot/" + name; }

// Opening at the end makes tellg the file size; the stream is then rewound to read everything in
// one call.
std::vector<unsigned char> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    EXPECT_TRUE(in.good()) << path;
    std::vector<unsigned char> bytes(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// Each entry becomes 16 bytes, most significant first: key 8, move 2, weight 2, learn 4; a move of
// 0x031C is pushed as 0x03 then 0x1C.
std::vector<unsigned char> encode_book(const std::vector<BookEntry>& entries) {
    std::vector<unsigned char> bytes;
    for (const BookEntry& e : entries) {
        for (int i = 7; i >= 0; --i) bytes.push_back(uint8_t(e.key >> (8 * i)));
        bytes.push_back(uint8_t(e.move >> 8));
        bytes.push_back(uint8_t(e.move));
        bytes.push_back(uint8_t(e.weight >> 8));
        bytes.push_back(uint8_t(e.weight));
        for (int i = 3; i >= 0; --i) bytes.push_back(uint8_t(e.learn >> (8 * i)));
    }
    return bytes;
}

// Squares count from a1 = 0 to h8 = 63; "e2e4" gives from 12 and to 28, so the field is 12 << 6 |
// 28 = 796, with promotion from bit 12 up.
uint16_t book_move_field(const char* t, int promotion) {
    const int from = (t[0] - 'a') + 8 * (t[1] - '1'), to = (t[2] - 'a') + 8 * (t[3] - '1');
    return uint16_t(promotion << 12 | from << 6 | to);
}

Book book_over_bytes(const std::vector<unsigned char>& bytes) {
    Book book;
    if (bytes.empty()) {
        book.file = std::tmpfile();  // a memory stream cannot be empty
    } else {
        // The memory stream reads the caller's bytes in place, which is why they must outlive the
        // Book.
        book.file = fmemopen(const_cast<unsigned char*>(bytes.data()), bytes.size(), "rb");
    }
    EXPECT_NE(book.file, nullptr);
    return book;
}

Position position_after(const char* fen, const char* moves) {
    Position pos = fen_position(fen);
    std::istringstream words(moves);
    std::string token;
    while (words >> token) {
        Position child;
        EXPECT_TRUE(apply_move_text(pos, child, token.c_str())) << token;
        // The link is cleared so the returned position refers to none of the positions this loop
        // overwrites or leaves.
        child.previous = nullptr;
        pos = child;
    }
    return pos;
}

// m is compared with the 16-bit words from legal_moves, so it must be in that form to match.
bool is_legal_move(const Position& pos, Move m) {
    Move list[MaxMoves];
    const int n = legal_moves(pos, list);
    for (int i = 0; i < n; ++i)
        if (list[i] == m) return true;
    return false;
}
