// book/book.cpp: Polyglot book keys, probing the book file and choosing a book move.
// A probe finds the first entry of the position's key by binary search over the 16-byte
// entries, reads the run of equal keys, and accepts the run only if every move in it is legal.
#include "book/book.h"

#include <cerrno>
#include <cstring>

#include "board/bitboard.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "book/polyglot_keys.h"

namespace {

constexpr int EntryBytes = 16;
// Entry numbers and offsets stay well inside 32 bits; no published book comes near this size.
constexpr int64_t MaxBookBytes = int64_t(1) << 31;  // not long: 32 bits on WebAssembly and 32-bit ARM
// No position has more than 218 legal moves. A run of equal keys longer than this is a damaged
// book (a stretch of zeros, say); reading on would only cost time.
constexpr int MaxRunEntries = 256;
// The binary search reads single entries until the range left is this short (4 KB, one
// buffer of the stream), then reads the range whole.
constexpr int64_t BlockEntries = 256;

// Move text: from-square, to-square and a promotion letter, zero-terminated.
using MoveText = char[6];

void square_text(Square s, char* out) {
    out[0] = char('a' + file_of(s));
    out[1] = char('1' + rank_of(s));
}

// Text of a legal move as the book is matched against it. The move word keeps castling as the
// king moving onto its own rook; in standard chess that is written as the king's two-square
// move, in Chess960 as it is stored.
void legal_move_text(Move m, bool chess960, MoveText out) {
    const Square from = move_from(m);
    Square to = move_to(m);
    const int kind = move_kind(m);
    if (kind == KindCastle && !chess960) to = (to & 56) | (file_of(to) > file_of(from) ? 6 : 2);
    square_text(from, out);
    square_text(to, out + 2);
    out[4] = kind >= KindPromoQueen ? "qnrb"[kind - KindPromoQueen] : '\0';
    out[5] = '\0';
}

// Text of a book entry's move. Returns false for a promotion field no move can have (5..7):
// such an entry matches nothing. Castling is stored as the king onto its rook; with the king on
// its home square that becomes the two-square move, which in Chess960 matches no legal text.
bool entry_move_text(const Position& pos, uint16_t move, MoveText out) {
    const int promotion = (move >> 12) & 7;
    if (promotion > 4) return false;
    const Square to = move & 63, from = (move >> 6) & 63;
    if (from == 0 && to == 0) {
        std::memcpy(out, "0000", 5);  // the null move: never among the legal moves
        return true;
    }
    square_text(from, out);
    square_text(to, out + 2);
    out[4] = promotion ? "nbrq"[promotion - 1] : '\0';
    out[5] = '\0';
    if (pos.board[4] == make_piece(White, King) && from == 4 && (to == 7 || to == 0)) out[2] = to == 7 ? 'g' : 'c';
    if (pos.board[60] == make_piece(Black, King) && from == 60 && (to == 63 || to == 56)) out[2] = to == 63 ? 'g' : 'c';
    return true;
}

BookEntry decode_entry(const unsigned char* b) {
    uint64_t key = 0;
    for (int i = 0; i < 8; ++i) key = key << 8 | b[i];
    return {key, uint16_t(b[8] << 8 | b[9]), uint16_t(b[10] << 8 | b[11]),
            uint32_t(b[12]) << 24 | uint32_t(b[13]) << 16 | uint32_t(b[14]) << 8 | b[15]};
}

enum class ReadResult { Ok, SeekFailed, ReadFailed };

ReadResult read_entry_at(std::FILE* file, int64_t index, BookEntry& out) {
    if (std::fseek(file, long(index * EntryBytes), SEEK_SET) != 0) return ReadResult::SeekFailed;
    unsigned char bytes[EntryBytes];
    if (std::fread(bytes, 1, EntryBytes, file) != EntryBytes) return ReadResult::ReadFailed;
    out = decode_entry(bytes);
    return ReadResult::Ok;
}

ReadResult read_next_entry(std::FILE* file, BookEntry& out) {
    unsigned char bytes[EntryBytes];
    if (std::fread(bytes, 1, EntryBytes, file) != EntryBytes) return ReadResult::ReadFailed;
    out = decode_entry(bytes);
    return ReadResult::Ok;
}

// A book that fails to read costs the book move, never the game: the message goes to standard
// error and the search goes on without the book.
BookLookup report_failure(ReadResult r, const char* seek_message, const char* read_message) {
    if (r == ReadResult::SeekFailed) {
        std::fprintf(stderr, "%s\n%s\n", std::strerror(errno), seek_message);
    } else {
        std::fprintf(stderr, "%s\n", read_message);
    }
    std::fflush(stderr);
    return BookLookup::Failed;
}

// Number of entries in the file, 0 when it holds none we read, -1 when the size is unknown.
int64_t entry_count(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    if (size < 0) return -1;
    if (size < EntryBytes || int64_t(size) >= MaxBookBytes) return 0;
    return size / EntryBytes;  // a trailing partial entry is ignored
}

// The legal moves of pos and their texts.
struct LegalMoves {
    Move move[MaxMoves];
    MoveText text[MaxMoves];
    int count = 0;
};

void list_legal_moves(const Position& pos, bool chess960, LegalMoves& out) {
    Move list[MaxMoves];
    const int n = generate_all(pos, list);
    out.count = 0;
    for (int i = 0; i < n; ++i) {
        const Move m = list[i] & 0xffff;
        Position child;
        if (!make_move(pos, child, m)) continue;
        out.move[out.count] = m;
        legal_move_text(m, chess960, out.text[out.count]);
        ++out.count;
    }
}

// The legal move whose text is exactly the entry's, or 0.
Move match_entry(const Position& pos, const LegalMoves& legal, uint16_t entry_move) {
    MoveText text;
    if (!entry_move_text(pos, entry_move, text)) return 0;
    for (int i = 0; i < legal.count; ++i)
        if (std::strcmp(legal.text[i], text) == 0) return legal.move[i];
    return 0;
}

}  // namespace

