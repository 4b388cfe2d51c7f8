// Windows 10's console window (sim_host::conhost_win10) held to what
// Microsoft's own console tests expect of the console host as its public
// source stood at its first release (microsoft/terminal, commit d4d59fa339,
// 2019-05-02). Each suite and check is named after the class and method it
// comes from (src/host/ft_host/API_*Tests.cpp, src/host/ut_host/*Tests.cpp);
// the arguments and the expected values are theirs, the checks are ours,
// made through the calls a program has (where their test looks at the
// host's inner state, a check looks at what a program can see of it).
//
// Their console starts as the test machine's: here a buffer of 80 x 300
// cells with a window of 80 x 25 on its top rows.
//
// Of the 200 test methods in those files, 59 expect something of the calls
// and behaviours the simulation has; each has one check below. The other
// 141 are left out, by group:
// - Fonts, titles, aliases, code pages, colour tables, policies, display
//   mode, process list, mouse buttons, the largest window size:
//   FontTests (all 7), TitleTests (2), AliasTests (1), PolicyTests (2),
//   RgbColorTests (5: the 16-colour grid needs SetConsoleTextAttribute, the
//   rest are VT), ModeTests TestGetConsoleDisplayMode and
//   TestGetConsoleProcessList, InputTests TestGetMouseButtonsValid,
//   DimensionsTests TestGetLargestConsoleWindowSize,
//   TestGetConsoleScreenBufferInfoAndEx and TestSetConsoleScreenBufferInfoEx
//   (the Ex calls), FillOutputTests WriteNarrowGlyphUnicode and
//   WriteWideGlyphUnicode (W calls), ApiRoutinesTests
//   ApiGetConsole(Original)Title(A|W) (4), FileTests TestUtf8WriteFileInvalid
//   (the UTF-8 code page).
// - Screen buffers other than the one: BufferTests
//   TestSetConsoleActiveScreenBufferInvalid, TestWritingInactiveScreenBuffer;
//   ScreenBufferTests SingleAlternateBufferCreationTest,
//   MultipleAlternateBufferCreationTest,
//   MultipleAlternateBuffersFromMainCreationTest, ResizeAltBuffer,
//   ResizeAltBufferGetScreenBufferInfo, TestAltBufferCursorState,
//   TestAltBufferVtDispatching, TestAltBufferDefaultTabStops.
// - VT sequences (output or input): ScreenBufferTests BackspaceDefaultAttrs,
//   BackspaceDefaultAttrsInPrompt,
//   DeleteCharsNearEndOfLine (and its two simple cases),
//   DontResetColorsAboveVirtualBottom, EraseAllTests,
//   ReverseResetWithDefaultBackground, ScrollUpInMargins, ScrollDownInMargins,
//   SetColorTableThreeDigits, SetDefaultsIndividuallyBothDefault,
//   SetDefaultsTogether, SetGlobalColorTable, TestAddTabStop, TestAreTabsSet,
//   TestClearTabStop, TestClearTabStops, TestGetForwardTab,
//   TestGetReverseTab, TestReverseLineFeed, VtEraseAllPersistCursor,
//   VtEraseAllPersistCursorFillColor, VtNewlinePastViewport, VtResize,
//   VtResizeComprehensive, VtScrollMarginsNewlineColor, VtSetColorTable,
//   VtSoftResetCursorPosition; TextBufferTests CopyAttrs, CopyLastAttr,
//   EmptySgrTest, TestComplexUnBold, TestMixedRgbAndLegacy(Background,
//   Brightness, Foreground, Underline), TestRepeatCharacter,
//   TestResetClearsBoldness, TestReverseReset, TestRgbEraseLine,
//   TestRgbThenBold, TestUnBold, TestUnBoldRgb; InputTests
//   TestVtInputGeneration; and the case of FileTests
//   TestWriteFileVTProcessing with both VT and processed output on.
// - DBCS and Unicode only: InputBufferTests
//   InputBufferDoesNotCoalesceFullWidthChars, ReadingDbcsCharsPadsOutputArray;
//   TextBufferTests TestDoubleBytePadFlag, TestBurrito,
//   ResizeTraditionalHighUnicodeColumnRemoval,
//   ResizeTraditionalHighUnicodeRowRemoval,
//   ResizeTraditionalRotationPreservesHighUnicode,
//   ScrollBufferRotationPreservesHighUnicode; ApiRoutinesTests
//   ApiWriteConsoleW; OutputTests BasicReadConsoleOutputWTest.
// - Calls the simulation lacks: ReadConsole and ReadFile on the console
//   (cooked and raw reads): FileTests TestReadFileBasic, TestReadFileBasicSync,
//   TestReadFileBasicEmpty, TestReadFileLine, TestReadFileLineSync,
//   TestReadFileEcho; InputTests TestReadConsolePasswordScenario,
//   RawReadUnpacksCoalsescedInputRecords, TestReadWaitOnHandle;
//   InputBufferTests StreamReadingDeCoalesces, StreamPeekingDeCoalesces;
//   ApiRoutinesTests ApiSetConsoleInputModeImplInsertCookedRead.
//   ReadConsoleOutput: OutputTests ReadConsoleOutputWOutsideBuffer,
//   ReadConsoleOutputWWithClipping, ReadConsoleOutputWNegativePositions,
//   ReadConsoleOutputWPartialUserBuffer. WriteConsoleOutputCharacter and
//   WriteConsoleOutputAttribute: OutputTests WriteConsoleOutputCharacterWRunoff,
//   WriteConsoleOutputAttributeSimpleTest,
//   WriteConsoleOutputAttributeCheckerTest.
// - Mouse wheel messages sent to the console's window: InputTests
//   TestMouse(Horiz)Wheel... (6).
// - Selection and word boundaries: ScreenBufferTests GetWordBoundary,
//   GetWordBoundaryTrimZerosOn, GetWordBoundaryTrimZerosOff; TextBufferTests
//   TestBoundaryMeasuresRegularString, TestBoundaryMeasuresFloatingString;
//   the selection case of OutputTests WinPtyWrite and the induced waits of
//   ApiRoutinesTests ApiWriteConsoleA.
// - The host's inner objects with no call that shows them: InputBufferTests
//   CanFlushAllButKeys, CanPrependEvents, CanReinitializeInputBuffer,
//   EmptyingBufferDuringReadSetsResetWaitEvent,
//   WritingToEmptyBufferSignalsWaitEvent (wait events); TextBufferTests
//   TestBufferCreate, TestBufferRowByOffset, TestCopyProperties,
//   TestInsertCharacter, TestIncrementCircularBuffer,
//   TestGetLastNonSpaceCharacter, TestWrapFlag, TestSetWrapOnCurrentRow.
// - The traditional resize (wrap text output on resize turned off), which
//   Windows' console window does not use by default and the simulation does
//   not have: TextBufferTests ResizeTraditional,
//   ScreenBufferTests ResizeTraditionalDoesntDoubleFreeAttrRows, and the
//   cases of ResizeCursorUnchanged without reflow.
// - No expectation at all (a timing): BufferTests ScrollLargeBufferPerformance.
// Within the checks, expectations left out are: the last error code
// (GetLastError), GetConsoleScreenBufferInfoEx's own fields, the
// "output suspended" flag (only a blocked WriteFile would show it),
// SetConsoleOutputCP, and attributes of VT's default colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "key_records.h"
#include "sim_console.h"

static bool operator==(const COORD& a, const COORD& b) { return a.X == b.X && a.Y == b.Y; }
static bool operator==(const SMALL_RECT& a, const SMALL_RECT& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}
static bool operator!=(const SMALL_RECT& a, const SMALL_RECT& b) { return !(a == b); }
static void PrintTo(const COORD& c, std::ostream* os) { *os << "(" << c.X << "," << c.Y << ")"; }
static void PrintTo(const SMALL_RECT& r, std::ostream* os) {
    *os << "{" << r.Left << "," << r.Top << ".." << r.Right << "," << r.Bottom << "}";
}

