// The terminal behind the simulated pseudo console (platform/host/
// sim_terminal.cpp): what the console host sends it for each call, checked
// against Microsoft's own expectations (src/host/ut_host/VtIoTests.cpp at
// Windows Terminal's tag v1.24.11911.0, the calls a program can make), and
// what Windows Terminal then shows the player, as its adapter and its resize
// do it (src/terminal/adapter/adaptDispatch.cpp, src/cascadia/TerminalCore/
// Terminal.cpp UserResize, src/buffer/out/textBuffer.cpp TextBuffer::Reflow).
//
// VtIoTests has 15 test methods. 8 apply, each a check here named after it
// (VtIoTests_...), with the sequences its VERIFY statements expect (their
// SGR too; the simulation keeps no colours, but sends them):
// SetConsoleCursorPosition, SetConsoleOutputMode, SetConsoleCursorInfo,
// WriteConsoleW, WriteConsoleOutputW, FillConsoleOutputAttribute,
// FillConsoleOutputCharacterW, ScrollConsoleScreenBufferW_DECCRA (their
// cases with wide characters, and the shims for PowerShell's and cmd's
// clearing of the screen, left out). 7 are left out: SetConsoleTitleW,
// SetConsoleTextAttribute, WriteConsoleOutputAttribute and
// WriteConsoleOutputCharacterW (calls the simulation lacks),
// FillConsoleOutputAttributeWide (wide characters), ScrollConsoleScreenBufferW
// (a terminal that cannot copy rectangles; Windows Terminal can), and
// SetConsoleActiveScreenBuffer (other screen buffers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_console.h"

namespace {

using rows = std::vector<std::string>;

class TerminalTest : public ::testing::Test {
protected:
    void TearDown() override {
        sim_use_host(sim_host::wine8);
        sim_reset();
    }
};

HANDLE out() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// A fresh pseudo console of width x height (its buffer is the terminal's
// viewport).
void fresh(int width, int height) {
    sim_use_host(sim_host::pseudo_console);
    sim_reset(width, height);
}

// What the console has sent the terminal since `from` (a length of
// sim_terminal_received()).
std::string sent_since(size_t from) { return sim_terminal_received().substr(from); }

// The sequences in readable form: ESC as \e.
std::string readable(const std::string& vt) {
    std::string out;
    for (char ch : vt) {
        if (ch == '\x1b')
            out += "\\e";
        else if (ch == '\r')
            out += "\\r";
        else if (ch == '\n')
            out += "\\n";
        else if (ch == '\t')
            out += "\\t";
        else
            out += ch;
    }
    return out;
}

CHAR_INFO cell(char ch, WORD attribute) {
    CHAR_INFO c;
    c.Char.UnicodeChar = 0;
    c.Char.AsciiChar = ch;
    c.Attributes = attribute;
    return c;
}

// One row piece of cells at (x, y).
void write_cells(int x, int y, const std::vector<CHAR_INFO>& cells) {
    SMALL_RECT region{static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x + cells.size() - 1),
                      static_cast<SHORT>(y)};
    ASSERT_TRUE(WriteConsoleOutputA(out(), cells.data(), COORD{static_cast<SHORT>(cells.size()), 1},
                                    COORD{0, 0}, &region));
}

void write_text(int x, int y, const std::string& text) {
    std::vector<CHAR_INFO> cells;
    for (char ch : text) cells.push_back(cell(ch, 7));
    write_cells(x, y, cells);
}

