// console_write and the cursor operations on a tiny simulated console whose
// cells start as sentinels ('.'), so every picture shows exactly what was
// written, blanked or scrolled.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console_output.h"
#include "hosts.h"
#include "screen.h"
#include "sim_console.h"

// Pictures of screens, one string a row, are laid out by hand throughout.
// clang-format off

namespace {

using rows = std::vector<std::string>;

void write(const std::string& bytes, int flags = 0) {
    console_write(bytes.data(), static_cast<int>(bytes.size()), flags);
}

void flush() { console_write("", 0, console_flush); }

// Gives every buffer row from `first` on its own letter, so that a scroll
// shows which row went where.
void letter_rows(int first = 0) {
    for (int y = first; y < sim_buffer_height(); y++)
        sim_put_text(0, y, std::string(static_cast<size_t>(sim_buffer_width()), static_cast<char>('A' + y)));
}

class ConsoleOutput : public ::testing::Test {
protected:
    void SetUp() override { use_tiny_screen(); }
};

// ---------------------------------------------------------------------------
// Text, wrapping and control bytes
// ---------------------------------------------------------------------------

TEST_F(ConsoleOutput, TextWrapsAtTheRightEdgeInTheCurrentAttribute) {
    sim_set_attribute(0x2F);
    sim_set_cursor(3, 1);
    write("abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(screen_is({"....................",
                           "...abcdefghijklmnopq",
                           "rstuvwxyz...........",
                           "....................",
                           "...................."},
                          10, 3));
    EXPECT_EQ(sim_attribute_at(3, 1), 0x2F);
    EXPECT_EQ(sim_attribute_at(8, 2), 0x2F);
    EXPECT_EQ(sim_attribute_at(9, 2), sentinel_attribute);
}

struct bytes_case {
    const char* name;
    int x, y;  // where the cursor starts, buffer coordinates
    std::string bytes;
    rows window;
    int column, row;
};

TEST_F(ConsoleOutput, ControlBytes) {
    const bytes_case cases[] = {
        {"carriage return goes to column 1", 4, 1, "ab\rX", {
             "....................",
             "X...ab..............",
             "....................",
             "....................",
             "...................."}, 2, 2},
        {"line feed goes to column 1 of the next row", 4, 1, "ab\nX", {
             "....................",
             "....ab..............",
             "X...................",
             "....................",
             "...................."}, 2, 3},
        {"backspace at column 1 stays", 0, 2, "\bA", {
             "....................",
             "....................",
             "A...................",
             "....................",
             "...................."}, 2, 3},
        {"backspace moves back without erasing", 4, 0, "abc\b\bX", {
             "....aXc.............",
             "....................",
             "....................",
             "....................",
             "...................."}, 7, 1},
        {"backspace never goes onto the row above", 0, 0, "abcdefghijklmnopqrst\b\bX", {
             "abcdefghijklmnopqrst",
             "X...................",
             "....................",
             "....................",
             "...................."}, 2, 2},
        {"tab at column 5 writes 3 spaces", 5, 0, "\tX", {
             ".....   X...........",
             "....................",
             "....................",
             "....................",
             "...................."}, 10, 1},
        {"tab at column 0 writes 8 spaces", 0, 0, "\tX", {
             "        X...........",
             "....................",
             "....................",
             "....................",
             "...................."}, 10, 1},
        {"tab counts the characters before it in the same write", 0, 0, "ab\tX", {
             "ab      X...........",
             "....................",
             "....................",
             "....................",
             "...................."}, 10, 1},
        {"tab near the right edge wraps", 17, 0, "\tX", {
             ".................   ",
             "    X...............",
             "....................",
             "....................",
             "...................."}, 6, 2},
        {"bell writes nothing", 0, 0, "a\ab", {
             "ab..................",
             "....................",
             "....................",
             "....................",
             "...................."}, 3, 1},
        {"bytes 11, 12 and 128 to 255 are characters", 0, 0, "\x0b\x0c\x80\xe9\xff", {
             "\x0b\x0c\x80\xe9\xff...............",
             "....................",
             "....................",
             "....................",
             "...................."}, 6, 1},
        {"a full-width line and CR LF leave one row empty, mid-window", 0, 1,
         "abcdefghijklmnopqrst\r\n", {
             "....................",
             "abcdefghijklmnopqrst",
             "....................",
             "....................",
             "...................."}, 1, 4},
    };
    for (const bytes_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen();
        sim_set_cursor(c.x, c.y);
        const size_t beeps = sim_beeps().size();
        write(c.bytes);
        EXPECT_TRUE(screen_is(c.window, c.column, c.row));
        EXPECT_FALSE(line_break_pending());
        // Only the bell beeps.
        EXPECT_EQ(sim_beeps().size() - beeps, static_cast<size_t>(std::count(c.bytes.begin(), c.bytes.end(), '\a')));
    }
}