void book_random_seed(BookRandom& rng, uint64_t seed) { rng.state = seed; }

// splitmix64: one add and a few multiplies per number, and every seed gives a full-period stream.
uint64_t book_random_next(BookRandom& rng) {
    uint64_t z = (rng.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

uint64_t book_key(const Position& pos) {
    uint64_t key = 0;
    for (Bitboard b = pos.occupied; b;) {
        const Square s = pop_lsb(b);
        const Piece p = pos.board[s];
        key ^= PolyglotRandom[64 * polyglot_kind(piece_color(p) == White, piece_type(p) - Pawn) + s];
    }
    for (int right = 0; right < 4; ++right)
        if (!(pos.castling_lost & (1 << right))) key ^= PolyglotRandom[PolyglotCastleBase + right];
    if (pos.ep_square) key ^= PolyglotRandom[PolyglotEnPassantBase + file_of(lsb(pos.ep_square))];
    if (side_to_move(pos) == White) key ^= PolyglotRandom[PolyglotWhiteToMove];
    return key;
}

void book_close(Book& book) {
    if (book.file) std::fclose(book.file);
    book.file = nullptr;
}

void book_open(Book& book, const char* file_name, int book_moves) {
    book_close(book);
    if (book_moves == 0 || !file_name || !*file_name) return;
    book.file = std::fopen(file_name, "rb");
}

BookLookup book_candidates(const Book& book, const Position& pos, bool chess960, BookCandidates& out) {
    out.count = 0;
    out.total = 0;
    if (!book.file) return BookLookup::NotFound;
    std::FILE* const file = book.file;

    // 1. The number of entries; every index read below lies in [0, n).
    const int64_t n = entry_count(file);
    if (n < 0) {
        std::fprintf(stderr, "Error with initial fseek of opening book\n");
        std::fflush(stderr);
        return BookLookup::Failed;
    }
    if (n == 0) return BookLookup::NotFound;

    // 2. The first entry whose key is not below ours. Searching for the lower bound, rather than
    // for any equal key and then stepping back, finds the start of the run in log2(n) reads
    // however long the run is. Single entries are read until the range fits one block; the
    // block is then read at once, which saves the last eight seeks and reads of every probe.
    const uint64_t key = book_key(pos);
    int64_t lo = 0, hi = n;
    while (hi - lo > BlockEntries) {
        const int64_t mid = lo + (hi - lo) / 2;
        BookEntry e;
        if (const ReadResult r = read_entry_at(file, mid, e); r != ReadResult::Ok)
            return report_failure(r, "info Error with fseek in binary search", "info Error with fread opening book");
        if (e.key < key) lo = mid + 1;
        else hi = mid;
    }
    unsigned char block[BlockEntries * EntryBytes];
    const size_t block_bytes = size_t(hi - lo) * EntryBytes;
    if (std::fseek(file, long(lo * EntryBytes), SEEK_SET) != 0)
        return report_failure(ReadResult::SeekFailed, "info Error with fseek in binary search", "");
    if (std::fread(block, 1, block_bytes, file) != block_bytes)
        return report_failure(ReadResult::ReadFailed, "", "info Error with fread opening book");
    const int64_t block_start = lo, block_end = hi;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (decode_entry(block + (mid - block_start) * EntryBytes).key < key) lo = mid + 1;
        else hi = mid;
    }
    if (lo == n) return BookLookup::NotFound;  // beyond every key in the file

    // 3. The run of equal keys, to the end of the run or of the file: from the block, and past
    // its end by reading on, the stream standing right after the block. Every entry of nonzero
    // weight must name a legal move: one that does not means the key belongs to another
    // position (or the book is damaged), and then none of the run is trusted.
    LegalMoves legal;
    bool listed = false;
    for (int64_t i = lo; i < n && i - lo < MaxRunEntries; ++i) {
        BookEntry e;
        if (i < block_end) {
            e = decode_entry(block + (i - block_start) * EntryBytes);
        } else if (const ReadResult r = read_next_entry(file, e); r != ReadResult::Ok) {
            out.count = 0;
            out.total = 0;
            return report_failure(r, "", "Error with fread opening book");
        }
        if (e.key != key) break;
        if (e.weight == 0) continue;
        if (!listed) {
            list_legal_moves(pos, chess960, legal);
            listed = true;
        }
        const Move m = match_entry(pos, legal, e.move);
        if (!m) {
            out.count = 0;
            out.total = 0;
            return BookLookup::Rejected;
        }
        if (out.count == MaxBookCandidates) break;
        out.list[out.count++] = {m, e.weight};
        out.total += e.weight;
    }
    return out.count ? BookLookup::Found : BookLookup::NotFound;
}

Move book_pick(const BookCandidates& candidates, bool best_line, BookRandom& rng) {
    uint32_t top = 0, total = candidates.total;
    if (best_line) {
        total = 0;
        for (int i = 0; i < candidates.count; ++i)
            if (candidates.list[i].weight > top) top = candidates.list[i].weight;
        for (int i = 0; i < candidates.count; ++i)
            if (candidates.list[i].weight == top) total += top;
    }
    if (total == 0) return 0;
    // r is uniform in [0, total): the high half of a 64 x 32-bit product, so every weight unit
    // has the same chance and the walk below always ends on a move.
    const uint64_t r = uint64_t((static_cast<unsigned __int128>(book_random_next(rng)) * total) >> 64);
    uint64_t sum = 0;
    for (int i = 0; i < candidates.count; ++i) {
        if (best_line && candidates.list[i].weight != top) continue;
        sum += candidates.list[i].weight;
        if (sum > r) return candidates.list[i].move;
    }
    return 0;
}

Move book_probe(const Book& book, const Position& pos, const BookSettings& settings, BookRandom& rng) {
    if (!book.file || !settings.own_book) return 0;
    if (pos.ply / 2 >= settings.move_limit) return 0;
    BookCandidates candidates;
    if (book_candidates(book, pos, settings.chess960, candidates) != BookLookup::Found) return 0;
    return book_pick(candidates, settings.best_line, rng);
}
