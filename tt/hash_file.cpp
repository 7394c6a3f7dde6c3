// tt/hash_file.cpp: saving the transposition table as raw bytes and loading it back, with the
// protocol's messages, the generation reset after every load attempt and the hash-loaded flag.
#include "tt/hash_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdint>

#include "tt/tt.h"

size_t (*hash_file_write)(const void*, size_t, size_t, FILE*) = std::fwrite;
size_t (*hash_file_read)(void*, size_t, size_t, FILE*) = std::fread;

namespace {

// The file images the entries as they lie in memory: 4-byte check, then the data word's low and
// high halves, all little-endian. A big-endian build would write files no other build can read.
static_assert(std::endian::native == std::endian::little, "hash files are little-endian images");
static_assert(sizeof(TTEntry) == 12 && sizeof(TTCluster) == 48);

// Large single transfers are refused or cut by some systems; these sizes are safe everywhere.
constexpr size_t SaveChunk = size_t(1) << 31;
constexpr size_t LoadChunk = size_t(1) << 30;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool is_directory(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only plain files are read: a directory opens but cannot be read, and a pipe would block the
// engine until someone writes to it.
FILE* open_plain_file(const std::string& name) {
    struct stat st;
    if (name.empty() || stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return std::fopen(name.c_str(), "rb");
}

bool write_table(FILE* f) {
    const char* bytes = reinterpret_cast<const char*>(hash_table.table);
    for (size_t done = 0; done < hash_table.bytes;) {
        const size_t n = std::min(hash_table.bytes - done, SaveChunk);
        if (hash_file_write(bytes + done, 1, n, f) != n) return false;
        done += n;
    }
    // A full disk may show only when the buffer is flushed; the data must be on the disk before
    // the rename makes it the file a later load trusts.
    return std::fflush(f) == 0 && fsync(fileno(f)) == 0;
}

bool read_table(FILE* f) {
    char* bytes = reinterpret_cast<char*>(hash_table.table);
    for (size_t done = 0; done < hash_table.bytes;) {
        const size_t n = std::min(hash_table.bytes - done, LoadChunk);
        if (hash_file_read(bytes + done, 1, n, f) != n) return false;
        done += n;
    }
    return true;
}

// Loaded entries were written in generations of another session. With their generation bytes
// and the table's generation at 0 they all count as current, so the next search neither ages
// them out nor overwrites them first.
void reset_generations() {
    for (uint64_t i = 0; i < hash_table.cluster_count; ++i)
        for (TTEntry& e : hash_table.table[i].entry)
            e.data_hi.store(e.data_hi.load(std::memory_order_relaxed) & 0x00ffffffu, std::memory_order_relaxed);
    hash_table.generation.store(0, std::memory_order_relaxed);
}

}  // namespace

bool hash_file_save(const std::string& name) {
    if (!hash_table.table) {
        say("info string No hash table to save\n");
        return false;
    }
    // The temporary name sits in the same directory, so the final rename is a single step.
    const std::string temporary = name + ".tmp" + std::to_string(getpid());
    FILE* f = name.empty() || is_directory(name) ? nullptr : std::fopen(temporary.c_str(), "wb");
    if (!f) {
        say("info string failed to open %s\n", name.c_str());
        return false;
    }
    say("info string Saving Hash\n");
    bool ok = write_table(f);
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), name.c_str()) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
        say("info string error writing file %s\n", name.c_str());
        return false;
    }
    say("info string Hash Saved\n");
    return true;
}

bool hash_file_load(const std::string& name) {
    bool loaded = false;
    if (FILE* f = open_plain_file(name)) {
        say("info string Loading Hash from %s\n", name.c_str());
        struct stat st;
        const bool sized = fstat(fileno(f), &st) == 0;
        if (!hash_table.table || !sized || uint64_t(st.st_size) != hash_table.bytes) {
            say("info string File size does not match Hash size\n");
        } else if (!read_table(f)) {
            say("info string Error: could not read full file.\n");
        } else {
            say("info string Hash Loaded\n");
            loaded = true;
        }
        std::fclose(f);
    } else {
        say("info string no such file %s\n", name.c_str());
    }
    if (hash_table.table) reset_generations();
    hash_table.generation.store(0, std::memory_order_relaxed);
    // The table now holds another session's results, not this one's under the current options:
    // an option change must not wipe what was just loaded.
    if (loaded) hash_table.used = 0;
    hash_table.loaded_from_file = true;
    return loaded;
}

bool take_hash_loaded_flag() {
    const bool was = hash_table.loaded_from_file;
    hash_table.loaded_from_file = false;
    return was;
}
