#pragma once
// tt/hash_file.h: the transposition table written to a file and read back, so that a long
// analysis can be resumed in a later session. The file is the table's raw bytes, nothing else:
// it fits only a table with the same cluster count. Owns the hash-loaded flag.
#include <cstddef>
#include <cstdio>
#include <string>

// Writes the table to name: "Saving Hash", then "Hash Saved" or the failure as an "info
// string". The bytes go to a temporary file beside name that replaces name only once everything
// was written, so a failed save leaves the previous file as it was. Never while a search runs.
bool hash_file_save(const std::string& name);

// Reads name into the table when its size equals the table's byte length, with an "info
// string" for every outcome. Whatever happens (missing file, wrong size, short read), every
// entry's generation byte and the table's generation become 0 and the hash-loaded flag is set,
// so the next search counts the loaded entries as current. Never while a search runs.
bool hash_file_load(const std::string& name);

// True once after a load attempt: the next "go" keeps the table's generation for its root.
bool take_hash_loaded_flag();

// The chunk writer and reader, fwrite and fread unless a test swaps one to fake a full disk or
// a file cut short under the reader.
extern size_t (*hash_file_write)(const void* bytes, size_t size, size_t count, FILE* file);
extern size_t (*hash_file_read)(void* bytes, size_t size, size_t count, FILE* file);