TEST_F(ConsoleOutput, BellBeepsAt1000HzFor250ms) {
    write("a\a\ab");
    ASSERT_EQ(sim_beeps().size(), 2u);
    EXPECT_EQ(sim_beeps()[0].frequency, 1000u);
    EXPECT_EQ(sim_beeps()[0].duration, 250u);
}

TEST_F(ConsoleOutput, LongWriteGoesOutInRunsAndScrolls) {
    // 300 characters from the top-left: more than one run, and 15 rows on a
    // 5-row window, so the last 5 rows of the text remain.
    std::string text;
    for (int i = 0; i < 300; i++) text += static_cast<char>('a' + (i / 20) % 26);
    write(text);
    EXPECT_TRUE(screen_is({"kkkkkkkkkkkkkkkkkkkk",
                           "llllllllllllllllllll",
                           "mmmmmmmmmmmmmmmmmmmm",
                           "nnnnnnnnnnnnnnnnnnnn",
                           "oooooooooooooooooooo"},
                          20, 5));
    EXPECT_TRUE(line_break_pending());
    EXPECT_EQ(sim_cells_written(), 300u);
}

// ---------------------------------------------------------------------------
// The pending line break of the bottom-right cell
// ---------------------------------------------------------------------------

struct pending_case {
    const char* name;
    void (*then)();
    rows window;
    int column, row;
    bool pending_after;
};

TEST_F(ConsoleOutput, PendingLineBreak) {
    const pending_case cases[] = {
        {"the next write applies it", [] { write("x"); }, {
             "BBBBBBBBBBBBBBBBBBBB",
             "CCCCCCCCCCCCCCCCCCCC",
             "DDDDDDDDDDDDDDDDDDDD",
             "EEEEEEEEEEEEEEEEEEEW",
             "x                   "}, 2, 5, false},
        {"a flush request applies it", [] { flush(); }, {
             "BBBBBBBBBBBBBBBBBBBB",
             "CCCCCCCCCCCCCCCCCCCC",
             "DDDDDDDDDDDDDDDDDDDD",
             "EEEEEEEEEEEEEEEEEEEW",
             "                    "}, 1, 5, false},
        {"place_cursor cancels it", [] { place_cursor(0, 0, -1); write("x"); }, {
             "AAAAAAAAAAAAAAAAAAAA",
             "BBBBBBBBBBBBBBBBBBBB",
             "CCCCCCCCCCCCCCCCCCCC",
             "DDDDDDDDDDDDDDDDDDDD",
             "EEEEEEEEEEEEEEEEEEEx"}, 20, 5, true},
        {"a write of 0 bytes keeps it", [] { write(""); }, {
             "AAAAAAAAAAAAAAAAAAAA",
             "BBBBBBBBBBBBBBBBBBBB",
             "CCCCCCCCCCCCCCCCCCCC",
             "DDDDDDDDDDDDDDDDDDDD",
             "EEEEEEEEEEEEEEEEEEEW"}, 20, 5, true},
    };
    for (const pending_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen();
        letter_rows();
        sim_set_cursor(19, 4);
        write("W");  // fills the bottom-right cell: no scroll yet
        ASSERT_TRUE(line_break_pending());
        c.then();
        EXPECT_TRUE(screen_is(c.window, c.column, c.row));
        EXPECT_EQ(line_break_pending(), c.pending_after);
    }
}

TEST_F(ConsoleOutput, FillingTheBottomRightCellDoesNotScroll) {
    letter_rows();
    sim_set_cursor(16, 4);
    write("wxyz");
    EXPECT_TRUE(screen_is({"AAAAAAAAAAAAAAAAAAAA",
                           "BBBBBBBBBBBBBBBBBBBB",
                           "CCCCCCCCCCCCCCCCCCCC",
                           "DDDDDDDDDDDDDDDDDDDD",
                           "EEEEEEEEEEEEEEEEwxyz"},
                          20, 5));
    EXPECT_TRUE(line_break_pending());
}

