#pragma once
// engine/log.h: the process clock and the optional log file. Every input line and the
// search's diagnostic lines go to the log, stamped with the seconds since start-up.
#include <cstdio>
#include <mutex>
#include <string>

#include "search/search_hooks.h"  // log_message and log_is_open, which the search calls
#include "search/time_manager.h"  // now_seconds

// The log hooks of the search (search/search_hooks.h): whether a file is open, and one message
// appended with its stamp.
bool log_file_open();
void log_file_write(const char* text);

// The log file and the process clock it stamps with. The input reader logs every line it reads
// while the loop may reopen the file, so one mutex guards the handle.
struct LogState {
    double start_time = 0.0;  // start-up records this once; log stamps count from it
    std::mutex mutex;
    FILE* file = nullptr;     // guarded by mutex
};
extern LogState log_state;

// "Log File" change: "<empty>" means no log; any other name is announced and opened for
// appending. A file that cannot be opened leaves logging off without a message.
void log_file_handler(const std::string& text, std::string* variable);
