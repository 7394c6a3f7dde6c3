// tests/hash_file_test.cpp: saving and loading the transposition table. In process: the file is
// the table's exact image, a load restores it, every failure reports itself and resets the
// generations, a failed save leaves the previous file alone, and a search resumed from a loaded
// table keeps generation 0 and reuses it. Through a pipe: both buttons wait for a running search.
#include "tt/hash_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "eval/evaluate.h"
#include "search/search_thread.h"
#include "support/engine_process.h"
#include "support/search_fixture.h"
#include "tt/tt.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder for one test, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tarsel_hash_XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::string file(const char* name) const { return path + "/" + name; }
    size_t entries() const { return size_t(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
};

// A recognisable, never-empty value for every field of every entry, generation byte included.
uint32_t pattern(uint64_t index, uint32_t salt) {
    const uint64_t x = (index + salt) * 0x9e3779b97f4a7c15ULL;
    return uint32_t(x >> 32) | 1u;
}
void fill_table(uint32_t salt) {
    for (uint64_t c = 0; c < hash_table.cluster_count; ++c)
        for (int i = 0; i < 4; ++i) {
            const uint64_t n = c * 4 + i;
            TTEntry& e = hash_table.table[c].entry[i];
            e.check.store(pattern(3 * n, salt));
            e.data_lo.store(pattern(3 * n + 1, salt));
            e.data_hi.store(pattern(3 * n + 2, salt) | 0x80000000u);  // generation byte nonzero
        }
    hash_table.generation.store(200);
}
// Counts entries that differ from fill_table(salt) with the generation bytes cleared.
uint64_t entries_unlike_fill(uint32_t salt) {
    uint64_t wrong = 0;
    for (uint64_t c = 0; c < hash_table.cluster_count; ++c)
        for (int i = 0; i < 4; ++i) {
            const uint64_t n = c * 4 + i;
            const TTEntry& e = hash_table.table[c].entry[i];
            wrong += e.check.load() != pattern(3 * n, salt) || e.data_lo.load() != pattern(3 * n + 1, salt) ||
                     e.data_hi.load() != ((pattern(3 * n + 2, salt) | 0x80000000u) & 0x00ffffffu);
        }
    return wrong;
}
uint64_t nonzero_generation_bytes() {
    uint64_t n = 0;
    for (uint64_t c = 0; c < hash_table.cluster_count; ++c)
        for (const TTEntry& e : hash_table.table[c].entry) n += (e.data_hi.load() >> 24) != 0;
    return n;
}

// True when the file holds exactly the table's bytes as they lie in memory.
bool file_equals_table(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::vector<char> chunk(size_t(1) << 22);
    const char* table = reinterpret_cast<const char*>(hash_table.table);
    size_t at = 0;
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        const size_t n = size_t(in.gcount());
        if (at + n > hash_table.bytes || std::memcmp(chunk.data(), table + at, n) != 0) return false;
        at += n;
    }
    return at == hash_table.bytes;
}

void write_bytes(const std::string& name, size_t bytes) {
    std::ofstream out(name, std::ios::binary);
    const std::vector<char> zeros(bytes, 0);
    out.write(zeros.data(), std::streamsize(bytes));
}

// Runs f and returns what it printed.
template <typename F>
std::string printed(F f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
}

size_t half_write(const void* bytes, size_t size, size_t count, FILE* f) {
    return std::fwrite(bytes, size, count / 2, f);
}
size_t short_read(void* bytes, size_t size, size_t count, FILE* f) {
    return std::fread(bytes, size, count - 48, f);
}

class HashFile : public ::testing::Test {
protected:
    void SetUp() override {
        saved_hash = tt_settings.hash_mb;
        take_hash_loaded_flag();
        ASSERT_FALSE(dir.path.empty());
    }
    void TearDown() override {
        hash_file_write = std::fwrite;
        hash_file_read = std::fread;
        // Back to the table the other tests search with: its size decides their node counts.
        printed([&] { tt_hash_handler(saved_hash); });
        take_hash_loaded_flag();
    }
    void resize(int mb) {
        printed([&] { tt_hash_handler(mb); });
    }
    int saved_hash = 0;
    TempDir dir;
};

}  // namespace

