#pragma once
// engine/option_vars.h: the process-wide variables bound to the UCI options. Every subsystem
// reads its settings here directly; "setoption" writes them through the option table.
#include <cstdint>
#include <string>

extern int32_t option_threads;             // "Threads"
extern int32_t option_ponder;              // "Ponder" (advertised only)
extern int32_t option_hash;                // "Hash", megabytes
extern int32_t option_table_memory;        // "Table Memory", megabytes for the per-thread caches
extern int32_t option_multipv;             // "MultiPV"
extern int32_t option_own_book;            // "OwnBook"; starts at 1000, any nonzero value is true
extern std::string option_book_file;       // "Book File"
extern int32_t option_book_moves;          // "Book Moves"
extern int32_t option_best_book_line;      // "Best Book Line"
extern std::string option_log_file;        // "Log File"
extern std::string option_hash_file_name;  // "Hash File Name"
extern int32_t option_chess960;            // "UCI_Chess960"
extern int32_t option_analyse_mode;        // "UCI_AnalyseMode"
extern int32_t option_use_lmr;             // "Use LMR" (advertised only)
extern int32_t option_null_move;           // "Null Move Pruning"
extern int32_t option_minimal_reporting;   // "Minimal Reporting"
extern int32_t option_overhead_ms;         // "Overhead ms"
extern int32_t option_time_usage;          // "Time Usage"
extern int32_t option_use_syzygy;          // "Use Syzygy"
extern std::string option_syzygy_path;     // "SyzygyPath"
extern int32_t option_syzygy_probe_depth;  // "Syzygy Probe Depth"
extern int32_t option_syzygy_probe_limit;  // "Syzygy Probe Limit"
extern int32_t option_syzygy_50_move_rule; // "Syzygy 50 Move Rule"
extern int32_t option_smart_syzygy;        // "Smart Syzygy"
extern int32_t option_king_safety;         // "King Safety"
extern int32_t option_selectivity;         // "Selectivity"
extern int32_t option_reduction;           // "Reduction"
extern int32_t option_dynamism;            // "Dynamism"
extern int32_t option_contempt;            // "Contempt"
extern int32_t option_white_contempt;      // "White Contempt"
extern int32_t option_mcts_hash;           // "MCTS Hash"
extern int32_t option_use_mcts;            // "Use MCTS"
extern int32_t& option_mcts_explore;       // "MCTS Explore": the tree search's own setting
extern int32_t option_progress_threshold;  // "Progress Threshold"
extern int32_t option_variety;             // "Variety"
extern int32_t option_skill;               // "Skill"
