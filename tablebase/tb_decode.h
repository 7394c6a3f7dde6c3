#pragma once
// tablebase/tb_decode.h: reading values out of mapped Syzygy files. At load time the file's
// header becomes one encoding (piece order, groups, index factors) and one decoder (Huffman-like
// code tables and section addresses) per stored table; at probe time a position is turned into
// an index and the compressed value at that index is decoded straight from the mapping.
#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "tablebase/tb_files.h"

// One compressed table. Pointers point into the mapped file, except symbol_lengths.
struct TbDecoder {
    const uint8_t* index_table;  // 6-byte entries: 32-bit block, 16-bit offset
    const uint8_t* size_table;   // 16-bit entries: values in the block minus one
    const uint8_t* data;         // blocks of 2^block_size bytes
    const uint8_t* offsets;      // 16-bit first symbol of each code length, from min_length
    const uint8_t* patterns;     // 3 bytes per symbol
    const uint8_t* file_end;     // end of the mapping: no read passes it
    const uint8_t* symbol_lengths;  // [symbol] values the symbol stands for, minus one
    uint64_t base[33];           // [code length] lowest left-aligned code of that length
    uint8_t first_length[256];   // [top 8 bits of the window] shortest code length it can start
    uint64_t table_size;         // index values of the table
    uint32_t blocks;             // entries of the size table (real and extra blocks)
    uint32_t real_blocks;        // blocks in the data area
    uint32_t symbols;
    uint8_t block_size;          // log2 of a block's bytes
    uint8_t index_bits;          // log2 of the positions one index-table entry covers
    uint8_t min_length, max_length;
    bool single;                 // the table holds one value only
    uint8_t single_value;
};

// One stored table of a file: for one file class and one stored side to move.
struct TbEncoding {
    TbDecoder decoder;
    uint8_t piece[7];       // piece codes in index order: type, plus 8 for the file's second side
    uint8_t group[7];       // at each group start its length, else 0
    uint64_t factor[7];     // at each group start the multiplier of its sub-index
    // Distance-to-zeroing tables only.
    uint8_t flags;          // bit 0 side stored, 1 mapped values, 2 wins in plies, 3 losses in plies, 4 wide maps
    const uint8_t* map[4];  // first entry of each value map (wins, losses, cursed wins, blessed losses)
    uint16_t map_length[4];
};

// Everything decoded from one file: pawnless win/draw/loss files use encodings 0 and 1 (per
// stored side), pawn files 0..7 (file class + 4 x side); distance-to-zeroing files 0 or 0..3.
struct TbTables {
    TbEncoding encoding[8];
    bool split;             // a win/draw/loss file holding both sides to move
    // One allocation holds this record and, right after it, every decoder's symbol lengths.
};

// What the tables report about themselves: the largest table registered (written only by
// tb_init) and the lookups that read a value, over all threads (the reports' "tbhits").
struct TbCounters {
    int largest = 0;  // most pieces of any registered table, 0 when none
    std::atomic<uint64_t> hits{0};
};
extern TbCounters tb_counters;
// tb_counters.hits as the engine's reports read it.
uint64_t tablebase_hits();

// Builds the tables of a mapped file whose magic number was checked. Null when the file does
// not hold together: a section past the end of the data (the trailing 16-byte checksum is not
// data), piece codes that do not spell the entry's material, or code tables that cannot decode.
// Release the result with tb_free_tables.
TbTables* tb_read_tables(const TbEntry& entry, TbKind kind, const TbMapping& file);
void tb_free_tables(TbTables* tables);

// The stored win/draw/loss value -2..2 of the position, side to move's view, captures left
// aside. On failure success = 0 and 0 is returned. Two bare kings are a draw without a lookup.
int tb_lookup_wdl(const Position& pos, int& success);
// The stored distance to zeroing (plies, unsigned) of a position whose value wdl (not 0) is
// known. success = 0 on failure, -1 when the file stores only the other side to move.
int tb_lookup_dtz(const Position& pos, int wdl, int& success);

// The signature name of the position's material, "KQvKR": White's pieces first (Black's with
// swap set). out holds at least 16 characters.
void tb_file_name(const Position& pos, bool swap, char* out);