// The default size, once: the file is the exact image and comes back whole after a clear; a
// table of another size in megabytes but the same cluster count takes it, a smaller one does not.
TEST_F(HashFile, SaveAndLoadTheDefaultTable) {
    resize(192);
    ASSERT_EQ(hash_table.bytes, 201326592u);
    fill_table(1);
    const std::string name = dir.file("analysis.hash");
    EXPECT_EQ(printed([&] { EXPECT_TRUE(hash_file_save(name)); }),
              "info string Saving Hash\ninfo string Hash Saved\n");
    EXPECT_EQ(fs::file_size(name), 201326592u);
    EXPECT_TRUE(file_equals_table(name));
    EXPECT_EQ(dir.entries(), 1u);  // no temporary file left behind

    printed(tt_clear_hash_handler);
    EXPECT_EQ(printed([&] { EXPECT_TRUE(hash_file_load(name)); }),
              "info string Loading Hash from " + name + "\ninfo string Hash Loaded\n");
    EXPECT_EQ(entries_unlike_fill(1), 0u);
    EXPECT_EQ(hash_table.generation.load(), 0);
    EXPECT_TRUE(take_hash_loaded_flag());
    EXPECT_FALSE(take_hash_loaded_flag());

    resize(256);  // 4194304 clusters as well
    ASSERT_EQ(hash_table.bytes, 201326592u);
    EXPECT_EQ(printed([&] { EXPECT_TRUE(hash_file_load(name)); }),
              "info string Loading Hash from " + name + "\ninfo string Hash Loaded\n");
    EXPECT_EQ(entries_unlike_fill(1), 0u);

    resize(128);
    fill_table(2);
    EXPECT_EQ(printed([&] { EXPECT_FALSE(hash_file_load(name)); }),
              "info string Loading Hash from " + name + "\ninfo string File size does not match Hash size\n");
    EXPECT_EQ(entries_unlike_fill(2), 0u);  // untouched but for the generation bytes
}

// Every failed load says why, keeps the engine running, and still resets every generation byte
// and the generation and sets the flag.
TEST_F(HashFile, FailedLoadsReportAndResetTheGenerations) {
    resize(1);
    const size_t bytes = hash_table.bytes;
    write_bytes(dir.file("short.hash"), bytes - 48);
    write_bytes(dir.file("long.hash"), bytes + 12);
    write_bytes(dir.file("empty.hash"), 0);
    write_bytes(dir.file("whole.hash"), bytes);
    fs::create_directory(dir.file("folder.hash"));
    struct Case {
        std::string name;
        std::string message;
        bool cut_read;  // the file shrinks under the reader
    };
    const Case cases[] = {
        {dir.file("missing.hash"), "info string no such file " + dir.file("missing.hash") + "\n", false},
        {"", "info string no such file \n", false},
        {dir.file("folder.hash"), "info string no such file " + dir.file("folder.hash") + "\n", false},
        {dir.file("short.hash"),
         "info string Loading Hash from " + dir.file("short.hash") + "\ninfo string File size does not match Hash size\n",
         false},
        {dir.file("long.hash"),
         "info string Loading Hash from " + dir.file("long.hash") + "\ninfo string File size does not match Hash size\n",
         false},
        {dir.file("empty.hash"),
         "info string Loading Hash from " + dir.file("empty.hash") + "\ninfo string File size does not match Hash size\n",
         false},
        {dir.file("whole.hash"),
         "info string Loading Hash from " + dir.file("whole.hash") + "\ninfo string Error: could not read full file.\n",
         true},
    };
    for (const Case& c : cases) {
        fill_table(3);
        hash_table.used = 1;
        hash_file_read = c.cut_read ? short_read : std::fread;
        EXPECT_EQ(printed([&] { EXPECT_FALSE(hash_file_load(c.name)); }), c.message) << c.name;
        EXPECT_EQ(nonzero_generation_bytes(), 0u) << c.name;
        EXPECT_EQ(hash_table.generation.load(), 0) << c.name;
        EXPECT_TRUE(take_hash_loaded_flag()) << c.name;
        EXPECT_EQ(hash_table.used, 1) << c.name;  // the table still holds this session's results
        if (!c.cut_read) {
            EXPECT_EQ(entries_unlike_fill(3), 0u) << c.name;
        }
    }
}

// A save that cannot finish reports it and leaves the file of the last good save, which a load
// still accepts whole; a name that cannot be written is refused before anything is written.
TEST_F(HashFile, FailedSaveKeepsThePreviousFile) {
    resize(1);
    const std::string name = dir.file("kept.hash");
    fill_table(4);
    printed([&] { EXPECT_TRUE(hash_file_save(name)); });
    fill_table(5);
    hash_file_write = half_write;
    EXPECT_EQ(printed([&] { EXPECT_FALSE(hash_file_save(name)); }),
              "info string Saving Hash\ninfo string error writing file " + name + "\n");
    hash_file_write = std::fwrite;
    EXPECT_EQ(dir.entries(), 1u);
    printed([&] { EXPECT_TRUE(hash_file_load(name)); });
    EXPECT_EQ(entries_unlike_fill(4), 0u);

    for (const std::string& bad : {std::string(), dir.file("no/such/folder.hash"), dir.path}) {
        EXPECT_EQ(printed([&] { EXPECT_FALSE(hash_file_save(bad)); }), "info string failed to open " + bad + "\n");
    }
    EXPECT_EQ(dir.entries(), 1u);
}

