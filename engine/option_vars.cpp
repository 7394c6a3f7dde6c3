// engine/option_vars.cpp: the protocol layer's own option variables with their defaults. The
// option table sets them again when it is built.
#include "engine/option_vars.h"

#include "mcts/driver.h"

int32_t option_ponder = 1;
int32_t option_own_book = 1000;
std::string option_book_file = "tarsel.bin";
int32_t option_book_moves = 1000;
int32_t option_best_book_line = 0;
std::string option_log_file;
std::string option_hash_file_name;
int32_t option_use_lmr = 1;
std::string option_syzygy_path;
int32_t option_mcts_hash = 128;
int32_t& option_mcts_explore = mcts_settings.explore;

