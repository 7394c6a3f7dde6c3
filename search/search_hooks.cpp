// search/search_hooks.cpp: the stand-ins the hooks hold until the protocol layer installs its
// own, and the log's formatting.
#include "search/search_hooks.h"

#include <cstdarg>
#include <cstdio>

namespace {
Move no_book(const Position&) { return 0; }
void no_line(int, int, const Move*, Bound) {}
void no_multipv_line(int, int, int, const Move*) {}
void no_summary(int) {}
void no_count() {}
void no_currmove(Move, int) {}
void no_book_move(Move) {}
bool no_log() { return false; }
void no_write(const char*) {}
}  // namespace

SearchHooks search_hooks{no_book,     no_line,      no_multipv_line, no_summary, no_summary, no_count,
                         no_currmove, no_book_move, no_summary,      no_log,     no_write};

void log_message(const char* format, ...) {
    if (!search_hooks.log_is_open()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);  // longer messages are cut at 255
    va_end(args);
    search_hooks.log_write(text);
}