TEST_F(ConsoleOutput, FlushWithoutPendingLineBreakChangesNothing) {
    sim_set_cursor(3, 4);
    flush();
    EXPECT_TRUE(screen_is({"....................",
                           "....................",
                           "....................",
                           "....................",
                           "...................."},
                          4, 5));
    EXPECT_EQ(sim_cells_written(), 0u);
}

// ---------------------------------------------------------------------------
// Scrolling
// ---------------------------------------------------------------------------

TEST_F(ConsoleOutput, FullWidthLineAndCrLfAtTheBottomLeaveOneEmptyRow) {
    letter_rows();
    sim_set_cursor(0, 4);
    write("abcdefghijklmnopqrst\r\n");
    EXPECT_TRUE(screen_is({"CCCCCCCCCCCCCCCCCCCC",
                           "DDDDDDDDDDDDDDDDDDDD",
                           "abcdefghijklmnopqrst",
                           "                    ",
                           "                    "},
                          1, 5));
}

TEST_F(ConsoleOutput, LineOnTheBottomRowScrollsAndBlanksTheNewRowInTheCurrentAttribute) {
    letter_rows();
    sim_set_attribute(0x4E);
    sim_set_cursor(0, 4);
    write("one\r\n");
    write("two\r\n");
    EXPECT_TRUE(screen_is({"CCCCCCCCCCCCCCCCCCCC",
                           "DDDDDDDDDDDDDDDDDDDD",
                           "oneEEEEEEEEEEEEEEEEE",
                           "two                 ",
                           "                    "},
                          1, 5));
    for (int x = 0; x < 20; x++) EXPECT_EQ(sim_attribute_at(x, 4), 0x4E) << "column " << x;
    EXPECT_EQ(sim_attribute_at(5, 2), sentinel_attribute);  // moved, not repainted
}

// Every blank of a picture of the buffer is a cell blanked in `attribute`.
void expect_blanks_in(const rows& buffer, WORD attribute) {
    for (size_t y = 0; y < buffer.size(); y++)
        for (size_t x = 0; x < buffer[y].size(); x++)
            if (buffer[y][x] == ' ')
                EXPECT_EQ(sim_attribute_at(static_cast<int>(x), static_cast<int>(y)), attribute)
                    << "the blank at " << x << "," << y;
}

// Buffer 20 x `buffer_rows` with a 5-row window on its top rows; each buffer
// row lettered; the cursor at the start of the window's bottom row; then
// `bytes` written in another attribute. The whole buffer and the window are
// checked, and the attribute of every blank the scroll left.
struct scroll_case {
    const char* name;
    int buffer_rows;
    std::string bytes;
    rows buffer;
    int window_top;
    int column, row;  // the cursor, in the window
};

TEST_F(ConsoleOutput, ScrollingPaths) {
    const scroll_case cases[] = {
        {"the view moves down over a row below it, which is shown as it is", 8, "x\n", {
             "AAAAAAAAAAAAAAAAAAAA",
             "BBBBBBBBBBBBBBBBBBBB",
             "CCCCCCCCCCCCCCCCCCCC",
             "DDDDDDDDDDDDDDDDDDDD",
             "xEEEEEEEEEEEEEEEEEEE",
             "FFFFFFFFFFFFFFFFFFFF",
             "GGGGGGGGGGGGGGGGGGGG",
             "HHHHHHHHHHHHHHHHHHHH"}, 1, 1, 5},
        {"the view moves down over the rows below, then the buffer moves up", 7, "x\n\n\n\n", {
             "CCCCCCCCCCCCCCCCCCCC",
             "DDDDDDDDDDDDDDDDDDDD",
             "xEEEEEEEEEEEEEEEEEEE",
             "FFFFFFFFFFFFFFFFFFFF",
             "GGGGGGGGGGGGGGGGGGGG",
             "                    ",
             "                    "}, 2, 1, 5},
        {"a text running past the bottom scrolls piece by piece", 7,
         "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$", {
             "BBBBBBBBBBBBBBBBBBBB",
             "CCCCCCCCCCCCCCCCCCCC",
             "DDDDDDDDDDDDDDDDDDDD",
             "abcdefghijklmnopqrst",
             "uvwxyz0123456789ABCD",
             "EFGHIJKLMNOPQRSTUVWX",
             "YZ!@#$              "}, 2, 7, 5},
        {"scrolling by more than half the buffer blanks the rows the move leaves", 5, "\n\n\n", {
             "DDDDDDDDDDDDDDDDDDDD",
             "EEEEEEEEEEEEEEEEEEEE",
             "                    ",
             "                    ",
             "                    "}, 0, 1, 5},
        {"scrolling by the buffer's height or more blanks the view", 5, "\n\n\n\n\n\n", {
             "                    ",
             "                    ",
             "                    ",
             "                    ",
             "                    "}, 0, 1, 5},
    };
    for (const scroll_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(20, 5, c.buffer_rows);
        letter_rows();
        sim_set_cursor(0, 4);
        sim_set_attribute(0x4E);
        write(c.bytes);
        EXPECT_TRUE(buffer_is(c.buffer));
        expect_blanks_in(c.buffer, 0x4E);
        EXPECT_EQ(sim_window().Top, c.window_top);
        EXPECT_EQ(sim_window().Bottom, c.window_top + 4);
        EXPECT_TRUE(cursor_is(c.column, c.row));
        // Window-relative positions follow the moved window.
        int column = 0, row = 0;
        cursor_position(column, row);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
    }
}

