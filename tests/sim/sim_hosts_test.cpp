// The simulated console as each of its three hosts: Wine 8's console (the
// default), Windows' console window (conhost) and Windows Terminal (a pseudo
// console). Each check states one behaviour of one host, and for the
// behaviours where the hosts differ, what each of them does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_records.h"
#include "key_source.h"
#include "sim_console.h"

namespace {

class SimHostsTest : public ::testing::Test {
protected:
    void TearDown() override {
        sim_use_host(sim_host::wine8);
        sim_reset();
        key_source_reset();
    }
};

// A fresh console of the host, width x height cells, the window `window_rows`
// tall on the top rows.
void fresh(sim_host host, int width, int height, int window_rows = -1) {
    sim_use_host(host);
    sim_reset(width, height, window_rows);
    key_source_reset();
}

HANDLE out() { return GetStdHandle(STD_OUTPUT_HANDLE); }
HANDLE in() { return GetStdHandle(STD_INPUT_HANDLE); }

// Stream output, as the launcher's redirected path and the console write it.
void write_text(const std::string& text) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(out(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

// One row of cells, written with WriteConsoleOutputA at (x, y).
void write_cells(int x, int y, const std::string& text, WORD attribute = 7) {
    std::vector<CHAR_INFO> cells(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        cells[i].Char.UnicodeChar = 0;
        cells[i].Char.AsciiChar = text[i];
        cells[i].Attributes = attribute;
    }
    SMALL_RECT region{static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x + text.size() - 1),
                      static_cast<SHORT>(y)};
    ASSERT_TRUE(WriteConsoleOutputA(out(), cells.data(), COORD{static_cast<SHORT>(text.size()), 1},
                                    COORD{0, 0}, &region));
}

// Every buffer row without its trailing blanks.
std::vector<std::string> text_rows() {
    std::vector<std::string> rows = sim_buffer_rows();
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}

// The wrap marks of the buffer's rows: 'w' for a marked row, '-' for one
// without.
std::string wrap_marks() {
    std::string marks;
    for (int y = 0; y < sim_buffer_height(); y++) marks += sim_row_wrapped(y) ? 'w' : '-';
    return marks;
}

struct rect {
    int left, top, right, bottom;
};

::testing::AssertionResult window_is(rect expected) {
    const SMALL_RECT w = sim_window();
    if (w.Left == expected.left && w.Top == expected.top && w.Right == expected.right &&
        w.Bottom == expected.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "window expected " << expected.left << "," << expected.top << ".." << expected.right << ","
           << expected.bottom << ", saw " << w.Left << "," << w.Top << ".." << w.Right << "," << w.Bottom;
}

::testing::AssertionResult cursor_at(int x, int y) {
    const COORD c = sim_cursor();
    if (c.X == x && c.Y == y) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "cursor expected at " << x << "," << y << ", saw " << c.X << "," << c.Y;
}

std::vector<INPUT_RECORD> queued_records() {
    std::vector<INPUT_RECORD> records(sim_input_pending() + 1);
    DWORD n = 0;
    EXPECT_TRUE(PeekConsoleInputA(in(), records.data(), static_cast<DWORD>(records.size()), &n));
    records.resize(n);
    return records;
}

// ---------------------------------------------------------------------------
// Choosing the host
// ---------------------------------------------------------------------------

TEST_F(SimHostsTest, HostTakesEffectAtTheNextResetAndStaysForLaterResets) {
    fresh(sim_host::wine8, 80, 25);
    sim_use_host(sim_host::conhost);
    EXPECT_EQ(sim_current_host(), sim_host::wine8) << "before the reset";
    sim_reset();
    EXPECT_EQ(sim_current_host(), sim_host::conhost) << "after the reset";
    sim_reset(40, 10);
    EXPECT_EQ(sim_current_host(), sim_host::conhost) << "a later reset keeps it";
    sim_use_host(sim_host::wine8);
    sim_reset();
    EXPECT_EQ(sim_current_host(), sim_host::wine8) << "back to Wine";
}

// A pseudo console's buffer is its window: a reset asking for more rows
// than the window gets the window's rows only.
TEST_F(SimHostsTest, ResetMakesTheBufferTheWindowOnlyUnderThePseudoConsole) {
    const struct {
        sim_host host;
        int height;
        rect window;
    } cases[] = {
        {sim_host::wine8, 300, {0, 0, 79, 24}},
        {sim_host::conhost, 300, {0, 0, 79, 24}},
        {sim_host::pseudo_console, 25, {0, 0, 79, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sim_host_name(c.host));
        fresh(c.host, 80, 300, 25);
        EXPECT_EQ(sim_buffer_height(), c.height);
        EXPECT_TRUE(window_is(c.window));
    }
}

// A new console's output mode: processed output and wrap at the row's end;
// the pseudo console adds virtual terminal processing, so stream output that
// fills a row leaves the cursor on its last column until the next character.
TEST_F(SimHostsTest, NewConsoleOutputModeHasTerminalProcessingInThePseudoConsole) {
    for (sim_host host : sim_all_hosts) {
        SCOPED_TRACE(sim_host_name(host));
        const bool pseudo = host == sim_host::pseudo_console;
        fresh(host, 5, 3);
        DWORD mode = 0;
        ASSERT_TRUE(GetConsoleMode(out(), &mode));
        EXPECT_EQ(mode, pseudo ? 0x7u : 0x3u);
        write_text("abcde");
        EXPECT_TRUE(pseudo ? cursor_at(4, 0) : cursor_at(0, 1));
    }
}

// ---------------------------------------------------------------------------
// The player resizes the window
// ---------------------------------------------------------------------------

struct resize_case {
    const char* name;
    sim_host host;
    int width, height, window_rows;  // the console before
    const char* output;              // written with WriteFile first
    int columns, rows;               // the player's new window
    std::vector<std::string> text;   // buffer rows after, trailing blanks cut
    const char* marks;               // wrap marks after
    rect window;
    int cursor_x, cursor_y;
};

const resize_case resize_cases[] = {
    // Wine: the buffer is kept, the window shows a part of it that holds the
    // cursor (here it scrolls down a row to reach the cursor's row).
    {"wine8 narrower and shorter: same buffer, window follows the cursor",
     sim_host::wine8,
     10,
     6,
     3,
     "abcdefghijkl\r\nxy",
     4,
     2,
     {"abcdefghij", "kl", "xy", "", "", ""},
     "w-----",
     {0, 1, 3, 2},
     2,
     2},
    {"wine8 larger than the buffer: cut to it",
     sim_host::wine8,
     10,
     6,
     3,
     "ab",
     30,
     40,
     {"ab", "", "", "", "", ""},
     "------",
     {0, 0, 9, 5},
     2,
     0},
    // conhost: the wrapped line is joined and split again at 4 columns; the
    // cursor keeps its window row (row 2 of the window).
    {"conhost narrower: reflow",
     sim_host::conhost,
     10,
     6,
     3,
     "abcdefghijkl\r\nxy",
     4,
     3,
     {"abcd", "efgh", "ijkl", "xy", "", ""},
     "ww----",
     {0, 1, 3, 3},
     2,
     3},
    {"conhost wider: rows that wrapped are joined",
     sim_host::conhost,
     4,
     6,
     6,
     "abcdefghijkl",
     10,
     6,
     {"abcdefghij", "kl", "", "", "", ""},
     "w-----",
     {0, 0, 9, 5},
     2,
     1},
    {"conhost: trailing blanks are trimmed, not carried to new rows",
     sim_host::conhost,
     10,
     4,
     4,
     "ab      \r\ncd",
     3,
     4,
     {"ab", "cd", "", ""},
     "----",
     {0, 0, 2, 3},
     2,
     1},
    {"conhost: a cursor right after a line that fills its last row is on a row of its own",
     sim_host::conhost,
     10,
     4,
     4,
     "abcd",
     2,
     4,
     {"ab", "cd", "", ""},
     "ww--",
     {0, 0, 1, 3},
     0,
     2},
    {"conhost taller than the buffer: the buffer grows",
     sim_host::conhost,
     10,
     4,
     4,
     "ab",
     10,
     6,
     {"ab", "", "", "", "", ""},
     "------",
     {0, 0, 9, 5},
     2,
     0},
    // The bottom edge dragged above the cursor's row: the window keeps its
    // bottom and its top slides down.
    {"conhost shorter: the buffer keeps its height, the window its bottom",
     sim_host::conhost,
     10,
     6,
     6,
     "a\r\nb\r\nc\r\nd\r\ne",
     10,
     2,
     {"a", "b", "c", "d", "e", ""},
     "------",
     {0, 4, 9, 5},
     1,
     4},
    {"conhost_win10 shorter: the window keeps its bottom",
     sim_host::conhost_win10,
     10,
     6,
     6,
     "a\r\nb\r\nc\r\nd\r\ne",
     10,
     2,
     {"a", "b", "c", "d", "e", ""},
     "------",
     {0, 4, 9, 5},
     1,
     4},
    // The bottom edge stays below the cursor's row: the bottom moves.
    {"conhost shorter, the cursor above the new bottom: the bottom moves",
     sim_host::conhost,
     10,
     6,
     6,
     "a\r\nb",
     10,
     3,
     {"a", "b", "", "", "", ""},
     "------",
     {0, 0, 9, 2},
     1,
     1},
    // "abcd" filled its row and wrapped at once; the line break after it
    // left row 1 blank, a row of its own: "ab", "cd", "", "ef", and the
    // cursor's blank cell on a fifth row, of which the last three are kept.
    {"conhost: the oldest rows are lost when the text no longer fits",
     sim_host::conhost,
     4,
     3,
     3,
     "abcd\r\nef",
     2,
     3,
     {"", "ef", ""},
     "-w-",
     {0, 0, 1, 2},
     0,
     2},
    // Reflowed to one column the cursor is on row 2 of the window 0..3; the
    // bottom edge dragged above it keeps the window's bottom, row 3, so the
    // cursor is not shown until the program places it.
    {"conhost: a window of one cell",
     sim_host::conhost,
     4,
     4,
     4,
     "ab",
     1,
     1,
     {"a", "b", "", ""},
     "ww--",
     {0, 3, 0, 3},
     0,
     2},
    // Pseudo console: reflowed as conhost, then only 3 rows: the two rows
    // above the cursor that no longer fit are lost.
    {"pseudo console narrower: reflow, rows above the cursor lost",
     sim_host::pseudo_console,
     10,
     3,
     3,
     "aaaa\r\nbbbb\r\ncc",
     2,
     3,
     {"bb", "cc", ""},
     "-w-",
     {0, 0, 1, 2},
     0,
     2},
    {"pseudo console taller: the buffer is the window",
     sim_host::pseudo_console,
     10,
     3,
     3,
     "ab",
     6,
     5,
     {"ab", "", "", "", ""},
     "-----",
     {0, 0, 5, 4},
     2,
     0},
};

TEST_F(SimHostsTest, PlayerResizesTheWindow) {
    for (const resize_case& c : resize_cases) {
        SCOPED_TRACE(c.name);
        fresh(c.host, c.width, c.height, c.window_rows);
        write_text(c.output);
        sim_player_resizes(c.columns, c.rows);
        EXPECT_EQ(text_rows(), c.text);
        EXPECT_EQ(wrap_marks(), c.marks);
        EXPECT_TRUE(window_is(c.window));
        EXPECT_TRUE(cursor_at(c.cursor_x, c.cursor_y));
    }
}

TEST_F(SimHostsTest, ReflowMovesAttributesWithTheirCharacters) {
    fresh(sim_host::conhost, 6, 4);
    sim_set_attribute(0x1F);
    write_text("abc");
    sim_set_attribute(0x2E);
    write_text("def");  // fills the row: wraps at once
    sim_set_attribute(0x4C);
    write_text("gh");
    sim_player_resizes(4, 4);
    EXPECT_EQ(text_rows(), (std::vector<std::string>{"abcd", "efgh", "", ""}));
    const WORD expected[2][4] = {{0x1F, 0x1F, 0x1F, 0x2E}, {0x2E, 0x2E, 0x4C, 0x4C}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(sim_attribute_at(x, y), expected[y][x]) << "cell " << x << "," << y;
}

// Which rows a resize keeps and where the cursor goes, on each Windows
// console, for rows drawn with cell writes (a write short of a row's last
// column leaves it unmarked, one through it marks it). Today's console and the
// pseudo console copy the rows into a ring: the oldest rows are lost first,
// the rows down to the last text or the cursor kept, the cursor on its cell;
// only text more than the buffer's height below the cursor is cut, and when
// the copy stops at a row without a mark the ring turns one row further, the
// cursor's row coming out at the bottom. Windows 10's console types the text
// into the new buffer, which scrolls under a cursor position taken as the
// typing passed it, and counts a cursor below the text from the text's end.
TEST_F(SimHostsTest, ResizeKeepsTheRowsEachConsoleKeeps) {
    struct outcome {
        std::vector<std::string> text;
        const char* marks;
        int cursor_x, cursor_y;
    };
    const struct {
        const char* name;
        int width, height;
        std::vector<std::string> rows;  // drawn with cell writes from column 0
        int cursor_x, cursor_y;
        int columns;           // the player's new width, same height
        outcome win10, today;  // today: conhost and the pseudo console
    } cases[] = {
        {"a line typed with the cursor moved back into it",
         6,
         3,
         {"menu", "abcdef", "gh"},
         2,
         1,
         3,
         {{"abc", "def", "gh"}, "ww-", 2, 2},
         {{"abc", "def", "gh"}, "ww-", 2, 0}},
        {"text more than the buffer's height below the cursor",
         4,
         3,
         {"ab", "c", "def"},
         0,
         0,
         2,
         {{"c", "de", "f"}, "-w-", 0, 0},
         {{"c", "de", "ab"}, "-w-", 0, 2}},
        {"the cursor below the text",
         10,
         4,
         {"abc"},
         5,
         2,
         5,
         {{"abc", "", "", ""}, "----", 2, 2},
         {{"abc", "", "", ""}, "--w-", 0, 3}},
        // One row: today's copy stops before the cursor's row reaches a
        // second new row; the cursor, left past the row's end, is moved to
        // its last cell.
        {"a buffer one row tall",
         20,
         1,
         {"abcdefghijklmnop"},
         16,
         0,
         9,
         {{"jklmnop"}, "-", 7, 0},
         {{"abcdefghi"}, "w", 8, 0}},
    };
    for (const auto& c : cases) {
        for (sim_host host : {sim_host::conhost_win10, sim_host::conhost, sim_host::pseudo_console}) {
            SCOPED_TRACE(std::string(c.name) + ", " + sim_host_name(host));
            fresh(host, c.width, c.height);
            for (size_t y = 0; y < c.rows.size(); y++) write_cells(0, static_cast<int>(y), c.rows[y]);
            sim_set_cursor(c.cursor_x, c.cursor_y);
            sim_player_resizes(c.columns, c.height);
            const outcome& expected = host == sim_host::conhost_win10 ? c.win10 : c.today;
            EXPECT_EQ(text_rows(), expected.text);
            EXPECT_EQ(wrap_marks(), expected.marks);
            EXPECT_TRUE(cursor_at(expected.cursor_x, expected.cursor_y));
        }
    }
}

// A cell write through a row's last column marks the row as wrapped on the
// Windows consoles (not on Wine), so a line drawn cell by cell over two rows
// is joined by a reflow there; a stream is joined everywhere it reflows.
TEST_F(SimHostsTest, ReflowJoinsRowsThatCellWritesRanThrough) {
    const struct {
        sim_host host;
        const char* marks;
        std::vector<std::string> text;  // after widening to 10 columns
    } cases[] = {
        {sim_host::conhost_win10, "w---", {"abcdefg", "", "", ""}},
        {sim_host::conhost, "w---", {"abcdefg", "", "", ""}},
        {sim_host::pseudo_console, "w---", {"abcdefg", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sim_host_name(c.host));
        fresh(c.host, 5, 4);
        write_cells(0, 0, "abcde");
        write_cells(0, 1, "fg");
        EXPECT_EQ(wrap_marks(), c.marks);
        sim_set_cursor(2, 1);
        sim_player_resizes(10, 4);
        EXPECT_EQ(text_rows(), c.text) << "drawn cell by cell";

        fresh(c.host, 5, 4);
        write_text("abcdefg");
        EXPECT_EQ(wrap_marks(), "w---");
        sim_player_resizes(10, 4);
        EXPECT_EQ(text_rows(), (std::vector<std::string>{"abcdefg", "", "", ""})) << "written as a stream";
    }
    fresh(sim_host::wine8, 5, 4);
    write_cells(0, 0, "abcde");
    EXPECT_EQ(wrap_marks(), "----") << "wine8";
}

// Which cell writes and fills mark a row: only those that reach its last
// column with characters; a fill of characters sets the mark on Windows 10's
// console, clears it on today's; the pseudo console's fills, of characters or
// of attributes, are cell writes and set it; attribute fills elsewhere and
// Wine change nothing.
TEST_F(SimHostsTest, WritesAndFillsThroughARowsLastColumn) {
    enum op { cells_to_end, cells_short, fill_chars, fill_chars_short, fill_attrs };
    const struct {
        const char* name;
        op what;
        bool marked_before;
        const char* wine8;
        const char* win10;
        const char* conhost;
        const char* pseudo;
    } cases[] = {
        {"cells to the row's end", cells_to_end, false, "---", "w--", "w--", "w--"},
        {"cells short of the end", cells_short, false, "---", "---", "---", "---"},
        {"cells short of the end on a marked row", cells_short, true, "w--", "w--", "w--", "w--"},
        {"characters filled through the end", fill_chars, false, "---", "w--", "---", "w--"},
        {"characters filled through the end of a marked row", fill_chars, true, "w--", "w--", "---", "w--"},
        {"characters filled short of the end of a marked row", fill_chars_short, true, "w--", "w--", "w--",
         "w--"},
        {"attributes filled through the end of a marked row", fill_attrs, true, "w--", "w--", "w--", "w--"},
        {"attributes filled through the end", fill_attrs, false, "---", "---", "---", "w--"},
    };
    for (const auto& c : cases) {
        for (sim_host host : sim_all_hosts) {
            SCOPED_TRACE(std::string(c.name) + ", " + sim_host_name(host));
            fresh(host, 4, 3);
            if (c.marked_before) {
                write_text("abcde");  // row 0 wraps as a stream
                ASSERT_EQ(wrap_marks(), "w--");
            }
            DWORD n = 0;
            switch (c.what) {
            case cells_to_end:
                write_cells(1, 0, "xyz");
                break;
            case cells_short:
                write_cells(0, 0, "xy");
                break;
            case fill_chars:
                ASSERT_TRUE(FillConsoleOutputCharacterA(out(), ' ', 3, COORD{2, 0}, &n));
                break;
            case fill_chars_short:
                ASSERT_TRUE(FillConsoleOutputCharacterA(out(), ' ', 3, COORD{0, 0}, &n));
                break;
            case fill_attrs:
                ASSERT_TRUE(FillConsoleOutputAttribute(out(), 0x1F, 3, COORD{2, 0}, &n));
                break;
            }
            const char* expected = host == sim_host::wine8           ? c.wine8
                                   : host == sim_host::conhost_win10 ? c.win10
                                   : host == sim_host::conhost       ? c.conhost
                                                                     : c.pseudo;
            EXPECT_EQ(wrap_marks(), expected);
        }
    }
}

TEST_F(SimHostsTest, CellWritesLeaveARowsWrapMarkAsItWas) {
    fresh(sim_host::conhost, 4, 3);
    write_text("abcdef");
    write_cells(0, 0, "wxyz");
    EXPECT_EQ(wrap_marks(), "w--");
    sim_player_resizes(8, 3);
    EXPECT_EQ(text_rows(), (std::vector<std::string>{"wxyzef", "", ""}));
}

// The records queued, a WINDOW_BUFFER_SIZE_EVENT as its buffer size "WxH",
// any other as "other", joined by spaces.
std::string size_events() {
    std::string sizes;
    for (const INPUT_RECORD& r : queued_records()) {
        if (!sizes.empty()) sizes += ' ';
        if (r.EventType != WINDOW_BUFFER_SIZE_EVENT)
            sizes += "other";
        else
            sizes += std::to_string(r.Event.WindowBufferSizeEvent.dwSize.X) + "x" +
                     std::to_string(r.Event.WindowBufferSizeEvent.dwSize.Y);
    }
    return sizes;
}

// The buffer-size event: queued whenever the buffer changes size, by
// Windows' consoles whatever the input mode, by Wine's only with window
// input on (its resize keeps the buffer: no event). A pseudo console's buffer
// takes the terminal's width (and a taller height) first, then its height: a
// terminal made narrower and shorter queues two. The player's drag that
// changes the console window's size queues one more with virtual terminal
// input on.
TEST_F(SimHostsTest, ResizeQueuesTheBufferSizeEvent) {
    const DWORD window_input = 0x1F7 | ENABLE_WINDOW_INPUT;
    const DWORD no_window_input = 0x1F7 & ~ENABLE_WINDOW_INPUT;
    const DWORD terminal_input = 0x1F7 | 0x0200;  // ENABLE_VIRTUAL_TERMINAL_INPUT
    const struct {
        sim_host host;
        DWORD mode;
        int columns, rows;
        const char* events;
    } cases[] = {
        {sim_host::wine8, window_input, 5, 3, ""},
        {sim_host::conhost, window_input, 5, 3, "5x6"},
        {sim_host::conhost, no_window_input, 5, 3, "5x6"},
        {sim_host::conhost_win10, no_window_input, 5, 3, "5x6"},
        {sim_host::conhost, window_input, 10, 2, ""},  // same buffer: no event
        {sim_host::conhost, terminal_input, 10, 2, "10x6"},
        {sim_host::conhost_win10, terminal_input, 5, 3, "5x6 5x6"},
        {sim_host::conhost, terminal_input, 10, 3, ""},  // the same size: nothing
        {sim_host::pseudo_console, window_input, 5, 3, "5x3"},
        {sim_host::pseudo_console, no_window_input, 5, 2, "5x3 5x2"},
        {sim_host::pseudo_console, window_input, 10, 2, "10x2"},
        {sim_host::pseudo_console, terminal_input, 5, 4, "5x4"},
        {sim_host::pseudo_console, window_input, 10, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sim_host_name(c.host)) + " " + std::to_string(c.columns) + "x" +
                     std::to_string(c.rows) + " mode " + std::to_string(c.mode));
        fresh(c.host, 10, 6, 3);
        sim_set_input_mode(c.mode);
        sim_player_resizes(c.columns, c.rows);
        EXPECT_EQ(size_events(), c.events);
    }
}

// SetConsoleWindowInfo has Windows' console window queue a buffer-size event,
// whatever the window and the input mode; a pseudo console queues one only
// when its buffer changes size, Wine's console none.
TEST_F(SimHostsTest, WindowInfoQueuesTheBufferSizeEventOnTheConsoleWindow) {
    const struct {
        sim_host host;
        SMALL_RECT window;
        const char* events;
    } cases[] = {
        {sim_host::wine8, {0, 1, 9, 3}, ""},
        {sim_host::conhost_win10, {0, 1, 9, 3}, "10x6"},
        {sim_host::conhost, {0, 1, 9, 3}, "10x6"},
        {sim_host::conhost, {0, 0, 9, 2}, "10x6"},  // the window as it was
        {sim_host::pseudo_console, {0, 0, 9, 2}, ""},
        {sim_host::pseudo_console, {0, 0, 7, 2}, "8x3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sim_host_name(c.host));
        fresh(c.host, 10, 6, 3);
        sim_set_input_mode(0x1F7 & ~ENABLE_WINDOW_INPUT);
        ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &c.window));
        EXPECT_EQ(size_events(), c.events);
    }
}

// The Windows hosts reflow on every change of the buffer's size, the
// program's SetConsoleScreenBufferSize too, and the window keeps the cursor
// on its window row; Wine cuts the rows.
TEST_F(SimHostsTest, BufferSizeChangeReflowsOnTheWindowsHosts) {
    const struct {
        sim_host host;
        std::vector<std::string> text;
        int cursor_x, cursor_y;
        rect window;
    } cases[] = {
        {sim_host::wine8, {"abcd", "", "", "", "", ""}, 3, 0, {0, 0, 3, 2}},
        {sim_host::conhost, {"abcd", "efgh", "", "", "", ""}, 0, 2, {0, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sim_host_name(c.host));
        fresh(c.host, 10, 6, 3);
        write_text("abcdefgh");
        const SMALL_RECT narrow{0, 0, 3, 2};
        ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &narrow));
        ASSERT_TRUE(SetConsoleScreenBufferSize(out(), COORD{4, 6}));
        EXPECT_EQ(text_rows(), c.text);
        EXPECT_TRUE(cursor_at(c.cursor_x, c.cursor_y));
        EXPECT_TRUE(window_is(c.window));
    }
}

// ---------------------------------------------------------------------------
// The player scrolls the window
// ---------------------------------------------------------------------------

TEST_F(SimHostsTest, PlayerScrollsTheWindowWithinTheBufferAndTheCursorStays) {
    const struct {
        sim_host host;
        int rows;
        rect window;
    } cases[] = {
        {sim_host::wine8, -3, {0, 7, 9, 11}},    {sim_host::wine8, -40, {0, 0, 9, 4}},
        {sim_host::wine8, 40, {0, 15, 9, 19}},   {sim_host::conhost, -3, {0, 7, 9, 11}},
        {sim_host::conhost, 40, {0, 15, 9, 19}}, {sim_host::pseudo_console, -3, {0, 0, 9, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sim_host_name(c.host)) + " by " + std::to_string(c.rows));
        fresh(c.host, 10, 20, 5);
        if (c.host != sim_host::pseudo_console) sim_set_window(10, 14);
        sim_set_cursor(3, 12 % sim_buffer_height());
        const COORD cursor = sim_cursor();
        sim_player_scrolls(c.rows);
        EXPECT_TRUE(window_is(c.window));
        EXPECT_TRUE(cursor_at(cursor.X, cursor.Y));
    }
}

TEST_F(SimHostsTest, ConhostResizeStopsAtTheLargestWindowTheMonitorShows) {
    fresh(sim_host::conhost, 10, 4);
    sim_set_maximum_window(6, 3);
    sim_player_resizes(20, 10);
    EXPECT_EQ(sim_buffer_width(), 6);
    EXPECT_EQ(sim_buffer_height(), 4);
    EXPECT_TRUE(window_is({0, 0, 5, 2}));
}

// ---------------------------------------------------------------------------
// The window snaps back to the cursor (conhost)
// ---------------------------------------------------------------------------

// The program put the window on rows 10..14 and the cursor on row 12; the
// player scrolled; then the program places the cursor. conhost measures from
// where the program left the window, Wine from where the window is.
TEST_F(SimHostsTest, CursorPlacementMeasuresFromTheVirtualWindowOnConhost) {
    const struct {
        const char* name;
        int scroll;
        int y;
        int wine_top, conhost_top;
    } cases[] = {
        {"not scrolled", 0, 12, 10, 10},
        {"scrolled up 2, cursor still shown", -2, 12, 8, 10},
        {"scrolled up 5, cursor placed inside the scrolled window", -5, 7, 5, 7},
        {"scrolled up 5, cursor placed below both windows", -5, 16, 12, 12},
        {"scrolled down 3, cursor placed above both windows", 3, 2, 2, 2},
    };
    // Windows 10's console measures from the window where it is, as Wine does.
    for (const auto& c : cases) {
        for (sim_host host : {sim_host::wine8, sim_host::conhost_win10, sim_host::conhost}) {
            SCOPED_TRACE(std::string(c.name) + ", " + sim_host_name(host));
            fresh(host, 10, 20, 5);
            sim_set_window(10, 14);
            sim_set_cursor(0, 12);
            sim_player_scrolls(c.scroll);
            ASSERT_TRUE(SetConsoleCursorPosition(out(), COORD{1, static_cast<SHORT>(c.y)}));
            const int top = host == sim_host::conhost ? c.conhost_top : c.wine_top;
            EXPECT_TRUE(window_is({0, top, 9, top + 4}));
            EXPECT_TRUE(cursor_at(1, c.y));
        }
    }
}

// A key press brings a window that hides the cursor back to it, just far
// enough, only on today's Windows console and only with virtual terminal
// processing in the output mode; Shift, Ctrl, Alt, the Windows keys and
// Print Screen do not, key-ups (and lock keys) do, other records do not.
// Windows 10's console and Wine move nothing.
TEST_F(SimHostsTest, KeyPressBringsTheWindowBackOnlyOnTodaysConsoleWithTerminalOutput) {
    const struct {
        const char* name;
        int scroll;
        INPUT_RECORD record;
        int snapped_top;  // today's console with virtual terminal output
    } cases[] = {
        {"a key, cursor hidden", -5, key_down('A', 0x1E, 'a'), 8},
        {"a grey key, cursor hidden", -5, key_down(VK_LEFT, 0x4B, 0, ENHANCED_KEY), 8},
        {"a key, cursor hidden below", 3, key_down('A', 0x1E, 'a'), 12},
        {"a key, cursor shown", -2, key_down('A', 0x1E, 'a'), 8},
        {"Shift alone", -5, key_down(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), 5},
        {"Ctrl alone", -5, key_down(VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED), 5},
        {"Alt alone", -5, key_down(VK_MENU, 0x38, 0, LEFT_ALT_PRESSED), 5},
        {"Caps Lock", -5, key_down(0x14, 0x3A, 0), 8},
        {"a key-up", -5, key_up('A', 0x1E, 'a'), 8},
        {"a mouse record", -5, mouse_record(), 5},
    };
    for (const auto& c : cases) {
        for (sim_host host : {sim_host::wine8, sim_host::conhost_win10, sim_host::conhost}) {
            for (DWORD mode : {DWORD{3}, DWORD{3} | ENABLE_VIRTUAL_TERMINAL_PROCESSING}) {
                SCOPED_TRACE(std::string(c.name) + ", " + sim_host_name(host) + ", output mode " +
                             std::to_string(mode));
                fresh(host, 10, 20, 5);
                ASSERT_TRUE(SetConsoleMode(out(), mode));
                sim_set_window(10, 14);
                sim_set_cursor(0, 12);
                sim_player_scrolls(c.scroll);
                const int before = sim_window().Top;
                sim_push_input(c.record);
                const bool snaps = host == sim_host::conhost && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
                const int top = snaps ? c.snapped_top : before;
                EXPECT_TRUE(window_is({0, top, 9, top + 4}));
            }
        }
    }
}

// A snap on input pans the window and leaves the virtual bottom: a later
// cursor placement measures from where the program last put the window.
TEST_F(SimHostsTest, SnapOnInputLeavesTheVirtualBottomOnTodaysConsole) {
    fresh(sim_host::conhost, 10, 20, 5);
    ASSERT_TRUE(SetConsoleMode(out(), 3 | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    sim_set_window(10, 14);
    sim_set_cursor(0, 12);
    sim_player_scrolls(-8);  // rows 2..6
    sim_push_input(key_down('A', 0x1E, 'a'));
    ASSERT_TRUE(window_is({0, 8, 9, 12}));
    ASSERT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 12}));
    EXPECT_TRUE(window_is({0, 10, 9, 14})) << "back where the program had it";
}

// Stream output follows the cursor only from a window that showed it as the
// write began, on Wine and today's Windows console; on Windows 10's a cursor
// that went below the window brings it down, wherever it was. A cell write
// moves no window.
TEST_F(SimHostsTest, OutputFollowsTheCursorOnlyFromAWindowThatShowedIt) {
    const struct {
        const char* name;
        int scroll;
        bool cells;
        int top, win10_top;
    } cases[] = {
        {"stream output, cursor shown", -2, false, 9, 9},
        {"stream output, cursor hidden below", -5, false, 5, 9},
        {"stream output, cursor hidden above", 3, false, 13, 13},
        {"cell write, cursor hidden", -5, true, 5, 5},
    };
    for (const auto& c : cases) {
        for (sim_host host : {sim_host::wine8, sim_host::conhost_win10, sim_host::conhost}) {
            SCOPED_TRACE(std::string(c.name) + ", " + sim_host_name(host));
            fresh(host, 10, 20, 5);
            sim_set_window(10, 14);
            sim_set_cursor(0, 12);
            sim_player_scrolls(c.scroll);
            if (c.cells)
                write_cells(0, 12, "xyz");
            else
                write_text("x\r\n");
            const int top = host == sim_host::conhost_win10 ? c.win10_top : c.top;
            EXPECT_TRUE(window_is({0, top, 9, top + 4}));
        }
    }
}

// Output that moved the window is where the program last put it: a later
// cursor placement on conhost comes back there after the player scrolled.
TEST_F(SimHostsTest, OutputMovesTheVirtualWindowOnConhost) {
    fresh(sim_host::conhost, 10, 20, 5);
    sim_set_cursor(0, 4);
    write_text("\r\n\r\n");  // the window follows to rows 2..6
    ASSERT_TRUE(window_is({0, 2, 9, 6}));
    sim_player_scrolls(-2);
    ASSERT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 5}));
    EXPECT_TRUE(window_is({0, 2, 9, 6}));
}