namespace {

// Input modes beyond win32.h's.
const DWORD insert_mode = 0x0020;
const DWORD quick_edit_mode = 0x0040;
const DWORD extended_flags = 0x0080;
const DWORD auto_position = 0x0100;

const WORD vk_pause = 0x13;
const WORD foreground_blue = 0x1;
const WORD foreground_green = 0x2;
const WORD foreground_red = 0x4;
const DWORD mouse_moved = 0x1;

class win10_console : public ::testing::Test {
protected:
    void SetUp() override {
        sim_use_host(sim_host::conhost_win10);
        sim_reset(80, 300, 25);
    }
    void TearDown() override {
        sim_use_host(sim_host::wine8);
        sim_reset();
    }
};

// One fixture per Microsoft test class, so that each check carries its name.
using CursorTests = win10_console;
using DimensionsTests = win10_console;
using ModeTests = win10_console;
using InputTests = win10_console;
using OutputTests = win10_console;
using FileTests = win10_console;
using FillOutputTests = win10_console;
using ApiRoutinesTests = win10_console;
using InputBufferTests = win10_console;
using ScreenBufferTests = win10_console;
using TextBufferTests = win10_console;

HANDLE out() { return GetStdHandle(STD_OUTPUT_HANDLE); }
HANDLE in() { return GetStdHandle(STD_INPUT_HANDLE); }

CONSOLE_SCREEN_BUFFER_INFO info() {
    CONSOLE_SCREEN_BUFFER_INFO i;
    std::memset(&i, 0, sizeof i);
    EXPECT_TRUE(GetConsoleScreenBufferInfo(out(), &i));
    return i;
}

COORD cursor() { return info().dwCursorPosition; }

COORD at(int x, int y) { return COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}; }

SMALL_RECT rect(int left, int top, int right, int bottom) {
    return SMALL_RECT{static_cast<SHORT>(left), static_cast<SHORT>(top), static_cast<SHORT>(right),
                      static_cast<SHORT>(bottom)};
}

// Stream output as a program writes it; the count it reports.
DWORD write(const std::string& text) {
    DWORD written = 0xFFFFFFFF;
    EXPECT_TRUE(WriteFile(out(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) << text;
    return written;
}

void set_output_mode(DWORD mode) { ASSERT_TRUE(SetConsoleMode(out(), mode)) << mode; }

DWORD input_mode() {
    DWORD mode = 0xFFFFFFFF;
    EXPECT_TRUE(GetConsoleMode(in(), &mode));
    return mode;
}

// `length` characters from (x, y) on, read back as a program reads them.
std::string chars_at(int x, int y, DWORD length) {
    std::string text(length, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleOutputCharacterA(out(), &text[0], length, at(x, y), &read));
    EXPECT_EQ(length, read);
    text.resize(read);
    return text;
}

CHAR_INFO cell_at(int x, int y) {
    CHAR_INFO c;
    std::memset(&c, 0, sizeof c);
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleOutputCharacterA(out(), &c.Char.AsciiChar, 1, at(x, y), &read));
    EXPECT_TRUE(ReadConsoleOutputAttribute(out(), &c.Attributes, 1, at(x, y), &read));
    return c;
}

CHAR_INFO char_info(char ch, WORD attribute) {
    CHAR_INFO c;
    std::memset(&c, 0, sizeof c);
    c.Char.AsciiChar = ch;
    c.Attributes = attribute;
    return c;
}

// Every cell of the buffer against `expected(x, y)`; the first that differs
// is reported.
template <typename F>
::testing::AssertionResult cells_are(F expected) {
    const CONSOLE_SCREEN_BUFFER_INFO i = info();
    for (int y = 0; y < i.dwSize.Y; y++) {
        for (int x = 0; x < i.dwSize.X; x++) {
            const CHAR_INFO want = expected(x, y);
            const CHAR_INFO seen = cell_at(x, y);
            if (seen.Char.AsciiChar != want.Char.AsciiChar || seen.Attributes != want.Attributes)
                return ::testing::AssertionFailure()
                       << "cell (" << x << "," << y << "): expected '" << want.Char.AsciiChar << "' in "
                       << want.Attributes << ", saw '" << seen.Char.AsciiChar << "' in " << seen.Attributes;
        }
    }
    return ::testing::AssertionSuccess();
}

INPUT_RECORD mouse_move(int x, int y) {
    INPUT_RECORD r;
    std::memset(&r, 0, sizeof r);
    r.EventType = MOUSE_EVENT;
    r.Event.MouseEvent.dwEventFlags = mouse_moved;
    r.Event.MouseEvent.dwMousePosition = at(x, y);
    return r;
}

bool same_record(const INPUT_RECORD& a, const INPUT_RECORD& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

DWORD write_input(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0xFFFFFFFF;
    EXPECT_TRUE(WriteConsoleInputA(in(), records.data(), static_cast<DWORD>(records.size()), &written));
    return written;
}

DWORD write_input(const INPUT_RECORD& record) { return write_input(std::vector<INPUT_RECORD>{record}); }

// The records queued, peeked as a program can (the simulation has no
// GetNumberOfConsoleInputEvents).
std::vector<INPUT_RECORD> queued() {
    std::vector<INPUT_RECORD> records(64);
    DWORD n = 0;
    EXPECT_TRUE(PeekConsoleInputA(in(), records.data(), static_cast<DWORD>(records.size()), &n));
    records.resize(n);
    return records;
}

// ---------------------------------------------------------------------------
// API_CursorTests.cpp
// ---------------------------------------------------------------------------

// CursorTests::TestGetSetConsoleCursorInfo
TEST_F(CursorTests, TestGetSetConsoleCursorInfo) {
    const DWORD sizes[] = {0, 1, 50, 100, 101, 0xFFFFFFFF};
    const BOOL visibilities[] = {TRUE, FALSE};
    for (DWORD size : sizes) {
        for (BOOL visible : visibilities) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", visible " << visible);
            CONSOLE_CURSOR_INFO before{0, FALSE};
            ASSERT_TRUE(GetConsoleCursorInfo(out(), &before));
            const CONSOLE_CURSOR_INFO asked{size, visible};
            const bool valid = size >= 1 && size <= 100;
            EXPECT_EQ(valid, SetConsoleCursorInfo(out(), &asked) != FALSE);
            CONSOLE_CURSOR_INFO after{0, FALSE};
            ASSERT_TRUE(GetConsoleCursorInfo(out(), &after));
            const CONSOLE_CURSOR_INFO expected = valid ? asked : before;
            EXPECT_EQ(expected.dwSize, after.dwSize);
            EXPECT_EQ(expected.bVisible, after.bVisible);
        }
    }
}

// CursorTests::TestSetConsoleCursorPosition (through its helper
// TestSetConsoleCursorPositionImpl): the corners, one past the last, and the
// largest WORD.
TEST_F(CursorTests, TestSetConsoleCursorPosition) {
    const COORD size = info().dwSize;
    struct position_case {
        int x, y;
        bool taken;
    };
    const position_case cases[] = {
        {0, 0, true}, {size.X - 1, size.Y - 1, true}, {size.X, size.Y, false}, {0xFFFF, 0xFFFF, false}};
    for (const position_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position (" << c.x << "," << c.y << ")");
        const CONSOLE_SCREEN_BUFFER_INFO before = info();
        const COORD asked = at(c.x, c.y);
        EXPECT_EQ(c.taken, SetConsoleCursorPosition(out(), asked) != FALSE);
        const CONSOLE_SCREEN_BUFFER_INFO after = info();
        EXPECT_EQ(c.taken ? asked : before.dwCursorPosition, after.dwCursorPosition);
        const SMALL_RECT w = before.srWindow;
        const bool outside = asked.X > w.Right || asked.X < w.Left || asked.Y > w.Bottom || asked.Y < w.Top;
        if (c.taken && outside)
            EXPECT_NE(before.srWindow, after.srWindow);
        else
            EXPECT_EQ(before.srWindow, after.srWindow);
    }
}

