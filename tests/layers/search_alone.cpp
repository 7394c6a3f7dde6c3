// tests/layers/search_alone.cpp: a search linked against the layers up to search/ only, without
// the Monte-Carlo tree or the protocol layer: it must link (no call points up the layers) and find
// the mate in one of a small position with the hooks' stand-ins in place. Exit status 0 on success.
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/fen.h"
#include "eval/eval_tables.h"
#include "eval/material.h"
#include "search/search_settings.h"
#include "search/search_tables.h"
#include "search/thread_pool.h"
#include "search/think.h"
#include "tt/tt.h"

int main() {
    init_board_tables();
    search_settings.threads = 1;
    set_thread_count();
    build_recognisers();
    build_mode_tables();
    build_fixed_eval_tables();
    tt_allocate(1);
    Position root;
    // White mates with Ra8: the black king on g8 is boxed in by its own pawns.
    if (!set_position(root, "6k1/5ppp/8/8/8/8/8/R5K1 w - -")) return 2;
    SearchLimits limits;
    limits.depth = 4;
    limits.quiet = true;
    const SearchResult r = think(root, limits);
    const std::string best = move_to_text(r.best);
    std::printf("bestmove %s\n", best.c_str());
    return best == "a1a8" ? 0 : 1;
}
