#pragma once
// engine/web_io.h: what the WebAssembly build needs from the engine beyond the native one. The
// page (or node) reads the input itself and hands the engine one line at a time through the
// exported tarsel_post_line; these functions give the rest of the engine the limits of the
// browser. Outside emscripten builds they are never called.

struct Engine;
// The engine that the page's lines go to; set before web_engine_started.
void web_attach_engine(Engine& e);

// Tells the JavaScript side that start-up is over: it then passes on the lines it held.
void web_engine_started();

// The most search threads this build can run: the processor count that the browser (or node)
// reports in the threaded build, 1 in the single-threaded one.
int web_thread_limit();

// The single-threaded build has no thread to read input while the engine works: its lines
// arrive only when the engine hands the browser's event loop a turn. web_poll_input does so
// when a few milliseconds have passed since the last turn (cheap enough for the search's node
// poll); web_wait_for_input does so until a line has come.
void web_poll_input();
void web_wait_for_input();