void stream(const std::string& text) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(out(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

rows trimmed(rows all) {
    for (std::string& row : all) row.erase(row.find_last_not_of(' ') + 1);
    return all;
}

std::string picture(const rows& all) {
    std::string out;
    for (const std::string& row : all) out += "  |" + row + "|\n";
    return out;
}

// ---------------------------------------------------------------------------
// What the console sends: Microsoft's VtIoTests, on an 8 x 4 buffer
// ---------------------------------------------------------------------------

const WORD red = 0x04 | 0x20;  // FOREGROUND_RED | BACKGROUND_GREEN
const WORD blu = 0x01 | 0x20;  // FOREGROUND_BLUE | BACKGROUND_GREEN
const std::string sgr_red = "\x1b[0;31;42m";
const std::string sgr_blu = "\x1b[0;34;42m";
const std::string decsc =
    "\x1b"
    "7";
const std::string decrc =
    "\x1b"
    "8";

std::string cup(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string deccra(int top, int left, int bottom, int right, int row, int column) {
    return "\x1b[" + std::to_string(top) + ";" + std::to_string(left) + ";" + std::to_string(bottom) + ";" +
           std::to_string(right) + ";;" + std::to_string(row) + ";" + std::to_string(column) + "$v";
}

std::string decfra(int ch, int top, int left, int bottom, int right) {
    return "\x1b[" + std::to_string(ch) + ";" + std::to_string(top) + ";" + std::to_string(left) + ";" +
           std::to_string(bottom) + ";" + std::to_string(right) + "$x";
}

// VtIoTests setupInitialContents: four rows of letter pairs, red and blue.
//   A B a b C D c d
//   E F e f G H g h
//   i j I J k l K L
//   m n M N o p O P
void initial_contents() {
    const char* const text[] = {"ABabCDcd", "EFefGHgh", "ijIJklKL", "mnMNopOP"};
    const bool red_first[] = {true, true, false, false};
    for (int y = 0; y < 4; y++) {
        std::vector<CHAR_INFO> cells;
        for (int x = 0; x < 8; x++)
            cells.push_back(cell(text[y][x], ((x / 2) % 2 == 0) == red_first[y] ? red : blu));
        write_cells(0, y, cells);
    }
}

TEST_F(TerminalTest, VtIoTests_SetConsoleCursorPosition) {
    fresh(8, 4);
    const size_t from = sim_terminal_received().size();
    for (const COORD at : {COORD{2, 3}, COORD{0, 0}, COORD{7, 3}, COORD{3, 2}})
        ASSERT_TRUE(SetConsoleCursorPosition(out(), at));
    EXPECT_EQ(readable(sent_since(from)), readable(cup(4, 3) + cup(1, 1) + cup(4, 8) + cup(3, 4)));
}

TEST_F(TerminalTest, VtIoTests_SetConsoleOutputMode) {
    fresh(8, 4);
    ASSERT_TRUE(SetConsoleMode(out(), 0));
    const size_t from = sim_terminal_received().size();
    for (const DWORD mode : {0x1Fu, 0x19u, 0u, 0x1Bu}) ASSERT_TRUE(SetConsoleMode(out(), mode));
    EXPECT_EQ(readable(sent_since(from)), readable("\x1b[?7h\x1b[?7l\x1b[?7h"));
}

TEST_F(TerminalTest, VtIoTests_SetConsoleCursorInfo) {
    fresh(8, 4);
    const size_t from = sim_terminal_received().size();
    CONSOLE_CURSOR_INFO info{25, FALSE};
    ASSERT_TRUE(SetConsoleCursorInfo(out(), &info));
    info.bVisible = TRUE;
    ASSERT_TRUE(SetConsoleCursorInfo(out(), &info));
    EXPECT_EQ(readable(sent_since(from)), readable("\x1b[?25l\x1b[?25h"));
}

// Stream output without virtual terminal processing: a CR LF after text
// that the console wrapped at the row's end.
TEST_F(TerminalTest, VtIoTests_WriteConsoleW) {
    fresh(8, 4);
    ASSERT_TRUE(SetConsoleMode(out(), ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT));
    size_t from = sim_terminal_received().size();
    stream("");
    EXPECT_EQ(sent_since(from), "");
    stream("aaaaaaaa");
    EXPECT_EQ(readable(sent_since(from)), readable("aaaaaaaa\r\n"));
    from = sim_terminal_received().size();
    stream("a\t\r\nb");
    EXPECT_EQ(readable(sent_since(from)), readable("a\t\r\n\r\nb"));
}

TEST_F(TerminalTest, VtIoTests_WriteConsoleOutputW) {
    fresh(8, 4);
    const size_t from = sim_terminal_received().size();
    write_cells(1, 1, {cell('a', red), cell('b', red), cell('A', blu), cell('B', blu)});
    EXPECT_EQ(readable(sent_since(from)),
              readable(decsc + cup(2, 2) + sgr_red + "ab" + sgr_blu + "AB" + decrc));
}

TEST_F(TerminalTest, VtIoTests_FillConsoleOutputAttribute) {
    fresh(8, 4);
    DWORD done = 0;
    size_t from = sim_terminal_received().size();
    ASSERT_TRUE(FillConsoleOutputAttribute(out(), red, 0, COORD{0, 0}, &done));
    EXPECT_EQ(sent_since(from), "") << "writing nothing";
    initial_contents();
    struct fill_case {
        WORD attribute;
        DWORD length;
        COORD at;
        std::string expected;
    };
    const fill_case cases[] = {
        {red, 3, {0, 0}, decsc + cup(1, 1) + sgr_red + "ABa" + decrc},
        {red, 3, {5, 0}, decsc + cup(1, 6) + sgr_red + "Dcd" + decrc},
        {blu, 8, {4, 1}, decsc + cup(2, 5) + sgr_blu + "GHgh" + cup(3, 1) + sgr_blu + "ijIJ" + decrc},
    };
    for (const fill_case& c : cases) {
        from = sim_terminal_received().size();
        ASSERT_TRUE(FillConsoleOutputAttribute(out(), c.attribute, c.length, c.at, &done));
        EXPECT_EQ(done, c.length);
        EXPECT_EQ(readable(sent_since(from)), readable(c.expected)) << "at " << c.at.X << "," << c.at.Y;
    }
}

TEST_F(TerminalTest, VtIoTests_FillConsoleOutputCharacterW) {
    fresh(8, 4);
    DWORD done = 0;
    size_t from = sim_terminal_received().size();
    ASSERT_TRUE(FillConsoleOutputCharacterA(out(), 'a', 0, COORD{0, 0}, &done));
    EXPECT_EQ(sent_since(from), "") << "writing nothing";
    initial_contents();
    struct fill_case {
        char ch;
        DWORD length;
        COORD at;
        std::string expected;
    };
    const fill_case cases[] = {
        {'a', 3, {0, 0}, decsc + cup(1, 1) + sgr_red + "aa" + sgr_blu + "a" + decrc},
        {'b', 3, {5, 0}, decsc + cup(1, 6) + sgr_red + "b" + sgr_blu + "bb" + decrc},
        {'c',
         8,
         {4, 1},
         decsc + cup(2, 5) + sgr_red + "cc" + sgr_blu + "cc" + cup(3, 1) + sgr_blu + "cc" + sgr_red + "cc" +
             decrc},
    };
    for (const fill_case& c : cases) {
        from = sim_terminal_received().size();
        ASSERT_TRUE(FillConsoleOutputCharacterA(out(), c.ch, c.length, c.at, &done));
        EXPECT_EQ(readable(sent_since(from)), readable(c.expected)) << "'" << c.ch << "'";
    }
}

// Windows Terminal copies rectangles (it says so in its device attributes),
// so the console sends a scroll as DECCRA and DECFRA.
TEST_F(TerminalTest, VtIoTests_ScrollConsoleScreenBufferW_DECCRA) {
    fresh(8, 4);
    initial_contents();
    struct scroll_case {
        const char* name;
        SMALL_RECT source;
        COORD dest;
        bool clipped;
        SMALL_RECT clip;
        char fill;
        WORD attribute;
        std::string expected;
    };
    const scroll_case cases[] = {
        {"from nowhere to somewhere", {0, 0, -1, -1}, {0, 0}, false, {}, ' ', 0, ""},
        {"from nowhere to somewhere, off the buffer", {-10, -10, -9, -9}, {0, 0}, false, {}, ' ', 0, ""},
        {"from somewhere to nowhere",
         {0, 0, 1, 1},
         {10, 10},
         false,
         {},
         ' ',
         red,
         decsc + sgr_red + decfra(32, 1, 1, 2, 2) + decrc},
        {"from somewhere to somewhere",
         {1, 0, 2, 1},
         {5, 2},
         false,
         {},
         'Z',
         red,
         decsc + sgr_red + deccra(1, 2, 2, 3, 3, 6) + decfra(90, 1, 2, 2, 3) + decrc},
        {"a target and clip partly off the buffer",
         {0, 1, 2, 2},
         {6, 2},
         true,
         {1, 1, 6, 3},
         'z',
         blu,
         decsc + sgr_blu + deccra(2, 1, 3, 1, 3, 7) + decfra(122, 2, 2, 3, 3) + decrc},
        {"a source partly off the buffer",
         {7, 0, 8, 1},
         {4, 2},
         false,
         {},
         'Y',
         red,
         decsc + sgr_red + deccra(1, 8, 2, 8, 3, 5) + decfra(89, 1, 8, 2, 8) + decrc},
        {"source, target and clip partly off the buffer, overlapping",
         {-1, 0, 4, 3},
         {3, 1},
         true,
         {3, -1, 7, 9},
         'y',
         blu,
         decsc + sgr_blu + deccra(1, 1, 3, 4, 2, 5) + decfra(121, 1, 4, 1, 5) + decfra(121, 2, 4, 4, 4) +
             decrc},
    };
    for (const scroll_case& c : cases) {
        SCOPED_TRACE(c.name);
        // After the clear (cmd's shim, left out), the contents are set again.
        if (&c == &cases[3]) initial_contents();
        const size_t from = sim_terminal_received().size();
        const CHAR_INFO fill = cell(c.fill, c.attribute);
        ScrollConsoleScreenBufferA(out(), &c.source, c.clipped ? &c.clip : nullptr, c.dest, &fill);
        EXPECT_EQ(readable(sent_since(from)), readable(c.expected));
    }
    // What the terminal made of them (VtIoTests' expectedContents, their
    // characters).
    EXPECT_EQ(sim_player_screen(), (rows{"AZZyyDcY", "EzzyAZZb", "izzyEzzf", "mnMyizzJ"}));
}

// ---------------------------------------------------------------------------
// What the player sees
// ---------------------------------------------------------------------------

// A cell write moves the terminal's cursor there and back (DECSC, CUP,
// DECRC); the cursor's cell and visibility follow SetConsoleCursorPosition
// and SetConsoleCursorInfo.
TEST_F(TerminalTest, CellWritesShowWhereTheyAreAndTheCursorStays) {
    fresh(10, 3);
    ASSERT_TRUE(SetConsoleCursorPosition(out(), COORD{4, 2}));
    write_text(2, 0, "abc");
    write_text(8, 1, "de");
    EXPECT_EQ(trimmed(sim_player_screen()), (rows{"  abc", "        de", ""}));
    EXPECT_EQ(sim_player_cursor().X, 4);
    EXPECT_EQ(sim_player_cursor().Y, 2);
    CONSOLE_CURSOR_INFO info{25, FALSE};
    ASSERT_TRUE(SetConsoleCursorInfo(out(), &info));
    EXPECT_FALSE(sim_player_cursor_visible());
}

// The terminal marks a row as wrapped only where text it was sent ran past
// the row's end by itself: never for cell writes (each row piece comes with
// its own CUP), nor for stream text that ends exactly at the row's end (the
// console sends CR LF after it). The console marks all three.
TEST_F(TerminalTest, OnlyTextThatWrappedInTheTerminalMarksItsRow) {
    struct mark_case {
        const char* name;
        bool stream;
        std::string text;
        bool console_marks;
        bool terminal_marks;
    };
    const mark_case cases[] = {
        {"cells through the last column", false, "abcdefgh", true, false},
        {"stream text ending at the row's end", true, "abcdefgh", true, false},
        {"stream text running on", true, "abcdefghij", true, true},
    };
    for (const mark_case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(8, 4);
        ASSERT_TRUE(SetConsoleMode(out(), ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT));
        if (c.stream)
            stream(c.text);
        else
            write_text(0, 0, c.text);
        EXPECT_EQ(sim_row_wrapped(0), c.console_marks);
        EXPECT_EQ(sim_terminal_row_wrapped(0), c.terminal_marks);
    }
}

// In virtual terminal mode the console passes stream text on as it is: the
// terminal waits in the last column (a delayed wrap), and a cell write in
// between, which saves and restores the cursor, keeps that wait; the next
// character then wraps and marks the row.
TEST_F(TerminalTest, ACellWriteKeepsTheTerminalsDelayedWrap) {
    fresh(8, 4);
    ASSERT_TRUE(SetConsoleMode(out(), 0x7));
    stream("abcdefgh");
    write_text(0, 3, "xy");
    stream("i");
    EXPECT_EQ(trimmed(sim_player_screen()), (rows{"abcdefgh", "i", "", "xy"}));
    EXPECT_TRUE(sim_terminal_row_wrapped(0));
}

// The player resizes: Windows Terminal lays its own text out again, joining
// only the rows it marked itself; the console joins the rows its cell
// writes ran through. Both keep the cursor on its character.
TEST_F(TerminalTest, AResizeJoinsOnlyWhatTheTerminalWrapped) {
    fresh(8, 4);
    write_text(0, 0, "abcdefgh");
    write_text(0, 1, "ij");
    ASSERT_TRUE(SetConsoleCursorPosition(out(), COORD{2, 1}));
    sim_player_resizes(12, 4);
    EXPECT_EQ(trimmed(sim_player_screen()), (rows{"abcdefgh", "ij", "", ""}));
    EXPECT_EQ(sim_player_cursor().X, 2);
    EXPECT_EQ(sim_player_cursor().Y, 1);
    EXPECT_EQ(trimmed(sim_window_rows()), (rows{"abcdefghij", "", "", ""}));
    EXPECT_EQ(sim_cursor().X, 10);
    EXPECT_EQ(sim_cursor().Y, 0);
    // Narrower: each row is split on its own, the parts marked; wider again,
    // the parts join.
    sim_player_resizes(5, 4);
    EXPECT_EQ(trimmed(sim_player_screen()), (rows{"abcde", "fgh", "ij", ""}));
    EXPECT_TRUE(sim_terminal_row_wrapped(0));
    EXPECT_FALSE(sim_terminal_row_wrapped(1));
    sim_player_resizes(8, 4);
    EXPECT_EQ(trimmed(sim_player_screen()), (rows{"abcdefgh", "ij", "", ""}));
    EXPECT_EQ(sim_player_cursor().X, 2);
    EXPECT_EQ(sim_player_cursor().Y, 1);
}

// Where the viewport goes (UserResize): shorter, it keeps the last text and
// the cursor in view, the rows above going into the scrollback; taller, the
// scrollback does not come back (the viewport's top row stays); narrower, the
// old top row's text starts the viewport unless the text below needs it
// lower.
TEST_F(TerminalTest, TheViewportStaysAtTheBottomOfTheText) {
    fresh(10, 5);
    for (int y = 0; y < 4; y++) write_text(0, y, std::string(1, static_cast<char>('A' + y)) + "-row");
    ASSERT_TRUE(SetConsoleCursorPosition(out(), COORD{5, 3}));
    sim_player_resizes(10, 2);
    EXPECT_EQ(trimmed(sim_player_screen()), (rows{"C-row", "D-row"}));
    EXPECT_EQ(sim_terminal_top(), 2);
    EXPECT_EQ(trimmed(sim_terminal_rows()), (rows{"A-row", "B-row", "C-row", "D-row"}));
    EXPECT_EQ(sim_player_cursor().Y, 1);
    sim_player_resizes(10, 6);
    EXPECT_EQ(trimmed(sim_player_screen()), (rows{"C-row", "D-row", "", "", "", ""}));
    EXPECT_EQ(sim_player_cursor().Y, 1);
    sim_player_resizes(3, 6);
    EXPECT_EQ(trimmed(sim_player_screen()), (rows{"C-r", "ow", "D-r", "ow", "", ""}));
    EXPECT_EQ(sim_player_cursor().X, 2);
    EXPECT_EQ(sim_player_cursor().Y, 3);
}

// The console scrolls its buffer with ScrollConsoleScreenBufferA, which
// reaches the terminal as a rectangle copy: the top row is lost, not kept
// in the scrollback. Stream output's line feed at the bottom moves the
// terminal's viewport down instead, its top row going into the scrollback.
TEST_F(TerminalTest, AScrollLosesTheTopRowALineFeedKeepsIt) {
    fresh(6, 3);
    for (int y = 0; y < 3; y++) write_text(0, y, std::string(1, static_cast<char>('a' + y)));
    const SMALL_RECT source{0, 1, 5, 2};
    const CHAR_INFO fill = cell(' ', 7);
    ASSERT_TRUE(ScrollConsoleScreenBufferA(out(), &source, nullptr, COORD{0, 0}, &fill));
    EXPECT_EQ(trimmed(sim_terminal_rows()), (rows{"b", "c", ""}));
    ASSERT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 2}));
    ASSERT_TRUE(SetConsoleMode(out(), ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT));
    stream("d\ne");
    EXPECT_EQ(trimmed(sim_terminal_rows()), (rows{"b", "c", "d", "e"}));
    EXPECT_EQ(trimmed(sim_player_screen()), (rows{"c", "d", "e"}));
    EXPECT_EQ(sim_terminal_top(), 1);
}

// A console window's player sees the window's part of the buffer.
TEST_F(TerminalTest, AConsoleWindowsPlayerSeesTheWindow) {
    sim_use_host(sim_host::conhost);
    sim_reset(6, 10, 3);
    sim_put_text(0, 4, "abc");
    sim_set_window(3, 5);
    sim_set_cursor(2, 4);
    EXPECT_EQ(trimmed(sim_player_screen()), (rows{"", "abc", ""}));
    EXPECT_EQ(sim_player_cursor().X, 2);
    EXPECT_EQ(sim_player_cursor().Y, 1);
    EXPECT_TRUE(sim_terminal_received().empty());
}

}  // namespace
