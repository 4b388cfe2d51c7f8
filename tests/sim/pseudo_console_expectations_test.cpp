// Windows Terminal's pseudo console (sim_host::pseudo_console) held to what
// Microsoft's own tests expect of the console host of Windows Terminal's
// release v1.24.11911.0 (microsoft/terminal, tag v1.24.11911.0), as a program
// on the console's side sees it: the calls' results and the buffer's cells,
// window and cursor, not the sequences the console sends the terminal.
//
// Each check takes the arguments and the expected values of one Microsoft
// test and is named after it: suite after the test class, test after the
// method. A test written with a W function and plain ASCII text is checked
// through the matching A function. The sources:
// - src/host/ut_host/VtIoTests.cpp at the tag (the same file today): the
//   console's API calls in a pseudo console of 8 x 4 cells, each test
//   comparing the sequences sent; where those say which cells changed, how,
//   and where the cursor went, the check looks at the cells and the cursor.
// - src/cascadia/UnitTests_TerminalCore/ConptyRoundtripTests.cpp, removed
//   with the console's old renderer (PR #17510, 2024): its tests that resize
//   the pseudo console (ConhostInternalGetSet::ResizeWindow) and whose
//   console-side code reads the same at the tag (ResizeWindow,
//   SetConsoleScreenBufferInfoExImpl, SetViewportSize, ResizeWithReflow,
//   TextBuffer::Reflow; they differ only in what they repaint, and ResizeWindow
//   now asks for a window moved down to the cursor, which SetViewport moves
//   back inside a buffer that is the window). Their console is 80 x 32; the
//   checks look at its buffer, not at the terminal's.
// Then the rules read from the release's source for the paths a program
// takes, each a check named after the function it was read from (the table
// of rules in platform/host/sim_hosts.cpp names the same).
//
// Scanned: the 15 test methods of VtIoTests and the 6 of
// ConptyRoundtripTests' 46 that resize the pseudo console (the other 40 are
// about the sequences and the terminal's own buffer: the terminal's side).
// Applied, each one check here: 11 methods (9 of VtIoTests, 2 of
// ConptyRoundtripTests). Their expectations (VERIFY statements, a
// TestUtils::Verify... call counted as one): 79, of which 52 are checked
// here: 33 of VtIoTests' 38 (the 5 others are for a client that is
// PowerShell or cmd, or for wide characters), 11 of TestResizeHeight's 30
// (14 look at the terminal's buffer and view, 3 fetch the test's data, 2 at
// its rendering), 8 of ResizeInitializeBufferWithDefaultAttrs' 11 (3 at its
// rendering; the 7 on cells are made on the terminal's buffer as well). All
// 11 pass, and the 6 checks of the source's rules.
//
// Left out, by group, with why (10):
// - Calls the simulation lacks: VtIoTests SetConsoleTitleW (titles),
//   SetConsoleTextAttribute (its only expectation is the colour sequence sent),
//   WriteConsoleOutputAttribute, WriteConsoleOutputCharacterW.
// - Wide characters: VtIoTests FillConsoleOutputAttributeWide.
// - Screen buffers other than the one: VtIoTests SetConsoleActiveScreenBuffer.
// - Console code changed before the release: ConptyRoundtripTests
//   ResizeRepaintVimExeBuffer expects stream output that fills a row's last
//   column to mark the row at once; since PR #18899 (2025, in the release) the
//   mark comes only when text runs past the row's end.
// - No expectation but that nothing crashes, through paths the simulation
//   lacks: ConptyRoundtripTests TestResizeWithCookedRead (a cooked read),
//   AltBufferResizeCrash (the alternate buffer, resized by a sequence).
// - Shell integration marks set by sequences: ConptyRoundtripTests
//   ReflowPromptRegions.
// Within the applied checks, left out: the sequences themselves, the calls
// that only a PowerShell client (FillConsoleOutput*'s Clear-Host shim) or a
// cmd client (ScrollConsoleScreenBuffer's cls shim) takes, and a fill with a
// wide character.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim_console.h"

namespace {

const WORD foreground_blue = 0x1;
const WORD foreground_red = 0x4;
const WORD background_green = 0x20;
// VtIoTests' two colours.
const WORD red = foreground_red | background_green;
const WORD blu = foreground_blue | background_green;
const DWORD enable_lvb_grid_worldwide = 0x0010;
const DWORD disable_newline_auto_return = 0x0008;

class pseudo_console : public ::testing::Test {
protected:
    void SetUp() override { sim_use_host(sim_host::pseudo_console); }
    void TearDown() override {
        sim_use_host(sim_host::wine8);
        sim_reset();
    }
};

// One fixture per Microsoft test class or source, so that each check
// carries its name.
using VtIoTests = pseudo_console;
using ConptyRoundtripTests = pseudo_console;
using ConhostInternalGetSet = pseudo_console;
using TextBuffer = pseudo_console;
using Output = pseudo_console;
using SrvInit = pseudo_console;
using ApiRoutines = pseudo_console;

HANDLE out() { return GetStdHandle(STD_OUTPUT_HANDLE); }
HANDLE in() { return GetStdHandle(STD_INPUT_HANDLE); }

COORD at(int x, int y) { return COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}; }

