// tests/support/engine_process.cpp: the pipes, posix_spawn and a poll-driven reader with
// timeouts, so a hung engine fails its test instead of hanging the suite.
#include "support/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

// posix_spawn is passed the test process's own environment for the child.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The result is clamped at zero because poll treats a negative timeout as waiting forever.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// Reads what is available from fd into text; false at end of file or on error.
bool drain(int fd, std::string& text) {
    char chunk[4096];
    // A single read may take only part of what is waiting; callers loop. EINTR and EAGAIN count as
    // still open, while end of file or any other error reports the stream as finished.
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
        text.append(chunk, size_t(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Waits for output on standard output or standard error until the deadline; collects both.
// False when the deadline passed with nothing new.
bool pump(EngineProcess& e, Clock::time_point deadline) {
    pollfd fds[2];
    int n = 0;
    // Finished streams are left out of the poll set; with both finished nothing is polled and the
    // call returns at once.
    if (!e.out_closed) fds[n++] = {e.from_engine, POLLIN, 0};
    if (e.errors >= 0) fds[n++] = {e.errors, POLLIN, 0};
    if (n == 0) return false;
    const int r = poll(fds, nfds_t(n), remaining_ms(deadline));
    // Zero is a timeout and a negative value an error, EINTR included; both give false with
    // nothing read.
    if (r <= 0) return false;
    for (int i = 0; i < n; ++i) {
        // A hang-up or error is read as well, so that read returning zero marks the stream
        // finished.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (fds[i].fd == e.from_engine) {
            if (!drain(e.from_engine, e.out_buffer)) e.out_closed = true;
        } else if (!drain(e.errors, e.err_text)) {
            close(e.errors);
            e.errors = -1;
        }
    }
    return true;
}

}  // namespace

EngineProcess start_engine(const char* path, const std::vector<std::string>& args) {
    signal(SIGPIPE, SIG_IGN);  // a write to an engine that has ended must fail, not kill the test
    EngineProcess e;
    int in[2], out[2], err[2];
    // Close-on-exec keeps the test's ends of the pipes out of the child; only the three
    // descriptors dup2'ed to 0, 1 and 2 reach it. A failure leaves pid at -1.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return e;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp, so path is used as given with no PATH search.
    const int r = posix_spawn(&pid, path, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; otherwise its own open write ends would stop reads from
    // ever seeing end of file when the engine exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (r != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return e;
    }
    e.pid = pid;
    e.to_engine = in[1];
    e.from_engine = out[0];
    e.errors = err[0];
    return e;
}

bool send_raw(EngineProcess& e, const std::string& bytes) {
    size_t done = 0;
    // Partial writes are continued; after close_input to_engine is -1 and the loop ends, so any
    // unsent bytes give false.
    while (e.to_engine >= 0 && done < bytes.size()) {
        const ssize_t n = write(e.to_engine, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return done == bytes.size();
}

bool send_line(EngineProcess& e, const std::string& line) { return send_raw(e, line + "\n"); }

void close_input(EngineProcess& e) {
    if (e.to_engine >= 0) close(e.to_engine);
    e.to_engine = -1;
}

bool read_line(EngineProcess& e, std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Earlier pumps may have buffered several lines; those are returned before any new poll.
        const size_t nl = e.out_buffer.find('\n');
        if (nl != std::string::npos) {
            line = e.out_buffer.substr(0, nl);
            e.out_buffer.erase(0, nl + 1);
            return true;
        }
        // Once output has ended, text after the last newline stays in the buffer and is never
        // returned.
        if (e.out_closed || Clock::now() >= deadline) return false;
        pump(e, deadline);
    }
}

bool read_until_prefix(EngineProcess& e, const std::string& prefix, std::chrono::milliseconds timeout,
                       std::vector<std::string>* seen) {
    const auto deadline = Clock::now() + timeout;
    std::string line;
    // Each read gets only what remains of the overall deadline, so the whole search is bounded by
    // timeout.
    while (read_line(e, line, std::chrono::milliseconds(remaining_ms(deadline)))) {
        if (seen) seen->push_back(line);
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

int wait_engine(EngineProcess& e, std::chrono::milliseconds timeout) {
    if (e.pid < 0) return -1;
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    pid_t done = 0;
    // The child is polled without blocking; output is pumped in 20 ms slices, and the short sleep
    // keeps the loop from spinning when there is nothing to poll.
    while ((done = waitpid(e.pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
        // Keep the pipes drained so an engine blocked on a full pipe can still finish.
        if (!pump(e, std::min(deadline, Clock::now() + std::chrono::milliseconds(20))))
            usleep(2000);
    }
    // Past the deadline the child is killed and then waited for with blocking, so it leaves no
    // zombie.
    if (done == 0) {
        kill(e.pid, SIGKILL);
        waitpid(e.pid, &status, 0);
    }
    // Leftover standard error is collected into err_text until the pipe closes or 200 ms pass with
    // nothing new.
    while (e.errors >= 0 && pump(e, Clock::now() + std::chrono::milliseconds(200))) {
    }
    close_input(e);
    if (e.from_engine >= 0) close(e.from_engine);
    if (e.errors >= 0) close(e.errors);
    e.from_engine = e.errors = -1;
    e.pid = -1;
    if (done == 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A signal maps to 128 plus its number, as a shell reports it: signal 11 gives 139.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int finish_engine(EngineProcess& e, const std::string& last_line) {
    // By default this is "quit", so a well-behaved engine exits before its input is closed.
    if (!last_line.empty()) send_line(e, last_line);
    close_input(e);
    return wait_engine(e, std::chrono::minutes(1));
}

CommandRun run_command(const std::string& command) {
    CommandRun r{"", -1};
    // popen runs the command through the shell; only standard output is captured, read until end
    // of file.
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