// ---------------------------------------------------------------------------
// The window rectangle
// ---------------------------------------------------------------------------

TEST_F(SimHostsTest, MaximumWindowIsTheBufferCutToTheMonitorOnConhost) {
    const struct {
        sim_host host;
        int max_columns, max_rows;
        SHORT reported_x, reported_y;
    } cases[] = {
        {sim_host::wine8, 8, 4, 10, 20},          {sim_host::conhost, 0, 0, 10, 20},
        {sim_host::conhost, 8, 4, 8, 4},          {sim_host::conhost, 30, 40, 10, 20},
        {sim_host::pseudo_console, 8, 4, 10, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sim_host_name(c.host)) + " monitor " + std::to_string(c.max_columns) + "x" +
                     std::to_string(c.max_rows));
        fresh(c.host, 10, 20, 20);
        sim_set_maximum_window(c.max_columns, c.max_rows);
        CONSOLE_SCREEN_BUFFER_INFO info;
        ASSERT_TRUE(GetConsoleScreenBufferInfo(out(), &info));
        EXPECT_EQ(info.dwMaximumWindowSize.X, c.reported_x);
        EXPECT_EQ(info.dwMaximumWindowSize.Y, c.reported_y);
    }
}

// SetConsoleWindowInfo on conhost: refused past the maximum window; a window
// partly outside the buffer is moved inside with its size on today's
// console, cut at the buffer's edge on Windows 10's. Wine refuses the latter.
TEST_F(SimHostsTest, WindowInfoChecksTheMaximumAndMovesInsideOnConhost) {
    const struct {
        const char* name;
        BOOL absolute;
        rect request;
        bool wine_accepts;
        rect wine_window;
        bool conhost_accepts;
        rect conhost_window;
        rect win10_window;  // accepted as on today's console
    } cases[] = {
        {"the largest window", TRUE, {0, 0, 7, 3}, true, {0, 0, 7, 3}, true, {0, 0, 7, 3}, {0, 0, 7, 3}},
        {"one column wider", TRUE, {0, 0, 8, 3}, true, {0, 0, 8, 3}, false, {0, 5, 9, 7}, {0, 5, 9, 7}},
        {"one row taller", TRUE, {0, 0, 7, 4}, true, {0, 0, 7, 4}, false, {0, 5, 9, 7}, {0, 5, 9, 7}},
        {"below the buffer's end",
         TRUE,
         {2, 17, 6, 20},
         false,
         {0, 5, 9, 7},
         true,
         {2, 16, 6, 19},
         {2, 17, 6, 19}},
        {"right of the buffer", TRUE, {5, 2, 12, 4}, false, {0, 5, 9, 7}, true, {2, 2, 9, 4}, {5, 2, 9, 4}},
        {"above the buffer's top",
         TRUE,
         {0, -2, 7, 1},
         false,
         {0, 5, 9, 7},
         true,
         {0, 0, 7, 3},
         {0, 0, 7, 3}},
        {"relative, past the end",
         FALSE,
         {0, 13, -2, 13},
         false,
         {0, 5, 9, 7},
         true,
         {0, 17, 7, 19},
         {0, 18, 7, 19}},
        {"inverted", TRUE, {0, 3, 7, 2}, false, {0, 5, 9, 7}, false, {0, 5, 9, 7}, {0, 5, 9, 7}},
    };
    for (const auto& c : cases) {
        for (sim_host host : {sim_host::wine8, sim_host::conhost_win10, sim_host::conhost}) {
            SCOPED_TRACE(std::string(c.name) + ", " + sim_host_name(host));
            fresh(host, 10, 20, 3);
            sim_set_window(5, 7);
            sim_set_maximum_window(8, 4);
            const SMALL_RECT r{static_cast<SHORT>(c.request.left), static_cast<SHORT>(c.request.top),
                               static_cast<SHORT>(c.request.right), static_cast<SHORT>(c.request.bottom)};
            const bool wine = host == sim_host::wine8;
            EXPECT_EQ(SetConsoleWindowInfo(out(), c.absolute, &r) != FALSE,
                      wine ? c.wine_accepts : c.conhost_accepts);
            EXPECT_TRUE(window_is(wine                              ? c.wine_window
                                  : host == sim_host::conhost_win10 ? c.win10_window
                                                                    : c.conhost_window));
        }
    }
}