// ---------------------------------------------------------------------------
// API_DimensionsTests.cpp
// ---------------------------------------------------------------------------

// DimensionsTests::TestSetConsoleWindowInfo, absolute and relative.
TEST_F(DimensionsTests, TestSetConsoleWindowInfo) {
    for (BOOL absolute : {TRUE, FALSE}) {
        SCOPED_TRACE(absolute ? "absolute" : "relative");
        sim_reset(80, 300, 25);
        const CONSOLE_SCREEN_BUFFER_INFO start = info();
        const SMALL_RECT w = start.srWindow;
        // The rectangle as the call takes it: relative ones are moves of each edge.
        auto as_asked = [&](SMALL_RECT r) {
            if (!absolute) r = rect(r.Left - w.Left, r.Top - w.Top, r.Right - w.Right, r.Bottom - w.Bottom);
            return r;
        };
        SMALL_RECT r = as_asked(rect(w.Right, w.Bottom, w.Left, w.Top));
        EXPECT_FALSE(SetConsoleWindowInfo(out(), absolute, &r)) << "left past right, top past bottom";
        r = as_asked(rect(0, 0, start.dwMaximumWindowSize.X, start.dwMaximumWindowSize.Y));
        EXPECT_FALSE(SetConsoleWindowInfo(out(), absolute, &r)) << "one larger than the largest";
        r = as_asked(w);
        EXPECT_TRUE(SetConsoleWindowInfo(out(), absolute, &r)) << "the same window";
        EXPECT_TRUE(SetConsoleWindowInfo(out(), absolute, &r)) << "the same window again";
        const SMALL_RECT smaller = rect(w.Left + 1, w.Top + 1, w.Right - 1, w.Bottom - 1);
        r = as_asked(smaller);
        EXPECT_TRUE(SetConsoleWindowInfo(out(), absolute, &r)) << "one smaller on each side";
        EXPECT_EQ(smaller, info().srWindow);
    }
}

// DimensionsTests::TestSetConsoleScreenBufferSize, for each of its
// scaleChoices (1: width, 2: height, 3: both).
TEST_F(DimensionsTests, TestSetConsoleScreenBufferSize) {
    for (int choice : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "scaleChoices " << choice);
        sim_reset(80, 300, 25);
        const bool adjust_x = (choice & 1) != 0;
        const bool adjust_y = (choice & 2) != 0;
        const CONSOLE_SCREEN_BUFFER_INFO start = info();
        COORD size{0, 0};
        auto restrict_to = [&](int x, int y) {
            if (adjust_x) size.X = static_cast<SHORT>(x);
            if (adjust_y) size.Y = static_cast<SHORT>(y);
        };
        restrict_to(0, 0);
        EXPECT_FALSE(SetConsoleScreenBufferSize(out(), size)) << "smaller than the smallest";
        restrict_to(32767, 32767);
        if (size.X == 32767 && size.Y == 32767) {
            // The simulation would make this buffer (gigabytes) if it took
            // 32767 columns, so that is asked first on a buffer of the
            // window's height.
            const bool wide_taken = SetConsoleScreenBufferSize(out(), at(32767, 25)) != FALSE;
            sim_reset(80, 300, 25);
            if (wide_taken)
                ADD_FAILURE() << "a buffer 32767 wide was taken, so 32767 x 32767 would be too (not tried)";
            else
                EXPECT_FALSE(SetConsoleScreenBufferSize(out(), size)) << "32767 x 32767";
        } else {
            EXPECT_FALSE(SetConsoleScreenBufferSize(out(), size)) << "very, very large";
        }
        restrict_to(-32768, -32768);
        EXPECT_FALSE(SetConsoleScreenBufferSize(out(), size)) << "negative";
        EXPECT_TRUE(SetConsoleScreenBufferSize(out(), start.dwSize)) << "the same size";
        const COORD window{static_cast<SHORT>(start.srWindow.Right - start.srWindow.Left),
                           static_cast<SHORT>(start.srWindow.Bottom - start.srWindow.Top)};
        size = window;
        restrict_to(window.X - 1, window.Y - 1);
        EXPECT_FALSE(SetConsoleScreenBufferSize(out(), size)) << "smaller than the window";
        EXPECT_TRUE(SetConsoleScreenBufferSize(out(), at(window.X + 1, window.Y + 1))) << "the window's size";
    }
}

// DimensionsTests::TestZeroSizedConsoleScreenBuffers
TEST_F(DimensionsTests, TestZeroSizedConsoleScreenBuffers) {
    for (COORD size : {at(0, 0), at(0, 1), at(1, 0)})
        EXPECT_FALSE(SetConsoleScreenBufferSize(out(), size)) << size.X << " x " << size.Y;
}

// ---------------------------------------------------------------------------
// API_ModeTests.cpp
// ---------------------------------------------------------------------------

// ModeTests::TestGetConsoleModeInvalid
TEST_F(ModeTests, TestGetConsoleModeInvalid) {
    for (HANDLE h : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        DWORD mode = 0xFFFFFFFF;
        EXPECT_FALSE(GetConsoleMode(h, &mode)) << h;
        EXPECT_EQ(0xFFFFFFFFu, mode) << h;
    }
}

// ModeTests::TestSetConsoleModeInvalid
TEST_F(ModeTests, TestSetConsoleModeInvalid) {
    EXPECT_FALSE(SetConsoleMode(INVALID_HANDLE_VALUE, 0));
    EXPECT_FALSE(SetConsoleMode(nullptr, 0));
    EXPECT_FALSE(SetConsoleMode(in(), 0xFFFFFFFF)) << "unknown input flags";
    EXPECT_FALSE(SetConsoleMode(in(), ENABLE_ECHO_INPUT)) << "echo without line input";
    EXPECT_FALSE(SetConsoleMode(out(), 0xFFFFFFFF)) << "unknown output flags";
}

// ModeTests::TestConsoleModeInputScenario
TEST_F(ModeTests, TestConsoleModeInputScenario) {
    const DWORD mode = ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_WINDOW_INPUT;
    EXPECT_TRUE(SetConsoleMode(in(), mode));
    EXPECT_EQ(mode, input_mode());
}

// ModeTests::TestConsoleModeScreenBufferScenario
TEST_F(ModeTests, TestConsoleModeScreenBufferScenario) {
    for (DWORD mode : {DWORD{ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT}, DWORD{0}}) {
        EXPECT_TRUE(SetConsoleMode(out(), mode)) << mode;
        DWORD seen = 0xFFFFFFFF;
        EXPECT_TRUE(GetConsoleMode(out(), &seen));
        EXPECT_EQ(mode, seen);
    }
}

// ---------------------------------------------------------------------------
// API_InputTests.cpp
// ---------------------------------------------------------------------------

// Ten key-up records, A onwards, written at once (GenerateAndWriteInputRecords).
std::vector<INPUT_RECORD> scenario_records(int count) {
    std::vector<INPUT_RECORD> records;
    for (int i = 0; i < count; i++) records.push_back(key_up(static_cast<WORD>('A' + i), 0, 0));
    return records;
}

