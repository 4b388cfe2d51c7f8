// Bad input and faults: standard output that is full, fills up midway, stops
// taking bytes or is missing; standard input that is closed or missing; a
// line of 100,000 bytes, typed or piped; lines around each length at which the
// line buffers grow; more keys than the key queue holds; console
// notifications while the line entry waits; each allocation failing in turn.
//
// Whatever happens, the launcher ends through exit with status 0, never
// hangs, and keeps what it promises to keep: the bytes written before a
// fault, in order and once each; every byte of a long line; the newest 511
// queued keys. Runs of the whole launcher happen in a forked child
// (child.h); the line entry alone runs in this process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "alloc_fail.h"
#include "child.h"
#include "console_output.h"
#include "key_records.h"
#include "key_source.h"
#include "launcher.h"
#include "line_entry.h"
#include "menu_text.h"
#include "screen.h"
#include "sim_console.h"

namespace {

const int fault_timeout_ms = 30000;  // a hung child is killed after this

const char* const ws = "BrindlexWS.exe";
const char* const wl = "BrindlexWL.exe";

void add_games() {
    sim_add_file("BrindlexWS.exe");
    sim_add_file("BrindlexWL.exe");
    sim_add_file("BrindlexFS.exe");
}

std::string take_text(console_line line) {
    std::string text(line.text != nullptr ? line.text : "", static_cast<size_t>(line.length));
    free(line.text);
    return text;
}

// "2" followed by letters and digits up to `length` bytes: the launcher's
// token is "2" and ten letters, so the choice is 2.
std::string long_line(size_t length) {
    static const char pattern[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string line = "2";
    while (line.size() < length) line += pattern[line.size() % (sizeof pattern - 1)];
    return line;
}

// Equal strings, or where they first differ (a 100,000-byte string is no
// failure message).
::testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure()
           << "length " << actual.size() << ", expected " << expected.size() << "; first difference at byte "
           << at << ": [" << actual.substr(at, 20) << "] instead of [" << expected.substr(at, 20) << "]";
}

// ---------------------------------------------------------------------------
// Keys handed over while the line entry polls
// ---------------------------------------------------------------------------

// Steps run one per poll, from the Sleep hook: each hands over a batch of
// keys (fewer codes than the key queue keeps, so nothing is dropped on the
// way) or raises a console notification. Once the steps are used up every
// poll hands over an Enter, so that a line entry that lost a key still ends
// and the test fails instead of hanging.
std::vector<std::function<void()>> feed_steps;
size_t feed_next = 0;

void run_feed_step() {
    if (feed_next < feed_steps.size()) {
        feed_steps[feed_next++]();
    } else {
        push_keys("<enter>");
    }
}

void start_feed() {
    feed_steps.clear();
    feed_next = 0;
    sim_on_sleep(run_feed_step);
}

const size_t keys_per_batch = 500;

void feed_text(const std::string& text) {
    for (size_t at = 0; at < text.size(); at += keys_per_batch) {
        const std::string batch = text.substr(at, keys_per_batch);
        feed_steps.push_back([batch] { push_keys(batch); });
    }
}

void feed_keys(const std::string& script) {
    feed_steps.push_back([script] { push_keys(script); });
}

// ---------------------------------------------------------------------------
// Outcomes of a whole run
// ---------------------------------------------------------------------------

void expect_clean_end(const child_report& r) {
    EXPECT_FALSE(r.timed_out) << describe(r);
    EXPECT_TRUE(r.exited) << describe(r);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(r.reported) << describe(r);
    EXPECT_FALSE(r.returned) << describe(r);
}

// The game started (nullptr: nothing started) and no shell command.
void expect_started(const child_report& r, const char* program) {
    expect_clean_end(r);
    EXPECT_TRUE(r.commands.empty()) << describe(r);
    if (program == nullptr) {
        EXPECT_TRUE(r.spawns.empty()) << describe(r);
        return;
    }
    ASSERT_EQ(r.spawns.size(), 1u) << describe(r);
    EXPECT_EQ(r.spawns[0].path, program);
}

std::vector<std::string> trimmed(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (std::string row : rows) {
        row.erase(row.find_last_not_of(' ') + 1);
        out.push_back(row);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Standard output that fails
// ---------------------------------------------------------------------------

// Standard output is not a console in every row; what WriteFile does differs.
struct output_case {
    const char* name;
    void (*fault)();
    bool piped;           // the line comes from redirected input, else typed
    const char* input;    // the bytes piped, or the keys typed
    size_t kept;          // bytes of the full output that arrive (npos: all)
    const char* program;  // the game started
};

void no_fault() { sim_redirect_output(true); }
void full_at_once() {  // a full device, or a handle that was closed: every write fails
    sim_redirect_output(true);
    sim_limit_write_file(0, 0);
}
void short_writes() {  // a pipe that takes 3 bytes a call and never fills
    sim_redirect_output(true);
    sim_limit_write_file(3, -1);
}
void full_after_100() {  // short writes, then the device is full
    sim_redirect_output(true);
    sim_limit_write_file(7, 100);
}
void full_inside_last_line_break() {
    sim_redirect_output(true);
    sim_limit_write_file(5, static_cast<long long>(banner.size()) + 1);
}
void takes_nothing_at_once() {  // WriteFile succeeds and takes no byte, ever
    sim_redirect_output(true);
    sim_stall_write_file(0);
}
void takes_nothing_after_57() {
    sim_redirect_output(true);
    sim_limit_write_file(4, -1);
    sim_stall_write_file(57);
}

const size_t all = std::string::npos;

const output_case output_cases[] = {
    {"no fault, typed", no_fault, false, "2<enter>", all, wl},
    {"every write fails, typed", full_at_once, false, "2<enter>", 0, wl},
    {"every write fails, piped", full_at_once, true, "2\r\n", 0, wl},
    {"short writes, typed", short_writes, false, "2<enter>", all, wl},
    {"full after 100 bytes, typed", full_after_100, false, "2<enter>", 100, wl},
    {"full after 100 bytes, piped", full_after_100, true, "1\r\n", 100, ws},
    {"full inside the last line break, piped", full_inside_last_line_break, true, "2", banner.size() + 1, wl},
    {"takes nothing from the first byte, typed", takes_nothing_at_once, false, "2<enter>", 0, wl},
    {"takes nothing after 57 bytes, piped", takes_nothing_after_57, true, "2\n", 57, wl},
};

TEST(OutputFaults, LauncherStillDispatchesEndsWithZeroAndKeepsWhatWasWritten) {
    for (const auto& c : output_cases) {
        SCOPED_TRACE(c.name);
        // What a sound device receives: the banner, the echo of a typed line
        // (a piped one is not echoed), the line break after the entry.
        const std::string typed = c.piped ? "" : "2";
        const std::string full = banner + typed + "\r\n";
        const std::string expected = full.substr(0, c.kept);

        const child_report r = run_in_child(
            [&] {
                add_games();
                c.fault();
                if (c.piped) {
                    sim_redirect_input(true, c.input);
                } else {
                    push_keys(c.input);
                }
                launcher_run();
            },
            nullptr, fault_timeout_ms);
        expect_started(r, c.program);
        EXPECT_EQ(r.output, expected);
        // Nothing reached the console either.
        EXPECT_EQ(trimmed(r.rows), std::vector<std::string>(25, ""));
    }
}

// A process started without standard handles: GetStdHandle gives NULL and
// every call on it fails. Nothing is written or read, nothing is started.
TEST(OutputFaults, NoStandardHandlesAtAllEndsWithZero) {
    const child_report r = run_in_child(
        [] {
            add_games();
            sim_remove_std_handles();
            launcher_run();
        },
        [] { return std::to_string(choice); }, fault_timeout_ms);
    expect_started(r, nullptr);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.extra, "0");
    EXPECT_EQ(trimmed(r.rows), std::vector<std::string>(25, ""));
}

// ---------------------------------------------------------------------------
// Standard input that is closed or ends at once
// ---------------------------------------------------------------------------

struct input_case {
    const char* name;
    void (*input)();
    void (*output)();  // nullptr: standard output is the console
    std::string expected_output;
};

void input_closed() { sim_close_input(); }                 // every read fails
void input_at_its_end() { sim_redirect_input(true, ""); }  // as from NUL

const input_case input_cases[] = {
    {"closed, output to the console", input_closed, nullptr, ""},
    {"closed, output redirected", input_closed, no_fault, banner + "\r\n"},
    {"closed, every write fails", input_closed, full_at_once, ""},
    {"at its end at once, output redirected", input_at_its_end, no_fault, banner + "\r\n"},
};

// An empty line: nothing is started, and the line break after the entry is
// still written, so the cursor waits below the menu.
TEST(InputFaults, ClosedOrEmptyInputGivesAnEmptyLineAndEndsWithZero) {
    std::vector<std::string> console_rows = banner_rows;
    console_rows.resize(25);

    for (const auto& c : input_cases) {
        SCOPED_TRACE(c.name);
        const child_report r = run_in_child(
            [&] {
                add_games();
                c.input();
                if (c.output != nullptr) c.output();
                launcher_run();
            },
            [] { return std::to_string(choice); }, fault_timeout_ms);
        expect_started(r, nullptr);
        EXPECT_EQ(r.extra, "0");
        EXPECT_EQ(r.output, c.expected_output);
        if (c.output == nullptr) {
            EXPECT_EQ(trimmed(r.rows), console_rows);
            EXPECT_EQ(r.cursor_column, 1);
            EXPECT_EQ(r.cursor_row, 13);
        }
    }
}

// ---------------------------------------------------------------------------
// A line of 100,000 bytes
// ---------------------------------------------------------------------------

const size_t long_length = 100000;

// The rows of a window in which `text` starts at the top-left cell; rows
// after it hold `fill`.
std::vector<std::string> rows_showing(const std::string& text, int width, int height, char fill) {
    std::vector<std::string> rows;
    for (int row = 0; row < height; ++row) {
        const size_t at = static_cast<size_t>(row) * static_cast<size_t>(width);
        std::string cells = at < text.size() ? text.substr(at, static_cast<size_t>(width)) : "";
        cells.resize(static_cast<size_t>(width), fill);
        rows.push_back(cells);
    }
    return rows;
}

// Typed at the console, 500 keys per poll. The line entry keeps every byte;
// on a window large enough every byte is on screen, and on a usual window the
// rows that are still visible show the end of the line.
TEST(LongLine, TypedAtTheConsoleKeepsEveryByte) {
    const std::string line = long_line(long_length);
    struct screen_case {
        const char* name;
        int width, height;
        std::vector<std::string> rows;  // the window after Enter
    };
    std::vector<std::string> tail_rows = rows_showing(line.substr(long_length - 24 * 80), 80, 25, ' ');
    const screen_case cases[] = {
        // 100 rows of 1000 cells hold the line; the cursor is on the next row.
        {"1000 x 101 window", 1000, 101, rows_showing(line, 1000, 101, screen_sentinel)},
        // 1250 full rows: the window has scrolled and shows the last 24, the
        // cursor waits at the start of the blank bottom row.
        {"80 x 25 window", 80, 25, tail_rows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(c.width, c.height);
        start_feed();
        feed_text(line);
        feed_keys("<enter>");
        const std::string text = take_text(read_console_line("", 0));
        EXPECT_TRUE(same_text(text, line));
        EXPECT_TRUE(window_is(c.rows));
        EXPECT_TRUE(cursor_is(1, c.height));
        EXPECT_EQ(feed_next, feed_steps.size());  // every batch was handed over, no extra Enter
        sim_on_sleep(nullptr);
    }
}

// The whole launcher with the same line typed, and with it piped followed by
// another line: the token comes from the start of the line, the game starts,
// the status is 0; a piped line is not echoed.
TEST(LongLine, LauncherTakesTheChoiceFromTheStartOfTheLine) {
    const std::string line = long_line(long_length);
    const child_report typed = run_in_child(
        [&] {
            add_games();
            start_feed();
            feed_text(line);
            feed_keys("<enter>");
            launcher_run();
        },
        [] { return std::to_string(choice) + " " + std::to_string(feed_next); });
    expect_started(typed, wl);
    EXPECT_EQ(typed.extra, "2 " + std::to_string(long_length / keys_per_batch + 1));
    // The line fills its last row, so the line break after it leaves one
    // blank row before the cursor.
    ASSERT_EQ(typed.rows.size(), 25u);
    EXPECT_EQ(typed.rows[22], line.substr(long_length - 80));
    EXPECT_EQ(trimmed(typed.rows)[23], "");
    EXPECT_EQ(typed.cursor_column, 1);
    EXPECT_EQ(typed.cursor_row, 25);

    const child_report piped = run_in_child(
        [&] {
            add_games();
            sim_redirect_output(true);
            sim_redirect_input(true, line + "\r\n1\r\n");
            launcher_run();
        },
        [] { return std::to_string(choice); });
    expect_started(piped, wl);
    EXPECT_EQ(piped.extra, "2");
    EXPECT_EQ(piped.output, banner + "\r\n");
}

// ---------------------------------------------------------------------------
// Lines around each length at which a line buffer grows
// ---------------------------------------------------------------------------

// Lengths one short of, at and one past each growth of the line buffers (the
// sanitizer builds see any byte written or read outside them).
const size_t boundary_lengths[] = {1, 63, 64, 65, 127, 128, 129, 255, 256, 257, 511};

// Typed, then edited at its start, in its middle and at its end, and emptied
// with Escape: the text returned and the screen (an 80 x 10 window) agree
// with the edit.
TEST(BoundaryLengths, TypedLinesAreEditedWholeAtEveryLength) {
    struct edit_case {
        const char* name;
        const char* keys;                                  // after the typed line
        std::string (*expected)(const std::string& line);  // the text after the keys
    };
    const edit_case edits[] = {
        {"as typed", "", [](const std::string& l) { return l; }},
        {"Delete at index 3", "<home><right><right><right><del>",
         [](const std::string& l) { return l.size() > 3 ? l.substr(0, 3) + l.substr(4) : l; }},
        {"Backspace 5 from the end", "<left><left><left><left><left><bs>",
         [](const std::string& l) {
             return l.size() > 5 ? l.substr(0, l.size() - 6) + l.substr(l.size() - 5) : l;
         }},
        {"Delete at the first byte", "<home><del>", [](const std::string& l) { return l.substr(1); }},
        {"Tab at the end", "<tab>",
         [](const std::string& l) { return l + std::string(8 - l.size() % 8, ' '); }},
        {"Escape, then 7", "<esc>7", [](const std::string&) { return std::string("7"); }},
    };
    for (size_t length : boundary_lengths) {
        const std::string line = long_line(length).substr(0, length);
        for (const edit_case& e : edits) {
            SCOPED_TRACE(std::to_string(length) + " bytes, " + e.name);
            if (length == 511 && e.keys[0] != '\0') continue;  // the key queue holds 511 codes
            use_tiny_screen(80, 10);
            push_keys(line + e.keys);
            start_feed();
            const std::string expected = e.expected(line);
            EXPECT_TRUE(same_text(take_text(read_console_line("", 0)), expected));
            std::vector<std::string> rows = rows_showing(expected, 80, 10, screen_sentinel);
            // Cells that the longer text held before the edit are blanked.
            for (size_t at = expected.size(); at < line.size() && at < 800; at++)
                rows[at / 80][at % 80] = ' ';
            EXPECT_TRUE(window_is(rows));
            sim_on_sleep(nullptr);
        }
    }
}

// Piped, the choice after blanks that fill the buffer up to each length, or
// a line that long after the choice: read whole, and the choice is taken.
TEST(BoundaryLengths, PipedLinesAreReadWholeAtEveryLength) {
    for (size_t length : boundary_lengths) {
        for (bool blanks_first : {true, false}) {
            SCOPED_TRACE(std::to_string(length) +
                         (blanks_first ? " bytes, the choice last" : " bytes, the choice first"));
            const std::string line =
                blanks_first ? std::string(length - 1, ' ') + "2" : long_line(length).substr(0, length);
            const child_report r = run_in_child(
                [&] {
                    add_games();
                    sim_redirect_output(true);
                    sim_redirect_input(true, line + "\r\n1\r\n");
                    launcher_run();
                },
                [] { return std::to_string(choice); }, fault_timeout_ms);
            expect_started(r, wl);
            EXPECT_EQ(r.extra, "2");
        }
    }
}

// ---------------------------------------------------------------------------
// Each allocation failing in turn
// ---------------------------------------------------------------------------

// Whether `shown` is `typed` with at most one byte left out.
bool typed_less_one(const std::string& typed, const std::string& shown) {
    if (shown == typed) return true;
    if (shown.size() + 1 != typed.size()) return false;
    size_t at = 0;
    while (at < shown.size() && shown[at] == typed[at]) at++;
    return shown.compare(at, std::string::npos, typed, at + 1, std::string::npos) == 0;
}

// A run of the whole launcher in which the n-th allocation from the start of
// the run fails (0: none); the extra report is the number of allocations and
// the choice.
child_report run_failing(long n, const std::function<void()>& set_up) {
    return run_in_child(
        [&] {
            add_games();
            set_up();
            fail_allocation(n);
            launcher_run();
        },
        [] { return std::to_string(allocations_counted()) + " " + std::to_string(choice); },
        fault_timeout_ms);
}

// A typed line, empty or longer than 128 bytes: a key whose byte cannot be
// stored is left out and the rest of the line goes on; the screen shows what
// the line holds; the dispatch follows the line; the status is 0.
TEST(AllocationFailure, TypedLineLosesAtMostTheKeyThatFoundNoMemory) {
    for (const std::string& typed : {std::string(), long_line(141)}) {
        const auto set_up = [&] { push_keys(typed + "<enter>"); };
        const child_report clean = run_failing(0, set_up);
        expect_started(clean, typed.empty() ? nullptr : wl);
        const long allocations = std::atol(clean.extra.c_str());
        EXPECT_GE(allocations, typed.empty() ? 1 : 2);  // the line's buffer is grown at least once
        for (long n = 1; n <= allocations + 1; n++) {
            SCOPED_TRACE(std::to_string(typed.size()) + " bytes typed, allocation " + std::to_string(n) +
                         " of " + std::to_string(allocations) + " fails");
            const child_report r = run_failing(n, set_up);
            ASSERT_EQ(r.rows.size(), 25u) << describe(r);
            std::string shown = r.rows[11] + r.rows[12];
            shown.erase(shown.find_last_not_of(' ') + 1);
            EXPECT_TRUE(typed_less_one(typed, shown)) << shown;
            expect_started(r, !shown.empty() && shown[0] == '2' ? wl : nullptr);
            EXPECT_EQ(r.extra.substr(r.extra.find(' ') + 1), !shown.empty() && shown[0] == '2' ? "2" : "0");
            EXPECT_EQ(r.cursor_column, 1);
            EXPECT_EQ(r.cursor_row, typed.empty() ? 13 : 14);
        }
    }
}

// A piped line longer than 128 bytes whose choice is its 63rd byte: the line
// is what was read before memory ran out, so the choice is either that 3 or,
// when nothing could be kept, no choice at all.
TEST(AllocationFailure, PipedLineIsWhatWasReadSoFar) {
    const std::string piped = std::string(62, ' ') + "3" + std::string(100, 'x') + "\r\n2\r\n";
    const auto set_up = [&] { sim_redirect_input(true, piped); };
    const child_report clean = run_failing(0, set_up);
    expect_started(clean, "BrindlexFS.exe");
    const long allocations = std::atol(clean.extra.c_str());
    EXPECT_GE(allocations, 2);
    for (long n = 1; n <= allocations + 1; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " fails");
        const child_report r = run_failing(n, set_up);
        const std::string choice_read = r.extra.substr(r.extra.find(' ') + 1);
        EXPECT_TRUE(choice_read == "3" || choice_read == "0") << describe(r);
        expect_started(r, choice_read == "3" ? "BrindlexFS.exe" : nullptr);
        EXPECT_EQ(r.cursor_row, 13);
    }
}

// A line whose last byte is the one whose growth of the buffer fails. The
// line entry's buffer holds 64 bytes at first and doubles, so the 65th, 129th
// and 257th bytes grow it; the piped reader's holds 63 bytes and its zero
// byte, so the 64th, 128th and 256th do. The line is blanks, "1" and, last,
// "2": a typed "2" whose byte finds no memory is dropped and the line stays
// as it was, a piped one ends the line before it. Either way the line is the
// blanks and "1", the choice is 1, and a line that kept the "2" (in the zero
// byte's place) would give 12 and start nothing.
TEST(AllocationFailure, LineEndingOnTheByteWhoseGrowthFails) {
    struct growth_case {
        bool piped;
        size_t length;  // the last byte grows the buffer
    };
    const growth_case cases[] = {{false, 65}, {false, 129}, {false, 257},
                                 {true, 64},  {true, 128},  {true, 256}};
    for (const growth_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.piped ? " bytes piped" : " bytes typed"));
        const std::string kept = std::string(c.length - 2, ' ') + "1";
        const auto set_up_with = [&](const std::string& line) {
            return [&c, line] {
                if (c.piped) {
                    sim_redirect_input(true, line + "\r\n2\r\n");
                } else {
                    push_keys(line + "<enter>");
                }
            };
        };
        // The last byte's growth is the run's last allocation: one more than
        // a run of the line without it asks for.
        const long allocations = std::atol(run_failing(0, set_up_with(kept + "2")).extra.c_str());
        ASSERT_EQ(std::atol(run_failing(0, set_up_with(kept)).extra.c_str()), allocations - 1)
            << "the last byte does not grow the buffer";

        const child_report r = run_failing(allocations, set_up_with(kept + "2"));
        expect_started(r, ws);
        EXPECT_EQ(r.extra, std::to_string(allocations) + " 1");
        // A typed line is echoed from row 12 on, a piped one leaves row 12
        // empty; the line break after the entry puts the cursor below it.
        std::vector<std::string> rows = banner_rows;
        const int echo_rows = c.piped ? 1 : static_cast<int>(kept.size() + 79) / 80;
        for (const std::string& row : trimmed(rows_showing(c.piped ? "" : kept, 80, echo_rows, ' ')))
            rows.push_back(row);
        const int cursor_row = static_cast<int>(rows.size()) + 1;
        rows.resize(25);
        EXPECT_EQ(trimmed(r.rows), rows);
        EXPECT_EQ(r.cursor_column, 1);
        EXPECT_EQ(r.cursor_row, cursor_row);
    }
}