// A pseudo console's window is its buffer: SetConsoleWindowInfo of another
// size resizes (and reflows) the buffer; of the same size it changes nothing.
TEST_F(SimHostsTest, WindowInfoResizesThePseudoConsolesBuffer) {
    fresh(sim_host::pseudo_console, 10, 3);
    sim_set_input_mode(0x1F7 | ENABLE_WINDOW_INPUT);
    write_text("abcdef");
    const SMALL_RECT smaller{0, 0, 3, 1};
    ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &smaller));
    EXPECT_EQ(text_rows(), (std::vector<std::string>{"abcd", "ef"}));
    EXPECT_EQ(wrap_marks(), "w-");
    EXPECT_TRUE(cursor_at(2, 1));
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(out(), &info));
    EXPECT_EQ(info.dwSize.X, 4);
    EXPECT_EQ(info.dwSize.Y, 2);
    EXPECT_TRUE(window_is({0, 0, 3, 1}));
    std::vector<INPUT_RECORD> records = queued_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].EventType, WINDOW_BUFFER_SIZE_EVENT);
    EXPECT_EQ(records[0].Event.WindowBufferSizeEvent.dwSize.X, 4);
    EXPECT_EQ(records[0].Event.WindowBufferSizeEvent.dwSize.Y, 2);

    const SMALL_RECT moved{0, 1, 3, 2};
    ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &moved));
    EXPECT_TRUE(window_is({0, 0, 3, 1})) << "the same size: stays the whole buffer";
    EXPECT_EQ(queued_records().size(), 1u) << "no second event";
}