// InputTests::TestInputScenario: peeked whole, then read three at a time.
TEST_F(InputTests, TestInputScenario) {
    const std::vector<INPUT_RECORD> records = scenario_records(10);
    EXPECT_EQ(10u, write_input(records));
    std::vector<INPUT_RECORD> peeked = queued();
    ASSERT_EQ(10u, peeked.size());
    for (size_t i = 0; i < peeked.size(); i++)
        EXPECT_TRUE(same_record(records[i], peeked[i])) << "peeked " << i;
    const DWORD expected_reads[] = {3, 3, 3, 1};
    const size_t expected_left[] = {7, 4, 1, 0};
    size_t next = 0;
    for (int round = 0; round < 4; round++) {
        INPUT_RECORD batch[3];
        DWORD n = 0xFFFFFFFF;
        EXPECT_TRUE(ReadConsoleInputA(in(), batch, 3, &n));
        ASSERT_EQ(expected_reads[round], n) << "round " << round;
        for (DWORD i = 0; i < n; i++, next++)
            EXPECT_TRUE(same_record(records[next], batch[i])) << "record " << next;
        EXPECT_EQ(expected_left[round], queued().size()) << "round " << round;
    }
}

// InputTests::TestFlushValid
TEST_F(InputTests, TestFlushValid) {
    EXPECT_EQ(10u, write_input(scenario_records(10)));
    EXPECT_EQ(10u, queued().size());
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
    EXPECT_EQ(0u, queued().size());
}

// InputTests::TestFlushInvalid
TEST_F(InputTests, TestFlushInvalid) { EXPECT_FALSE(FlushConsoleInputBuffer(INVALID_HANDLE_VALUE)); }

// InputTests::TestPeekConsoleInvalid
TEST_F(InputTests, TestPeekConsoleInvalid) {
    DWORD n = 0xFFFFFFFF;
    EXPECT_FALSE(PeekConsoleInputA(INVALID_HANDLE_VALUE, nullptr, 0, &n));
    EXPECT_EQ(0u, n) << "count after a peek on an invalid handle";
    n = 0xFFFFFFFF;
    EXPECT_FALSE(PeekConsoleInputA(in(), nullptr, 5, &n)) << "no array for 5 records";
    EXPECT_EQ(0u, n) << "count after a peek without an array";
    EXPECT_EQ(1u, write_input(scenario_records(1)));
    EXPECT_EQ(1u, queued().size());
    INPUT_RECORD record;
    n = 0xFFFFFFFF;
    EXPECT_TRUE(PeekConsoleInputA(in(), &record, 0, &n));
    EXPECT_EQ(0u, n) << "an empty array gets nothing";
    EXPECT_EQ(1u, queued().size());
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
}

// InputTests::TestReadConsoleInvalid
TEST_F(InputTests, TestReadConsoleInvalid) {
    for (HANDLE h : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        DWORD n = 0xFFFFFFFF;
        EXPECT_FALSE(ReadConsoleInputA(h, nullptr, 0, &n)) << h;
        EXPECT_EQ(0u, n) << "count after a read on handle " << h;
    }
    EXPECT_EQ(1u, write_input(scenario_records(1)));
    EXPECT_EQ(1u, queued().size());
    DWORD n = 0xFFFFFFFF;
    EXPECT_TRUE(ReadConsoleInputA(in(), nullptr, 0, &n));
    EXPECT_EQ(0u, n);
    INPUT_RECORD record;
    n = 0xFFFFFFFF;
    EXPECT_TRUE(ReadConsoleInputA(in(), &record, 0, &n));
    EXPECT_EQ(0u, n);
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
}

// InputTests::TestWriteConsoleInvalid
TEST_F(InputTests, TestWriteConsoleInvalid) {
    DWORD n = 0xFFFFFFFF;
    EXPECT_FALSE(WriteConsoleInputA(nullptr, nullptr, 0, &n));
    EXPECT_EQ(0u, n) << "count after a write on a NULL handle";
    n = 0xFFFFFFFF;
    EXPECT_FALSE(WriteConsoleInputA(INVALID_HANDLE_VALUE, nullptr, 0, &n));
    n = 0xFFFFFFFF;
    EXPECT_TRUE(WriteConsoleInputA(in(), nullptr, 0, &n));
    EXPECT_EQ(0u, n);
    INPUT_RECORD record = key_up('A', 0, 0);
    n = 0xFFFFFFFF;
    EXPECT_TRUE(WriteConsoleInputA(in(), &record, 0, &n));
    EXPECT_EQ(0u, n);
}

// ---------------------------------------------------------------------------
// API_OutputTests.cpp. Their W tests of cell writes are made with
// WriteConsoleOutputA, which in the host converts the characters and then
// goes the same way (directio.cpp WriteConsoleOutputAImpl).
// ---------------------------------------------------------------------------

// A region of the buffer's width and half its height (plus one row), moved
// by (dx, dy), written from (0, 0) of an array of its size whose every cell
// is `value`: what the call returned and the region it reported.
struct half_write {
    BOOL result;
    SMALL_RECT asked;
    SMALL_RECT affected;
};

half_write write_half_buffer(CHAR_INFO value, int dx = 0, int dy = 0) {
    const COORD size = info().dwSize;
    const COORD dims = at(size.X, size.Y / 2 + 1);
    std::vector<CHAR_INFO> cells(static_cast<size_t>(dims.X) * dims.Y, value);
    half_write w;
    w.asked = rect(dx, dy, dx + dims.X - 1, dy + dims.Y - 1);
    w.affected = w.asked;
    w.result = WriteConsoleOutputA(out(), cells.data(), dims, at(0, 0), &w.affected);
    return w;
}

// OutputTests::BasicWriteConsoleOutputWTest and BasicWriteConsoleOutputATest:
// blanks in 0x3e over the top half, all of it reported written.
TEST_F(OutputTests, BasicWriteConsoleOutputWTest) {
    const half_write w = write_half_buffer(char_info(' ', 0x3e));
    EXPECT_TRUE(w.result);
    EXPECT_EQ(w.asked, w.affected);
}

TEST_F(OutputTests, BasicWriteConsoleOutputATest) {
    const half_write w = write_half_buffer(char_info(' ', 0x3e));
    EXPECT_TRUE(w.result);
    EXPECT_EQ(w.asked, w.affected);
}

// The set-up of the W tests below: a window of 6 x 6, a buffer of 20 x 20;
// their array is full of 'A' in 0x3e.
half_write write_moved_region(int dx, int dy) {
    const SMALL_RECT window = rect(0, 0, 5, 5);
    EXPECT_TRUE(SetConsoleWindowInfo(out(), TRUE, &window));
    EXPECT_TRUE(SetConsoleScreenBufferSize(out(), at(20, 20)));
    return write_half_buffer(char_info('A', 0x3e), dx, dy);
}

SMALL_RECT clipped_to_buffer(SMALL_RECT r) {
    const COORD size = info().dwSize;
    return rect(std::max<int>(0, r.Left), std::max<int>(0, r.Top), std::min<int>(size.X - 1, r.Right),
                std::min<int>(size.Y - 1, r.Bottom));
}

// 'A' in 0x3e inside `written`, blanks in the console's attribute elsewhere.
::testing::AssertionResult only_written(SMALL_RECT written) {
    const WORD attribute = info().wAttributes;
    return cells_are([&](int x, int y) {
        const bool inside =
            x >= written.Left && x <= written.Right && y >= written.Top && y <= written.Bottom;
        return inside ? char_info('A', 0x3e) : char_info(' ', attribute);
    });
}

// OutputTests::WriteConsoleOutputWOutsideBuffer: moved past the buffer's
// right and bottom edges, the call is done with the region as passed and
// nothing written.
TEST_F(OutputTests, WriteConsoleOutputWOutsideBuffer) {
    const half_write w = write_moved_region(20, 20);
    EXPECT_TRUE(w.result);
    EXPECT_EQ(rect(20, 20, 39, 30), w.affected);
    EXPECT_TRUE(only_written(rect(0, 0, -1, -1)));
}

// OutputTests::WriteConsoleOutputWWithClipping: moved by (5, half the
// height), clipped to the buffer.
TEST_F(OutputTests, WriteConsoleOutputWWithClipping) {
    const half_write w = write_moved_region(5, 10);
    EXPECT_TRUE(w.result);
    EXPECT_EQ(clipped_to_buffer(rect(5, 10, 24, 20)), w.affected);
    EXPECT_TRUE(only_written(w.affected));
}

