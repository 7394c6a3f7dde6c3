// tablebase/tb_decode.cpp: the header reader that checks every section of a Syzygy file
// against the mapped length, the block decoder, and the two lookups that order a position's
// pieces the way a table expects and decode the value at its index from the mapping.
#include "tablebase/tb_decode.h"

#include <cstring>
#include <new>
#include <vector>

#include "board/bitboard.h"
#include "tablebase/tb_index.h"

using namespace tb_index;


uint64_t tablebase_hits() { return tb_counters.hits.load(std::memory_order_relaxed); }

namespace {

// [wdl + 2] -> value map used by that class (0 wins, 1 losses, 2 cursed wins, 3 blessed losses).
constexpr int DtzMapSlot[5] = {1, 3, 0, 2, 0};
// [wdl + 2] -> flag bit saying that wins (4) or losses (8) are stored in plies, not halved.
constexpr int DtzPlainFlag[5] = {8, 0, 0, 0, 4};

constexpr uint32_t WdlMagic = 0x5d23e871, DtzMagic = 0xa50c66d7;
constexpr size_t ChecksumBytes = 16;  // every file ends with a checksum that is not table data

// ---- small readers ------------------------------------------------------------------------

inline uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // x86-64 is little-endian, like the files' headers
}
inline uint32_t read32_be(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline uint64_t read64_be(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// A cursor over the table part of a file (the checksum excluded) that fails instead of
// stepping past its end.
struct Cursor {
    const uint8_t* file;
    size_t end;
    size_t at;
    bool ok;
};
inline bool need(Cursor& c, size_t bytes) {
    if (!c.ok || c.at > c.end || bytes > c.end - c.at) c.ok = false;
    return c.ok;
}
inline void align(Cursor& c, size_t to) { c.at = (c.at + to - 1) / to * to; }

// ---- reading a file -----------------------------------------------------------------------

// Piece codes, groups and factors of one table (descriptor d, nibble shift 0 or 4, file
// class c). False when the codes do not spell the entry's material or the order nibbles name
// no group.
bool read_encoding(const TbEntry& e, const uint8_t* d, int shift, int c, TbEncoding& enc) {
    const int n = e.pieces;
    const bool both = e.has_pawns && e.pawns[1] > 0;
    int seen[2][7] = {};
    for (int i = 0; i < n; ++i) {
        const int code = (d[i + 1 + both] >> shift) & 15, type = code & 7;
        if (type < Pawn || type > King) return false;
        enc.piece[i] = uint8_t(code);
        enc.group[i] = 0;
        enc.factor[i] = 0;
        ++seen[code >> 3][type];
    }
    for (int side = 0; side < 2; ++side)
        for (int t = Pawn; t <= King; ++t)
            if (seen[side][t] != e.count[side][t]) return false;

    const int order = (d[0] >> shift) & 15, order2 = both ? (d[1] >> shift) & 15 : 15;
    const int lead = e.has_pawns ? e.pawns[0] : e.two_king_lead ? 2 : 3;
    for (int i = 1; i < lead && e.has_pawns; ++i)
        if (enc.piece[i] != enc.piece[0]) return false;
    if (e.has_pawns && (piece_type(enc.piece[0]) != Pawn || seen[enc.piece[0] >> 3][Pawn] != lead)) return false;
    enc.group[0] = uint8_t(lead);
    int k = lead;
    if (both) {
        for (int i = k; i < k + e.pawns[1]; ++i)
            if (enc.piece[i] != (enc.piece[0] ^ 8)) return false;
        enc.group[k] = e.pawns[1];
        k += e.pawns[1];
    }
    for (int i = k; i < n;) {
        int j = i + 1;
        while (j < n && enc.piece[j] == enc.piece[i]) ++j;
        enc.group[i] = uint8_t(j - i);
        i = j;
    }

    // The sub-indices are multiplied together in the order the file names: the leading group
    // and the other side's pawns where the order nibbles say, the other groups in list order.
    uint64_t size = 1;
    int free = 64 - k, next = k;
    bool order_done = false, order2_done = !both;
    for (int i = 0; next < n || i == order || i == order2; ++i) {
        if (i == order) {
            enc.factor[0] = size;
            size *= e.has_pawns ? LeadPawn.factor[lead][c] : e.two_king_lead ? 462 : 31332;
            order_done = true;
        } else if (i == order2) {
            enc.factor[lead] = size;
            size *= Binomial[e.pawns[1]][48 - lead];
            order2_done = true;
        } else {
            const int m = enc.group[next];
            enc.factor[next] = size;
            size *= Binomial[m][free];
            free -= m;
            next += m;
        }
    }
    if (!order_done || !order2_done) return false;
    enc.decoder.table_size = size;
    return true;
}

// Symbol lengths by depth-first walk; false for a reference past the symbol count, a cycle or a
// symbol standing for more than 256 values.
bool symbol_length(const uint8_t* patterns, uint32_t symbols, uint32_t s, uint8_t* length, uint8_t* state) {
    if (state[s] == 2) return true;
    if (state[s] == 1) return false;
    state[s] = 1;
    const uint8_t* w = patterns + 3 * s;
    const uint32_t left = w[0] | (w[1] & 15u) << 8, right = (w[1] >> 4) | uint32_t(w[2]) << 4;
    if (right == 0xfff) {
        length[s] = 0;
    } else {
        if (left >= symbols || right >= symbols) return false;
        if (!symbol_length(patterns, symbols, left, length, state)) return false;
        if (!symbol_length(patterns, symbols, right, length, state)) return false;
        const int l = length[left] + length[right] + 1;
        if (l > 255) return false;
        length[s] = uint8_t(l);
    }
    state[s] = 2;
    return true;
}

// One decoder header at the cursor. lengths receives the symbol lengths (appended); the
// section sizes are returned through sizes (index table, size table, data area).
bool read_decoder(Cursor& c, TbKind kind, TbDecoder& dec, std::vector<uint8_t>& lengths, uint64_t sizes[3],
                  uint8_t& flags) {
    if (!need(c, 2)) return false;
    const uint8_t* p = c.file + c.at;
    flags = p[0];
    sizes[0] = sizes[1] = sizes[2] = 0;
    if (flags & 0x80) {
        dec.single = true;
        dec.single_value = kind == TbWdl ? p[1] : 0;
        c.at += 2;
        return kind == TbDtz || dec.single_value <= 4;
    }
    if (!need(c, 12)) return false;
    dec.single = false;
    dec.block_size = p[1];
    dec.index_bits = p[2];
    dec.real_blocks = read32(p + 4);
    dec.blocks = dec.real_blocks + p[3];
    dec.max_length = p[8];
    dec.min_length = p[9];
    // Codes are at most 32 bits: the 64-bit window holds more than 32 unread bits after a refill.
    if (dec.min_length < 1 || dec.max_length > 32 || dec.min_length > dec.max_length) return false;
    if (dec.index_bits < 1 || dec.index_bits > 40 || dec.block_size < 3 || dec.block_size > 31) return false;
    if (dec.real_blocks > 0x7fffffff) return false;  // no file comes near; keeps the sums below in range
    const int h = dec.max_length - dec.min_length + 1;
    if (!need(c, 12 + 2 * size_t(h))) return false;
    dec.offsets = p + 10;
    dec.symbols = read16(p + 10 + 2 * h);
    if (dec.symbols == 0 || dec.symbols > 4096) return false;
    if (!need(c, 12 + 2 * size_t(h) + 3 * size_t(dec.symbols) + (dec.symbols & 1))) return false;
    dec.patterns = p + 12 + 2 * h;
    c.at += 12 + 2 * size_t(h) + 3 * size_t(dec.symbols) + (dec.symbols & 1);

    const size_t first = lengths.size();
    lengths.resize(first + dec.symbols);
    std::vector<uint8_t> state(dec.symbols, 0);
    for (uint32_t s = 0; s < dec.symbols; ++s) {
        if (!symbol_length(dec.patterns, dec.symbols, s, lengths.data() + first, state.data())) return false;
        const uint8_t* w = dec.patterns + 3 * s;
        const bool value_symbol = ((w[1] >> 4) | uint32_t(w[2]) << 4) == 0xfff;
        if (value_symbol && kind == TbWdl && w[0] > 4) return false;
    }

    // Canonical code: base[l] is the smallest code of length l, left-aligned in 64 bits.
    std::memset(dec.base, 0, sizeof dec.base);
    for (int l = dec.max_length - 1; l >= dec.min_length; --l)
        dec.base[l] = (dec.base[l + 1] + read16(dec.offsets + 2 * (l - dec.min_length)) -
                       read16(dec.offsets + 2 * (l + 1 - dec.min_length))) / 2;
    for (int l = dec.min_length; l <= dec.max_length; ++l) dec.base[l] <<= 64 - l;
    // No code shorter than first_length[p] can begin with the byte p: every such length's
    // lowest code lies above all windows starting with p. Decoding starts its search there.
    for (int top = 0; top < 256; ++top) {
        const uint64_t highest = uint64_t(top) << 56 | 0x00ffffffffffffffULL;
        int l = dec.min_length;
        while (l < dec.max_length && dec.base[l] > highest) ++l;
        dec.first_length[top] = uint8_t(l);
    }

    const uint64_t entries = (dec.table_size + (uint64_t(1) << dec.index_bits) - 1) >> dec.index_bits;
    sizes[0] = 6 * entries;
    sizes[1] = 2 * uint64_t(dec.blocks);
    sizes[2] = uint64_t(dec.real_blocks) << dec.block_size;
    return true;
}

// The four value maps of one distance-to-zeroing table.
bool read_maps(Cursor& c, TbEncoding& enc) {
    const bool wide = enc.flags & 16;
    if (wide) align(c, 2);
    for (int i = 0; i < 4; ++i) {
        const size_t width = wide ? 2 : 1;
        if (!need(c, width)) return false;
        const size_t count = wide ? read16(c.file + c.at) : c.file[c.at];
        if (!need(c, width + width * count)) return false;
        enc.map[i] = c.file + c.at + width;
        enc.map_length[i] = uint16_t(count);
        c.at += width + width * count;
    }
    return true;
}

}  // namespace

TbTables* tb_read_tables(const TbEntry& e, TbKind kind, const TbMapping& file) {
    if (file.size < ChecksumBytes + 6) return nullptr;
    if (read32(file.data) != (kind == TbWdl ? WdlMagic : DtzMagic)) return nullptr;
    TbTables t{};
    Cursor c{file.data, file.size - ChecksumBytes, 4, true};
    t.split = kind == TbWdl && (file.data[4] & 1);
    const int classes = e.has_pawns ? 4 : 1, sides = t.split ? 2 : 1;
    c.at = 5;

    // 1. Encodings: one descriptor per file class, side 1 in the high nibbles.
    const size_t descriptor = e.pieces + 1 + (e.has_pawns && e.pawns[1] > 0);
    for (int cl = 0; cl < classes; ++cl) {
        if (!need(c, descriptor)) return nullptr;
        for (int side = 0; side < sides; ++side)
            if (!read_encoding(e, c.file + c.at, 4 * side, cl, t.encoding[cl + classes * side])) return nullptr;
        c.at += descriptor;
    }
    align(c, 2);

    // 2. Decoder headers, then (distance to zeroing) the value maps.
    std::vector<uint8_t> lengths;
    uint64_t sizes[8][3];
    for (int cl = 0; cl < classes; ++cl)
        for (int side = 0; side < sides; ++side) {
            TbEncoding& enc = t.encoding[cl + classes * side];
            uint8_t flags = 0;
            if (!read_decoder(c, kind, enc.decoder, lengths, sizes[cl + classes * side], flags)) return nullptr;
            enc.flags = kind == TbDtz ? flags : 0;
        }
    if (kind == TbDtz) {
        for (int cl = 0; cl < classes; ++cl)
            if ((t.encoding[cl].flags & 2) && !read_maps(c, t.encoding[cl])) return nullptr;
        align(c, 2);
    }

    // 3. Index tables, size tables, data areas (each data area on a 64-byte boundary).
    const int tables = classes * sides;
    for (int part = 0; part < 3; ++part)
        for (int i = 0; i < tables; ++i) {
            // Order in the file: class by class, side 0 before side 1.
            const int slot = (i / sides) + classes * (i % sides);
            TbDecoder& dec = t.encoding[slot].decoder;
            if (part == 2 && !dec.single) align(c, 64);
            if (sizes[slot][part] > c.end || !need(c, size_t(sizes[slot][part]))) return nullptr;
            const uint8_t* at = c.file + c.at;
            if (part == 0) dec.index_table = at;
            if (part == 1) dec.size_table = at;
            if (part == 2) dec.data = at;
            dec.file_end = file.data + file.size;
            c.at += size_t(sizes[slot][part]);
        }

    // One allocation: the record, then the symbol lengths the decoders point into.
    uint8_t* block = new (std::nothrow) uint8_t[sizeof(TbTables) + lengths.size()];
    if (!block) return nullptr;
    TbTables* out = new (block) TbTables(t);
    uint8_t* store = block + sizeof(TbTables);
    if (!lengths.empty()) std::memcpy(store, lengths.data(), lengths.size());
    size_t used = 0;
    for (int i = 0; i < tables; ++i) {
        const int slot = (i / sides) + classes * (i % sides);
        TbDecoder& dec = out->encoding[slot].decoder;
        if (dec.single) continue;
        dec.symbol_lengths = store + used;
        used += dec.symbols;
    }
    return out;
}

void tb_free_tables(TbTables* tables) {
    if (!tables) return;
    tables->~TbTables();
    delete[] reinterpret_cast<uint8_t*>(tables);
}

namespace {

// The stored value at index x: byte w0 of its value symbol (win/draw/loss) or its 12-bit left
// half (distance to zeroing); -1 when damaged data would lead outside the file.
int read_value(const TbDecoder& d, uint64_t x, TbKind kind) {
    if (d.single) return d.single_value;
    if (x >= d.table_size) return -1;
    const uint8_t* entry = d.index_table + 6 * (x >> d.index_bits);
    int64_t block = read32(entry);
    int64_t r = int64_t(x & ((uint64_t(1) << d.index_bits) - 1)) - (int64_t(1) << (d.index_bits - 1)) + read16(entry + 4);
    if (block >= d.blocks) return -1;
    // Walk from the indexed block to the one holding value r.
    while (r < 0) {
        if (block == 0) return -1;
        --block;
        r += read16(d.size_table + 2 * block) + 1;
    }
    while (r > read16(d.size_table + 2 * block)) {
        r -= read16(d.size_table + 2 * block) + 1;
        if (++block >= d.blocks) return -1;
    }
    if (block >= d.real_blocks) return -1;

    const uint8_t* p = d.data + (uint64_t(block) << d.block_size);
    uint64_t window = read64_be(p);
    p += 8;
    int used = 0;
    uint32_t sym;
    for (;;) {
        int l = d.first_length[window >> 56];
        while (window < d.base[l]) ++l;  // base[max_length] is 0, so this stops there
        sym = read16(d.offsets + 2 * (l - d.min_length)) + uint32_t((window - d.base[l]) >> (64 - l));
        if (sym >= d.symbols) return -1;
        if (r <= d.symbol_lengths[sym]) break;
        r -= d.symbol_lengths[sym] + 1;
        window <<= l;
        used += l;
        if (used >= 32) {
            used -= 32;
            if (d.file_end - p < 4) return -1;
            window |= uint64_t(read32_be(p)) << used;
            p += 4;
        }
    }
    // Descend the pair symbols to the value symbol that holds value r.
    for (;;) {
        const uint8_t* w = d.patterns + 3 * sym;
        if (d.symbol_lengths[sym] == 0) return kind == TbWdl ? w[0] : int(w[0] | (w[1] & 15u) << 8);
        const uint32_t left = w[0] | (w[1] & 15u) << 8;
        if (r <= d.symbol_lengths[left]) {
            sym = left;
        } else {
            r -= d.symbol_lengths[left] + 1;
            sym = (w[1] >> 4) | uint32_t(w[2]) << 4;
        }
    }
}

// Appends the squares of every piece with this code (colour bit exchanged by flip), in
// ascending order, rank-mirrored when mirror is 56. Never writes past 7 squares.
inline int append_pieces(const Position& pos, int code, int flip, int mirror, int* sq, int n) {
    for (Bitboard b = pos.pieces[(code >> 3) ^ flip][code & 7]; b && n < 7;) sq[n++] = pop_lsb(b) ^ mirror;
    return n;
}

// Fills the square list from position n on in the encoding's piece order. False when a code
// finds no piece: the position's material is not the table's (the keys collided).
inline bool fill_squares(const Position& pos, const TbEncoding& enc, int pieces, int flip, int mirror, int* sq, int& n) {
    while (n < pieces) {
        const int before = n;
        n = append_pieces(pos, enc.piece[n], flip, mirror, sq, n);
        if (n == before) return false;
    }
    return n == pieces;
}

// The leading pawns of a pawn table, the one with the smallest LeadPawnIndex first (the lower
// file among equals, as listed); returns the file class it selects, -1 on a material mismatch.
inline int lead_pawns(const Position& pos, const TbEntry& e, int code, int flip, int* sq, int& n) {
    n = append_pieces(pos, code, flip, flip ? 56 : 0, sq, 0);
    if (n == 0 || n != e.pawns[0]) return -1;
    for (int i = 1; i < n; ++i)
        if (LeadPawnIndex[sq[i]] < LeadPawnIndex[sq[0]]) std::swap(sq[0], sq[i]);
    return FileFold[file_of(sq[0])];
}

// Which way round the file holds the position: flip exchanges the colours (and, in pawn
// tables, mirrors the ranks); side is the stored side to move.
struct Orientation {
    int flip;
    int side;
};
inline Orientation orientation(const TbEntry& e, const Position& pos) {
    const int black_to_move = side_to_move(pos);
    if (e.symmetric) return {black_to_move, 0};
    const int flip = pos.tb_material_key != e.key;
    return {flip, (black_to_move == 0) == (flip == 1) ? 1 : 0};
}

// The entry of the position's material with the given file loaded; null on failure.
inline const TbEntry* loaded_entry(const Position& pos, TbKind kind) {
    TbEntry* e = tb_find(pos.tb_material_key);
    if (!e) return nullptr;
    if (kind == TbDtz && !e->has_dtz) return nullptr;
    if (!e->ready[kind].load(std::memory_order_acquire) && !tb_load(*e, kind)) return nullptr;
    return e;
}

}  // namespace

int tb_lookup_wdl(const Position& pos, int& success) {
    if (pos.tb_material_key == 0) return 0;  // two bare kings
    const TbEntry* e = loaded_entry(pos, TbWdl);
    if (!e) return success = 0;
    const TbTables& t = *e->tables[TbWdl];
    const Orientation o = orientation(*e, pos);
    if (o.side == 1 && !t.split) return success = 0;  // a correct file never asks for this
    int sq[7], n = 0;
    uint64_t index;
    const TbEncoding* enc;
    if (!e->has_pawns) {
        enc = &t.encoding[o.side];
        if (!fill_squares(pos, *enc, e->pieces, o.flip, 0, sq, n)) return success = 0;
        index = tb_index_pieces(*enc, e->two_king_lead, sq, n);
    } else {
        const int c = lead_pawns(pos, *e, t.encoding[0].piece[0], o.flip, sq, n);
        if (c < 0) return success = 0;
        enc = &t.encoding[c + 4 * o.side];
        if (!fill_squares(pos, *enc, e->pieces, o.flip, o.flip ? 56 : 0, sq, n)) return success = 0;
        index = tb_index_pawns(*enc, e->pawns[0], e->pawns[1], sq, n);
    }
    const int v = read_value(enc->decoder, index, TbWdl);
    if (v < 0) return success = 0;
    tb_counters.hits.fetch_add(1, std::memory_order_relaxed);
    return v - 2;
}

int tb_lookup_dtz(const Position& pos, int wdl, int& success) {
    const TbEntry* e = loaded_entry(pos, TbDtz);
    if (!e) return success = 0;
    const TbTables& t = *e->tables[TbDtz];
    const Orientation o = orientation(*e, pos);
    int sq[7], n = 0;
    uint64_t index;
    const TbEncoding* enc;
    if (!e->has_pawns) {
        enc = &t.encoding[0];
    } else {
        const int c = lead_pawns(pos, *e, t.encoding[0].piece[0], o.flip, sq, n);
        if (c < 0) return success = 0;
        enc = &t.encoding[c];
    }
    // A file may hold one side to move only; the caller then searches one ply.
    if (!e->symmetric && (enc->flags & 1) != o.side) {
        success = -1;
        return 0;
    }
    if (!fill_squares(pos, *enc, e->pieces, o.flip, e->has_pawns && o.flip ? 56 : 0, sq, n)) return success = 0;
    index = e->has_pawns ? tb_index_pawns(*enc, e->pawns[0], e->pawns[1], sq, n) : tb_index_pieces(*enc, e->two_king_lead, sq, n);
    int v = read_value(enc->decoder, index, TbDtz);
    if (v < 0) return success = 0;
    if (enc->flags & 2) {
        const int m = DtzMapSlot[wdl + 2];
        if (v >= enc->map_length[m]) return success = 0;
        v = (enc->flags & 16) ? read16(enc->map[m] + 2 * v) : enc->map[m][v];
    }
    if ((wdl & 1) || !(enc->flags & DtzPlainFlag[wdl + 2])) v *= 2;
    tb_counters.hits.fetch_add(1, std::memory_order_relaxed);
    return v;
}

void tb_file_name(const Position& pos, bool swap, char* out) {
    constexpr char Letter[8] = {0, 'P', 'N', 'B', 'R', 'Q', 'K', 0};  // [piece type]
    int n = 0;
    for (int side = 0; side < 2; ++side) {
        const int color = side ^ int(swap);
        for (const int type : {King, Queen, Rook, Bishop, Knight, Pawn})
            for (int k = popcount(pos.pieces[color][type]); k > 0 && n < 14; --k) out[n++] = Letter[type];
        if (side == 0) out[n++] = 'v';
    }
    out[n] = 0;
}