// A 20 x 9 buffer of letter rows whose text view (5 rows, from the window)
// was taken by a write on row 3; then the player grows the window to 7 rows
// and the cursor stands on the view's last row.
void grow_window_past_the_text_view() {
    use_tiny_screen(20, 5, 9);
    letter_rows();
    sim_set_cursor(0, 3);
    write("a");  // takes the text view: 5 rows
    sim_set_window(0, 6);
    sim_set_cursor(0, 4);
}

TEST_F(ConsoleOutput, GrownWindowScrollsOnlyTheViewAndStaysPut) {
    grow_window_past_the_text_view();
    write("x\n");
    EXPECT_TRUE(buffer_is({"BBBBBBBBBBBBBBBBBBBB",
                           "CCCCCCCCCCCCCCCCCCCC",
                           "aDDDDDDDDDDDDDDDDDDD",
                           "xEEEEEEEEEEEEEEEEEEE",
                           "                    ",
                           "FFFFFFFFFFFFFFFFFFFF",
                           "GGGGGGGGGGGGGGGGGGGG",
                           "HHHHHHHHHHHHHHHHHHHH",
                           "IIIIIIIIIIIIIIIIIIII"}));
    EXPECT_EQ(sim_window().Top, 0);
    EXPECT_EQ(sim_window().Bottom, 6);
    EXPECT_EQ(sim_cursor().X, 0);
    EXPECT_EQ(sim_cursor().Y, 4);
}

// A window grown past the text view, then a write that scrolls the view by
// all its rows: the view's rows are blanked in the current attribute, the
// rows below them and the window stay.
TEST_F(ConsoleOutput, GrownWindowScrolledByTheWholeViewBlanksItInTheCurrentAttribute) {
    grow_window_past_the_text_view();
    sim_set_attribute(0x4E);
    write("\n\n\n\n\n");
    const rows expected = {"                    ",
                           "                    ",
                           "                    ",
                           "                    ",
                           "                    ",
                           "FFFFFFFFFFFFFFFFFFFF",
                           "GGGGGGGGGGGGGGGGGGGG",
                           "HHHHHHHHHHHHHHHHHHHH",
                           "IIIIIIIIIIIIIIIIIIII"};
    EXPECT_TRUE(buffer_is(expected));
    expect_blanks_in(expected, 0x4E);
    EXPECT_EQ(sim_window().Top, 0);
    EXPECT_EQ(sim_window().Bottom, 6);
    EXPECT_EQ(sim_cursor().X, 0);
    EXPECT_EQ(sim_cursor().Y, 4);
}

// The window made shorter at the buffer's end after the text view was
// taken: the view ends with the buffer, so a line that wraps past the last
// row scrolls the buffer and nothing is written outside it.
TEST_F(ConsoleOutput, ShrunkenWindowAtTheBuffersEndScrollsTheBuffer) {
    use_tiny_screen(20, 5, 12);
    letter_rows();
    write("x");  // takes the text view: 5 rows
    sim_set_window(10, 11);
    sim_set_cursor(18, 11);
    write("abcd");
    EXPECT_EQ(sim_row(9), "KKKKKKKKKKKKKKKKKKKK");
    EXPECT_EQ(sim_row(10), "LLLLLLLLLLLLLLLLLLab");
    EXPECT_EQ(sim_row(11), "cd                  ");
    EXPECT_EQ(sim_cursor().X, 2);
    EXPECT_EQ(sim_cursor().Y, 11);
}