// OutputTests::WriteConsoleOutputWNegativePositions: moved by (-3, -10),
// clipped; then a region wholly left of the buffer fails.
TEST_F(OutputTests, WriteConsoleOutputWNegativePositions) {
    const half_write w = write_moved_region(-3, -10);
    EXPECT_TRUE(w.result);
    EXPECT_EQ(clipped_to_buffer(rect(-3, -10, 16, 0)), w.affected);
    EXPECT_TRUE(only_written(w.affected));
    // Their last call: the left edge moved as far left of the buffer as the
    // region is wide (the array as before).
    const COORD size = info().dwSize;
    const COORD dims = at(size.X, size.Y / 2 + 1);
    std::vector<CHAR_INFO> cells(static_cast<size_t>(dims.X) * dims.Y, char_info('A', 0x3e));
    SMALL_RECT region = rect(-size.X, 0, size.X - 1, size.Y / 2);
    EXPECT_FALSE(WriteConsoleOutputA(out(), cells.data(), dims, at(0, 0), &region));
}

// OutputTests::WriteBackspaceTest: "\b", " ", "\b" in three writes act as
// "\b \b" in one.
TEST_F(OutputTests, WriteBackspaceTest) {
    EXPECT_TRUE(SetConsoleCursorPosition(out(), at(0, 0)));
    struct step {
        std::vector<std::string> writes;
        COORD after;
    };
    const step steps[] = {{{"GoodX"}, at(5, 0)},
                          {{"\b", " ", "\b"}, at(4, 0)},
                          {{"\n"}, at(0, 1)},
                          {{"badX"}, at(4, 1)},
                          {{"\b \b"}, at(3, 1)}};
    for (const step& s : steps) {
        for (const std::string& text : s.writes) write(text);
        EXPECT_EQ(s.after, cursor()) << "after writing \"" << s.writes[0] << "\""
                                     << (s.writes.size() > 1 ? "..." : "");
    }
}

// OutputTests::BasicReadConsoleOutputATest: the whole buffer filled with 'A'
// in red, each fill reporting every cell, and the top half read back (with
// ReadConsoleOutputCharacterA and ReadConsoleOutputAttribute: the simulation
// has no ReadConsoleOutputA).
TEST_F(OutputTests, BasicReadConsoleOutputATest) {
    const COORD size = info().dwSize;
    const DWORD length = static_cast<DWORD>(size.X) * size.Y;
    DWORD written = 0;
    EXPECT_TRUE(FillConsoleOutputCharacterA(out(), 'A', length, at(0, 0), &written));
    EXPECT_EQ(length, written);
    written = 0;
    EXPECT_TRUE(FillConsoleOutputAttribute(out(), foreground_red, length, at(0, 0), &written));
    EXPECT_EQ(length, written);
    const DWORD half = static_cast<DWORD>(size.X) * (size.Y / 2 + 1);
    EXPECT_EQ(std::string(half, 'A'), chars_at(0, 0, half));
    std::vector<WORD> attributes(half, 0);
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleOutputAttribute(out(), attributes.data(), half, at(0, 0), &read));
    EXPECT_EQ(half, read);
    EXPECT_EQ(std::vector<WORD>(half, foreground_red), attributes);
}

// OutputTests::WinPtyWrite, without a selection (both of its methods write
// with WriteConsoleA, the same stream output as WriteFile).
TEST_F(OutputTests, WinPtyWrite) {
    const std::string text = "1234567890567890567890567890\n";
    EXPECT_EQ(text.size(), write(text));
}

// ---------------------------------------------------------------------------
// API_FileTests.cpp
// ---------------------------------------------------------------------------

// FileTests::TestWriteFileRaw: without processed output every control
// character is a cell.
TEST_F(FileTests, TestWriteFileRaw) {
    const std::string text = "z\x7y\x8z\x9y\xaz\xdy";
    EXPECT_EQ(at(0, 0), cursor());
    set_output_mode(0);
    EXPECT_EQ(text.size(), write(text));
    EXPECT_EQ(at(static_cast<int>(text.size()), 0), cursor());
    EXPECT_EQ(text + " ", chars_at(0, 0, static_cast<DWORD>(text.size() + 1)));
}

// FileTests::TestWriteFileProcessed: bell, backspace, tab, line feed,
// carriage return and a character over the last, one after the other.
TEST_F(FileTests, TestWriteFileProcessed) {
    EXPECT_EQ(at(0, 0), cursor());
    set_output_mode(ENABLE_PROCESSED_OUTPUT);
    struct step {
        const char* text;
        COORD after;
        COORD read_from;  // -1: where the write began
        const char* read_back;
    };
    const step steps[] = {
        {"z\x7", at(1, 0), at(-1, -1), "z "},   {"yx\x8", at(2, 0), at(-1, -1), "yx "},
        {"\x9", at(8, 0), at(-1, -1), "     "}, {"\xaQ", at(1, 1), at(0, 1), "Q "},
        {"J\xd", at(0, 1), at(0, 1), "QJ "},    {"K", at(1, 1), at(-1, -1), "KJ "},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(testing::Message() << "writing \"" << s.text << "\"");
        const COORD before = cursor();
        const std::string text = s.text;
        EXPECT_EQ(text.size(), write(text));
        EXPECT_EQ(s.after, cursor());
        const COORD from = s.read_from.X < 0 ? before : s.read_from;
        EXPECT_EQ(std::string(s.read_back),
                  chars_at(from.X, from.Y, static_cast<DWORD>(std::strlen(s.read_back))));
    }
}

// FileTests::TestWriteFileWrapEOL: a character in the last column, with and
// without wrap at the end of a row.
TEST_F(FileTests, TestWriteFileWrapEOL) {
    for (bool wrap : {true, false}) {
        SCOPED_TRACE(wrap ? "wrap on" : "wrap off");
        sim_reset(80, 300, 25);
        set_output_mode(wrap ? ENABLE_WRAP_AT_EOL_OUTPUT : 0);
        EXPECT_EQ(at(0, 0), cursor());
        for (int i = 0; i < info().dwSize.X - 1; i++) write("Z");
        const COORD before = cursor();
        write("Y");
        EXPECT_EQ(wrap ? at(0, before.Y + 1) : before, cursor());
    }
}

// FileTests::TestWriteFileVTProcessing, the cases where the sequence is
// printed (VT or processed output off).
TEST_F(FileTests, TestWriteFileVTProcessing) {
    const std::string sequence = "\x1b[14m";
    for (DWORD mode : {DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING}, DWORD{ENABLE_PROCESSED_OUTPUT}, DWORD{0}}) {
        SCOPED_TRACE(testing::Message() << "output mode " << mode);
        sim_reset(80, 300, 25);
        set_output_mode(mode);
        EXPECT_EQ(at(0, 0), cursor());
        EXPECT_EQ(sequence.size(), write(sequence));
        EXPECT_EQ(at(static_cast<int>(sequence.size()), 0), cursor());
        EXPECT_EQ(sequence, chars_at(0, 0, static_cast<DWORD>(sequence.size())));
    }
}

// FileTests::TestWriteFileDisableNewlineAutoReturn: "abc" then a line feed,
// with and without the automatic return and processed output.
TEST_F(FileTests, TestWriteFileDisableNewlineAutoReturn) {
    for (bool no_return : {true, false}) {
        for (bool processed : {true, false}) {
            SCOPED_TRACE(testing::Message() << "no auto return " << no_return << ", processed " << processed);
            sim_reset(80, 300, 25);
            set_output_mode((no_return ? DISABLE_NEWLINE_AUTO_RETURN : 0) |
                            (processed ? ENABLE_PROCESSED_OUTPUT : 0));
            EXPECT_EQ(at(0, 0), cursor());
            EXPECT_EQ(3u, write("abc"));
            EXPECT_EQ(at(3, 0), cursor());
            EXPECT_EQ(1u, write("\n"));
            const COORD expected = !processed ? at(4, 0) : no_return ? at(3, 1) : at(0, 1);
            EXPECT_EQ(expected, cursor());
        }
    }
}

