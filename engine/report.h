#pragma once
// engine/report.h: every line the engine writes about a search: score text, the iteration and
// multi-PV "info" lines, the summaries, "currmove", the book move and "bestmove". The report
// functions themselves are the search's report hooks (search/search_hooks.h), defined here.
#include <cstdint>

#include "board/types.h"
#include "search/search_hooks.h"
#include "search/think.h"

constexpr int ScoreTextBytes = 64;
// UCI score text of score a with its bound (BoundLower: the score is at least a) into out, and with
// "UCI_ShowWDL" on the " wdl W D L" field after them; returns the score actually reported (the
// tablebase score when the root was resolved by the tables).
int score_text(int a, Bound bound, char out[ScoreTextBytes]);


