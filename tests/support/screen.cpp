/*
 * Sets up a simulated console for a test and checks its window, buffer and cursor against expected
 * pictures as gtest assertion results. Call use_tiny_screen first: it resets the simulation, fills
 * every cell with the sentinel, and clears the console output and key source state. The checks
 * read the simulation, and on a mismatch the message shows the expected and actual rows.
 */
#include "screen.h"

#include "console_output.h"
#include "key_source.h"
#include "sim_console.h"

void use_tiny_screen(int width, int window_height, int buffer_height) {
    // Any negative height, such as the default -1, makes the buffer exactly as tall as the window.
    if (buffer_height < 0) buffer_height = window_height;
    sim_reset(width, buffer_height, window_height);
    // The fill runs before attribute 7 is set, so untouched cells keep the sentinel attribute and
    // later writes use 7.
    sim_fill(screen_sentinel, sentinel_attribute);
    sim_set_attribute(7);
    sim_set_cursor(0, 0);
    console_output_reset();
    key_source_reset();
}

int cursor_column() { return sim_cursor().X + 1; }
// The row counts from the window's top, so buffer row 7 under a window whose Top is 5 reads as row
// 3.
int cursor_row() { return sim_cursor().Y - sim_window().Top + 1; }

namespace {

std::string picture(const std::vector<std::string>& rows) {
    std::string s;
    // Bars frame each row so that trailing blanks stay visible: "ab " prints as "  |ab |".
    for (const std::string& r : rows) s += "  |" + r + "|\n";
    return s;
}

::testing::AssertionResult rows_are(const char* what, const std::vector<std::string>& actual,
                                    const std::vector<std::string>& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " differs\nexpected:\n"
                                         << picture(expected) << "actual:\n"
                                         << picture(actual);
}

}  // namespace

::testing::AssertionResult window_is(const std::vector<std::string>& rows) {
    return rows_are("window", sim_window_rows(), rows);
}

::testing::AssertionResult buffer_is(const std::vector<std::string>& rows) {
    return rows_are("buffer", sim_buffer_rows(), rows);
}

::testing::AssertionResult cursor_is(int column, int row) {
    if (cursor_column() == column && cursor_row() == row) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cursor at column " << cursor_column() << ", row " << cursor_row()
                                         << "; expected column " << column << ", row " << row;
}

::testing::AssertionResult screen_is(const std::vector<std::string>& rows, int column, int row) {
    ::testing::AssertionResult window = window_is(rows);
    ::testing::AssertionResult cursor = cursor_is(column, row);
    // Both checks have already run, so one failure can report the window and the cursor mismatch
    // together.
    if (window && cursor) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    if (!window) failure << window.message() << "\n";
    if (!cursor) failure << cursor.message();
    return failure;
}
