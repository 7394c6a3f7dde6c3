// engine/web_io.cpp: the WebAssembly front end. JavaScript (web/pre.js) reads the input (a
// Web Worker's messages, or node's standard input) and calls the exported functions below, one
// line at a time; the engine's main loop runs without a stdin reader. Output needs nothing here:
// each line the engine prints reaches Module.print whole, which pre.js turns into one message.
// Compiled only by emscripten; the native builds see an empty file.
#ifdef __EMSCRIPTEN__
#include "engine/web_io.h"

#include <emscripten.h>
#include <emscripten/em_asm.h>
#include <emscripten/threading.h>

#include <string>

#include "engine/uci.h"

extern "C" {

// One protocol line, without its line feed. The page may call it at any time, also before the
// engine has finished starting: the line waits in the queue.
namespace {
bool input_ended = false;  // a "quit" line came: like the stdin reader, read nothing after it
}

EMSCRIPTEN_KEEPALIVE void tarsel_post_line(const char* line) {
    if (input_ended) return;
    std::string text(line ? line : "");
    // A caller that hands over a whole chunk of text gets one queued line per line in it.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string one = text.substr(start, end - start);
        if (!one.empty() && one.back() == '\r') one.pop_back();
        receive_input_line(one);
        if (one.compare(0, 4, "quit") == 0) {
            input_ended = true;
            receive_end_of_input();
            return;
        }
        start = end + 1;
    }
}

// The input has ended (node's standard input closed): the engine quits as at the end of stdin.
EMSCRIPTEN_KEEPALIVE void tarsel_end_of_input() {
    if (input_ended) return;
    input_ended = true;
    receive_end_of_input();
}

}  // extern "C"

// Start-up is over and the main loop is about to take input: pre.js now hands over the lines it
// held. Queued earlier, a "go" could start its search while start-up was still filling tables.
void web_engine_started() {
    MAIN_THREAD_ASYNC_EM_ASM({
        if (Module['tarselStarted']) Module['tarselStarted']();
    });
}

#ifdef __EMSCRIPTEN_PTHREADS__

int web_thread_limit() {
    const int n = emscripten_num_logical_cores();
    return n < 1 ? 1 : n > 128 ? 128 : n;
}
void web_poll_input() {}
void web_wait_for_input() {}

#else

int web_thread_limit() { return 1; }

namespace {
double last_turn_ms = 0;
}

// Every 10 ms at most: often enough that "stop" feels immediate, rarely enough that the cost of
// unwinding the stack to the event loop and back stays far below a per cent of the search.
void web_poll_input() {
    const double now = emscripten_get_now();
    if (now - last_turn_ms < 10) return;
    emscripten_sleep(0);
    last_turn_ms = emscripten_get_now();
}

void web_wait_for_input() {
    emscripten_sleep(2);
    last_turn_ms = emscripten_get_now();
}

#endif
#endif
