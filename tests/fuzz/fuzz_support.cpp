// tests/fuzz/fuzz_support.cpp: the scratch folder, the shared data folder, the FEN text of a
// "position" line and the invariant stop shared by the fuzz targets.
#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "board/fen.h"

namespace {

std::string make_scratch_dir() {
    const char* roots[] = {"/dev/shm", std::getenv("TMPDIR"), "/tmp"};
    for (const char* root : roots) {
        struct stat st;
        if (!root || stat(root, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        std::string pattern = std::string(root) + "/tarsel_fuzz_XXXXXX";
        // mkdtemp fills in the six X's in place, so on success pattern holds the folder it made;
        // the first root that works wins.
        if (mkdtemp(pattern.data())) return pattern;
    }
    std::fputs("fuzz: cannot make a scratch folder\n", stderr);
    std::abort();
}

// A function-local static, so the path is there on first use whatever the order of static set-up;
// empty means no folder yet.
std::string& scratch_path() {
    static std::string path;
    return path;
}

void remove_scratch_dir() {
    std::error_code ec;
    // The error_code overload keeps remove_all from throwing while the process exits.
    if (!scratch_path().empty()) std::filesystem::remove_all(scratch_path(), ec);
}

}  // namespace

const std::string& scratch_dir() {
    if (scratch_path().empty()) {
        scratch_path() = make_scratch_dir();
        // Registered once, on the call that makes the folder, so the folder is removed once at
        // exit.
        std::atexit(remove_scratch_dir);
    }
    return scratch_path();
}

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // A zero-length write writes nothing and counts as success.
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // The close is checked too, since buffered data is written then and can fail there.
    return std::fclose(f) == 0 && ok;
}

std::string shared_data_dir() {
    if (const char* dir = std::getenv("TARSEL_SHARED_DATA")) return dir;
    return TARSEL_SHARED_DATA;
}

bool position_fen_text(const CommandLine& cmd, std::string& fen, int& next) {
    fen.clear();
    if (token_at(cmd, 1) == "startpos") {
        fen = StartFen;
        next = 2;
        return true;
    }
    if (token_at(cmd, 1) != "fen") return false;
    int i = 2;
    // Takes tokens 2 to 5 at most, joined by single spaces: "position fen 8/8 w - - 0 1" gives
    // "8/8 w - -" and next 6.
    for (; i < 6 && i < cmd.count && token_at(cmd, i) != "moves"; ++i) {
        if (!fen.empty()) fen += ' ';
        fen += cmd.word[i];
    }
    next = i;
    return true;
}

bool side_to_move_readable(const std::string& fen) {
    // The reader copies at most 254 bytes, skips blanks, the placement word and blanks again.
    const std::string text = fen.empty() ? std::string(StartFen) : fen.substr(0, 254);
    const char* p = text.c_str();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (blank(*p)) ++p;
    while (*p && !blank(*p)) ++p;
    while (blank(*p)) ++p;
    // For "  8/8  b" the pointer passes the blanks, then "8/8", then the blanks, and stops on 'b'.
    return *p == 'w' || *p == 'b';
}

void invariant_failed(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    // Flushed first so the message is not lost when abort ends the process.
    std::fflush(stderr);
    std::abort();
}