// ---------------------------------------------------------------------------
// Reflow's colours and the virtual bottom
// ---------------------------------------------------------------------------

// A row with "ab" in 0x1F and three blanks in 0x2E after it, the current
// attribute 0x4C, the cursor on the row below; the player makes the window
// wider, then narrower. Today's console keeps the row's own colours (the last
// one repeated where the row grew) and gives new rows the default attribute;
// Windows 10's colours the rest of a row as its last character and a row
// without characters in the current attribute.
TEST_F(SimHostsTest, ReflowColoursTheCellsAfterARowsText) {
    const struct {
        sim_host host;
        int columns;
        std::vector<WORD> row0, row1;
    } cases[] = {
        {sim_host::conhost, 8, {0x1F, 0x1F, 0x2E, 0x2E, 0x2E, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 7, 7}},
        {sim_host::conhost, 4, {0x1F, 0x1F, 0x2E, 0x2E}, {7, 7, 7, 7}},
        {sim_host::conhost_win10,
         8,
         {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F},
         {0x4C, 0x4C, 0x4C, 0x4C, 0x4C, 0x4C, 0x4C, 0x4C}},
        {sim_host::conhost_win10, 4, {0x1F, 0x1F, 0x1F, 0x1F}, {0x4C, 0x4C, 0x4C, 0x4C}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sim_host_name(c.host)) + " to " + std::to_string(c.columns) + " columns");
        fresh(c.host, 6, 3);
        write_cells(0, 0, "ab", 0x1F);
        write_cells(2, 0, "   ", 0x2E);
        sim_set_attribute(0x4C);
        sim_set_cursor(0, 1);
        sim_player_resizes(c.columns, 3);
        ASSERT_EQ(sim_buffer_width(), c.columns);
        std::vector<WORD> row0, row1;
        for (int x = 0; x < c.columns; x++) {
            row0.push_back(sim_attribute_at(x, 0));
            row1.push_back(sim_attribute_at(x, 1));
        }
        EXPECT_EQ(row0, c.row0);
        EXPECT_EQ(row1, c.row1);
    }
}

