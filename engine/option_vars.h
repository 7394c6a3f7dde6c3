#pragma once
// engine/option_vars.h: the options that only the protocol layer reads (book, hash file,
// tablebase path, Monte-Carlo size, the advertised-only options), with their defaults. The
// options the board, evaluation, table and search read live in their own settings records
// (board_settings, eval_settings, tt_settings, search_settings, mcts_settings), each with its
// defaults; the option table binds them all and lists those defaults.
#include <cstdint>
#include <string>

#include "board/board_settings.h"
#include "eval/evaluate.h"
#include "search/search_settings.h"
#include "tt/tt.h"

struct EngineSettings {
    int32_t ponder = 1;                 // "Ponder" (advertised only)
    int32_t own_book = 1000;            // "OwnBook": listed as true; any nonzero value is true
    std::string book_file = "tarsel.bin";  // "Book File"
    int32_t book_moves = 1000;          // "Book Moves"
    int32_t best_book_line = 0;         // "Best Book Line"
    std::string log_file;               // "Log File"
    std::string hash_file_name;         // "Hash File Name"
    int32_t use_lmr = 1;                // "Use LMR" (advertised only)
    std::string syzygy_path;            // "SyzygyPath"
    int32_t mcts_hash = 128;            // "MCTS Hash": megabytes of the tree
};
extern EngineSettings engine_settings;
