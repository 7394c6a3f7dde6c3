#pragma once
// engine/options.h: the UCI option table. Each record binds an option name to its variable,
// type, limits and change handler; "uci" prints the table and "setoption" changes it.
#include <cstdint>
#include <map>
#include <string>

using IntHandler = void (*)(int32_t value, int32_t* variable);
using TextHandler = void (*)(const std::string& text, std::string* variable);
using ButtonHandler = void (*)();

struct Option {
    uint64_t id;               // registration number; "uci" lists in this order
    std::string type;          // "check", "spin", "button" or "string"
    int32_t* int_variable;     // check and spin
    std::string* text_variable;  // string
    IntHandler int_handler;    // check and spin: receives the value before any clamping
    TextHandler text_handler;  // string
    ButtonHandler button_handler;
    int32_t min, max;          // spin range; 0 and 1 for a check
};

// Names compare case-insensitively, so "hash" finds "Hash".
struct OptionNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using OptionTable = std::map<std::string, Option, OptionNameLess>;

// Every option by name, and the listing order's next number.
struct OptionRegistry {
    OptionTable table;
    uint64_t next_id = 0;
};
extern OptionRegistry option_registry;

// The evaluation's tables and the search's mode tables (which carry the option-dependent
// evaluation weights) rebuilt from the options now in force, then a transposition table
// holding results computed under the old tables is cleared. Only while no search runs.
void rebuild_evaluation_tables();

// Registers the 42 options in "uci" order and sets every variable to its default.
void build_option_table();
void print_uci();
// Display text of the current value: "true"/"false", "%d", the text or "<empty>", "<none>".
std::string option_text(const Option& option);
// Null when no option has that name.
const Option* find_option(const std::string& name);

// Name and value text of a "setoption" line. The value is everything after the "value" token
// and one separator, so it may contain blanks; it is empty when no token follows "value".
struct SetOptionRequest {
    std::string name;
    std::string value;
};
SetOptionRequest parse_setoption(const char* const* tokens, int count, const char* raw_line);
// Applies a request: false when the name is unknown; changed is set when a new value was applied.
bool apply_option(const SetOptionRequest& request, bool& changed);
// Both steps; name receives the name as assembled (tokens joined by single blanks).
bool apply_setoption(const char* const* tokens, int count, const char* raw_line, std::string& name,
                     bool& changed);
