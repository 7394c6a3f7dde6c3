// engine/log.cpp: the log file; its stamps read the search clock (now_seconds). The input thread logs
// every line it reads while the main thread may reopen the file, so one mutex guards the handle.
#include "engine/log.h"

#include <cstdio>
#include <mutex>

LogState log_state;

bool log_file_open() {
    std::lock_guard<std::mutex> lock(log_state.mutex);
    return log_state.file != nullptr;
}

void log_file_write(const char* text) {
    std::lock_guard<std::mutex> lock(log_state.mutex);
    if (!log_state.file) return;
    std::fprintf(log_state.file, "%10.3f %s", now_seconds() - log_state.start_time, text);
    std::fflush(log_state.file);
}

void log_file_handler(const std::string& text, std::string* variable) {
    *variable = text == "<empty>" ? std::string() : text;
    std::lock_guard<std::mutex> lock(log_state.mutex);
    if (log_state.file) {
        std::fclose(log_state.file);
        log_state.file = nullptr;
    }
    if (variable->empty()) return;
    std::printf("info string Log file is %s\n", variable->c_str());
    std::fflush(stdout);
    log_state.file = std::fopen(variable->c_str(), "a+");
}