// The rows below the last text keep their colours through a resize on
// today's console and the pseudo console, as cmd's "color 2f" leaves them
// (every cell filled with 0x2F; the program's current attribute here
// another, 0x4C): each old row gives its colours to its new row, cut to a
// narrower one or its last colour repeated over a wider one; rows the
// buffer gains are in the default attribute. Windows 10's console makes
// them all in the current attribute.
TEST_F(SimHostsTest, ReflowKeepsTheColoursOfTheRowsBelowTheText) {
    const struct {
        sim_host host;
        int columns, rows;
        WORD below;     // the rows below the text, old rows
        WORD new_rows;  // rows the buffer gained (rows > 4)
    } cases[] = {
        {sim_host::conhost, 8, 4, 0x2F, 0},        {sim_host::conhost, 4, 4, 0x2F, 0},
        {sim_host::conhost, 8, 6, 0x2F, 7},        {sim_host::pseudo_console, 8, 4, 0x2F, 0},
        {sim_host::pseudo_console, 4, 3, 0x2F, 0}, {sim_host::pseudo_console, 8, 6, 0x2F, 7},
        {sim_host::conhost_win10, 8, 4, 0x4C, 0},  {sim_host::conhost_win10, 8, 6, 0x4C, 0x4C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sim_host_name(c.host)) + " to " + std::to_string(c.columns) + "x" +
                     std::to_string(c.rows));
        fresh(c.host, 6, 4);
        DWORD n = 0;
        ASSERT_TRUE(FillConsoleOutputAttribute(out(), 0x2F, 6 * 4, COORD{0, 0}, &n));
        write_cells(0, 0, "ab", 0x2F);
        sim_set_attribute(0x4C);
        sim_set_cursor(2, 0);
        sim_player_resizes(c.columns, c.rows);
        ASSERT_EQ(sim_buffer_width(), c.columns);
        for (int y = 1; y < sim_buffer_height(); y++) {
            const WORD expected = y < 4 ? c.below : c.new_rows;
            for (int x = 0; x < c.columns; x++)
                EXPECT_EQ(sim_attribute_at(x, y), expected) << "cell " << x << "," << y;
        }
    }
}