// A carriage return after a text that filled the bottom-right cell is a
// move of the cursor, not a character: the deferred line break is not kept
// for it; the window scrolls and the cursor goes to the start of the new
// bottom row.
TEST_F(ConsoleOutput, CarriageReturnAfterTheBottomRightCellScrolls) {
    letter_rows();
    sim_set_cursor(17, 4);
    write("abc\r");
    EXPECT_FALSE(line_break_pending());
    EXPECT_TRUE(screen_is({"BBBBBBBBBBBBBBBBBBBB",
                           "CCCCCCCCCCCCCCCCCCCC",
                           "DDDDDDDDDDDDDDDDDDDD",
                           "EEEEEEEEEEEEEEEEEabc",
                           "                    "},
                          1, 5));
}

TEST_F(ConsoleOutput, TextViewIsTakenOnce) {
    use_tiny_screen(20, 5, 9);
    write("a");
    sim_set_window(0, 6);  // the window grows: the cursor still may not go below row 5
    int column = 0, row = 0;
    place_cursor(6, 1, -1);
    cursor_position(column, row);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 2);
}

// ---------------------------------------------------------------------------
// Redirected output and failures
// ---------------------------------------------------------------------------

struct redirect_case {
    const char* name;
    int per_call;
    long long total;
    std::string expected;
};

TEST_F(ConsoleOutput, RedirectedOutputGetsTheBytesUnchanged) {
    const std::string bytes = "Menu\r\n\t1 \a\b\xe9 end\n";
    const redirect_case cases[] = {
        {"whole writes", 0, -1, bytes},
        {"partial writes are repeated", 3, -1, bytes},
        {"a failed write drops the rest", 4, 7, bytes.substr(0, 7)},
    };
    for (const redirect_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen();
        sim_redirect_output(true);
        sim_limit_write_file(c.per_call, c.total);
        write(bytes);
        flush();
        EXPECT_EQ(sim_output_bytes(), c.expected);
        EXPECT_TRUE(sim_beeps().empty());
        EXPECT_FALSE(line_break_pending());
        EXPECT_EQ(sim_cells_written(), 0u);
    }
}

// The line entry moves the cursor with advance_cursor whatever the output is;
// with output redirected, a move that lands one past the bottom-right cell of
// the default 80 x 25 must not put a line break into the output.
TEST_F(ConsoleOutput, CursorMovesWriteNothingWhileRedirected) {
    sim_redirect_output(true);
    int column = 0, row = 0;  // what cursor_position gives without a console
    advance_cursor(column, row, 80 * 25 + 81, 80, 25);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 26);
    EXPECT_EQ(sim_output_bytes(), "");
}

TEST_F(ConsoleOutput, FailedCellWriteDropsTheRestOfTheWrite) {
    sim_fail_cell_writes_after(1);
    write(std::string(25, 'x') + "\r\nyz");
    EXPECT_TRUE(screen_is({"xxxxxxxxxxxxxxxxxxxx",
                           "....................",
                           "....................",
                           "....................",
                           "...................."},
                          1, 2));
    // The next write goes on from there once the console takes cells again.
    sim_fail_cell_writes_after(-1);
    write("ok");
    EXPECT_TRUE(screen_is({"xxxxxxxxxxxxxxxxxxxx",
                           "ok..................",
                           "....................",
                           "....................",
                           "...................."},
                          3, 2));
}

// A console one column wide or one row high is still a console: the text
// goes into its cells, wrapping after every column or scrolling after every
// row, and nothing goes to WriteFile (which on a console would draw at the
// cursor by rules of its own, apart from the line entry's arithmetic).
TEST_F(ConsoleOutput, OneColumnBufferOrOneRowWindowIsWrittenIntoCells) {
    const struct {
        const char* name;
        int width, window_height, buffer_height;
        std::vector<std::string> buffer;  // after "ab\r\n"
        int column, row;                  // the cursor, 1-based within the window
        int window_top;
    } cases[] = {
        {"one column", 1, 5, 5, {"a", "b", ".", ".", "."}, 1, 4, 0},
        {"one row", 20, 1, 5, {"ab..................", "....................", "....................",
                               "....................", "...................."}, 1, 1, 1},
        {"one row, one row buffer", 20, 1, 1, {"                    "}, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(c.width, c.window_height, c.buffer_height);
        write("ab\r\n");
        EXPECT_EQ(sim_output_bytes(), "");
        EXPECT_TRUE(buffer_is(c.buffer));
        EXPECT_TRUE(cursor_is(c.column, c.row));
        EXPECT_EQ(sim_window().Top, c.window_top);
        int width = 0, height = 0;
        console_size(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.window_height);
    }
}

TEST_F(ConsoleOutput, FailedScreenQueryGivesTheDefaults) {
    sim_set_cursor(4, 2);
    sim_fail_screen_info(true);
    int width = 0, height = 0, column = -1, row = -1;
    console_size(width, height);
    cursor_position(column, row);
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 25);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
}

