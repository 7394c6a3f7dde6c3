#pragma once
// engine/option_vars.h: the option variables that only the protocol layer reads (book, hash
// file, tablebase path, Monte-Carlo sizes, the advertised-only options). The
// options the board, evaluation, table and search read live in their settings records
// (board_settings, eval_settings, tt_settings, search_settings); the option table binds both.
#include <cstdint>
#include <string>

#include "board/board_settings.h"
#include "eval/evaluate.h"
#include "search/search_settings.h"
#include "tt/tt.h"

extern int32_t option_ponder;              // "Ponder" (advertised only)
extern int32_t option_own_book;            // "OwnBook"; starts at 1000, any nonzero value is true
extern std::string option_book_file;       // "Book File"
extern int32_t option_book_moves;          // "Book Moves"
extern int32_t option_best_book_line;      // "Best Book Line"
extern std::string option_log_file;        // "Log File"
extern std::string option_hash_file_name;  // "Hash File Name"
extern int32_t option_use_lmr;             // "Use LMR" (advertised only)
extern std::string option_syzygy_path;     // "SyzygyPath"
extern int32_t option_mcts_hash;           // "MCTS Hash"
extern int32_t& option_mcts_explore;       // "MCTS Explore": bound to the tree search's own setting