// FileTests::TestWriteFileSuspended: output written before a Pause, and after
// a key (Escape) that resumes it, succeeds.
TEST_F(FileTests, TestWriteFileSuspended) {
    set_output_mode(0);
    EXPECT_EQ(at(0, 0), cursor());
    EXPECT_EQ(3u, write("abc"));
    DWORD n = 0;
    INPUT_RECORD pause = key_down(vk_pause, 0, 0);
    EXPECT_TRUE(WriteConsoleInputA(in(), &pause, 1, &n));
    INPUT_RECORD escape = key_down(VK_ESCAPE, 0, 0);
    EXPECT_TRUE(WriteConsoleInputA(in(), &escape, 1, &n));
    EXPECT_EQ(3u, write("def"));
}

// ---------------------------------------------------------------------------
// API_FillOutputTests.cpp
// ---------------------------------------------------------------------------

// FillOutputTests::WriteNarrowGlyphAscii: 'a', then the box drawing
// character 0xCE of code page 437, one cell each.
TEST_F(FillOutputTests, WriteNarrowGlyphAscii) {
    for (char ch : {'a', '\xCE'}) {
        DWORD written = 0;
        EXPECT_TRUE(FillConsoleOutputCharacterA(out(), ch, 1, at(0, 0), &written)) << int(ch);
        EXPECT_EQ(1u, written) << int(ch);
    }
}

// ---------------------------------------------------------------------------
// ApiRoutinesTests.cpp: the input mode as GetConsoleMode reads it back (the
// mode without INSERT, QUICK_EDIT, AUTO_POSITION and EXTENDED_FLAGS, and,
// when any of those four was in the mode last set, EXTENDED_FLAGS with
// whichever of the other three are on).
// ---------------------------------------------------------------------------

struct input_mode_case {
    const char* test;
    DWORD before;  // set first (PrepVerifySetConsoleInputModeImpl)
    DWORD mode;
    bool taken;
    DWORD read_back;
};

const input_mode_case input_mode_cases[] = {
    {"ApiSetConsoleInputModeImplValidNonExtended", 0,
     ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT, true,
     ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT},
    {"ApiSetConsoleInputModeImplValidExtended", 0, extended_flags | quick_edit_mode | auto_position, true,
     extended_flags | quick_edit_mode | auto_position},
    {"ApiSetConsoleInputModeImplExtendedTurnOff", extended_flags | quick_edit_mode | auto_position,
     extended_flags, true, extended_flags},
    {"ApiSetConsoleInputModeImplInvalid", 0, 0x8000000, false, 0x8000000},
    {"ApiSetConsoleInputModeImplInsertNoCookedRead", 0, extended_flags | insert_mode, true,
     extended_flags | insert_mode},
    {"ApiSetConsoleInputModeImplInsertNoCookedRead", 0, extended_flags, true, extended_flags},
    {"ApiSetConsoleInputModeImplEchoOnLineOff", 0, ENABLE_ECHO_INPUT, false, ENABLE_ECHO_INPUT},
    {"ApiSetConsoleInputModeExtendedFlagBehaviors", 0, insert_mode, true, extended_flags | insert_mode},
    {"ApiSetConsoleInputModeExtendedFlagBehaviors", 0, quick_edit_mode, true,
     extended_flags | quick_edit_mode},
    {"ApiSetConsoleInputModeExtendedFlagBehaviors", 0, auto_position, true, extended_flags | auto_position},
    {"ApiSetConsoleInputModeExtendedFlagBehaviors", insert_mode | quick_edit_mode | auto_position, 0, true,
     0},
    {"ApiSetConsoleInputModeImplPSReadlineScenario", 0x1F7, 0x1E4, false, 0x1E4},
};

void check_input_mode(const char* test) {
    int found = 0;
    for (const input_mode_case& c : input_mode_cases) {
        if (std::strcmp(c.test, test) != 0) continue;
        found++;
        SCOPED_TRACE(testing::Message() << "mode " << std::hex << c.before << " then " << c.mode);
        sim_reset(80, 300, 25);
        SetConsoleMode(in(), c.before);
        EXPECT_EQ(c.taken, SetConsoleMode(in(), c.mode) != FALSE);
        EXPECT_EQ(c.read_back, input_mode()) << std::hex << "read back " << input_mode();
    }
    EXPECT_GT(found, 0) << test;
}

TEST_F(ApiRoutinesTests, ApiSetConsoleInputModeImplValidNonExtended) {
    check_input_mode("ApiSetConsoleInputModeImplValidNonExtended");
}
TEST_F(ApiRoutinesTests, ApiSetConsoleInputModeImplValidExtended) {
    check_input_mode("ApiSetConsoleInputModeImplValidExtended");
}
TEST_F(ApiRoutinesTests, ApiSetConsoleInputModeImplExtendedTurnOff) {
    check_input_mode("ApiSetConsoleInputModeImplExtendedTurnOff");
}
TEST_F(ApiRoutinesTests, ApiSetConsoleInputModeImplInvalid) {
    check_input_mode("ApiSetConsoleInputModeImplInvalid");
}
TEST_F(ApiRoutinesTests, ApiSetConsoleInputModeImplInsertNoCookedRead) {
    check_input_mode("ApiSetConsoleInputModeImplInsertNoCookedRead");
}
TEST_F(ApiRoutinesTests, ApiSetConsoleInputModeImplEchoOnLineOff) {
    check_input_mode("ApiSetConsoleInputModeImplEchoOnLineOff");
}
TEST_F(ApiRoutinesTests, ApiSetConsoleInputModeExtendedFlagBehaviors) {
    check_input_mode("ApiSetConsoleInputModeExtendedFlagBehaviors");
}
TEST_F(ApiRoutinesTests, ApiSetConsoleInputModeImplPSReadlineScenario) {
    check_input_mode("ApiSetConsoleInputModeImplPSReadlineScenario");
}

// ApiRoutinesTests::ApiScrollConsoleScreenBufferW (with
// ScrollConsoleScreenBufferA), without and with a clip rectangle, on a
// buffer of 5 x 5 full of 'Z' in green; the fill is 'A' in red.

void fill_background() {
    DWORD n = 0;
    ASSERT_TRUE(FillConsoleOutputCharacterA(out(), 'Z', 25, at(0, 0), &n));
    ASSERT_TRUE(FillConsoleOutputAttribute(out(), foreground_green, 25, at(0, 0), &n));
}

bool inside(SMALL_RECT r, int x, int y) { return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom; }

struct whole_scroll_case {
    int dx, dy;
    SMALL_RECT clip;  // used in the clipped run
    bool null_fill;   // the fill is NUL in attribute 0: blanks in the console's attribute
};