TEST_F(HashFile, WithoutATableNothingBreaks) {
    tt_hash_handler(0);
    const std::string name = dir.file("none.hash");
    EXPECT_EQ(printed([&] { EXPECT_FALSE(hash_file_save(name)); }), "info string No hash table to save\n");
    write_bytes(name, 48);
    EXPECT_EQ(printed([&] { EXPECT_FALSE(hash_file_load(name)); }),
              "info string Loading Hash from " + name + "\ninfo string File size does not match Hash size\n");
    EXPECT_TRUE(take_hash_loaded_flag());
}

// An analysis resumed from a loaded table: the first "go" keeps generation 0 and finds the
// loaded results, so it needs far fewer nodes than from an empty table; the next search from
// another root advances the generation.
TEST_F(HashFile, ResumedSearchKeepsGenerationZeroAndReusesTheTable) {
    prepare_search();
    fresh_search_state();
    const std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    auto run = [&](const char* line) {
        engine_line(*engine, line);
        engine_settle(*engine);
    };
    const char* Middlegame = "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ -";
    run(Middlegame);
    run("go depth 9");
    const uint64_t fresh_nodes = thread_pool.threads[0].nodes.load();
    const std::string name = dir.file("resume.hash");
    printed([&] { ASSERT_TRUE(hash_file_save(name)); });

    run("position startpos");  // another root: the table's last root is no longer the one saved
    run("go depth 2");
    fresh_search_state();
    printed([&] { ASSERT_TRUE(hash_file_load(name)); });
    EXPECT_EQ(nonzero_generation_bytes(), 0u);

    run(Middlegame);
    run("go depth 9");
    EXPECT_EQ(hash_table.generation.load(), 0);
    EXPECT_LT(thread_pool.threads[0].nodes.load() * 2, fresh_nodes);
    run("position startpos");
    run("go depth 2");
    EXPECT_EQ(hash_table.generation.load(), 1);
    // think leaves its contempt in the evaluation; later tests expect the neutral start-up one.
    set_contempt(White, 0, false);
    search_state.limits.quiet = false;
}

// Through the protocol: both buttons pressed during a search act only after it, and naming the
// file does not clear the table the search has just filled.
TEST(ThreadsHashFileSession, SaveAndLoadWaitForTheSearch) {
    TempDir dir;
    const std::string name = dir.file("session.hash");
    EngineProcess e = start_engine(TARSEL_BINARY);
    const auto wait = std::chrono::seconds(30);
    send_line(e, "setoption name Hash value 1");
    send_line(e, "go infinite");
    send_line(e, "setoption name Hash File Name value " + name);
    send_line(e, "setoption name Save Hash to File");
    send_line(e, "isready");
    std::vector<std::string> during;
    ASSERT_TRUE(read_until_prefix(e, "readyok", wait, &during));
    for (const std::string& l : during) EXPECT_EQ(l.find("Saving"), std::string::npos) << l;
    EXPECT_FALSE(fs::exists(name));
    // "isready" is answered at once, beside the search: let it fill the table before "stop".
    ASSERT_TRUE(read_until_prefix(e, "info depth 6 ", wait));
    EXPECT_FALSE(fs::exists(name));

    send_line(e, "stop");
    std::vector<std::string> after;
    ASSERT_TRUE(read_until_prefix(e, "info string Hash Saved", wait, &after));
    EXPECT_EQ(after[after.size() - 2], "info string Saving Hash");
    ASSERT_EQ(fs::file_size(name), 16384u * 48);
    std::ifstream in(name, std::ios::binary);
    std::vector<char> bytes(16384 * 48);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    EXPECT_NE(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(bytes.size())) << "saved an empty table";

    send_line(e, "go infinite");
    send_line(e, "setoption name Load Hash from File");
    send_line(e, "isready");
    during.clear();
    ASSERT_TRUE(read_until_prefix(e, "readyok", wait, &during));
    for (const std::string& l : during) EXPECT_EQ(l.find("Loading"), std::string::npos) << l;
    send_line(e, "stop");
    ASSERT_TRUE(read_until_prefix(e, "info string Hash Loaded", wait));
    EXPECT_EQ(finish_engine(e), 0);
}