// Where the next cursor placement puts the window after the player resized
// it (window rows 10..14 of 20, the cursor on row 12; the player may scroll
// first): today's console measures from the virtual window, whose bottom
// moved only if the window's bottom crossed it, and which a reflow keeps at
// the cursor's distance; Windows 10's measures from the window.
TEST_F(SimHostsTest, VirtualBottomAfterThePlayerResizes) {
    const struct {
        const char* name;
        int scroll;
        int columns, rows;
        rect resized;         // the window after the resize
        rect conhost, win10;  // after SetConsoleCursorPosition(0, 12)
    } cases[] = {
        {"scrolled up 5, two rows shorter", -5, 10, 3, {0, 7, 9, 9}, {0, 12, 9, 14}, {0, 10, 9, 12}},
        {"two rows shorter, bottom crosses the virtual one",
         0,
         10,
         3,
         {0, 10, 9, 12},
         {0, 10, 9, 12},
         {0, 10, 9, 12}},
        {"three rows taller", 0, 10, 8, {0, 10, 9, 17}, {0, 10, 9, 17}, {0, 10, 9, 17}},
        {"scrolled up 5, wider (reflowed)", -5, 12, 5, {0, 5, 11, 9}, {0, 10, 11, 14}, {0, 8, 11, 12}},
    };
    for (const auto& c : cases) {
        for (sim_host host : {sim_host::conhost_win10, sim_host::conhost}) {
            SCOPED_TRACE(std::string(c.name) + ", " + sim_host_name(host));
            fresh(host, 10, 20, 5);
            sim_set_window(10, 14);
            sim_set_cursor(0, 12);
            sim_player_scrolls(c.scroll);
            sim_player_resizes(c.columns, c.rows);
            EXPECT_TRUE(window_is(c.resized)) << "after the resize";
            ASSERT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 12}));
            EXPECT_TRUE(window_is(host == sim_host::conhost ? c.conhost : c.win10)) << "after the placement";
        }
    }
}