// A screen query that fails after the console has been used: the write
// still lands in the screen buffer, from the top-left corner of the text
// view where the last write left it, in the default attribute 7.
TEST_F(ConsoleOutput, WriteAfterTheScreenQueryStartsFailingGoesToTheViewsTopLeft) {
    use_tiny_screen(20, 5, 12);
    sim_set_window(4, 8);
    sim_set_cursor(6, 6);
    write("x");
    sim_set_attribute(0x2F);
    sim_fail_screen_info(true);
    write("ab\r\ncd");
    EXPECT_TRUE(buffer_is({"....................",
                           "....................",
                           "....................",
                           "....................",
                           "ab..................",
                           "cd..................",
                           "......x.............",
                           "....................",
                           "....................",
                           "....................",
                           "....................",
                           "...................."}));
    for (int x = 0; x < 2; x++) {
        EXPECT_EQ(sim_attribute_at(x, 4), 7);
        EXPECT_EQ(sim_attribute_at(x, 5), 7);
    }
    EXPECT_EQ(sim_cursor().X, 2);
    EXPECT_EQ(sim_cursor().Y, 5);
}

TEST_F(ConsoleOutput, SizeAndPositionAreWindowRelative) {
    use_tiny_screen(20, 5, 12);
    sim_set_window(4, 8);
    sim_set_cursor(6, 7);
    int width = 0, height = 0, column = 0, row = 0;
    console_size(width, height);
    cursor_position(column, row);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(column, 7);
    EXPECT_EQ(row, 4);
}

// ---------------------------------------------------------------------------
// Placing and moving the cursor
// ---------------------------------------------------------------------------

struct place_case {
    const char* name;
    int row, column, visibility;
    int column_after, row_after;  // window-relative, 1-based
    bool visible_after;
    uint32_t result;
};

TEST_F(ConsoleOutput, PlaceCursor) {
    // The window shows buffer rows 2..6 of 10; the cursor starts at column 4,
    // row 3 of the window, visible.
    const place_case cases[] = {
        {"both given", 5, 20, -1, 20, 5, true, 0x10514},
        {"row 0 keeps the row", 0, 7, -1, 7, 3, true, 0x10307},
        {"column 0 keeps the column", 1, 0, -1, 4, 1, true, 0x10104},
        {"0, 0 only sets the visibility", 0, 0, 0, 4, 3, false, 0x10304},
        {"a row below the view is refused", 6, 1, -1, 4, 3, true, 0x10304},
        {"a column past the width is refused", 1, 21, -1, 4, 3, true, 0x10304},
        {"a negative row is refused but the visibility applies", -1, 1, 0, 4, 3, false, 0x10304},
        {"a visibility above 0 shows", 2, 2, 5, 2, 2, true, 0x10202},
    };
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(20, 5, 10);
        sim_set_window(2, 6);
        sim_set_cursor(3, 4);
        uint32_t result = place_cursor(c.row, c.column, c.visibility);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(cursor_is(c.column_after, c.row_after));
        EXPECT_EQ(sim_cursor_visible(), c.visible_after);
        EXPECT_EQ(sim_cursor_size(), 25u);
    }
}

TEST_F(ConsoleOutput, PlaceCursorReportsAHiddenCursor) {
    sim_set_cursor_visible(false);
    EXPECT_EQ(place_cursor(2, 3, 1), 0x0203u);
    EXPECT_TRUE(sim_cursor_visible());
    EXPECT_EQ(place_cursor(0, 0, -1) & 0x10000u, 0x10000u);
}

struct advance_case {
    const char* name;
    int column, row, cells;
    int column_after, row_after;  // what is stored
    int cursor_column, cursor_row;
};