CONSOLE_SCREEN_BUFFER_INFO info() {
    CONSOLE_SCREEN_BUFFER_INFO i;
    std::memset(&i, 0, sizeof i);
    EXPECT_TRUE(GetConsoleScreenBufferInfo(out(), &i));
    return i;
}

::testing::AssertionResult cursor_at(int x, int y) {
    const COORD c = info().dwCursorPosition;
    if (c.X == x && c.Y == y) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "cursor expected at " << x << "," << y << ", saw " << c.X << "," << c.Y;
}

// The buffer is the window: srWindow covers it whole, `width` x `height`.
::testing::AssertionResult buffer_and_window_are(int width, int height) {
    const CONSOLE_SCREEN_BUFFER_INFO i = info();
    const SMALL_RECT w = i.srWindow;
    if (i.dwSize.X == width && i.dwSize.Y == height && w.Left == 0 && w.Top == 0 && w.Right == width - 1 &&
        w.Bottom == height - 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected a buffer of " << width << "x" << height << " shown whole, saw " << i.dwSize.X << "x"
           << i.dwSize.Y << " with the window " << w.Left << "," << w.Top << ".." << w.Right << ","
           << w.Bottom;
}

// Stream output as a program writes it.
void write_text(const std::string& text) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(out(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    ASSERT_EQ(written, text.size());
}

CHAR_INFO char_info(char ch, WORD attribute) {
    CHAR_INFO c;
    std::memset(&c, 0, sizeof c);
    c.Char.AsciiChar = ch;
    c.Attributes = attribute;
    return c;
}

// One row of cells at (x, y), with WriteConsoleOutputA; the region written.
SMALL_RECT write_cells(int x, int y, const std::vector<CHAR_INFO>& cells) {
    SMALL_RECT region{static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x + cells.size() - 1),
                      static_cast<SHORT>(y)};
    EXPECT_TRUE(
        WriteConsoleOutputA(out(), cells.data(), at(static_cast<int>(cells.size()), 1), at(0, 0), &region));
    return region;
}

// A row of a picture: its characters, and under each its colour as a letter:
// 'r' and 'b' for VtIoTests' red and blue, '.' for attribute 7, '?' else.
struct picture_row {
    std::string chars;
    std::string colours;
};

char colour_letter(WORD attribute) {
    if (attribute == red) return 'r';
    if (attribute == blu) return 'b';
    if (attribute == 7) return '.';
    return '?';
}

WORD colour_of(char letter) { return letter == 'r' ? red : letter == 'b' ? blu : 7; }

// Every row of the buffer as a picture row.
std::vector<picture_row> picture() {
    const CONSOLE_SCREEN_BUFFER_INFO i = info();
    std::vector<picture_row> rows;
    for (int y = 0; y < i.dwSize.Y; y++) {
        std::string chars(static_cast<size_t>(i.dwSize.X), '\0');
        std::vector<WORD> attributes(static_cast<size_t>(i.dwSize.X));
        DWORD read = 0;
        EXPECT_TRUE(
            ReadConsoleOutputCharacterA(out(), &chars[0], static_cast<DWORD>(chars.size()), at(0, y), &read));
        EXPECT_TRUE(ReadConsoleOutputAttribute(out(), attributes.data(),
                                               static_cast<DWORD>(attributes.size()), at(0, y), &read));
        picture_row row{chars, ""};
        for (WORD a : attributes) row.colours += colour_letter(a);
        rows.push_back(row);
    }
    return rows;
}

::testing::AssertionResult picture_is(const std::vector<picture_row>& expected) {
    const std::vector<picture_row> seen = picture();
    if (seen.size() != expected.size())
        return ::testing::AssertionFailure()
               << "expected " << expected.size() << " rows, saw " << seen.size();
    for (size_t y = 0; y < seen.size(); y++)
        if (seen[y].chars != expected[y].chars || seen[y].colours != expected[y].colours)
            return ::testing::AssertionFailure()
                   << "row " << y << ": expected \"" << expected[y].chars << "\" coloured \""
                   << expected[y].colours << "\", saw \"" << seen[y].chars << "\" coloured \""
                   << seen[y].colours << "\"";
    return ::testing::AssertionSuccess();
}

// VtIoTests' console: 8 x 4 cells, the buffer its window. Its screen buffer
// is made as a console window's is (processed output and wrap, 0x3); a
// pseudo console starts with virtual terminal processing too, set below
// where it matters.
void vtio_console() { sim_reset(8, 4, 4); }

// VtIoTests' setupInitialContents: after a reset, each row's eight letters
// in pairs of red and blue, then the cursor home in the default colours.
const std::vector<picture_row> initial_contents = {
    {"ABabCDcd", "rrbbrrbb"},
    {"EFefGHgh", "rrbbrrbb"},
    {"ijIJklKL", "bbrrbbrr"},
    {"mnMNopOP", "bbrrbbrr"},
};

// VtIoTests' resetContents: every cell blank in the default colours.
const std::vector<picture_row> blank_contents = {
    {"        ", "........"},
    {"        ", "........"},
    {"        ", "........"},
    {"        ", "........"},
};

void setup_initial_contents() {
    vtio_console();
    for (size_t y = 0; y < initial_contents.size(); y++) {
        std::vector<CHAR_INFO> cells;
        for (size_t x = 0; x < 8; x++)
            cells.push_back(
                char_info(initial_contents[y].chars[x], colour_of(initial_contents[y].colours[x])));
        write_cells(0, static_cast<int>(y), cells);
    }
    ASSERT_TRUE(SetConsoleCursorPosition(out(), at(0, 0)));
}

// ---------------------------------------------------------------------------
// src/host/ut_host/VtIoTests.cpp
// ---------------------------------------------------------------------------

// VtIoTests::SetConsoleCursorPosition: four positions, each taken; the
// cursor is where the sequences put the terminal's (rows and columns counted
// from 1 there).
TEST_F(VtIoTests, SetConsoleCursorPosition) {
    vtio_console();
    const COORD positions[] = {at(2, 3), at(0, 0), at(7, 3), at(3, 2)};
    for (const COORD& p : positions) {
        EXPECT_TRUE(SetConsoleCursorPosition(out(), p));
        EXPECT_TRUE(cursor_at(p.X, p.Y));
        EXPECT_TRUE(buffer_and_window_are(8, 4)) << "the window does not move";
    }
}

// VtIoTests::SetConsoleOutputMode: from mode 0, four modes taken (the
// sequences say whether wrap at the end of a row changed).
TEST_F(VtIoTests, SetConsoleOutputMode) {
    vtio_console();
    ASSERT_TRUE(SetConsoleMode(out(), 0));
    const DWORD modes[] = {
        ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
            disable_newline_auto_return | enable_lvb_grid_worldwide,
        ENABLE_PROCESSED_OUTPUT | disable_newline_auto_return | enable_lvb_grid_worldwide,
        0,
        ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | disable_newline_auto_return |
            enable_lvb_grid_worldwide,
    };
    for (DWORD mode : modes) {
        EXPECT_TRUE(SetConsoleMode(out(), mode)) << mode;
        DWORD read_back = 0xFFFFFFFF;
        EXPECT_TRUE(GetConsoleMode(out(), &read_back));
        EXPECT_EQ(read_back, mode);
    }
}

// VtIoTests::SetConsoleCursorInfo: size 25 hidden, then shown.
TEST_F(VtIoTests, SetConsoleCursorInfo) {
    vtio_console();
    for (BOOL visible : {FALSE, TRUE}) {
        const CONSOLE_CURSOR_INFO set{25, visible};
        EXPECT_TRUE(SetConsoleCursorInfo(out(), &set));
        CONSOLE_CURSOR_INFO read_back{0, !visible};
        EXPECT_TRUE(GetConsoleCursorInfo(out(), &read_back));
        EXPECT_EQ(read_back.bVisible, visible);
        EXPECT_EQ(read_back.dwSize, 25u);
    }
}

// VtIoTests::WriteConsoleW, through WriteFile: nothing; eight a's, which
// fill the row and wrap at once; "a\t\r\nb", whose tab runs to the row's end
// and wraps too, so the line break leaves a blank row.
TEST_F(VtIoTests, WriteConsoleW) {
    vtio_console();
    ASSERT_TRUE(SetConsoleMode(out(), ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT));
    write_text("");
    EXPECT_TRUE(cursor_at(0, 0));
    write_text("aaaaaaaa");
    EXPECT_TRUE(cursor_at(0, 1));
    write_text("a\t\r\nb");
    EXPECT_TRUE(cursor_at(1, 3));
    EXPECT_TRUE(picture_is({{"aaaaaaaa", "........"},
                            {"a       ", "........"},
                            {"        ", "........"},
                            {"b       ", "........"}}));
}

// VtIoTests::WriteConsoleOutputW, through WriteConsoleOutputA: "ab" red and
// "AB" blue at (1, 1); the cursor stays where it was.
TEST_F(VtIoTests, WriteConsoleOutputW) {
    vtio_console();
    const SMALL_RECT region = write_cells(
        1, 1, {char_info('a', red), char_info('b', red), char_info('A', blu), char_info('B', blu)});
    EXPECT_EQ(region.Left, 1);
    EXPECT_EQ(region.Top, 1);
    EXPECT_EQ(region.Right, 4);
    EXPECT_EQ(region.Bottom, 1);
    EXPECT_TRUE(cursor_at(0, 0));
    EXPECT_TRUE(picture_is({{"        ", "........"},
                            {" abAB   ", ".rrbb..."},
                            {"        ", "........"},
                            {"        ", "........"}}));
}

// VtIoTests::FillConsoleOutputAttribute: nothing filled; red over three cells
// at a row's start, three at its end, blue over eight across two rows. Its
// PowerShell case (a whole-buffer fill in the default colours, which a
// pseudo console skips for a PowerShell client only) is left out.
TEST_F(VtIoTests, FillConsoleOutputAttribute) {
    vtio_console();
    DWORD modified = 0xFFFFFFFF;
    EXPECT_TRUE(FillConsoleOutputAttribute(out(), red, 0, at(0, 0), &modified));
    EXPECT_EQ(modified, 0u);
    EXPECT_TRUE(picture_is(blank_contents)) << "nothing filled";

    setup_initial_contents();
    EXPECT_TRUE(FillConsoleOutputAttribute(out(), red, 3, at(0, 0), &modified));
    EXPECT_EQ(modified, 3u);
    EXPECT_TRUE(FillConsoleOutputAttribute(out(), red, 3, at(5, 0), &modified));
    EXPECT_EQ(modified, 3u);
    EXPECT_TRUE(FillConsoleOutputAttribute(out(), blu, 8, at(4, 1), &modified));
    EXPECT_EQ(modified, 8u);
    EXPECT_TRUE(picture_is({{"ABabCDcd", "rrrbrrrr"},
                            {"EFefGHgh", "rrbbbbbb"},
                            {"ijIJklKL", "bbbbbbrr"},
                            {"mnMNopOP", "bbrrbbrr"}}));
    EXPECT_TRUE(cursor_at(0, 0));
}

// VtIoTests::FillConsoleOutputCharacterW, through FillConsoleOutputCharacterA:
// nothing filled; 'a' over three cells at a row's start, 'b' over three at
// its end, 'c' over eight across two rows, each cell keeping its colour. Its
// PowerShell case and its wide character are left out.
TEST_F(VtIoTests, FillConsoleOutputCharacterW) {
    vtio_console();
    DWORD modified = 0xFFFFFFFF;
    EXPECT_TRUE(FillConsoleOutputCharacterA(out(), 'a', 0, at(0, 0), &modified));
    EXPECT_EQ(modified, 0u);
    EXPECT_TRUE(picture_is(blank_contents)) << "nothing filled";

    setup_initial_contents();
    EXPECT_TRUE(FillConsoleOutputCharacterA(out(), 'a', 3, at(0, 0), &modified));
    EXPECT_TRUE(FillConsoleOutputCharacterA(out(), 'b', 3, at(5, 0), &modified));
    EXPECT_TRUE(FillConsoleOutputCharacterA(out(), 'c', 8, at(4, 1), &modified));
    EXPECT_TRUE(picture_is({{"aaabCbbb", "rrbbrrbb"},
                            {"EFefcccc", "rrbbrrbb"},
                            {"ccccklKL", "bbrrbbrr"},
                            {"mnMNopOP", "bbrrbbrr"}}));
}

// VtIoTests::ScrollConsoleScreenBufferW and ScrollConsoleScreenBufferW_DECCRA
// (the same calls with a terminal that copies rectangles itself: only the
// sequences differ), through ScrollConsoleScreenBufferA. Two scrolls of
// nothing; a 2 x 2 source moved off the buffer, which clears it; then, from
// the initial contents, four scrolls, each picture taken from the cells its
// sequences rewrite, and the whole buffer after the last. The case of cmd's
// cls (a whole-buffer scroll upwards, sent as a clear for a cmd client only)
// is left out.
void scroll_console_screen_buffer() {
    const auto scroll = [](SMALL_RECT source, COORD to, const SMALL_RECT* clip, char ch, WORD attribute) {
        const CHAR_INFO fill = char_info(ch, attribute);
        EXPECT_TRUE(ScrollConsoleScreenBufferA(out(), &source, clip, to, &fill));
    };
    setup_initial_contents();
    scroll({0, 0, -1, -1}, at(0, 0), nullptr, ' ', 0);
    scroll({-10, -10, -9, -9}, at(0, 0), nullptr, ' ', 0);
    EXPECT_TRUE(picture_is(initial_contents)) << "nothing to scroll";
    scroll({0, 0, 1, 1}, at(10, 10), nullptr, ' ', red);
    EXPECT_TRUE(picture_is({{"  abCDcd", "rrbbrrbb"},
                            {"  efGHgh", "rrbbrrbb"},
                            {"ijIJklKL", "bbrrbbrr"},
                            {"mnMNopOP", "bbrrbbrr"}}));

    setup_initial_contents();
    scroll({1, 0, 2, 1}, at(5, 2), nullptr, 'Z', red);
    EXPECT_TRUE(picture_is({{"AZZbCDcd", "rrrbrrbb"},
                            {"EZZfGHgh", "rrrbrrbb"},
                            {"ijIJkBaL", "bbrrbrbr"},
                            {"mnMNoFeP", "bbrrbrbr"}}));
    const SMALL_RECT clip1{1, 1, 6, 3};
    scroll({0, 1, 2, 2}, at(6, 2), &clip1, 'z', blu);
    EXPECT_TRUE(picture_is({{"AZZbCDcd", "rrrbrrbb"},
                            {"EzzfGHgh", "rbbbrrbb"},
                            {"izzJkBEL", "bbbrbrrr"},
                            {"mnMNoFiP", "bbrrbrbr"}}));
    scroll({7, 0, 8, 1}, at(4, 2), nullptr, 'Y', red);
    EXPECT_TRUE(picture_is({{"AZZbCDcY", "rrrbrrbr"},
                            {"EzzfGHgY", "rbbbrrbr"},
                            {"izzJdBEL", "bbbrbrrr"},
                            {"mnMNhFiP", "bbrrbrbr"}}));
    const SMALL_RECT clip2{3, -1, 7, 9};
    scroll({-1, 0, 4, 3}, at(3, 1), &clip2, 'y', blu);
    const std::vector<picture_row> expected_contents = {
        {"AZZyyDcY", "rrrbbrbr"},
        {"EzzyAZZb", "rbbbrrrb"},
        {"izzyEzzf", "bbbbrbbb"},
        {"mnMyizzJ", "bbrbbbbr"},
    };
    EXPECT_TRUE(picture_is(expected_contents));
}

TEST_F(VtIoTests, ScrollConsoleScreenBufferW) { scroll_console_screen_buffer(); }

TEST_F(VtIoTests, ScrollConsoleScreenBufferW_DECCRA) { scroll_console_screen_buffer(); }

// ---------------------------------------------------------------------------
// ConptyRoundtripTests.cpp (removed in PR #17510), the console's side
// ---------------------------------------------------------------------------

// ConptyRoundtripTests' console: 80 x 32, the buffer its window.
const int terminal_view_width = 80;
const int terminal_view_height = 32;

// ConptyRoundtripTests::TestResizeHeight (dx in -1, 0, 1; dy in -10, -1, 0,
// 1, 10; printedRows in 1, 10, 50, 200): rows of one printable character
// each, the window at the buffer's top before and after. A terminal made
// shorter by dy moves the rows up by as many, the oldest lost; a taller one
// adds blank rows below.
TEST_F(ConptyRoundtripTests, TestResizeHeight) {
    for (int dx : {-1, 0, 1}) {
        for (int dy : {-10, -1, 0, 1, 10}) {
            for (int printed_rows : {1, 10, 50, 200}) {
                SCOPED_TRACE("dx " + std::to_string(dx) + ", dy " + std::to_string(dy) + ", printedRows " +
                             std::to_string(printed_rows));
                sim_reset(terminal_view_width, terminal_view_height);
                EXPECT_TRUE(buffer_and_window_are(terminal_view_width, terminal_view_height));
                for (int i = 0; i < printed_rows; i++)
                    write_text(std::string(1, static_cast<char>(i % 93 + 33)) + "\r\n");
                EXPECT_TRUE(buffer_and_window_are(terminal_view_width, terminal_view_height));
                // The rows with text, and the character of the first, as the
                // host's verification works them out.
                const auto host_data_is = [&](int resize_dy) -> ::testing::AssertionResult {
                    const int view_height = info().srWindow.Bottom + 1;
                    const int original_height =
                        resize_dy < 0 ? terminal_view_height + resize_dy : terminal_view_height;
                    const int rows_with_text = std::min(original_height - 1, printed_rows);
                    const int first =
                        printed_rows > terminal_view_height ? printed_rows - original_height + 1 : 0;
                    int row = 0;
                    for (; row < rows_with_text; row++) {
                        char two[2] = {0, 0};
                        DWORD read = 0;
                        ReadConsoleOutputCharacterA(out(), two, 2, at(0, row), &read);
                        const char expected = static_cast<char>((first + row) % 93 + 33);
                        if (two[0] != expected || two[1] != ' ')
                            return ::testing::AssertionFailure()
                                   << "row " << row << ": expected \"" << expected << " \", saw \"" << two[0]
                                   << two[1] << "\"";
                    }
                    for (; row < view_height; row++) {
                        char one = 0;
                        DWORD read = 0;
                        ReadConsoleOutputCharacterA(out(), &one, 1, at(0, row), &read);
                        if (one != ' ') return ::testing::AssertionFailure() << "row " << row << " not blank";
                    }
                    return ::testing::AssertionSuccess();
                };
                EXPECT_TRUE(host_data_is(0)) << "before the resize";
                sim_player_resizes(terminal_view_width + dx, terminal_view_height + dy);
                EXPECT_TRUE(buffer_and_window_are(terminal_view_width + dx, terminal_view_height + dy));
                EXPECT_TRUE(host_data_is(dy)) << "after the resize";
            }
        }
    }
}

// ConptyRoundtripTests::ResizeInitializeBufferWithDefaultAttrs (dx, dy in -1,
// 0, 1 but not both 0; leaveTrailingChar false and true): three rows of
// "# #", the first two cells default-on-green, then the current colours left
// default-on-green (and, with leaveTrailingChar, one more '#' on row 3). The
// rest of every row, and every other row, is in the default colours before
// and after the resize: a resize does not fill the buffer with the current
// colours; no row is marked, so none is joined to the next.
TEST_F(ConptyRoundtripTests, ResizeInitializeBufferWithDefaultAttrs) {
    const WORD green = 7 | background_green;
    for (int dx : {-1, 0, 1}) {
        for (int dy : {-1, 0, 1}) {
            if (dx == 0 && dy == 0) continue;
            for (bool leave_trailing_char : {false, true}) {
                SCOPED_TRACE("dx " + std::to_string(dx) + ", dy " + std::to_string(dy) +
                             (leave_trailing_char ? ", a trailing '#'" : ""));
                sim_reset(terminal_view_width, terminal_view_height);
                for (int i = 0; i < 3; i++) {
                    sim_set_attribute(green);
                    write_text("# ");
                    sim_set_attribute(7);
                    write_text("#\r\n");
                }
                sim_set_attribute(green);
                if (leave_trailing_char) write_text("#");
                for (bool after : {false, true}) {
                    SCOPED_TRACE(after ? "after the resize" : "before the resize");
                    const CONSOLE_SCREEN_BUFFER_INFO i = info();
                    for (int row = 0; row < i.dwSize.Y; row++) {
                        std::string chars(static_cast<size_t>(i.dwSize.X), ' ');
                        std::vector<WORD> colours(static_cast<size_t>(i.dwSize.X), 7);
                        if (row < 3) {
                            chars.replace(0, 3, "# #");
                            colours[0] = colours[1] = green;
                        } else if (leave_trailing_char && row == 3) {
                            chars[0] = '#';
                            colours[0] = green;
                        }
                        std::string seen(chars.size(), '\0');
                        std::vector<WORD> seen_colours(chars.size());
                        DWORD read = 0;
                        EXPECT_TRUE(ReadConsoleOutputCharacterA(
                            out(), &seen[0], static_cast<DWORD>(seen.size()), at(0, row), &read));
                        EXPECT_TRUE(ReadConsoleOutputAttribute(
                            out(), seen_colours.data(), static_cast<DWORD>(seen.size()), at(0, row), &read));
                        EXPECT_EQ(seen, chars) << "row " << row;
                        EXPECT_EQ(seen_colours, colours) << "row " << row;
                    }
                    if (!after) sim_player_resizes(terminal_view_width + dx, terminal_view_height + dy);
                }
                EXPECT_TRUE(buffer_and_window_are(terminal_view_width + dx, terminal_view_height + dy));
                EXPECT_EQ(info().wAttributes, green) << "the current colours are kept";
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The release's source, read for the paths a program takes
// ---------------------------------------------------------------------------

// The records queued, a WINDOW_BUFFER_SIZE_EVENT as its buffer size "WxH",
// any other as "other", joined by spaces.
std::string queued_events() {
    std::vector<INPUT_RECORD> records(64);
    DWORD n = 0;
    EXPECT_TRUE(PeekConsoleInputA(in(), records.data(), static_cast<DWORD>(records.size()), &n));
    std::string events;
    for (DWORD i = 0; i < n; i++) {
        if (!events.empty()) events += ' ';
        if (records[i].EventType != WINDOW_BUFFER_SIZE_EVENT) {
            events += "other";
            continue;
        }
        events += std::to_string(records[i].Event.WindowBufferSizeEvent.dwSize.X) + "x" +
                  std::to_string(records[i].Event.WindowBufferSizeEvent.dwSize.Y);
    }
    return events;
}

// The buffer's rows without their trailing blanks.
std::vector<std::string> text_rows() {
    const CONSOLE_SCREEN_BUFFER_INFO i = info();
    std::vector<std::string> rows;
    for (int y = 0; y < i.dwSize.Y; y++) {
        std::string row(static_cast<size_t>(i.dwSize.X), ' ');
        DWORD read = 0;
        EXPECT_TRUE(
            ReadConsoleOutputCharacterA(out(), &row[0], static_cast<DWORD>(row.size()), at(0, y), &read));
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

// outputStream.cpp ConhostInternalGetSet::ResizeWindow, the terminal resized
// to columns x rows: the buffer takes the new width and, only where that is
// taller, the new height (SetConsoleScreenBufferInfoExImpl), then the
// window's size, which resizes a pseudo console's buffer again
// (SCREEN_INFORMATION::SetViewportSize); each change of the buffer's size
// queues its event (ResizeScreenBuffer); the window asked for, moved down to
// an old cursor row below the new height, is moved back inside
// (SetConsoleWindowInfoImpl, SetViewport): the buffer is the window.
TEST_F(ConhostInternalGetSet, ResizeWindow) {
    const struct {
        int columns, rows;
        const char* events;
    } cases[] = {
        {6, 4, "6x4"},      // narrower
        {12, 4, "12x4"},    // wider
        {10, 6, "10x6"},    // taller
        {10, 2, "10x2"},    // shorter
        {6, 2, "6x4 6x2"},  // narrower and shorter: the width first, at the old height
        {12, 6, "12x6"},    // wider and taller: both at once
        {10, 4, ""},        // the same size: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        sim_reset(10, 4);
        write_text("a\r\nb\r\nc\r\nd");  // the cursor on the last row, after 'd'
        sim_player_resizes(c.columns, c.rows);
        EXPECT_EQ(queued_events(), c.events);
        EXPECT_TRUE(buffer_and_window_are(c.columns, c.rows));
        EXPECT_TRUE(cursor_at(1, c.rows < 4 ? c.rows - 1 : 3)) << "the cursor stays after 'd'";
    }
}

// textBuffer.cpp TextBuffer::Reflow, the pseudo console's buffer laid out
// again (ResizeWithReflow): the rows are copied into a ring of the new
// height, down to the lower of the last text and the cursor's row; the
// oldest are lost first; only text more than the new height below the
// cursor is cut (the copy stopping in a row without a mark turns the ring one
// row too far, the cursor's row coming out last); the cursor stays on its
// cell; the rows after the text keep their colours ("color 2f").
TEST_F(TextBuffer, Reflow) {
    struct cell_row {
        int y;
        const char* text;
    };
    const struct {
        const char* name;
        int width, height;
        std::vector<cell_row> rows;  // written as cells from column 0
        int cursor_x, cursor_y;
        int columns, rows_after;
        std::vector<std::string> expected;
        int expected_x, expected_y;
    } cases[] = {
        {"a line typed, the cursor moved back into it, made narrower: the line stays whole",
         6,
         3,
         {{0, "menu"}, {1, "abcdef"}, {2, "gh"}},
         2,
         1,
         3,
         3,
         {"abc", "def", "gh"},
         2,
         0},
        {"made shorter with the cursor on the top row: what no longer fits below it is cut",
         4,
         3,
         {{0, "ab"}, {1, "c"}, {2, "d"}},
         0,
         0,
         4,
         2,
         {"ab", "c"},
         0,
         0},
        {"made shorter with the cursor on the last row: the oldest rows are lost",
         4,
         3,
         {{0, "ab"}, {1, "c"}, {2, "d"}},
         1,
         2,
         4,
         2,
         {"c", "d"},
         1,
         1},
        {"text more than the height below the cursor, cut inside a row without a mark",
         4,
         3,
         {{0, "ab"}, {1, "c"}, {2, "def"}},
         0,
         0,
         2,
         3,
         {"c", "de", "ab"},
         0,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_reset(c.width, c.height);
        for (const cell_row& r : c.rows) {
            std::vector<CHAR_INFO> cells;
            for (const char* p = r.text; *p != '\0'; p++) cells.push_back(char_info(*p, 7));
            write_cells(0, r.y, cells);
        }
        ASSERT_TRUE(SetConsoleCursorPosition(out(), at(c.cursor_x, c.cursor_y)));
        sim_player_resizes(c.columns, c.rows_after);
        EXPECT_EQ(text_rows(), c.expected);
        EXPECT_TRUE(cursor_at(c.expected_x, c.expected_y));
    }

    // The colours below the text: every cell 0x2F, as cmd's "color 2f" leaves
    // them, the current colours another.
    sim_reset(6, 4);
    DWORD n = 0;
    ASSERT_TRUE(FillConsoleOutputAttribute(out(), 0x2F, 6 * 4, at(0, 0), &n));
    write_cells(0, 0, {char_info('a', 0x2F)});
    sim_set_attribute(0x4C);
    sim_player_resizes(8, 4);
    for (int y = 1; y < 4; y++) {
        std::vector<WORD> colours(8);
        ASSERT_TRUE(ReadConsoleOutputAttribute(out(), colours.data(), 8, at(0, y), &n));
        EXPECT_EQ(colours, std::vector<WORD>(8, 0x2F)) << "row " << y;
    }
}

// output.cpp ScreenBufferSizeChange: the event goes into the input buffer
// whatever the input mode, window input off too.
TEST_F(Output, ScreenBufferSizeChange) {
    sim_reset(10, 4);
    sim_set_input_mode(0x1F7 & ~ENABLE_WINDOW_INPUT);
    sim_player_resizes(8, 4);
    EXPECT_EQ(queued_events(), "8x4");
    ASSERT_TRUE(SetConsoleScreenBufferSize(out(), at(8, 6)));
    EXPECT_EQ(queued_events(), "8x4 8x6") << "SetConsoleScreenBufferSize queues it too";
}

// srvinit.cpp SetUpConsole sets the default virtual terminal level for
// every pseudo console, and a new screen buffer then starts with
// ENABLE_VIRTUAL_TERMINAL_PROCESSING besides processed output and wrap
// (screenInfo.cpp, SCREEN_INFORMATION's constructor).
TEST_F(SrvInit, SetUpConsole) {
    sim_reset(10, 4);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(out(), &mode));
    EXPECT_EQ(mode, static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                                       ENABLE_VIRTUAL_TERMINAL_PROCESSING));
}

// _output.cpp ApiRoutines::FillConsoleOutputAttributeImpl, whose
// FillConsoleImpl writes a pseudo console's fills back as cell writes
// (WriteConsoleOutputWImplHelper): a fill of attributes through a row's last
// column marks the row, so a wider terminal joins it to the next row; a fill
// short of the end does not.
TEST_F(ApiRoutines, FillConsoleOutputAttributeImpl) {
    for (bool through_the_end : {true, false}) {
        SCOPED_TRACE(through_the_end ? "through the row's end" : "short of it");
        sim_reset(4, 3);
        write_cells(0, 0, {char_info('a', 7), char_info('b', 7), char_info('c', 7)});
        write_cells(0, 1, {char_info('d', 7)});
        DWORD n = 0;
        ASSERT_TRUE(FillConsoleOutputAttribute(out(), 0x1F, through_the_end ? 4 : 3, at(0, 0), &n));
        ASSERT_TRUE(SetConsoleCursorPosition(out(), at(1, 1)));
        sim_player_resizes(8, 3);
        EXPECT_EQ(text_rows(), through_the_end ? (std::vector<std::string>{"abc d", "", ""})
                                               : (std::vector<std::string>{"abc", "d", ""}));
    }
}

// getset.cpp ApiRoutines::SetConsoleWindowInfoImpl in a pseudo console: the
// buffer first takes the window's size, in one resize (one event), then the
// window is placed inside it: the whole buffer. A window of the buffer's
// size elsewhere changes nothing.
TEST_F(ApiRoutines, SetConsoleWindowInfoImpl) {
    sim_reset(10, 4);
    write_text("a\r\nb\r\nc\r\nd");
    const SMALL_RECT smaller{0, 0, 5, 1};
    ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &smaller));
    EXPECT_EQ(queued_events(), "6x2");
    EXPECT_TRUE(buffer_and_window_are(6, 2));
    EXPECT_EQ(text_rows(), (std::vector<std::string>{"c", "d"}));
    const SMALL_RECT moved{0, 1, 5, 2};
    ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &moved));
    EXPECT_TRUE(buffer_and_window_are(6, 2));
    EXPECT_EQ(queued_events(), "6x2") << "no second event";
}

}  // namespace
