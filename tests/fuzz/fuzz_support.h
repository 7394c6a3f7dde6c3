#pragma once
// tests/fuzz/fuzz_support.h: what the fuzz targets share: a scratch folder for the files they
// hand to the engine's readers, the shared test data, the FEN text a "position" line carries,
// and the check that stops a target on a broken invariant.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/uci.h"

// A private folder for this process (on a memory file system where there is one, since some
// targets write a file per input), made on first use and removed with its files at exit.
const std::string& scratch_dir();
// Writes size bytes to path, replacing the file; false on any failure.
bool write_file(const std::string& path, const uint8_t* data, size_t size);

// The shared test data folder (books, tables): $TARSEL_SHARED_DATA, else the one found at build
// time beside the checkout.
std::string shared_data_dir();

// The FEN text a "position fen" line hands to the FEN reader, and the index of the first token
// after it: up to four tokens after "fen", stopped early by "moves". False when word 1 is
// neither "startpos" nor "fen" (the command ends the process then). For "startpos", fen is the
// start position. The dispatcher assembles it the same way; this copy lets a target read the
// text before the dispatcher does.
bool position_fen_text(const CommandLine& cmd, std::string& fen, int& next);

// False when the FEN reader would end the process for this text: the field after the placement
// must start with 'w' or 'b'. Read as the reader reads it, after cutting the text to 254 bytes.
bool side_to_move_readable(const std::string& fen);

// Stops the process as a crash, with the broken invariant on standard error, so that libFuzzer
// saves the input. For outcomes that are wrong without any sanitizer noticing.
[[noreturn]] void invariant_failed(const char* what);
inline void expect(bool ok, const char* what) {
    if (!ok) invariant_failed(what);
}