TEST_F(ConsoleOutput, AdvanceCursor) {
    const advance_case cases[] = {
        {"right within the row", 3, 2, 4, 7, 2, 7, 2},
        {"left from column 1 goes to the last column above", 1, 3, -1, 20, 2, 20, 2},
        {"one row down keeps the column", 5, 2, 20, 5, 3, 5, 3},
        {"one row up keeps the column", 5, 2, -20, 5, 1, 5, 1},
        {"several rows back", 3, 4, -43, 20, 1, 20, 1},
        {"past the bottom row is refused", 19, 5, 3, 2, 6, 19, 5},
        {"above the top row is refused", 2, 1, -22, 20, -1, 2, 1},
    };
    for (const advance_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen();
        sim_set_cursor(c.column - 1, c.row - 1);
        int column = c.column, row = c.row;
        advance_cursor(column, row, c.cells, 20, 5);
        EXPECT_EQ(column, c.column_after);
        EXPECT_EQ(row, c.row_after);
        EXPECT_TRUE(cursor_is(c.cursor_column, c.cursor_row));
    }
}

TEST_F(ConsoleOutput, AdvanceOnePastTheBottomRightCellScrolls) {
    letter_rows();
    sim_set_cursor(18, 4);
    int column = 19, row = 5;
    advance_cursor(column, row, 2, 20, 5);
    EXPECT_TRUE(screen_is({"BBBBBBBBBBBBBBBBBBBB",
                           "CCCCCCCCCCCCCCCCCCCC",
                           "DDDDDDDDDDDDDDDDDDDD",
                           "EEEEEEEEEEEEEEEEEEEE",
                           "                    "},
                          1, 5));
    EXPECT_FALSE(line_break_pending());
}

// ---------------------------------------------------------------------------
// Blanking below the line and moving the window, under every console host
// ---------------------------------------------------------------------------

class ConsoleOutputEachHost : public each_host {};

INSTANTIATE_TEST_SUITE_P(EachHost, ConsoleOutputEachHost, ::testing::ValuesIn(sim_all_hosts), host_test_name);

struct blank_below_case {
    const char* name;
    int x, y;          // where the cursor starts
    std::string text;  // written first (it may leave a line break pending)
    int row_count;
    rows buffer;  // ' ': blanked, in the current attribute
};

// A 20 x 5 window over 8 rows (the pseudo console: 5 rows, so that only the
// first 5 rows below hold there, and the buffer ends at the window).
const blank_below_case blank_below_cases[] = {
    {"the rest of the cursor's row and two rows", 5, 1, "", 2,
     {"....................",
      ".....               ",
      "                    ",
      "                    ",
      "....................",
      "....................",
      "....................",
      "...................."}},
    {"no rows: the rest of the cursor's row", 5, 1, "", 0,
     {"....................",
      ".....               ",
      "....................",
      "....................",
      "....................",
      "....................",
      "....................",
      "...................."}},
    {"one row from column 0", 0, 1, "", 1,
     {"....................",
      "                    ",
      "                    ",
      "....................",
      "....................",
      "....................",
      "....................",
      "...................."}},
    {"more rows than the buffer has: up to its last row", 3, 3, "", 9,
     {"....................",
      "....................",
      "....................",
      "...                 ",
      "                    ",
      "                    ",
      "                    ",
      "                    "}},
    {"fewer than no rows: nothing", 5, 1, "", -1,
     {"....................",
      "....................",
      "....................",
      "....................",
      "....................",
      "....................",
      "....................",
      "...................."}},
    {"a line break pending, one row: the next row only", 0, 4, "abcdefghijklmnopqrst", 1,
     {"....................",
      "....................",
      "....................",
      "....................",
      "abcdefghijklmnopqrst",
      "                    ",
      "....................",
      "...................."}},
    {"a line break pending, no rows: nothing", 0, 4, "abcdefghijklmnopqrst", 0,
     {"....................",
      "....................",
      "....................",
      "....................",
      "abcdefghijklmnopqrst",
      "....................",
      "....................",
      "...................."}},
    {"a line break pending, more rows than the buffer has", 0, 4, "abcdefghijklmnopqrst", 9,
     {"....................",
      "....................",
      "....................",
      "....................",
      "abcdefghijklmnopqrst",
      "                    ",
      "                    ",
      "                    "}},
};

// console_blank_below blanks from the cell where the next character goes
// (the next row's first with a line break pending) to the end of the row
// `rows` below the cursor's, not past the buffer's last row, in the current
// attribute; the cursor stays.
TEST_P(ConsoleOutputEachHost, BlankBelowBlanksExactlyFromTheNextCharactersCell) {
    for (const blank_below_case& c : blank_below_cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(20, 5, 8);
        sim_set_cursor(c.x, c.y);
        write(c.text);
        sim_set_attribute(0x2F);
        const COORD cursor = sim_cursor();
        console_blank_below(c.row_count);
        const rows expected(c.buffer.begin(), c.buffer.begin() + sim_buffer_height());
        EXPECT_TRUE(buffer_is(expected));
        for (int y = 0; y < sim_buffer_height(); y++)
            for (int x = 0; x < 20; x++)
                if (expected[static_cast<size_t>(y)][static_cast<size_t>(x)] == ' ')
                    EXPECT_EQ(sim_attribute_at(x, y), 0x2F) << "the cell " << x << "," << y;
        EXPECT_EQ(sim_cursor().X, cursor.X);
        EXPECT_EQ(sim_cursor().Y, cursor.Y);
    }
}

