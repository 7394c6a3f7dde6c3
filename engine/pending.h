#pragma once
// engine/pending.h: TEMPORARY. Interfaces the front end calls whose owners have not declared
// them yet. Each moves to its owner's header when that subsystem lands; then delete it here.
#include <cstdint>
#include <string>

#include "board/position.h"

// Monte-Carlo tree: the node table at start-up, megabytes from "MCTS Hash".
void mcts_allocate(int megabytes);
// Opening book: (re)opens the file named by "Book File".
void book_open();
// Hash file: true once after a hash file load; the next "go" keeps the table's generation.
bool take_hash_loaded_flag();