// ---------------------------------------------------------------------------
// Pause and Ctrl+S
// ---------------------------------------------------------------------------

// Key-downs pushed from the keyboard (or written with WriteConsoleInputA),
// and the virtual keys of the records queued afterwards ('^' marks a key-up).
// With line input on, Pause (and on today's console Ctrl+S, not with Alt)
// suspends output and is not queued; the next key-down that is not a system
// key resumes it and is not queued either. Wine queues every record.
TEST_F(SimHostsTest, PauseAndCtrlSSuspendOutputWithLineInput) {
    const INPUT_RECORD pause_down = key_down(0x13, 0x45, 0);
    const INPUT_RECORD pause_up = key_up(0x13, 0x45, 0);
    const INPUT_RECORD ctrl_down = key_down(VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED);
    const INPUT_RECORD ctrl_s = key_down('S', 0x1F, 19, LEFT_CTRL_PRESSED);
    const INPUT_RECORD ctrl_s_up = key_up('S', 0x1F, 19, LEFT_CTRL_PRESSED);
    const INPUT_RECORD ctrl_alt_s = key_down('S', 0x1F, 0, LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED);
    const INPUT_RECORD shift_down = key_down(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED);
    const INPUT_RECORD a_down = key_down('A', 0x1E, 'a');
    const INPUT_RECORD a_up = key_up('A', 0x1E, 'a');
    const INPUT_RECORD b_down = key_down('B', 0x30, 'b');
    const struct {
        const char* name;
        std::vector<INPUT_RECORD> keys;
        bool line_input;
        const char* wine8;  // queued, and whether output is suspended at the end ('*')
        const char* win10;
        const char* today;  // conhost and the pseudo console
    } cases[] = {
        {"Pause, then a key",
         {pause_down, pause_up, a_down, a_up, b_down},
         true,
         "P ^P A ^A B",
         "^P ^A B",
         "^P ^A B"},
        {"Pause alone", {pause_down}, true, "P", "*", "*"},
        {"Pause twice, then a key", {pause_down, pause_down, a_down, b_down}, true, "P P A B", "B", "B"},
        {"Pause, Shift, then a key", {pause_down, shift_down, a_down}, true, "P SH A", "SH", "SH"},
        {"Pause without line input", {pause_down, a_down}, false, "P A", "P A", "P A"},
        {"Ctrl+S, then a key",
         {ctrl_down, ctrl_s, ctrl_s_up, a_down, b_down},
         true,
         "CT S ^S A B",
         "CT S ^S A B",
         "CT ^S B"},
        {"Ctrl+S alone", {ctrl_s}, true, "S", "S", "*"},
        {"Ctrl+Alt+S", {ctrl_alt_s, a_down}, true, "S A", "S A", "S A"},
        {"Ctrl+S without line input", {ctrl_s, a_down}, false, "S A", "S A", "S A"},
    };
    auto name_of = [](const INPUT_RECORD& r) {
        std::string n = r.Event.KeyEvent.bKeyDown ? "" : "^";
        switch (r.Event.KeyEvent.wVirtualKeyCode) {
        case 0x13:
            return n + "P";
        case VK_SHIFT:
            return n + "SH";
        case VK_CONTROL:
            return n + "CT";
        default:
            return n + static_cast<char>(r.Event.KeyEvent.wVirtualKeyCode);
        }
    };
    for (const auto& c : cases) {
        for (sim_host host : sim_all_hosts) {
            for (bool through_api : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + sim_host_name(host) +
                             (through_api ? ", WriteConsoleInputA" : ", keyboard"));
                fresh(host, 10, 5);
                sim_set_input_mode(c.line_input ? 0x1F7 : 0x1F5);
                if (through_api) {
                    DWORD n = 0;
                    ASSERT_TRUE(
                        WriteConsoleInputA(in(), c.keys.data(), static_cast<DWORD>(c.keys.size()), &n));
                } else {
                    for (const INPUT_RECORD& r : c.keys) sim_push_input(r);
                }
                std::string seen;
                for (const INPUT_RECORD& r : queued_records()) seen += (seen.empty() ? "" : " ") + name_of(r);
                if (sim_output_suspended()) seen += "*";
                const char* expected = host == sim_host::wine8           ? c.wine8
                                       : host == sim_host::conhost_win10 ? c.win10
                                                                         : c.today;
                EXPECT_EQ(seen, expected);
            }
        }
    }
}

// Cell writes are not held while output is suspended; stream output would
// wait for the key that resumes it (the simulation counts such writes).
TEST_F(SimHostsTest, CellWritesGoOnWhileOutputIsSuspended) {
    for (sim_host host : {sim_host::conhost_win10, sim_host::conhost, sim_host::pseudo_console}) {
        SCOPED_TRACE(sim_host_name(host));
        fresh(host, 10, 5);
        sim_push_input(key_down(0x13, 0x45, 0));
        ASSERT_TRUE(sim_output_suspended());
        write_cells(0, 0, "held?");
        EXPECT_EQ(text_rows()[0], "held?");
    }
}

