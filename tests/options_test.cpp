// tests/options_test.cpp: the option table in-process: registration order and defaults,
// case-insensitive names, the value text rules of "setoption" and the clamping of each type.
// Options whose handlers allocate or open files are exercised through the pipe in uci_test.
#include <gtest/gtest.h>

#include <string>

#include "engine/option_vars.h"
#include "engine/options.h"
#include "engine/uci.h"
#include "mcts/driver.h"

namespace {

// Every test leaves the option variables as it found them: other suites read them.
class OptionTableTest : public ::testing::Test {
protected:
    // SetUp records the current value of each option variable, then rebuilds the table. The
    // listing test below expects these variables to hold their registered defaults once this has
    // run.
    void SetUp() override {
        // The order of this list must match the pointer array in TearDown exactly, because the
        // restore pairs the two by index.
        saved_ints = {search_settings.threads, engine_settings.ponder, tt_settings.hash_mb, eval_settings.table_memory, search_settings.multipv,
                      engine_settings.own_book, engine_settings.book_moves, engine_settings.best_book_line, board_settings.chess960,
                      search_settings.analyse_mode, engine_settings.use_lmr, search_settings.null_move, search_settings.minimal_reporting,
                      search_settings.overhead_ms, search_settings.time_usage, search_settings.use_syzygy, search_settings.syzygy_probe_depth,
                      search_settings.syzygy_probe_limit, search_settings.syzygy_50_move_rule, search_settings.smart_syzygy,
                      eval_settings.king_safety, search_settings.selectivity, search_settings.reduction, eval_settings.dynamism,
                      eval_settings.contempt, eval_settings.white_contempt, engine_settings.mcts_hash, search_settings.use_mcts,
                      mcts_settings.explore, eval_settings.progress_threshold, search_settings.variety, search_settings.skill,
                      search_settings.limit_strength, search_settings.uci_elo};
        // This list must likewise match the order of the texts array in TearDown.
        saved_texts = {engine_settings.book_file, engine_settings.log_file, engine_settings.hash_file_name, engine_settings.syzygy_path};
        build_option_table();
    }
    void TearDown() override {
        int32_t* ints[] = {&search_settings.threads, &engine_settings.ponder, &tt_settings.hash_mb, &eval_settings.table_memory, &search_settings.multipv,
                           &engine_settings.own_book, &engine_settings.book_moves, &engine_settings.best_book_line, &board_settings.chess960,
                           &search_settings.analyse_mode, &engine_settings.use_lmr, &search_settings.null_move, &search_settings.minimal_reporting,
                           &search_settings.overhead_ms, &search_settings.time_usage, &search_settings.use_syzygy, &search_settings.syzygy_probe_depth,
                           &search_settings.syzygy_probe_limit, &search_settings.syzygy_50_move_rule, &search_settings.smart_syzygy,
                           &eval_settings.king_safety, &search_settings.selectivity, &search_settings.reduction, &eval_settings.dynamism,
                           &eval_settings.contempt, &eval_settings.white_contempt, &engine_settings.mcts_hash, &search_settings.use_mcts,
                           &mcts_settings.explore, &eval_settings.progress_threshold, &search_settings.variety, &search_settings.skill,
                           &search_settings.limit_strength, &search_settings.uci_elo};
        // Each value is written back through the pointer at the same index, so a reordered list
        // would silently swap two settings.
        for (size_t i = 0; i < saved_ints.size(); ++i) *ints[i] = saved_ints[i];
        std::string* texts[] = {&engine_settings.book_file, &engine_settings.log_file, &engine_settings.hash_file_name, &engine_settings.syzygy_path};
        for (size_t i = 0; i < saved_texts.size(); ++i) *texts[i] = saved_texts[i];
    }
    // Runs one "setoption" line through the table; returns whether the name was known.
    bool set(const std::string& line, bool& changed, std::string* name = nullptr) {
        static CommandLine cmd;
        split_command(line, cmd);
        std::string n;
        // apply_setoption returns whether the name was found. It fills n with the assembled name
        // and sets changed to say whether the value counted as new.
        const bool known = apply_setoption(cmd.word, cmd.count, cmd.raw, n, changed);
        if (name) *name = n;
        return known;
    }
    bool set(const std::string& line) {
        // This overload discards changed, for tests that only look at the variable afterwards.
        bool changed;
        return set(line, changed);
    }
    std::vector<int32_t> saved_ints;
    std::vector<std::string> saved_texts;
};

TEST_F(OptionTableTest, RegistersFortyTwoOptionsInListingOrderWithDefaults) {
    ASSERT_EQ(option_registry.table.size(), 42u);
    EXPECT_EQ(option_registry.next_id, 42u);
    const char* first[] = {"Threads", "Ponder", "Hash", "Clear Hash", "Table Memory"};
    for (uint64_t id = 0; id < 5; ++id) EXPECT_EQ(find_option(first[id])->id, id);
    EXPECT_EQ(find_option("Skill")->id, 38u);
    EXPECT_EQ(find_option("UCI_LimitStrength")->id, 39u);
    EXPECT_EQ(find_option("UCI_Elo")->id, 40u);
    EXPECT_EQ(find_option("UCI_ShowWDL")->id, 41u);
    EXPECT_EQ(search_settings.show_wdl, 0);
    EXPECT_EQ(search_settings.limit_strength, 0);
    EXPECT_EQ(search_settings.uci_elo, 2000);
    EXPECT_EQ(eval_settings.table_memory, 128);
    EXPECT_NE(engine_settings.own_book, 0);
    EXPECT_EQ(engine_settings.book_file, "tarsel.bin");
    EXPECT_EQ(option_text(*find_option("OwnBook")), "true");
    EXPECT_EQ(option_text(*find_option("Log File")), "<empty>");
    EXPECT_EQ(option_text(*find_option("Clear Hash")), "<none>");
    EXPECT_EQ(option_text(*find_option("Reduction")), "-15");
}

// Lookup ignores case but needs the whole name. "Multi", "MultiPV2" and the empty string all find
// nothing.
TEST_F(OptionTableTest, NamesMatchIgnoringCaseButNotPrefixes) {
    EXPECT_NE(find_option("mUlTiPv"), nullptr);
    EXPECT_NE(find_option("syzygypath"), nullptr);
    EXPECT_EQ(find_option("Multi"), nullptr);
    EXPECT_EQ(find_option("MultiPV2"), nullptr);
    EXPECT_EQ(find_option(""), nullptr);
    OptionNameLess less;
    EXPECT_TRUE(less("Hash", "hash file name"));  // a prefix orders first
    // Neither name orders before the other, so names that differ only in case count as one key in
    // the table.
    EXPECT_FALSE(less("HASH", "hash"));
    EXPECT_FALSE(less("hash", "HASH"));
}

// Each value is read the way strtol reads it, then clamped to the option's range. From these
// cases: Threads runs 1..128, Time Usage reaches down to -9, Selectivity starts at 10 and UCI_Elo
// spans 1400..2600. Leading blanks and a plus sign are accepted, and text after the digits is
// ignored.
TEST_F(OptionTableTest, SpinValuesAreClampedAndReadAsStrtolDoes) {
    struct Case {
        const char* line;
        const int32_t* variable;
        int32_t expected;
    };
    const Case cases[] = {
        {"setoption name Threads value 500", &search_settings.threads, 128},
        {"setoption name Threads value -3", &search_settings.threads, 1},
        {"setoption name multipv value 7", &search_settings.multipv, 7},
        {"setoption name Time Usage value -12", &search_settings.time_usage, -9},
        {"setoption name Selectivity value xyz", &search_settings.selectivity, 10},  // no number reads as 0
        {"setoption name Overhead ms value   75 ms", &search_settings.overhead_ms, 75},
        {"setoption name Contempt value +30", &eval_settings.contempt, 30},
        {"setoption name Variety value 4294967299", &search_settings.variety, 3},  // kept to 32 bits: 3
        {"setoption name UCI_Elo value 1000", &search_settings.uci_elo, 1400},
        {"setoption name UCI_Elo value 3200", &search_settings.uci_elo, 2600},
        {"setoption name uci_elo value 1850", &search_settings.uci_elo, 1850},
        {"setoption name UCI_Elo value -2000", &search_settings.uci_elo, 1400},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(set(c.line)) << c.line;
        EXPECT_EQ(*c.variable, c.expected) << c.line;
    }
}

// "true" and "false" match in any case. Any other text is read as a number, and a nonzero number
// becomes 1. So "-2" gives 1, while "yes", "truex" and an empty value give 0.
TEST_F(OptionTableTest, CheckValuesReadTrueFalseOrANumber) {
    struct Case {
        const char* value;
        int32_t expected;
    };
    const Case cases[] = {{"TRUE", 1}, {"false", 0}, {"True", 1}, {"7", 1}, {"0", 0},
                          {"yes", 0},  {"-2", 1},    {"", 0},     {"truex", 0}};
    for (const Case& c : cases) {
        board_settings.chess960 = 1 - c.expected;  // start from the other value so a change shows
        set(std::string("setoption name UCI_Chess960 value ") + c.value);
        EXPECT_EQ(board_settings.chess960, c.expected) << c.value;
    }
}

// The value is the raw text after "value", so inner double blanks survive. A tab after "value"
// separates just as a blank does, and a line with no value leaves the string empty.
TEST_F(OptionTableTest, StringValuesKeepInnerBlanksAndEmptyShowsAsPlaceholder) {
    EXPECT_TRUE(set("setoption name Hash File Name value my  hash file.bin"));
    EXPECT_EQ(engine_settings.hash_file_name, "my  hash file.bin");
    EXPECT_TRUE(set("setoption name Hash File Name value\tafter a tab"));
    EXPECT_EQ(engine_settings.hash_file_name, "after a tab");
    EXPECT_TRUE(set("setoption name Hash File Name value"));
    EXPECT_EQ(engine_settings.hash_file_name, "");
    EXPECT_EQ(option_text(*find_option("Hash File Name")), "<empty>");
}

// changed is judged on text, against what option_text shows for the current value. "20" against 20
// is no change, but "020" is one even though the number is the same. "<empty>" matches an empty
// string, and "true" matches Ponder while it is on.
TEST_F(OptionTableTest, SameTextChangesNothingOtherTextDoes) {
    bool changed = true;
    EXPECT_TRUE(set("setoption name Skill value 20", changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(set("setoption name Skill value 020", changed));  // different text, same number
    EXPECT_TRUE(changed);
    EXPECT_EQ(search_settings.skill, 20);
    EXPECT_TRUE(set("setoption name Hash File Name value <empty>", changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(set("setoption name Ponder value true", changed));
    EXPECT_FALSE(changed);
}

// Name words are joined with single blanks, and words before "name" are ignored. The value is the
// raw rest of the line after one separator, so "value  lead" keeps one leading blank. A "name"
// inside the value stays as text. When "value" comes first, the name is empty.
TEST_F(OptionTableTest, NameAndValueAreAssembledFromTheLine) {
    struct Case {
        const char* line;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"setoption name Book File value a b  c", "Book File", "a b  c"},
        {"setoption  name   Book   File   value x", "Book File", "x"},
        {"setoption extra name Skill value 3 name Other", "Skill", "3 name Other"},
        {"setoption name Skill", "Skill", ""},
        {"setoption name Skill value", "Skill", ""},
        {"setoption name Skill value ", "Skill", ""},
        {"setoption value 5 name Skill", "", "5 name Skill"},
        {"setoption", "", ""},
        {"setoption name a value  lead", "a", " lead"},
    };
    for (const Case& c : cases) {
        static CommandLine cmd;
        split_command(c.line, cmd);
        const SetOptionRequest r = parse_setoption(cmd.word, cmd.count, cmd.raw);
        EXPECT_EQ(r.name, c.name) << c.line;
        EXPECT_EQ(r.value, c.value) << c.line;
    }
}

// An unknown name is reported with its words joined by single blanks. The table keeps 42 entries,
// so the failed lookup inserted nothing.
TEST_F(OptionTableTest, UnknownNamesAreReportedAndNotAdded) {
    bool changed = true;
    std::string name;
    EXPECT_FALSE(set("setoption name No Such  Thing value 3", changed, &name));
    EXPECT_EQ(name, "No Such Thing");
    EXPECT_FALSE(changed);
    EXPECT_EQ(option_registry.table.size(), 42u);
}

TEST_F(OptionTableTest, ButtonFiresOnAnyTextButItsOwn) {
    // fired is static so that the captureless lambda below can reach it.
    static int fired = 0;
    fired = 0;
    // operator[] here finds the existing entry only because the key is spelled exactly as
    // registered. A misspelled key would add a new entry.
    option_registry.table["Clear Hash"].button_handler = [] { ++fired; };
    bool changed = false;
    set("setoption name Clear Hash", changed);
    EXPECT_TRUE(changed);
    set("setoption name clear hash value anything", changed);
    set("setoption name Clear Hash value <none>", changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(fired, 2);
}

TEST_F(OptionTableTest, HandlersSeeTheValueBeforeClamping) {
    static int32_t seen = 0;
    // Once a handler is installed, it receives the parsed number before any clamping, together
    // with the variable's address. Here 5000 and -8 arrive unchanged, and the handler writes the
    // variable itself.
    option_registry.table["MultiPV"].int_handler = [](int32_t v, int32_t* var) {
        seen = v;
        *var = 1;
    };
    set("setoption name MultiPV value 5000");
    EXPECT_EQ(seen, 5000);
    set("setoption name MultiPV value -8");
    EXPECT_EQ(seen, -8);
}

}  // namespace

namespace {

// Every check variable holds 0 or 1 and every spin without a handler stays inside its range.
void expect_variables_in_range(const std::string& after) {
    for (const auto& [name, o] : option_registry.table) {
        // OwnBook is left out because the listing test requires only that it be nonzero. Options
        // with a handler are skipped because the handler sets the variable in its own way.
        if (o.type == "check" && !o.int_handler && name != "OwnBook") {
            // The line is cut to 60 characters so that the 8000-digit value does not flood the
            // failure message.
            EXPECT_TRUE(*o.int_variable == 0 || *o.int_variable == 1) << name << " after " << after.substr(0, 60);
        }
        if (o.type == "spin" && !o.int_handler) {
            EXPECT_GE(*o.int_variable, o.min) << name << " after " << after.substr(0, 60);
            EXPECT_LE(*o.int_variable, o.max) << name << " after " << after.substr(0, 60);
        }
    }
}

}  // namespace

// Malformed "setoption" lines and garbage values for every option without a handler that
// allocates or opens files: nothing crashes, and no variable leaves its range.
TEST_F(OptionTableTest, GarbageNeverLeavesAVariableOutOfRange) {
    // The values test the spin and check rules at their edges. They include one past each 32-bit
    // limit, hex that strtol in base 10 stops at, a leading blank, bytes outside ASCII, two words,
    // and a number far too long to fit.
    const std::string huge(8000, '7');
    const std::string values[] = {"", "-", "abc", "99999999999999999999", "-2147483649", "2147483648",
                                  "0x10", " 5", "\x01\xff", huge, "true false", "-0"};
    // These lines name no option or carry no usable value. Their return value is not checked; only
    // the ranges afterwards matter.
    for (const char* line : {"setoption", "setoption name", "setoption value 3", "setoption name value",
                             "setoption name Hash value", "setoption value name Threads"}) {
        bool changed = false;
        set(line, changed);
        expect_variables_in_range(line);
    }
    std::vector<std::string> names;
    // Only options with no handler of any kind are kept, so no value sent here can allocate memory
    // or open a file.
    for (const auto& [name, o] : option_registry.table)
        if (!o.int_handler && !o.text_handler && !o.button_handler) names.push_back(name);
    // This guards against the filter leaving too few options for the loop to mean much.
    ASSERT_GT(names.size(), 25u);
    for (const std::string& name : names)
        for (const std::string& v : values) {
            const std::string line = "setoption name " + name + " value " + v;
            // Every name here comes from the table itself, so each line must be recognised
            // whatever its value.
            EXPECT_TRUE(set(line)) << line.substr(0, 60);
            expect_variables_in_range(line);
        }
}