struct window_by_case {
    const char* name;
    int top;  // the window's first row before
    int by;
};

const window_by_case window_by_cases[] = {
    {"down inside the buffer", 0, 3},
    {"down to the buffer's last row exactly", 2, 5},
    {"down past the buffer's end", 2, 9},
    {"already at the buffer's end", 7, 1},
    {"up inside the buffer", 6, -4},
    {"up past the buffer's top", 3, -5},
    {"not at all", 4, 0},
};

// console_window_by moves the 5-row window of a 20 x 12 buffer (the pseudo
// console: 5 rows, nothing to move) as far as the buffer goes, keeping its
// size, and positions count from where it stands after (the text area
// follows it).
TEST_P(ConsoleOutputEachHost, WindowMovedByTheProgramStopsAtTheBuffersEnds) {
    for (const window_by_case& c : window_by_cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(20, 5, 12);
        const int last_top = sim_buffer_height() - 5;
        const int top = std::min(c.top, last_top);
        sim_set_window(top, top + 4);
        sim_set_cursor(2, top + 1);
        EXPECT_EQ(console_window_origin(), top);
        const int expected = std::max(0, std::min(top + c.by, last_top));
        EXPECT_EQ(console_window_by(c.by), expected - top);
        EXPECT_EQ(sim_window().Top, expected);
        EXPECT_EQ(sim_window().Bottom, expected + 4);
        EXPECT_EQ(sim_window().Left, 0);
        EXPECT_EQ(sim_window().Right, 19);
        EXPECT_EQ(console_window_origin(), expected);
        int width = 0, height = 0;
        console_size(width, height);
        EXPECT_EQ(width, 20);
        EXPECT_EQ(height, 5);
    }
}

// A screen query that fails after the text area was read: moving the window
// and blanking below do nothing, and the cursor's position reads as 0, 0;
// nothing is taken from a screen reading that was not made (not even one
// that an earlier call left behind: each call is made once with the query
// working just before).
TEST_P(ConsoleOutputEachHost, FailedScreenQueryMovesAndBlanksNothing) {
    use_tiny_screen(20, 5, 12);
    const int top = sim_buffer_height() > 5 ? 3 : 0;
    sim_set_window(top, top + 4);
    sim_set_cursor(2, top + 1);
    int column = 0, row = 0;
    cursor_position(column, row);
    ASSERT_EQ(row, 2);
    console_window_by(1);
    console_window_by(-1);
    sim_fail_screen_info(true);
    EXPECT_EQ(console_window_by(2), 0);
    EXPECT_EQ(console_window_by(-2), 0);
    sim_fail_screen_info(false);
    EXPECT_EQ(sim_window().Top, top);

    console_blank_below(0);
    const rows before = sim_buffer_rows();
    console_blank_below(0);  // blanks the same cells again
    sim_fail_screen_info(true);
    console_blank_below(1);
    sim_fail_screen_info(false);
    EXPECT_EQ(sim_buffer_rows(), before);

    cursor_position(column, row);
    sim_fail_screen_info(true);
    cursor_position(column, row);
    sim_fail_screen_info(false);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
}

// The text area is read again at the end of every write: positions count
// from where the window stands after it, whether the write moved the window
// down the buffer (or scrolled the buffer) or the player had moved it.
TEST_P(ConsoleOutputEachHost, TextAreaFollowsTheWindowAfterEveryWrite) {
    use_tiny_screen(20, 5, 12);
    sim_set_cursor(0, 4);
    write("a\r\nb\r\nc");
    EXPECT_EQ(console_window_origin(), sim_window().Top) << "after a write past the bottom row";
    sim_player_scrolls(3);
    write("d");
    EXPECT_EQ(console_window_origin(), sim_window().Top) << "after a write once the player scrolled";
    sim_player_scrolls(-3);
    write("e");
    EXPECT_EQ(console_window_origin(), sim_window().Top) << "after a write once the player scrolled back";
}

}  // namespace
