// tablebase/tb_files.cpp: finding the table files along "SyzygyPath", registering every 3- to
// 7-man signature whose file exists, the 4096-slot key index, and the lazy mapping of files
// under the loading mutex. A file that cannot be mapped or does not hold together is dropped
// with a message; the engine keeps playing without it.
#include "tablebase/tb_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "board/keys.h"
#include "board/types.h"
#include "tablebase/tb_decode.h"

TbCounters tb_counters;

namespace {

// Every signature of 3 to 7 men, pawnless and with pawns, fits: 650 + 861 entries.
constexpr int MaxEntries = 650 + 861;
constexpr int IndexSlots = 4096;  // twice the entries' keys fit with room to spare

struct TbSlot {
    uint64_t key;                  // written only by tb_init; 0 marks an empty slot
    std::atomic<TbEntry*> entry;   // cleared under the loading mutex when a load fails
};

// The registered tables and how a key finds them. One per process; tb_init rebuilds it.
struct TbFileSet {
    std::vector<std::string> directories;
    TbEntry* entries = nullptr;  // allocated at the first initialisation with a path, kept for good
    int entry_count = 0;
    int dtz_count = 0;
    bool tables_active = false;
    TbSlot key_index[IndexSlots];
    std::mutex load_mutex;
};
TbFileSet file_set;

void clear_index() {
    for (TbSlot& s : file_set.key_index) {
        s.key = 0;
        s.entry.store(nullptr, std::memory_order_relaxed);
    }
}

void insert_key(uint64_t key, TbEntry* e) {
    int i = int(key >> 52);
    while (file_set.key_index[i].key != 0 && file_set.key_index[i].key != key) i = (i + 1) & (IndexSlots - 1);
    file_set.key_index[i].key = key;
    file_set.key_index[i].entry.store(e, std::memory_order_relaxed);
}

TbSlot* find_slot(uint64_t key) {
    for (int i = int(key >> 52);; i = (i + 1) & (IndexSlots - 1)) {
        if (file_set.key_index[i].key == key) return &file_set.key_index[i];
        if (file_set.key_index[i].key == 0) return nullptr;
    }
}

bool file_exists(const char* name, const char* extension) {
    const int fd = tb_open(name, extension);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Registers the signature spelled by name ("KRPvKR") when its .rtbw file exists.
void tb_add(const char* name) {
    if (file_set.entry_count >= MaxEntries || !file_exists(name, ".rtbw")) return;
    TbEntry& e = file_set.entries[file_set.entry_count];
    std::memset(e.count, 0, sizeof e.count);
    int side = 0;
    for (const char* p = name; *p; ++p) {
        if (*p == 'v') {
            side = 1;
            continue;
        }
        const char* letters = " PNBRQK";
        e.count[side][std::strchr(letters, *p) - letters] += 1;
    }
    e.key = e.key2 = 0;
    int pieces = 0, singles = 0;
    for (int s = 0; s < 2; ++s)
        for (int t = Pawn; t <= King; ++t) {
            e.key += e.count[s][t] * MaterialDelta[s][t][0];
            e.key2 += e.count[s][t] * MaterialDelta[s ^ 1][t][0];
            pieces += e.count[s][t];
            singles += e.count[s][t] == 1;
        }
    if (find_slot(e.key)) return;  // equal-sized sides are tried both ways round
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.pieces = uint8_t(pieces);
    e.symmetric = e.key == e.key2;
    e.has_pawns = e.count[0][Pawn] + e.count[1][Pawn] > 0;
    e.two_king_lead = !e.has_pawns && singles == 2;
    // The leading colour of the pawn encoding has the smaller non-zero number of pawns.
    e.pawns[0] = e.count[0][Pawn];
    e.pawns[1] = e.count[1][Pawn];
    if (e.pawns[1] > 0 && (e.pawns[0] == 0 || e.pawns[1] < e.pawns[0])) std::swap(e.pawns[0], e.pawns[1]);
    e.has_dtz = file_exists(name, ".rtbz");
    for (int k = 0; k < 2; ++k) {
        e.ready[k].store(false, std::memory_order_relaxed);
        e.map[k] = {nullptr, 0};
        e.tables[k] = nullptr;
    }
    ++file_set.entry_count;
    file_set.dtz_count += e.has_dtz;
    if (pieces > tb_counters.largest) tb_counters.largest = pieces;
    insert_key(e.key, &e);
    if (e.key2 != e.key) insert_key(e.key2, &e);
}

// Every multiset of k pieces from Q R B N P, letters in that order, written after "K".
void sides_of(int k, int from, std::string& text, std::vector<std::string>& out) {
    if (k == 0) {
        out.push_back("K" + text);
        return;
    }
    for (int i = from; i < 5; ++i) {
        text.push_back("QRBNP"[i]);
        sides_of(k - 1, i, text, out);
        text.pop_back();
    }
}

// All signatures of 1 to 5 pieces besides the kings, the side with more pieces first. Sides of
// equal size are tried both ways round; whichever file exists is registered once.
void register_all() {
    std::vector<std::string> side[6];
    for (int k = 0; k <= 5; ++k) {
        std::string text;
        sides_of(k, 0, text, side[k]);
    }
    for (int total = 1; total <= 5; ++total)
        for (int a = total; a >= (total + 1) / 2; --a)
            for (const std::string& first : side[a])
                for (const std::string& second : side[total - a]) tb_add((first + "v" + second).c_str());
}

void free_all() {
    for (int i = 0; i < file_set.entry_count; ++i)
        for (int k = 0; k < 2; ++k) {
            TbEntry& e = file_set.entries[i];
            tb_unmap(e.map[k]);
            tb_free_tables(e.tables[k]);
            e.tables[k] = nullptr;
            e.ready[k].store(false, std::memory_order_relaxed);
        }
    file_set.entry_count = file_set.dtz_count = 0;
    tb_counters.largest = 0;
}

void drop_entry(const TbEntry& e) {
    for (const uint64_t key : {e.key, e.key2})
        if (TbSlot* s = find_slot(key)) s->entry.store(nullptr, std::memory_order_release);
}

}  // namespace

void tb_init(const std::string& path) {
    free_all();
    clear_index();
    file_set.directories.clear();
    file_set.tables_active = !path.empty() && path != "<empty>";
    if (!file_set.tables_active) return;
    for (size_t start = 0;;) {
        const size_t colon = path.find(':', start);
        file_set.directories.push_back(path.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (!file_set.entries) {
        file_set.entries = new (std::nothrow) TbEntry[MaxEntries];
        if (!file_set.entries) {
            std::fprintf(stderr, "Out of memory.\n");
            std::exit(1);
        }
    }
    register_all();
}

TbCounts tb_counts() { return {file_set.entry_count, file_set.dtz_count, tb_counters.largest, file_set.tables_active}; }

std::string tb_found_line() {
    if (!file_set.tables_active) return "";
    char line[128];
    std::snprintf(line, sizeof line, "info string Found %d WDL and %d DTZ tablebase files (up to %d-man).\n",
                  file_set.entry_count, file_set.dtz_count, tb_counters.largest);
    return line;
}

int tb_clamp_probe_limit(int probe_limit) { return probe_limit < 0 ? 0 : probe_limit > 7 ? 7 : probe_limit; }

std::string tb_probe_limit_line(int probe_limit) {
    const int limit = tb_clamp_probe_limit(probe_limit);
    char line[64];
    std::snprintf(line, sizeof line, "info string Probing tablebases up to %d-man.\n",
                  limit < tb_counters.largest ? limit : tb_counters.largest);
    return line;
}

int tb_open(const char* name, const char* extension) {
    for (const std::string& dir : file_set.directories) {
        const std::string file = dir + "/" + name + extension;
        const int fd = open(file.c_str(), O_RDONLY);
        if (fd >= 0) return fd;
    }
    return -1;
}

TbMapping tb_map(const char* name, const char* extension) {
    const int fd = tb_open(name, extension);
    if (fd < 0) return {nullptr, 0};
    struct stat st;
    void* data = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (data == MAP_FAILED) {
        // The file is there but unusable (a directory, empty, unreadable): drop this table only.
        std::fprintf(stderr, "Could not map %s%s into memory.\n", name, extension);
        return {nullptr, 0};
    }
    return {static_cast<const uint8_t*>(data), size_t(st.st_size)};
}

void tb_unmap(TbMapping& m) {
    if (m.data) munmap(const_cast<uint8_t*>(m.data), m.size);
    m = {nullptr, 0};
}

TbEntry* tb_find(uint64_t key) {
    const TbSlot* s = find_slot(key);
    return s ? s->entry.load(std::memory_order_acquire) : nullptr;
}

bool tb_load(TbEntry& e, TbKind kind) {
    std::lock_guard<std::mutex> lock(file_set.load_mutex);
    if (e.ready[kind].load(std::memory_order_relaxed)) return true;  // another thread was first
    const char* extension = kind == TbWdl ? ".rtbw" : ".rtbz";
    TbMapping m = tb_map(e.name, extension);
    if (!m.data) {
        drop_entry(e);
        return false;
    }
    TbTables* tables = tb_read_tables(e, kind, m);
    if (!tables) {
        std::fprintf(stderr, "Corrupted table.\n");
        tb_unmap(m);
        drop_entry(e);
        return false;
    }
    e.map[kind] = m;
    e.tables[kind] = tables;
    e.ready[kind].store(true, std::memory_order_release);
    return true;
}