TEST_F(SimHostsTest, StreamOutputWhileSuspendedIsHeld) {
    for (sim_host host : sim_all_hosts) {
        SCOPED_TRACE(sim_host_name(host));
        fresh(host, 10, 5);
        write_text("a");
        sim_push_input(key_down(0x13, 0x45, 0));
        write_text("b");
        write_text("c");
        sim_push_input(key_down('A', 0x1E, 'a'));
        write_text("d");
        EXPECT_EQ(sim_held_writes(), host == sim_host::wine8 ? 0 : 2);
        EXPECT_EQ(text_rows()[0], "abcd") << "drawn as the resumed console would";
    }
}

// WriteConsoleInputA counts the records queued (a merged one too), not those
// the suspension took.
TEST_F(SimHostsTest, RecordsTakenByThePauseAreNotCountedAsWritten) {
    const INPUT_RECORD pause = key_down(0x13, 0x45, 0);
    const INPUT_RECORD a = key_down('A', 0x1E, 'a');
    const INPUT_RECORD ctrl = key_down(VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED);
    const struct {
        const char* name;
        std::vector<INPUT_RECORD> records;
        DWORD wine8, windows;
    } cases[] = {
        {"Pause", {pause}, 1, 0},
        {"Pause and a key", {pause, a}, 2, 0},
        {"Pause, Ctrl, a key", {pause, ctrl, a}, 3, 1},
        {"a key", {a}, 1, 1},
    };
    for (const auto& c : cases) {
        for (sim_host host : sim_all_hosts) {
            SCOPED_TRACE(std::string(c.name) + ", " + sim_host_name(host));
            fresh(host, 10, 5);
            DWORD n = 99;
            ASSERT_TRUE(WriteConsoleInputA(in(), c.records.data(), static_cast<DWORD>(c.records.size()), &n));
            EXPECT_EQ(n, host == sim_host::wine8 ? c.wine8 : c.windows);
            EXPECT_EQ(queued_records().size(), static_cast<size_t>(n));
        }
    }
}

// ---------------------------------------------------------------------------
// Held keys
// ---------------------------------------------------------------------------

// Records pushed one by one (the keyboard); the repeat counts of the records
// queued afterwards. conhost and the pseudo console share the input buffer
// that merges them.
TEST_F(SimHostsTest, HeldKeysMergeOnTheWindowsHosts) {
    const INPUT_RECORD a = key_down('A', 0x1E, 'a');
    INPUT_RECORD a_other_vk = a;
    a_other_vk.Event.KeyEvent.wVirtualKeyCode = VK_F1;
    const struct {
        const char* name;
        std::vector<INPUT_RECORD> pushed;
        std::vector<int> wine_repeats, windows_repeats;
    } cases[] = {
        {"three identical key-downs", {a, a, a}, {1, 1, 1}, {3}},
        {"repeat counts add up",
         {key_down('A', 0x1E, 'a', 0, 2), key_down('A', 0x1E, 'a', 0, 3)},
         {2, 3},
         {5}},
        {"a key-up between", {a, key_up('A', 0x1E, 'a'), a}, {1, 1, 1}, {1, 1, 1}},
        {"another key", {a, key_down('B', 0x30, 'b')}, {1, 1}, {1, 1}},
        {"with Shift", {a, key_down('A', 0x1E, 'A', SHIFT_PRESSED)}, {1, 1}, {1, 1}},
        {"another character", {a, key_down('A', 0x1E, 'b')}, {1, 1}, {1, 1}},
        {"another virtual key only (not compared)", {a, a_other_vk}, {1, 1}, {2}},
        {"key-ups do not merge", {key_up('A', 0x1E, 'a'), key_up('A', 0x1E, 'a')}, {1, 1}, {1, 1}},
    };
    for (const auto& c : cases) {
        for (sim_host host : {sim_host::wine8, sim_host::conhost, sim_host::pseudo_console}) {
            SCOPED_TRACE(std::string(c.name) + ", " + sim_host_name(host));
            fresh(host, 80, 25);
            for (const INPUT_RECORD& r : c.pushed) sim_push_input(r);
            std::vector<int> repeats;
            for (const INPUT_RECORD& r : queued_records()) repeats.push_back(r.Event.KeyEvent.wRepeatCount);
            EXPECT_EQ(repeats, host == sim_host::wine8 ? c.wine_repeats : c.windows_repeats);
        }
    }
}

// WriteConsoleInputA goes through the same input buffer: a record written on
// its own merges, records written together do not. ReadConsoleInputA returns
// the merged record.
TEST_F(SimHostsTest, WriteConsoleInputMergesOnlyARecordWrittenAlone) {
    const INPUT_RECORD a = key_down('A', 0x1E, 'a');
    const INPUT_RECORD three[3] = {a, a, a};
    for (sim_host host : {sim_host::wine8, sim_host::conhost}) {
        SCOPED_TRACE(sim_host_name(host));
        const size_t merged = host == sim_host::wine8 ? 3 : 1;
        fresh(host, 80, 25);
        DWORD written = 0;
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(WriteConsoleInputA(in(), &a, 1, &written));
            EXPECT_EQ(written, 1u);
        }
        EXPECT_EQ(sim_input_pending(), merged) << "one at a time";
        INPUT_RECORD record;
        DWORD read = 0;
        ASSERT_TRUE(ReadConsoleInputA(in(), &record, 1, &read));
        EXPECT_EQ(record.Event.KeyEvent.wRepeatCount, host == sim_host::wine8 ? 1 : 3);

        fresh(host, 80, 25);
        sim_push_input(a);
        ASSERT_TRUE(WriteConsoleInputA(in(), three, 3, &written));
        EXPECT_EQ(written, 3u);
        EXPECT_EQ(sim_input_pending(), 4u) << "three together";
    }
}

TEST_F(SimHostsTest, MouseMovesMergeOnTheWindowsHosts) {
    INPUT_RECORD move = mouse_record();
    move.Event.MouseEvent.dwEventFlags = 0x0001;  // MOUSE_MOVED
    INPUT_RECORD later = move;
    later.Event.MouseEvent.dwMousePosition = COORD{7, 1};
    for (sim_host host : {sim_host::wine8, sim_host::conhost}) {
        SCOPED_TRACE(sim_host_name(host));
        fresh(host, 80, 25);
        sim_push_input(move);
        sim_push_input(later);
        const std::vector<INPUT_RECORD> records = queued_records();
        ASSERT_EQ(records.size(), host == sim_host::wine8 ? 2u : 1u);
        EXPECT_EQ(records.back().Event.MouseEvent.dwMousePosition.X, 7);
    }
}

// What the launcher's key source makes of a held 'a' that repeated twice
// before it polled: it queues one code per record, so conhost and the pseudo
// console give one 'a' where Wine gives three.
TEST_F(SimHostsTest, KeySourceGetsOneKeyForAHeldKeyOnTheWindowsHosts) {
    const struct {
        sim_host host;
        std::string keys;
    } cases[] = {
        {sim_host::wine8, "aaa"},
        {sim_host::conhost, "a"},
        {sim_host::pseudo_console, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sim_host_name(c.host));
        fresh(c.host, 80, 25);
        for (int i = 0; i < 3; i++) sim_push_input(key_down('A', 0x1E, 'a'));
        collect_key_events();
        std::string keys;
        for (key_string k = take_key(); k.length != 0; k = take_key()) keys += static_cast<char>(k.bytes[0]);
        EXPECT_EQ(keys, c.keys);
    }
}

}  // namespace