// ---------------------------------------------------------------------------
// More keys than the key queue holds
// ---------------------------------------------------------------------------

// Keys pushed before the line entry first polls all land in the key queue at
// once. It holds 511 codes: with 511 keys nothing is lost, with one more the
// oldest is dropped. Enter comes at the next poll, once the queue is empty.
TEST(KeyQueue, HoldsTheNewest511KeysTypedBeforeTheFirstPoll) {
    struct queue_case {
        const char* name;
        size_t typed;
        size_t lost;  // from the start of what was typed
    };
    const queue_case cases[] = {{"511 keys", 511, 0}, {"512 keys", 512, 1}, {"600 keys", 600, 89}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string keys;
        for (size_t i = 0; i < c.typed; ++i) keys += static_cast<char>('a' + i % 26);
        use_tiny_screen(80, 10);
        push_keys(keys);
        start_feed();
        const std::string text = take_text(read_console_line("", 0));
        const std::string kept = keys.substr(c.lost);
        EXPECT_EQ(text, kept);
        EXPECT_TRUE(screen_is(rows_showing(kept, 80, 10, screen_sentinel), 1 + 511 % 80, 1 + 511 / 80));
        sim_on_sleep(nullptr);
    }
}

// The same through the whole launcher: "1" is the oldest of 512 keys, so it
// is the one dropped and the line starts with "2".
TEST(KeyQueue, LauncherDispatchesOnTheKeysThatWereKept) {
    struct launcher_case {
        const char* name;
        std::string keys;
        const char* extra;  // the choice
        const char* program;
    };
    const launcher_case cases[] = {
        {"511 keys: 1, 2 and 509 x", "12" + std::string(509, 'x'), "12", nullptr},
        {"512 keys: 1, 2 and 510 x", "12" + std::string(510, 'x'), "2", wl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const child_report r = run_in_child(
            [&] {
                add_games();
                push_keys(c.keys);
                start_feed();
                launcher_run();
            },
            [] { return std::to_string(choice); }, fault_timeout_ms);
        expect_started(r, c.program);
        EXPECT_EQ(r.extra, c.extra);
    }
}

// ---------------------------------------------------------------------------
// Console notifications while the line entry waits
// ---------------------------------------------------------------------------

// Raised on a thread of its own, as the system does, between two keys.
// Close, log-off and shutdown queue the close key, which the line entry
// ignores: the line and the screen are as if it never came. Ctrl+C and
// Ctrl+Break are left to the system's default handling, which would end the
// process.
TEST(Notifications, WhileWaitingChangeNothingInTheLine) {
    struct notification_case {
        const char* name;
        DWORD type;
        BOOL handled;
    };
    const notification_case cases[] = {
        {"close", CTRL_CLOSE_EVENT, TRUE},       {"log-off", CTRL_LOGOFF_EVENT, TRUE},
        {"shutdown", CTRL_SHUTDOWN_EVENT, TRUE}, {"Ctrl+C", CTRL_C_EVENT, FALSE},
        {"Ctrl+Break", CTRL_BREAK_EVENT, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(10, 3);
        start_feed();
        feed_keys("ab");
        BOOL handled = -1;
        const DWORD type = c.type;
        feed_steps.push_back([&handled, type] {
            std::thread system_thread([&handled, type] { handled = sim_raise_control(type); });
            system_thread.join();
        });
        feed_keys("<left>c<enter>");
        const std::string text = take_text(read_console_line("", 0));
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(text, "acb");
        EXPECT_TRUE(screen_is({"acb.......", "..........", ".........."}, 4, 1));
        EXPECT_EQ(sim_handler_count(), 1);  // still installed until the process exits
        sim_on_sleep(nullptr);
    }
}

}  // namespace
