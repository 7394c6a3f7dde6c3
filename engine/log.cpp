// engine/log.cpp: the log file; its stamps read the search clock (now_seconds). The input thread logs
// every line it reads while the main thread may reopen the file, so one mutex guards the handle.
#include "engine/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

double program_start_time = 0.0;

namespace {
std::mutex log_mutex;
FILE* log_file = nullptr;  // guarded by log_mutex
}  // namespace

bool log_file_open() {
    std::lock_guard<std::mutex> lock(log_mutex);
    return log_file != nullptr;
}

void log_file_write(const char* text) {
    std::lock_guard<std::mutex> lock(log_mutex);
    if (!log_file) return;
    std::fprintf(log_file, "%10.3f %s", now_seconds() - program_start_time, text);
    std::fflush(log_file);
}

void log_file_handler(const std::string& text, std::string* variable) {
    *variable = text == "<empty>" ? std::string() : text;
    std::lock_guard<std::mutex> lock(log_mutex);
    if (log_file) {
        std::fclose(log_file);
        log_file = nullptr;
    }
    if (variable->empty()) return;
    std::printf("info string Log file is %s\n", variable->c_str());
    std::fflush(stdout);
    log_file = std::fopen(variable->c_str(), "a+");
}
