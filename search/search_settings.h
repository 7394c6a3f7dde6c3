#pragma once
// search/search_settings.h: the options the search reads, with their defaults. The protocol
// layer binds the UCI options to these fields and lists these defaults; the search never looks
// at the option table.
#include <cstdint>

struct SearchSettings {
    int32_t threads = 1;              // "Threads": search threads wanted, 1..128
    int32_t multipv = 1;              // "MultiPV": best lines reported
    int32_t analyse_mode = 0;         // "UCI_AnalyseMode"
    int32_t null_move = 1;            // "Null Move Pruning"
    int32_t minimal_reporting = 0;    // "Minimal Reporting": no iteration line up to this depth
    int32_t overhead_ms = 50;          // "Overhead ms": time kept back per move
    int32_t time_usage = 0;           // "Time Usage", -9..9
    int32_t use_syzygy = 1;           // "Use Syzygy"
    int32_t syzygy_probe_depth = 8;   // "Syzygy Probe Depth"
    int32_t syzygy_probe_limit = 6;   // "Syzygy Probe Limit"
    int32_t syzygy_50_move_rule = 1;  // "Syzygy 50 Move Rule"
    int32_t smart_syzygy = 1;         // "Smart Syzygy"
    int32_t selectivity = 170;          // "Selectivity": scales the late-move pruning counts
    int32_t reduction = -15;            // "Reduction": shifts the late-move reductions
    int32_t use_mcts = 0;             // "Use MCTS"
    int32_t variety = 0;              // "Variety"
    int32_t skill = 20;                // "Skill"
    int32_t limit_strength = 0;       // "UCI_LimitStrength": play at "UCI_Elo", "Skill" ignored
    int32_t uci_elo = 2000;           // "UCI_Elo", 1400..2600
    int32_t show_wdl = 0;             // "UCI_ShowWDL": scores come with win/draw/loss chances
};
extern SearchSettings search_settings;
