#pragma once
// engine/engine.h: the engine as one record, and the loop that is the only place a command runs.
// The record holds the game (its position stack), the lines that arrived from the input, the
// lines held while a search runs, and the running search's thread and result. The search runs
// on a thread of its own, so the loop stays free to answer "isready" and to pass "stop" and
// "ponderhit" on while it searches; every other line waits, in the order received, until the
// loop has answered "bestmove".
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "board/position.h"
#include "search/think.h"

struct Engine {
    // The game: entry 0 holds the position of the last "position" command, entry i the
    // position after its i-th move; position_index names the root that "go", "perft" and
    // "attacks" use.
    Position position_stack[MaxGamePlies];
    int position_index = 0;
    int built_table_memory = 0;  // "Table Memory" the per-thread caches were built for

    // What the input reader and the search thread hand to the loop, guarded by mutex.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> input;  // lines not yet looked at, in the order received
    bool search_ended = false;      // the search thread has left its result and returns
    bool input_ended = false;       // the reader saw the end of input and has returned

    // The loop's own: never touched by another thread.
    std::deque<std::string> held;   // lines that arrived during a search, to run after it
    std::thread search_thread;
    bool searching = false;         // a "go" has started a search whose "bestmove" is not out
    bool stop_sent = false;         // "stop" or "quit" went to the running search
    bool reader_started = false;
    std::thread reader;
    Position search_root;
    SearchLimits limits;
    SearchResult result;            // written by the search thread before search_ended
};

// Start-up in its fixed order: the noise seed, the board tables, the thread pool, the banner, the
// book, the option table, the evaluation tables, the tablebases and the transposition table;
// then the game's start position.
void engine_startup(Engine& e);

// The commands that act on the record beyond a single module: "go" starts a search of root on
// the search thread and returns; "ucinewgame" starts a new game, whose searches repeat as in a
// fresh process; "quit" ends the process.
void engine_go(Engine& e, const Position& root, const SearchLimits& limits);
void engine_new_game(Engine& e);
[[noreturn]] void engine_quit(Engine& e);

// One line, as the loop runs it: between searches the command runs at once; during a search
// "isready" is answered, "stop" and "ponderhit" go to the search, "quit" stops it and waits,
// a "go" is ignored, a "setoption" of an unknown name is answered, and everything else waits.
// After a "stop" every line waits, so a GUI's "stop", "position", "go" keeps its order.
void engine_line(Engine& e, const std::string& line);
// Waits for the running search to end, answers "bestmove", then runs the lines held meanwhile
// (and waits for any search one of them starts) until none is left; for tests and drivers that
// need a search finished before they go on. Returns at once when no search runs.
void engine_settle(Engine& e);

// What the input reader does with each non-empty line and at the end of input (a "quit" line);
// a driver without standard input (a browser's message handler) calls them too.
void receive_input_line(Engine& e, const std::string& line);
void receive_end_of_input(Engine& e);

// Runs the loop until "quit" (or the end of input) ends the process; with read_stdin a thread
// reads standard input, otherwise lines come through receive_input_line.
[[noreturn]] void run_engine(Engine& e, bool read_stdin);
