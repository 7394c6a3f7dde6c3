#pragma once
// engine/log.h: the process clock and the optional log file. Every input line and the
// search's diagnostic lines go to the log, stamped with the seconds since start-up.
#include <string>

#include "search/search_hooks.h"  // log_message and log_is_open, which the search calls
#include "search/time_manager.h"  // now_seconds

// The log hooks of the search (search/search_hooks.h): whether a file is open, and one message
// appended with its stamp.
bool log_file_open();
void log_file_write(const char* text);

// Start-up records this once; log stamps count from it.
extern double program_start_time;

// "Log File" change: "<empty>" means no log; any other name is announced and opened for
// appending. A file that cannot be opened leaves logging off without a message.
void log_file_handler(const std::string& text, std::string* variable);
