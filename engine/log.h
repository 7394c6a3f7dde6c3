#pragma once
// engine/log.h: the process clock and the optional log file. Every input line and the
// search's diagnostic lines go to the log, stamped with the seconds since start-up.
#include <string>

// Wall-clock seconds at millisecond resolution.
double now_seconds();
// Start-up records this once; log stamps count from it.
extern double program_start_time;

// Appends "%10.3f <message>" when a log file is open; the message carries its own newline
// and is cut at 255 characters. Safe to call from the input thread and the main thread.
void log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool log_is_open();

// "Log File" change: "<empty>" means no log; any other name is announced and opened for
// appending. A file that cannot be opened leaves logging off without a message.
void log_file_handler(const std::string& text, std::string* variable);
