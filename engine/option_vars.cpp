// engine/option_vars.cpp: the option variables with their defaults. The option table sets
// them again when it is built; "Table Memory" holds 512 until then, so the first per-thread
// caches of start-up are sized from 512 megabytes.
#include "engine/option_vars.h"

#include "mcts/driver.h"

int32_t option_threads = 1;
int32_t option_ponder = 1;
int32_t option_hash = 192;
int32_t option_table_memory = 512;
int32_t option_multipv = 1;
int32_t option_own_book = 1000;
std::string option_book_file = "tarsel.bin";
int32_t option_book_moves = 1000;
int32_t option_best_book_line = 0;
std::string option_log_file;
std::string option_hash_file_name;
int32_t option_chess960 = 0;
int32_t option_analyse_mode = 0;
int32_t option_use_lmr = 1;
int32_t option_null_move = 1;
int32_t option_minimal_reporting = 0;
int32_t option_overhead_ms = 50;
int32_t option_time_usage = 0;
int32_t option_use_syzygy = 1;
std::string option_syzygy_path;
int32_t option_syzygy_probe_depth = 8;
int32_t option_syzygy_probe_limit = 6;
int32_t option_syzygy_50_move_rule = 1;
int32_t option_smart_syzygy = 1;
int32_t option_king_safety = 72;
int32_t option_selectivity = 170;
int32_t option_reduction = -15;
int32_t option_dynamism = 125;
int32_t option_contempt = 16;
int32_t option_white_contempt = 0;
int32_t option_mcts_hash = 128;
int32_t option_use_mcts = 0;
int32_t& option_mcts_explore = mcts_settings.explore;
int32_t option_progress_threshold = 30;
int32_t option_variety = 0;
int32_t option_skill = 20;
