#pragma once
// eval/king_safety.h: king safety, centre control and threats, and the king-safety weight table.
#include "board/types.h"

struct Position;
struct EvalState;

// [attack count 0..255]: middle-game bonus for the attacking side, a sigmoid of the count.
extern PackedScore KingSafety[256];
// How far the king-safety weight may be jittered each time the table is rebuilt (0: never).
// Written by the skill and variety set-up of the root search.
extern int variety_level;

// Rebuilds the king-safety weights from king_safety ("King Safety", or the Monte-Carlo value),
// jittered when the search's variety level is set.
void rebuild_king_safety(int king_safety);

// Step 7 of the evaluation, after piece_eval: the attack count against each king turned into a
// bonus, and the threats against pieces. Both read the attack sets piece_eval left in st.
void king_safety_eval(const Position& pos, EvalState& st);
void threat_eval(const Position& pos, EvalState& st);
