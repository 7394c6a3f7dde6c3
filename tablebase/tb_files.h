#pragma once
// tablebase/tb_files.h: the Syzygy table registry. It owns the directory list, one TbEntry per
// material signature whose win/draw/loss file exists, the key index that finds an entry from a
// position's material key, and the lazy read-only mapping of a table's two files on first use.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct TbTables;  // decoded headers of one mapped file (tablebase/tb_decode.h)

enum TbKind : int { TbWdl = 0, TbDtz = 1 };

// A file mapped read-only; data is null when nothing is mapped.
struct TbMapping {
    const uint8_t* data;
    size_t size;
};

struct TbEntry {
    uint64_t key;    // tb_material_key with the first-named side as White
    uint64_t key2;   // the same with the colours exchanged
    char name[16];   // file name without extension, "KRPvKR"
    uint8_t count[2][7];  // [file side][piece type]: the material the name spells, kings included
    uint8_t pieces;       // kings included
    bool symmetric;       // key == key2: both sides have the same material
    bool has_pawns;
    bool has_dtz;         // the .rtbz file existed at registration
    bool two_king_lead;   // pawnless, and the kings are the only single pieces
    uint8_t pawns[2];     // pawn tables: leading side's count (the smaller non-zero one), other side's
    std::atomic<bool> ready[2];  // [TbKind] file mapped and decoded; set last, with release order
    TbMapping map[2];            // [TbKind]
    TbTables* tables[2];         // [TbKind]
};


// (Re)initialises from a "SyzygyPath" value: directories separated by ":", "" or "<empty>" for
// none. Unmaps and frees everything loaded before. Must not run while another thread probes.
void tb_init(const std::string& path);

// What the last tb_init registered.
struct TbCounts {
    int tables;     // registered signatures (each has its .rtbw file)
    int dtz_files;  // of those, with a .rtbz file
    int largest;    // tb_counters.largest
    bool active;    // a path other than "" and "<empty>" was given
};
TbCounts tb_counts();

// "info string Found %d WDL and %d DTZ tablebase files (up to %d-man).\n" after a tb_init
// with a path, an empty text after one without.
std::string tb_found_line();
// "info string Probing tablebases up to %d-man.\n" for a "Syzygy Probe Limit" value (clamped
// to 0..7), never more than the largest registered table.
std::string tb_probe_limit_line(int probe_limit);
// The "Syzygy Probe Limit" value as stored: clamped to 0..7.
int tb_clamp_probe_limit(int probe_limit);

// The first file directory/name+extension that opens, trying the directories in order; -1 if none.
int tb_open(const char* name, const char* extension);
// Maps that file read-only. On failure returns no data, after "Could not map %s%s into
// memory.\n" on standard error when the file opened but could not be mapped.
TbMapping tb_map(const char* name, const char* extension);
void tb_unmap(TbMapping& m);

// The entry registered under key (either colour order), or null. Lock-free; a table dropped
// after a failed load reads as null.
TbEntry* tb_find(uint64_t key);

// Maps and decodes one file of an entry if no thread has yet; true when it is ready. A missing,
// unmappable or corrupted file drops the entry from the key index (both kinds), so it is never
// tried again until the next tb_init. A corrupted file prints "Corrupted table.\n" on standard
// error.
bool tb_load(TbEntry& entry, TbKind kind);