TEST_F(ApiRoutinesTests, ApiScrollConsoleScreenBufferW) {
    const CHAR_INFO background = char_info('Z', foreground_green);
    const CHAR_INFO fill = char_info('A', foreground_red);
    const whole_scroll_case cases[] = {
        {0, -2, rect(0, 0, 1, 4), false},  {0, 2, rect(0, 0, 1, 4), false},
        {-2, 0, rect(0, 0, 4, 1), false},  {2, 0, rect(0, 0, 4, 1), false},
        {2, 2, rect(1, 1, 4, 4), false},   {-2, -2, rect(0, 0, 3, 3), false},
        {0, -10, rect(0, 0, 1, 4), false}, {-10, -10, rect(0, 0, 1, 4), true},
    };
    for (bool clipped : {false, true}) {
        sim_reset(5, 5);
        const SMALL_RECT whole = rect(0, 0, 4, 4);
        for (const whole_scroll_case& c : cases) {
            SCOPED_TRACE(testing::Message() << (clipped ? "clipped" : "unclipped") << ", whole buffer to ("
                                            << c.dx << "," << c.dy << ")");
            fill_background();
            const CHAR_INFO given = c.null_fill ? char_info('\0', 0) : fill;
            EXPECT_TRUE(ScrollConsoleScreenBufferA(out(), &whole, clipped ? &c.clip : nullptr, at(c.dx, c.dy),
                                                   &given));
            const CHAR_INFO expected_fill = c.null_fill ? char_info(' ', info().wAttributes) : fill;
            // What the buffer moved by (dx, dy) still covers keeps the
            // background, as does all outside the clip; the rest is fill.
            const SMALL_RECT moved = rect(c.dx, c.dy, c.dx + 4, c.dy + 4);
            EXPECT_TRUE(cells_are([&](int x, int y) {
                const bool kept = inside(moved, x, y) || (clipped && !inside(c.clip, x, y));
                return kept ? background : expected_fill;
            }));
        }
        // A block of 'B' in blue at (1,1)..(2,2) moved down and right by one,
        // then by two; clipped to the third and fourth columns.
        const SMALL_RECT block = rect(1, 1, 2, 2);
        const SMALL_RECT clip = rect(2, 0, 3, 4);
        const CHAR_INFO b = char_info('B', foreground_blue);
        for (int step : {1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << (clipped ? "clipped" : "unclipped") << ", block moved by " << step);
            fill_background();
            std::vector<CHAR_INFO> cells(4, b);
            SMALL_RECT region = block;
            ASSERT_TRUE(WriteConsoleOutputA(out(), cells.data(), at(2, 2), at(0, 0), &region));
            EXPECT_TRUE(ScrollConsoleScreenBufferA(out(), &block, clipped ? &clip : nullptr,
                                                   at(block.Left + step, block.Top + step), &fill));
            const SMALL_RECT moved = rect(1 + step, 1 + step, 2 + step, 2 + step);
            EXPECT_TRUE(cells_are([&](int x, int y) {
                if (clipped && !inside(clip, x, y)) return inside(block, x, y) ? b : background;
                if (inside(moved, x, y)) return b;
                return inside(block, x, y) ? fill : background;
            }));
        }
    }
}

