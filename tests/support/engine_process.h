#pragma once
// tests/support/engine_process.h: runs the engine as a child process behind pipes, the way a
// GUI does, so protocol tests see exactly what a GUI would see.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct EngineProcess {
    pid_t pid = -1;
    int to_engine = -1;    // the engine's standard input
    int from_engine = -1;  // its standard output
    int errors = -1;       // its standard error
    std::string out_buffer;
    std::string err_text;  // standard error collected so far
    bool out_closed = false;
};

// Starts path with the given arguments. pid stays -1 when the process cannot be started.
EngineProcess start_engine(const char* path, const std::vector<std::string>& args = {});
// Writes line and a newline; false when the engine no longer reads.
bool send_line(EngineProcess& e, const std::string& line);
// Writes bytes exactly as given.
bool send_raw(EngineProcess& e, const std::string& bytes);
// Closes the engine's standard input: end of input.
void close_input(EngineProcess& e);
// Next line of standard output without its newline; false on timeout or end of output.
bool read_line(EngineProcess& e, std::string& line, std::chrono::milliseconds timeout);
// Reads lines until one starts with prefix; every line read (that one included) is appended to
// seen when given. False on timeout or end of output.
bool read_until_prefix(EngineProcess& e, const std::string& prefix, std::chrono::milliseconds timeout,
                       std::vector<std::string>* seen = nullptr);
// Waits for the process to end (draining its output) and returns its exit status, 128 + the
// signal number when a signal ended it, or -1 when it had to be killed after the timeout.
int wait_engine(EngineProcess& e, std::chrono::milliseconds timeout);
// Sends last_line (unless empty), closes the input and waits up to a minute: the exit status.
int finish_engine(EngineProcess& e, const std::string& last_line = "quit");

// A shell command run to its end: what it wrote on standard output and its exit status (-1 when
// it could not run or a signal ended it).
struct CommandRun {
    std::string out;
    int status;
};
CommandRun run_command(const std::string& command);
