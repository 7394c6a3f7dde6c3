#pragma once
// search/search_settings.h: the options the search reads. The protocol layer binds the UCI
// options to these fields; the search never looks at the option table.
#include <cstdint>

struct SearchSettings {
    int32_t threads;              // "Threads": search threads wanted, 1..128
    int32_t multipv;              // "MultiPV": best lines reported
    int32_t analyse_mode;         // "UCI_AnalyseMode"
    int32_t null_move;            // "Null Move Pruning"
    int32_t minimal_reporting;    // "Minimal Reporting": no iteration line up to this depth
    int32_t overhead_ms;          // "Overhead ms": time kept back per move
    int32_t time_usage;           // "Time Usage", -9..9
    int32_t use_syzygy;           // "Use Syzygy"
    int32_t syzygy_probe_depth;   // "Syzygy Probe Depth"
    int32_t syzygy_probe_limit;   // "Syzygy Probe Limit"
    int32_t syzygy_50_move_rule;  // "Syzygy 50 Move Rule"
    int32_t smart_syzygy;         // "Smart Syzygy"
    int32_t selectivity;          // "Selectivity": scales the late-move pruning counts
    int32_t reduction;            // "Reduction": shifts the late-move reductions
    int32_t use_mcts;             // "Use MCTS"
    int32_t variety;              // "Variety"
    int32_t skill;                // "Skill"
    int32_t limit_strength;       // "UCI_LimitStrength": play at "UCI_Elo", "Skill" ignored
    int32_t uci_elo;              // "UCI_Elo", 1400..2600
};
extern SearchSettings search_settings;