// ApiRoutinesTests::ApiWriteConsoleA, code page 437 without waits: the text
// written whole, then one and two bytes at a time, each call reporting what
// it was given.
TEST_F(ApiRoutinesTests, ApiWriteConsoleA) {
    const std::string text = "Test Text";
    for (size_t increment : {text.size(), size_t{1}, size_t{2}}) {
        for (size_t i = 0; i < text.size(); i += increment) {
            const std::string part = text.substr(i, increment);
            EXPECT_EQ(part.size(), write(part)) << "increment " << increment << ", from " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// InputBufferTests.cpp, through WriteConsoleInputA (one record a call is
// their Write of one event, several at once their Write of a deque), Peek
// and Read.
// ---------------------------------------------------------------------------

const size_t record_insert_count = 12;

// InputBufferTests::CanGetNumberOfReadyEvents
TEST_F(InputBufferTests, CanGetNumberOfReadyEvents) {
    EXPECT_GT(write_input(key_down('a', 0, 'a')), 0u);
    EXPECT_EQ(1u, queued().size());
    EXPECT_GT(write_input(menu_record()), 0u);
    EXPECT_EQ(2u, queued().size());
}

// InputBufferTests::CanInsertIntoInputBufferIndividually
TEST_F(InputBufferTests, CanInsertIntoInputBufferIndividually) {
    for (size_t i = 0; i < record_insert_count; i++) {
        EXPECT_GT(write_input(menu_record()), 0u);
        EXPECT_TRUE(same_record(menu_record(), queued().back())) << i;
    }
    EXPECT_EQ(record_insert_count, queued().size());
}

// InputBufferTests::CanBulkInsertIntoInputBuffer
TEST_F(InputBufferTests, CanBulkInsertIntoInputBuffer) {
    EXPECT_GT(write_input(std::vector<INPUT_RECORD>(record_insert_count, menu_record())), 0u);
    const std::vector<INPUT_RECORD> records = queued();
    ASSERT_EQ(record_insert_count, records.size());
    for (size_t i = 0; i < records.size(); i++) EXPECT_TRUE(same_record(menu_record(), records[i])) << i;
}

// InputBufferTests::InputBufferCoalescesMouseEvents: mouse moves written one
// by one merge into one with the last position; a key between two stops it.
TEST_F(InputBufferTests, InputBufferCoalescesMouseEvents) {
    for (size_t i = 0; i < record_insert_count; i++)
        EXPECT_GT(write_input(mouse_move(static_cast<int>(i + 1), static_cast<int>(i + 1) * 2)), 0u);
    std::vector<INPUT_RECORD> records = queued();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(static_cast<SHORT>(record_insert_count), records[0].Event.MouseEvent.dwMousePosition.X);
    EXPECT_EQ(static_cast<SHORT>(record_insert_count * 2), records[0].Event.MouseEvent.dwMousePosition.Y);
    INPUT_RECORD any_key;
    std::memset(&any_key, 0, sizeof any_key);
    any_key.EventType = KEY_EVENT;
    EXPECT_GT(write_input(any_key), 0u);
    EXPECT_GT(write_input(mouse_move(1, 1)), 0u);
    EXPECT_EQ(3u, queued().size());
}

// InputBufferTests::InputBufferDoesNotCoalesceBulkMouseEvents
TEST_F(InputBufferTests, InputBufferDoesNotCoalesceBulkMouseEvents) {
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
    EXPECT_GT(write_input(mouse_move(0, 0)), 0u);
    EXPECT_GT(write_input(std::vector<INPUT_RECORD>(record_insert_count, mouse_move(0, 0))), 0u);
    const std::vector<INPUT_RECORD> records = queued();
    ASSERT_EQ(record_insert_count + 1, records.size());
    for (size_t i = 0; i < records.size(); i++) EXPECT_TRUE(same_record(mouse_move(0, 0), records[i])) << i;
}

// InputBufferTests::InputBufferCoalescesKeyEvents: identical key-downs
// written one by one are one record whose repeat count is their number.
TEST_F(InputBufferTests, InputBufferCoalescesKeyEvents) {
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
    for (size_t i = 0; i < record_insert_count; i++) EXPECT_GT(write_input(key_down('a', 0, 'a')), 0u);
    EXPECT_EQ(1u, queued().size());
    INPUT_RECORD record;
    DWORD n = 0;
    EXPECT_TRUE(ReadConsoleInputA(in(), &record, 1, &n));
    ASSERT_EQ(1u, n);
    EXPECT_EQ(record_insert_count, record.Event.KeyEvent.wRepeatCount);
}

// InputBufferTests::InputBufferDoesNotCoalesceBulkKeyEvents
TEST_F(InputBufferTests, InputBufferDoesNotCoalesceBulkKeyEvents) {
    const INPUT_RECORD a = key_down('a', 0, 'a');
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
    EXPECT_GT(write_input(a), 0u);
    EXPECT_GT(write_input(std::vector<INPUT_RECORD>(record_insert_count, a)), 0u);
    const std::vector<INPUT_RECORD> records = queued();
    ASSERT_EQ(record_insert_count + 1, records.size());
    for (size_t i = 0; i < records.size(); i++) EXPECT_TRUE(same_record(a, records[i])) << i;
}

// InputBufferTests::CanFlushAllOutput
TEST_F(InputBufferTests, CanFlushAllOutput) {
    EXPECT_GT(write_input(std::vector<INPUT_RECORD>(record_insert_count, menu_record())), 0u);
    EXPECT_EQ(record_insert_count, queued().size());
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
    EXPECT_EQ(0u, queued().size());
}

// Twelve key-downs, A onwards, written at once (CanReadInput, CanPeekAtEvents).
std::vector<INPUT_RECORD> letter_keys() {
    std::vector<INPUT_RECORD> records;
    for (size_t i = 0; i < record_insert_count; i++)
        records.push_back(key_down(static_cast<WORD>('A' + i), 0, static_cast<unsigned char>('A' + i)));
    return records;
}

// InputBufferTests::CanReadInput and CanPeekAtEvents: all twelve come back
// in order; a read empties the queue, a peek leaves it.
void letters_come_back(bool peek) {
    const std::vector<INPUT_RECORD> records = letter_keys();
    EXPECT_GT(write_input(records), 0u);
    std::vector<INPUT_RECORD> got(record_insert_count);
    DWORD n = 0;
    const DWORD length = static_cast<DWORD>(got.size());
    EXPECT_TRUE(peek ? PeekConsoleInputA(in(), got.data(), length, &n)
                     : ReadConsoleInputA(in(), got.data(), length, &n));
    ASSERT_EQ(record_insert_count, n);
    EXPECT_EQ(peek ? record_insert_count : 0u, queued().size());
    for (size_t i = 0; i < n; i++) EXPECT_TRUE(same_record(records[i], got[i])) << i;
}

TEST_F(InputBufferTests, CanReadInput) { letters_come_back(false); }

TEST_F(InputBufferTests, CanPeekAtEvents) { letters_come_back(true); }

// InputBufferTests::HandleConsoleSuspensionEventsRemovesPauseKeys: with line
// input on, Pause is not queued (0 written), nor is the key that follows it.
TEST_F(InputBufferTests, HandleConsoleSuspensionEventsRemovesPauseKeys) {
    ASSERT_TRUE(input_mode() & ENABLE_LINE_INPUT);
    EXPECT_EQ(0u, queued().size());
    EXPECT_EQ(0u, write_input(key_down(vk_pause, 0, 0))) << "Pause";
    EXPECT_EQ(0u, queued().size()) << "after Pause";
    EXPECT_EQ(0u, write_input(key_down('a', 0, 'a'))) << "the key after Pause";
    EXPECT_EQ(0u, queued().size()) << "after the key that resumed";
}

// InputBufferTests::SystemKeysDontUnpauseConsole: a Ctrl key-down during the
// pause is queued.
TEST_F(InputBufferTests, SystemKeysDontUnpauseConsole) {
    ASSERT_TRUE(input_mode() & ENABLE_LINE_INPUT);
    EXPECT_EQ(0u, queued().size());
    EXPECT_EQ(0u, write_input(key_down(vk_pause, 0, 0))) << "Pause";
    EXPECT_EQ(0u, queued().size()) << "after Pause";
    EXPECT_GT(write_input(key_down(VK_CONTROL, 0, 0)), 0u) << "Ctrl";
    EXPECT_EQ(1u, queued().size()) << "after Ctrl";
    INPUT_RECORD peeked[2];
    DWORD n = 0;
    EXPECT_TRUE(PeekConsoleInputA(in(), peeked, 2, &n));
}

// ---------------------------------------------------------------------------
// ScreenBufferTests.cpp
// ---------------------------------------------------------------------------

// ScreenBufferTests::ResizeCursorUnchanged, with reflow (the console's
// default): the cursor's size and visibility survive a buffer resize. The
// window is made 60 x 20 first so that every size asked is larger.
TEST_F(ScreenBufferTests, ResizeCursorUnchanged) {
    for (int dx : {-10, -1, 0, 1, 10}) {
        for (int dy : {-10, -1, 0, 1, 10}) {
            SCOPED_TRACE(testing::Message() << "resized by (" << dx << "," << dy << ")");
            sim_reset(80, 300, 25);
            const SMALL_RECT window = rect(0, 0, 59, 19);
            ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &window));
            CONSOLE_CURSOR_INFO before{0, FALSE};
            ASSERT_TRUE(GetConsoleCursorInfo(out(), &before));
            EXPECT_TRUE(SetConsoleScreenBufferSize(out(), at(80 + dx, 300 + dy)));
            CONSOLE_CURSOR_INFO after{0, FALSE};
            ASSERT_TRUE(GetConsoleCursorInfo(out(), &after));
            EXPECT_EQ(before.dwSize, after.dwSize);
            EXPECT_EQ(before.bVisible, after.bVisible);
        }
    }
}

// ScreenBufferTests::BackspaceDefaultAttrsWriteCharsLegacy: "XX" and a
// backspace, written at once or one by one, leave the cursor on the second X.
TEST_F(ScreenBufferTests, BackspaceDefaultAttrsWriteCharsLegacy) {
    for (bool singly : {false, true}) {
        sim_reset(80, 300, 25);
        if (singly) {
            write("X");
            write("X");
            write("\x08");
        } else {
            write("XX\x08");
        }
        EXPECT_EQ(at(1, 0), cursor()) << (singly ? "one by one" : "at once");
    }
}

// ---------------------------------------------------------------------------
// TextBufferTests.cpp
// ---------------------------------------------------------------------------

// TextBufferTests::TestBackspaceStrings (through the VT path, with no
// sequences in the text) and TestBackspaceStringsAPI (without VT): "a" and
// "\b \b", at once and one by one, bring the cursor back where it started.
TEST_F(TextBufferTests, TestBackspaceStrings) {
    set_output_mode(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    const COORD start = cursor();
    write("a\b \b");
    EXPECT_EQ(start, cursor()) << "at once";
    for (const char* part : {"a", "\b", " ", "\b"}) write(part);
    EXPECT_EQ(start, cursor()) << "one by one";
}

TEST_F(TextBufferTests, TestBackspaceStringsAPI) {
    set_output_mode(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
    const COORD start = cursor();
    write("a");
    write("\b \b");
    EXPECT_EQ(start, cursor()) << "\"\\b \\b\" after \"a\"";
    write("a");
    write("\b \b");
    EXPECT_EQ(start, cursor()) << "again";
    for (int round = 0; round < 2; round++) {
        for (const char* part : {"a", "\b", " ", "\b"}) write(part);
        EXPECT_EQ(start, cursor()) << "one by one, round " << round;
    }
}

// TextBufferTests::TestNewlineCursor: a line feed goes to the next row's
// start; on the buffer's last row it stays on that row.
TEST_F(TextBufferTests, TestNewlineCursor) {
    const COORD size = info().dwSize;
    ASSERT_TRUE(SetConsoleCursorPosition(out(), at(3, 3)));
    write("\n");
    EXPECT_EQ(at(0, 4), cursor());
    ASSERT_TRUE(SetConsoleCursorPosition(out(), at(3, size.Y - 1)));
    write("\n");
    EXPECT_EQ(at(0, size.Y - 1), cursor());
}

// TextBufferTests::TestIncrementCursor: one character moves the cursor one
// column; in the last column, to the next row's start.
TEST_F(TextBufferTests, TestIncrementCursor) {
    const COORD size = info().dwSize;
    ASSERT_TRUE(SetConsoleCursorPosition(out(), at(0, 0)));
    write("x");
    EXPECT_EQ(at(1, 0), cursor());
    ASSERT_TRUE(SetConsoleCursorPosition(out(), at(size.X - 1, 0)));
    write("x");
    EXPECT_EQ(at(0, 1), cursor());
}

// TextBufferTests::TestBackspaceRightSideVt: in the last column (placed with
// SetConsoleCursorPosition instead of their cursor-forward sequence), "x", a
// backspace, "y" and a line feed leave "yx" at the row's end and the cursor
// at the next row's start.
TEST_F(TextBufferTests, TestBackspaceRightSideVt) {
    set_output_mode(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    const COORD size = info().dwSize;
    ASSERT_TRUE(SetConsoleCursorPosition(out(), at(size.X - 1, 2)));
    write("x\by\n");
    EXPECT_EQ(at(0, 3), cursor());
    EXPECT_EQ("yx", chars_at(size.X - 2, 2, 2));
}

}  // namespace
