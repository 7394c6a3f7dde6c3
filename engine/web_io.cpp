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

#include "engine/engine.h"
#include "engine/uci.h"

namespace {
// The engine the page talks to, and the input's own state.
struct WebInput {
    Engine* engine = nullptr;  // set by web_attach_engine before the page may send lines
    bool input_ended = false;  // a "quit" line came: read nothing after it
    double last_turn_ms = 0;   // when the single-threaded build last gave the page a turn
};
WebInput web_input;
}  // namespace

void web_attach_engine(Engine& e) { web_input.engine = &e; }

extern "C" {

// One protocol line, without its line feed. The page hands lines over once start-up is over
// (web_engine_started); the line then waits in the engine's input.
EMSCRIPTEN_KEEPALIVE void tarsel_post_line(const char* line) {
    if (web_input.input_ended || !web_input.engine) return;
    Engine& e = *web_input.engine;
    std::string text(line ? line : "");
    // A caller that hands over a whole chunk of text gets one queued line per line in it.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string one = text.substr(start, end - start);
        if (!one.empty() && one.back() == '\r') one.pop_back();
        if (!one.empty()) receive_input_line(e, one);
        if (one == "quit") {
            web_input.input_ended = true;
            return;
        }
        start = end + 1;
    }
}

// The input has ended (node's standard input closed): the engine quits as at the end of stdin.
EMSCRIPTEN_KEEPALIVE void tarsel_end_of_input() {
    if (web_input.input_ended || !web_input.engine) return;
    web_input.input_ended = true;
    receive_end_of_input(*web_input.engine);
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

// Every 10 ms at most: often enough that "stop" feels immediate, rarely enough that the cost of
// unwinding the stack to the event loop and back stays far below a per cent of the search.
void web_poll_input() {
    const double now = emscripten_get_now();
    if (now - web_input.last_turn_ms < 10) return;
    emscripten_sleep(0);
    web_input.last_turn_ms = emscripten_get_now();
}

void web_wait_for_input() {
    emscripten_sleep(2);
    web_input.last_turn_ms = emscripten_get_now();
}

namespace {
// The lines that came during the page's turn meet the running search as the loop would pass
// them on: "stop" and "ponderhit" act, "isready" is answered, the rest waits for "bestmove".
void pass_lines_to_search() {
    Engine& e = *web_input.engine;
    for (;;) {
        std::string line;
        {
            std::lock_guard<std::mutex> lock(e.mutex);
            if (e.input.empty()) return;
            line = std::move(e.input.front());
            e.input.pop_front();
        }
        engine_line(e, line);
    }
}
}  // namespace

void single_thread_poll_input() {
    web_poll_input();
    pass_lines_to_search();
}

void single_thread_wait_input() {
    web_wait_for_input();
    pass_lines_to_search();
}

#endif
#endif
