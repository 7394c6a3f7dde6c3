#pragma once
// tests/support/tb_fixture.h: what the tablebase tests share: the shared Syzygy folder, a
// temporary folder that removes itself, random legal positions of a named material, and a
// probe of one position kept as plain numbers for comparisons.
#include <random>
#include <string>
#include <vector>

#include "board/position.h"

// The shared folder of real Syzygy files.
std::string syzygy_dir();
// Every table name of the shared folder ("KRPvKR"), sorted, and whether its .rtbz exists.
std::vector<std::string> syzygy_tables(bool with_dtz_only);

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // A symbolic link here to the shared file of that name.
    void link_shared(const std::string& file, const std::string& subdir = "") const;
    void write(const std::string& file, const std::string& bytes, const std::string& subdir = "") const;
    std::string make_subdir(const std::string& name) const;

private:
    std::string path_;
};

// The bytes of a shared Syzygy file.
std::string read_shared(const std::string& file);

// A random legal position with the material of the table name ("KRPvKR"): the first-named
// side is White unless swap, Black to move with black_to_move. The side not to move is never in
// check, kings never touch, pawns stand on ranks 2 to 7, no castling, no en passant.
Position random_tb_position(std::mt19937_64& rng, const std::string& name, bool swap, bool black_to_move);

struct TbAnswer {
    int wdl, wdl_success, dtz, dtz_success;
    bool operator==(const TbAnswer&) const = default;
};
TbAnswer probe_both(const Position& pos);
