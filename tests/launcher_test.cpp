// The launcher from start-up to exit, on the simulated console and process
// services. Whatever ends the process runs in a forked child (child.h), so
// that exit really runs and its status is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "child.h"
#include "console_output.h"
#include "key_records.h"
#include "key_source.h"
#include "launcher.h"
#include "menu_text.h"
#include "sim_console.h"
#include "std_handles.h"

namespace {

const std::string site_command = "START https://www.brindlex.example/";

const char* const ws = "BrindlexWS.exe";
const char* const wl = "BrindlexWL.exe";
const char* const fs = "BrindlexFS.exe";

void add_games() {
    sim_add_file(ws);
    sim_add_file(wl);
    sim_add_file(fs);
}

void fresh_process_state() {
    sim_reset();
    console_output_reset();
    key_source_reset();
    launcher_reset();
}

std::string trim_right(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::vector<std::string> trimmed(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(trim_right(r));
    return out;
}

// The window after the banner, with `entry` on the row below it and the rest blank.
std::vector<std::string> screen_after_entry(const std::string& entry) {
    std::vector<std::string> rows = banner_rows;
    rows.push_back(entry);
    rows.resize(25);
    return rows;
}

// The program started with the no-wait mode, its path also as argument zero,
// then one empty argument.
void expect_started(const child_report& r, const std::string& path) {
    ASSERT_EQ(r.spawns.size(), 1u);
    EXPECT_EQ(r.spawns[0].mode, _P_NOWAIT);
    EXPECT_EQ(r.spawns[0].path, path);
    EXPECT_EQ(r.spawns[0].args, (std::vector<std::string>{path, ""}));
}

// A whole run that ended through exit with status 0.
void expect_clean_end(const child_report& r) {
    EXPECT_TRUE(r.exited) << describe(r);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(r.reported) << describe(r);
    EXPECT_FALSE(r.returned) << describe(r);
}

// What the dispatch did: the program started (nullptr: none), the shell
// command run (nullptr: none).
struct outcome {
    const char* program;
    const char* command;
};
const outcome nothing{nullptr, nullptr};
const outcome starts_ws{ws, nullptr};
const outcome starts_wl{wl, nullptr};
const outcome starts_fs{fs, nullptr};
const outcome opens_site{nullptr, site_command.c_str()};

void expect_outcome(const child_report& r, const outcome& expected) {
    expect_clean_end(r);
    if (expected.program != nullptr) {
        expect_started(r, expected.program);
    } else {
        EXPECT_TRUE(r.spawns.empty()) << describe(r);
    }
    if (expected.command != nullptr) {
        EXPECT_EQ(r.commands, std::vector<std::string>{expected.command});
    } else {
        EXPECT_TRUE(r.commands.empty()) << describe(r);
    }
}

// ---------------------------------------------------------------------------
// The typed line, its token, the choice and what follows
// ---------------------------------------------------------------------------

struct typed_case {
    const char* name;
    const char* keys;  // the typed line in key-script notation, before Enter
    const char* token;
    int choice;
    outcome result;
};

const typed_case typed_cases[] = {
    {"empty line", "", "", 0, nothing},
    {"2", "2", "2", 2, starts_wl},
    {"blanks around 3", " 3 ", "3", 3, starts_fs},
    {"3.9", "3.9", "3.9", 3, starts_fs},
    {"comma after 1", "1,4", "1", 1, starts_ws},
    {"blank after 1", "1 2", "1", 1, starts_ws},
    {"comma first", ",4", "", 0, nothing},
    {"plus 4", "+4", "+4", 4, opens_site},
    {"4abc", "4abc", "4abc", 4, opens_site},
    {"minus 1", "-1", "-1", -1, nothing},
    {"abc", "abc", "abc", 0, nothing},
    {"plus blank 4", "+ 4", "+", 0, nothing},
    {"hex 0x4", "0x4", "0x4", 0, nothing},
    {"three blanks", "   ", "", 0, nothing},
    {"11 characters", "00000000003", "00000000003", 3, starts_fs},
    {"12 characters", "000000000003", "00000000000", 0, nothing},
    {"14 digits", "12345678901234", "12345678901", INT_MAX, nothing},
    {"quoted 4", "\"4\"", "4", 4, opens_site},
    {"quoted 1 then 2", "\"1\"2", "12", 12, nothing},
    {"quote inside", "1\"2", "1\"2", 1, starts_ws},
    {"quoted blank", "\"1 2\"", "1 2", 1, starts_ws},
    {"empty quotes, blank, 3", "\"\" 3", "3", 3, starts_fs},
    {"a second quoted part", "\"1\"\"2\"", "1\"2\"", 1, starts_ws},
    {"quoted comma", "\"4,1\"", "4,1", 4, opens_site},
    {"colon right after the digits", "3:", "3:", 3, starts_fs},
    {"slash right after the digits", "2/", "2/", 2, starts_wl},
    {"tab before the digit", "<tab>2", "2", 2, starts_wl},
    {"minus then 4", "-4", "-4", -4, nothing},
    {"plus 0004", "+0004", "+0004", 4, opens_site},
    // Beyond the signed 32-bit range the value stops at the limit; wrapping
    // would turn these into menu numbers.
    {"2^32 + 1", "4294967297", "4294967297", INT_MAX, nothing},
    {"2^32 + 4", "4294967300", "4294967300", INT_MAX, nothing},
    {"-(2^32 - 1)", "-4294967295", "-4294967295", INT_MIN, nothing},
    {"largest", "2147483647", "2147483647", INT_MAX, nothing},
    {"largest + 1", "2147483648", "2147483648", INT_MAX, nothing},
    {"smallest", "-2147483648", "-2147483648", INT_MIN, nothing},
    {"smallest - 1", "-2147483649", "-2147483649", INT_MIN, nothing},
};

TEST(LauncherTest, TypedLineGivesTokenChoiceAndOutcome) {
    for (const auto& c : typed_cases) {
        SCOPED_TRACE(c.name);
        const std::string keys = std::string(c.keys) + "<enter>";

        fresh_process_state();
        push_keys(keys);
        launcher_startup();
        input_line();
        EXPECT_STREQ(next_token(11), c.token);

        const child_report r = run_in_child(
            [&] {
                add_games();
                push_keys(keys);
                launcher_run();
            },
            [] { return std::to_string(choice); });
        EXPECT_EQ(r.extra, std::to_string(c.choice));
        expect_outcome(r, c.result);
    }
}

// The token reader's limit: a token ends once it holds that many characters
// (at most 11, the size of its buffer), and the next token starts right after.
TEST(LauncherTest, TokenEndsAtItsLimit) {
    struct limit_case {
        int limit;
        std::vector<std::string> tokens;
    };
    const limit_case cases[] = {
        {1, {"1", "2", "3", "4"}},
        {3, {"123", "4"}},
        {11, {"1234"}},
        {20, {"1234"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        fresh_process_state();
        push_keys("1234 56789012345678<enter>");
        launcher_startup();
        input_line();
        for (const std::string& token : c.tokens) EXPECT_EQ(next_token(c.limit), token);
    }
    EXPECT_STREQ(next_token(20), "56789012345");
    EXPECT_STREQ(next_token(20), "678");
    EXPECT_STREQ(next_token(20), "");
}

// ---------------------------------------------------------------------------
// Banner, entry and start-up
// ---------------------------------------------------------------------------

TEST(LauncherTest, RedirectedOutputGetsBannerAndLineBreakExactly) {
    const child_report r = run_in_child([] {
        sim_redirect_output(true);
        sim_redirect_input(true, "");
        launcher_run();
    });
    expect_outcome(r, nothing);
    EXPECT_EQ(r.output, banner + "\r\n");
}

// The rows that lines of text take in a buffer `width` columns wide, each line
// followed by CR LF: a line wraps after every `width` characters, and one that
// ends exactly at the right edge leaves an empty row before the next.
std::vector<std::string> rows_of_lines(const std::vector<std::string>& lines, int width) {
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        const size_t w = static_cast<size_t>(width);
        for (size_t at = 0; at < line.size(); at += w) rows.push_back(trim_right(line.substr(at, w)));
        if (line.empty() || line.size() % w == 0) rows.push_back("");
    }
    return rows;
}

// A console whose window is one row high or whose buffer is one column wide
// is still a console: the player sees the banner, the menu and the typed line
// in order, drawn at the buffer's width, nothing written over anything else,
// and the cursor at the start of the row after the line.
TEST(LauncherTest, OneRowWindowOrOneColumnBufferShowsEverythingInOrder) {
    const struct {
        const char* name;
        int width, buffer_height, window_height;
        const char* keys;  // before Enter
        const char* line;  // the line they give
    } cases[] = {
        {"one-row window", 60, 40, 1, "x3<home><del>", "3"},
        {"one-column buffer", 1, 400, 25, "x3<home><del>", "3"},
        {"one column, one row", 1, 400, 1, "3", "3"},
    };
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = banner.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(banner.substr(at, end - at));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const child_report r = run_in_child(
            [&] {
                add_games();
                sim_reset(c.width, c.buffer_height, c.window_height);
                push_keys(std::string(c.keys) + "<enter>");
                launcher_run();
            },
            [] {
                std::string rows;
                for (const std::string& row : sim_buffer_rows()) rows += trim_right(row) + "\n";
                const SMALL_RECT window = sim_window();
                return rows + std::to_string(sim_cursor().X) + "," + std::to_string(sim_cursor().Y) + " " +
                       std::to_string(window.Top) + "-" + std::to_string(window.Bottom);
            });
        expect_outcome(r, starts_fs);
        std::vector<std::string> all = lines;
        all.push_back(c.line);
        std::vector<std::string> expected = rows_of_lines(all, c.width);
        // The Delete left the cell of the line's old last byte blank, after the line.
        const int cursor_y = static_cast<int>(expected.size());
        expected.resize(static_cast<size_t>(c.buffer_height));
        std::string want;
        for (const std::string& row : expected) want += row + "\n";
        const int top = std::max(0, cursor_y - c.window_height + 1);
        want += "0," + std::to_string(cursor_y) + " " + std::to_string(top) + "-" +
                std::to_string(top + c.window_height - 1);
        EXPECT_EQ(r.extra, want);
    }
}

// A game that is missing: the start fails, nothing more is written, and the
// process still ends with status 0.
TEST(LauncherTest, FailedStartWritesNothingAndEndsWithStatusZero) {
    const child_report on_console = run_in_child([] {
        push_keys("1<enter>");
        launcher_run();
    });
    expect_clean_end(on_console);
    ASSERT_EQ(on_console.spawns.size(), 1u);  // asked for, not started
    EXPECT_TRUE(on_console.commands.empty());
    EXPECT_EQ(trimmed(on_console.rows), screen_after_entry("1"));
    EXPECT_EQ(on_console.cursor_column, 1);
    EXPECT_EQ(on_console.cursor_row, 13);

    const child_report redirected = run_in_child([] {
        sim_redirect_output(true);
        sim_redirect_input(true, "1\r\n");
        launcher_run();
    });
    expect_clean_end(redirected);
    EXPECT_EQ(redirected.spawns.size(), 1u);
    EXPECT_EQ(redirected.output, banner + "\r\n");
}

TEST(LauncherTest, StartupAddsProcessedInputOnlyToConsoleInput) {
    struct mode_case {
        const char* name;
        bool redirected;
        DWORD before;
        DWORD after;
    };
    const mode_case cases[] = {
        {"console, no bits", false, 0, ENABLE_PROCESSED_INPUT},
        {"console, line and echo", false, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT,
         ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT},
        {"console, already on", false, 0x1F7, 0x1F7},
        {"redirected input", true, ENABLE_LINE_INPUT, ENABLE_LINE_INPUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_process_state();
        sim_redirect_output(true);
        sim_set_input_mode(c.before);
        sim_redirect_input(c.redirected);
        launcher_startup();
        EXPECT_EQ(sim_input_mode(), c.after);
        EXPECT_EQ(std_input_handle(), GetStdHandle(STD_INPUT_HANDLE));
        EXPECT_EQ(std_output_handle(), GetStdHandle(STD_OUTPUT_HANDLE));
        EXPECT_EQ(sim_output_bytes(), "");
    }
}

// Start-up takes the standard handles, and nothing asks for them again during
// the run: not the banner, the line entry's polls, echoes and redraws, the
// entry's line break nor the start. USER32 is loaded only when a typed key
// needs its own character, never for plain typing.
TEST(LauncherTest, WholeRunAsksForTheStandardHandlesOnlyAtStartUp) {
    struct run_case {
        const char* name;
        bool redirect_output;
        const char* piped;  // standard input's bytes; nullptr: the keys are typed
        const char* keys;
        outcome result;
        int user32_loads;
    };
    const run_case cases[] = {
        {"typed 2", false, nullptr, "2<enter>", starts_wl, 0},
        {"typed with edits and ignored keys", false, nullptr,
         "12<left><del><home><shift+tab><f1>3<end><bs><alt+x><enter>", starts_fs, 1},
        {"typed, output redirected", true, nullptr, "4<left><right><enter>", opens_site, 0},
        {"piped, output redirected", true, "1\r\n", "", starts_ws, 0},
        {"piped, output to the console", false, "", "", nothing, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const child_report r = run_in_child(
            [&] {
                add_games();
                if (c.redirect_output) sim_redirect_output(true);
                if (c.piped != nullptr) sim_redirect_input(true, c.piped);
                push_keys(c.keys);
                launcher_run();
            },
            [] {
                return std::to_string(sim_std_handle_requests()) + " " +
                       std::to_string(sim_library_requests().size());
            });
        expect_outcome(r, c.result);
        EXPECT_EQ(r.extra, "2 " + std::to_string(c.user32_loads));
    }
}

// Standard input that is not a console: one line is read from it, without
// echo, and the run goes on as after Enter.
TEST(LauncherTest, RedirectedInputGivesOneLineWithoutEcho) {
    struct input_case {
        const char* name;
        std::string bytes;
        bool closed;
        outcome result;
    };
    const input_case cases[] = {
        {"2, CR LF, more", "2\r\nrest", false, starts_wl},
        {"4 at the end of the input", "4", false, opens_site},
        {"blanks, 1, LF", "  1\n3\n", false, starts_ws},
        {"empty input", "", false, nothing},
        {"empty first line", "\n1\n", false, nothing},
        {"long line", "3" + std::string(99999, 'x'), false, starts_fs},
        {"vertical tab before the number", "\v3\n", false, starts_fs},
        {"form feed before the number", "\f2", false, starts_wl},
        {"bare CR first", "\r2\n", false, nothing},
        {"CR inside the number ends the line", "1\r2", false, starts_ws},
        {"63 blanks, then 1", std::string(63, ' ') + "1", false, starts_ws},
        {"64 blanks, then 2", std::string(64, ' ') + "2", false, starts_wl},
        {"127 tabs and blanks, then 3", std::string(127, '\t') + "3\n", false, starts_fs},
        {"12 tabs (more than a token holds), 2, a tab, 3", std::string(12, '\t') + "2\t3\n", false,
         starts_wl},
        // Inside a quote too, blanks and tabs are dropped until the token
        // holds something: kept, twelve tabs would fill it before the 2.
        {"a quote, 12 tabs, 2", "\"" + std::string(12, '\t') + "2\n", false, starts_wl},
        {"a quote, 12 blanks, 4", "\"" + std::string(12, ' ') + "4\n", false, opens_site},
        {"tabs and blanks mixed before and between", "\t \t 1\t\t4\n", false, starts_ws},
        {"128 blanks, then 4", std::string(128, ' ') + "4", false, opens_site},
        {"255 blanks, then 1", std::string(255, ' ') + "1\r\n", false, starts_ws},
        {"read fails", "", true, nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const child_report r = run_in_child([&] {
            add_games();
            if (c.closed) {
                sim_close_input();
            } else {
                sim_redirect_input(true, c.bytes);
            }
            launcher_run();
        });
        expect_outcome(r, c.result);
        EXPECT_EQ(trimmed(r.rows), screen_after_entry(""));
        EXPECT_EQ(r.cursor_column, 1);
        EXPECT_EQ(r.cursor_row, 13);
    }
}

// A launcher started afresh, from the state a process starts with and no
// reset of any kind: the banner's first line lands on the cursor's row and
// each line on the next, the window or the buffer scrolling only once the
// bottom row is passed; nothing before the banner, no blank row between.
TEST(LauncherTest, FreshProcessWritesTheBannerFromTheCursorsRow) {
    struct start_case {
        const char* name;
        int buffer_height, window_height;
        int cursor_row;  // buffer row at start
        int blank_rows;  // window rows above the banner at the end
    };
    const start_case cases[] = {
        {"cursor at the top", 25, 25, 0, 0},
        {"cursor on row 4", 25, 25, 3, 3},
        {"cursor on row 21 of a taller buffer: the window moves down", 40, 25, 20, 12},
        {"cursor on row 21 at the buffer's end: the buffer scrolls", 25, 25, 20, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const child_report r = run_new_process(
            PROCESS_START_CHILD, {"80", std::to_string(c.buffer_height), std::to_string(c.window_height),
                                  std::to_string(c.cursor_row), "2"});
        expect_outcome(r, starts_wl);
        EXPECT_EQ(r.extra, "empty, handlers 0 1 1, libraries before the keys 0, libraries 0");
        std::vector<std::string> expected(static_cast<size_t>(c.blank_rows), "");
        expected.insert(expected.end(), banner_rows.begin(), banner_rows.end());
        expected.push_back("2");
        expected.resize(25);
        EXPECT_EQ(trimmed(r.rows), expected);
        EXPECT_EQ(r.cursor_column, 1);
        EXPECT_EQ(r.cursor_row, c.blank_rows + 13);
    }
}

// A launcher started afresh: the control handler is installed at the first
// poll of the key source, not before and not again; USER32 is loaded when a
// typed key first needs the keyboard layout for its own character (a key
// with Alt), and only then, once for the whole run.
TEST(LauncherTest, FreshProcessInstallsItsHandlerAtTheFirstPollAndLoadsUser32Once) {
    struct keys_case {
        const char* name;
        const char* keys;
        int loads;
    };
    const keys_case cases[] = {
        {"plain typing", "12<left><del><home><end><bs>2", 0},
        {"one key with Alt", "<alt+x>2", 1},
        {"three keys with Alt", "<alt+x>2<alt+y><alt+z>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const child_report r = run_new_process(PROCESS_START_CHILD, {"80", "25", "25", "0", c.keys});
        expect_outcome(r, starts_wl);
        EXPECT_EQ(r.extra,
                  "empty, handlers 0 1 1, libraries before the keys 0, libraries " + std::to_string(c.loads));
    }
}

// A launcher started afresh whose first keys are an Alt+keypad composition:
// the number a process starts with is 0, so the digits typed make the
// character's code and nothing more.
TEST(LauncherTest, FreshProcessComposesItsFirstAltKeypadNumberFromZero) {
    struct alt_case {
        const char* name;
        const char* keys;
        const char* line;  // what the screen shows after the banner
        outcome result;
    };
    const alt_case cases[] = {
        {"Alt with keypad 5 0: 2", "<alt+50>", "2", starts_wl},
        {"Alt with keypad 0 5 2: 4", "<alt+052>", "4", opens_site},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const child_report r = run_new_process(PROCESS_START_CHILD, {"80", "25", "25", "0", c.keys});
        expect_outcome(r, c.result);
        EXPECT_EQ(trimmed(r.rows), screen_after_entry(c.line));
    }
}

// ---------------------------------------------------------------------------
// Program start and shell command
// ---------------------------------------------------------------------------

TEST(LauncherTest, StartedProgramEndsTheProcessWithStatusZero) {
    struct start_case {
        const char* name;
        std::string file;
        std::string short_form;  // empty: the file has no other short form
        std::string path;        // what the start is given
    };
    const start_case cases[] = {
        {"plain name", ws, "", ws},
        {"name with a blank", "My Games\\BrindlexWS.exe", "MYGAME~1\\BRINDL~1.EXE", "MYGAME~1\\BRINDL~1.EXE"},
        {"tab is not a blank", "Brindlex\tWS.exe", "BRINDL~1.EXE", "Brindlex\tWS.exe"},
        {"259 characters", std::string(255, 'g') + ".exe", "", std::string(255, 'g') + ".exe"},
        {"short form of 259 characters, which fills the path with its zero byte", "My Games\\BrindlexWS.exe",
         std::string(259, 'S'), std::string(259, 'S')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const child_report r = call_in_child([&] {
            sim_redirect_output(true);
            sim_add_file(c.file, c.short_form);
            return run_program(c.file.c_str());
        });
        expect_clean_end(r);
        expect_started(r, c.path);
        EXPECT_EQ(r.output, "");
    }
}

// A start that fails, or that is refused because no whole path can be had,
// returns -1 and writes nothing.
TEST(LauncherTest, StartThatCannotBeMadeReturnsMinusOne) {
    const std::string long_name = std::string(256, 'g') + ".exe";  // 260 characters
    const std::string long_blank = "My Games\\" + std::string(247, 'g') + ".exe";
    struct refused_case {
        const char* name;
        std::string file;  // present in the file system; empty: none
        std::string short_form;
        std::string start;      // the name given to run_program
        bool attempted;         // the platform was asked to start it
        long long answer = -1;  // what GetShortPathNameA answers instead of the short form's size
    };
    const refused_case cases[] = {
        {"missing game", "", "", ws, true},
        {"260 characters", long_name, "", long_name, false},
        {"260 characters with a blank", long_blank, "MYGAME~1\\G.EXE", long_blank, false},
        {"no short form for a blank name", "", "", "My Games\\BrindlexWS.exe", false},
        {"short form of 260 characters", "My Games\\BrindlexWS.exe", std::string(260, 'S'),
         "My Games\\BrindlexWS.exe", false},
        // A successful answer is always less than the buffer's size; one of
        // exactly its size says the short form did not fit.
        {"short form answered with exactly the buffer's size", "My Games\\BrindlexWS.exe",
         "MYGAME~1\\BRINDL~1.EXE", "My Games\\BrindlexWS.exe", false, MAX_PATH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const child_report r = call_in_child([&] {
            sim_redirect_output(true);
            if (!c.file.empty()) sim_add_file(c.file, c.short_form);
            sim_answer_short_path_with(c.answer);
            return run_program(c.start.c_str());
        });
        EXPECT_TRUE(r.returned) << describe(r);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.spawns.size(), c.attempted ? 1u : 0u);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(LauncherTest, EmptyNameAndEmptyCommandCallNothing) {
    fresh_process_state();
    sim_redirect_output(true);
    EXPECT_EQ(run_program(""), 0);
    EXPECT_EQ(shell_command(""), -1);
    EXPECT_TRUE(sim_spawns().empty());
    EXPECT_TRUE(sim_commands().empty());
    EXPECT_EQ(sim_output_bytes(), "");
}

TEST(LauncherTest, ShellCommandHandsBackTheInterpretersResult) {
    fresh_process_state();
    sim_redirect_output(true);
    sim_set_system_result(7);
    EXPECT_EQ(shell_command(site_command.c_str()), 7);
    EXPECT_EQ(sim_commands(), std::vector<std::string>{site_command});
    EXPECT_EQ(sim_output_bytes(), "");
}

// The shell command's result does not matter: the launcher still ends with 0.
TEST(LauncherTest, SiteChoiceEndsWithStatusZeroWhateverTheInterpreterSays) {
    const child_report r = run_in_child([] {
        sim_set_system_result(1);
        push_keys("4<enter>");
        launcher_run();
    });
    expect_outcome(r, opens_site);
}

// A line break left pending by a write into the bottom-right cell is applied
// before the game starts, so the cursor waits at the start of a fresh row.
TEST(LauncherTest, PendingLineBreakIsAppliedBeforeTheStart) {
    const child_report r = call_in_child([] {
        sim_reset(10, 3);
        console_output_reset();
        sim_add_file(ws);
        console_write("aaaaaaaaaabbbbbbbbbbcccccccccc", 30, 0);
        return run_program(ws);
    });
    expect_clean_end(r);
    expect_started(r, ws);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"bbbbbbbbbb", "cccccccccc", "          "}));
    EXPECT_EQ(r.cursor_column, 1);
    EXPECT_EQ(r.cursor_row, 3);
}

}  // namespace
