// Today's Windows console (sim_host::conhost), held to the expectations of
// Microsoft's own console tests at microsoft/terminal commit 20588130d8ef
// (src/host/ft_host/API_*Tests.cpp; src/host/ut_host/ScreenBufferTests.cpp,
// InputBufferTests.cpp, ApiRoutinesTests.cpp, TextBufferTests.cpp).
//
// Each check takes the arguments and the expected values of one Microsoft test
// and is named after it: suite after the test class, test after the method.
// A test written with a W function and plain ASCII text is checked through the
// matching A function; where a test looks at internal state, the check looks
// at what a program sees of it (for the virtual bottom: where the next
// SetConsoleCursorPosition puts the window; for the number of queued events:
// what PeekConsoleInputA returns). The ft_host tests run in a fresh console of
// 80 x 300 cells with a 25-row window, the ut_host tests in the buffer of
// their own set-up, 80 x 300 with an 80-row window.
//
// Of the 283 test methods in those files, 67 touch what the simulation does
// and are checked here. Left out, by group, with why (216):
// - VT sequences (the simulation has no VT processing), 95: ScreenBufferTests: TestReverseLineFeed,
//   TestResetClearTabStops, TestAddTabStop, TestClearTabStop, TestGetForwardTab, TestGetReverseTab,
//   TestAltBufferTabStops, EraseAllTests, InactiveControlCharactersTest, VtResize,
//   VtResizeComprehensive, VtResizeDECCOLM, VtResizePreservingAttributes, VtSoftResetCursorPosition,
//   VtSoftResetAltBufferCursorState, VtScrollMarginsNewlineColor, VtNewlinePastViewport,
//   VtNewlinePastEndOfBuffer, VtNewlineOutsideMargins, VtEraseAllPersistCursor,
//   VtEraseAllPersistCursorFillColor, TestAltBufferCursorState, TestAltBufferVtDispatching,
//   TestAltBufferRIS, ReverseResetWithDefaultBackground, BackspaceDefaultAttrsInPrompt,
//   DeleteCharsNearEndOfLine, DeleteCharsNearEndOfLineSimpleFirstCase,
//   DeleteCharsNearEndOfLineSimpleSecondCase, DontResetColorsAboveVirtualBottom, ScrollOperations,
//   InsertReplaceMode, InsertChars, DeleteChars, HorizontalScrollOperations,
//   ScrollingWideCharsHorizontally, EraseScrollbackTests, EraseTests, ProtectedAttributeTests,
//   ScrollUpInMargins, ScrollDownInMargins, InsertLinesInMargins, DeleteLinesInMargins,
//   ReverseLineFeedInMargins, LineFeedEscapeSequences, ScrollLines256Colors, SetLineFeedMode,
//   SetScreenMode, SetOriginMode, SetAutoWrapMode, HardResetBuffer,
//   RestoreDownAltBufferWithTerminalScrolling, ClearAlternateBuffer, TestExtendedTextAttributes,
//   TestExtendedTextAttributesWithColors, CursorUpDownAcrossMargins, CursorUpDownOutsideMargins,
//   CursorUpDownExactlyAtMargins, CursorLeftRightAcrossMargins, CursorLeftRightOutsideMargins,
//   CursorLeftRightExactlyAtMargins, CursorNextPreviousLine, CursorPositionRelative, CursorSaveRestore,
//   ScreenAlignmentPattern, UpdateVirtualBottomAfterResizeWithReflow,
//   DontChangeVirtualBottomAfterResizeWindow, TestDeferredMainBufferResize, RectangularAreaOperations,
//   CopyDoubleWidthRectangularArea, DelayedWrapReset, EraseColorMode, SimpleMarkCommand,
//   SimpleWrappedCommand, SimplePromptRegions; TextBufferTests: TestBackspaceRightSideVt,
//   TestRepeatCharacter, EmptySgrTest, TestReverseReset, TestRgbEraseLine, TestResetClearsIntensity,
//   TestRgbThenIntense, TestUnintense, TestUnintenseRgb, TestComplexUnintense, CopyLastAttr,
//   TestMixedRgbAndLegacyForeground, TestMixedRgbAndLegacyBackground, TestMixedRgbAndLegacyUnderline,
//   TestMixedRgbAndLegacyBrightness; BufferTests: ChafaGifPerformance; RgbColorTests:
//   TestVTSimpleToLegacy, TestVT256ToLegacy, TestVTRGBToLegacy, TestVT256Grid.
// - Colour tables, RGB or default colours, hyperlinks, 18: ScreenBufferTests: VtSetColorTable,
//   VtRestoreColorTableReport, SetDefaultsIndividuallyBothDefault, SetDefaultsTogether,
//   BackspaceDefaultAttrs, BackspaceDefaultAttrsWriteCharsLegacy, SetGlobalColorTable,
//   SetColorTableThreeDigits, SetDefaultForegroundColor, SetDefaultBackgroundColor, AssignColorAliases,
//   TestAddHyperlink, TestAddHyperlinkCustomId, TestAddHyperlinkCustomIdDifferentUri; TextBufferTests:
//   CopyAttrs, HyperlinkTrim, NoHyperlinkTrim; RgbColorTests: TestPureLegacy.
// - Fonts, titles, aliases, policy, display mode, process list, largest window (monitor and font
//   metrics), 19: FontTests: TestCurrentFontAPIsInvalid, TestGetFontSizeInvalid,
//   TestGetFontSizeLargeIndexInvalid, TestSetConsoleFontNegativeSize, TestFontScenario,
//   TestLongFontNameScenario, TestSetFontAdjustsWindow; TitleTests: TestGetConsoleTitleA,
//   TestGetConsoleTitleW; AliasTests: TestGetConsoleAlias; PolicyTests: WrongWayVerbsUAP,
//   WrongWayVerbsUser; ApiRoutinesTests: ApiGetConsoleTitleA, ApiGetConsoleTitleW,
//   ApiGetConsoleOriginalTitleA, ApiGetConsoleOriginalTitleW; ModeTests: TestGetConsoleDisplayMode,
//   TestGetConsoleProcessList; DimensionsTests: TestGetLargestConsoleWindowSize.
// - Code pages, DBCS and Unicode only (and W twins of checked A tests), 14: FillOutputTests:
//   FillWithInvalidCharacterA, WriteNarrowGlyphUnicode, WriteWideGlyphUnicode; FileTests:
//   TestUtf8WriteFileInvalid; InputBufferTests: InputBufferDoesNotCoalesceSurrogatePairs,
//   ReadingDbcsCharsPadsOutputArray; ApiRoutinesTests: ApiWriteConsoleA, ApiWriteConsoleW; OutputTests:
//   BasicWriteConsoleOutputWTest; TextBufferTests: TestDoubleBytePadFlag,
//   ResizeTraditionalRotationPreservesHighUnicode, ScrollBufferRotationPreservesHighUnicode,
//   ResizeTraditionalHighUnicodeRowRemoval, ResizeTraditionalHighUnicodeColumnRemoval.
// - Functions or settings the simulation lacks (ReadConsoleOutput,
//   WriteConsoleOutputCharacter/Attribute, ReadFile and ReadConsole on the console, more screen buffers,
//   the ...Ex buffer info, the mouse button count, waits on the input handle, "wrap text output" off,
//   several clients in flight), 30: OutputTests: BasicReadConsoleOutputATest,
//   BasicReadConsoleOutputWTest, ReadConsoleOutputWOutsideBuffer, ReadConsoleOutputWWithClipping,
//   ReadConsoleOutputWNegativePositions, ReadConsoleOutputWPartialUserBuffer,
//   WriteConsoleOutputCharacterWRunoff, WriteConsoleOutputAttributeSimpleTest,
//   WriteConsoleOutputAttributeCheckerTest; FileTests: TestReadFileBasic, TestReadFileBasicSync,
//   TestReadFileBasicEmpty, TestReadFileLine, TestReadFileLineSync; InputTests:
//   TestReadConsolePasswordScenario, TestGetMouseButtonsValid, TestReadWaitOnHandle; InputBufferTests:
//   StreamReadingDeCoalesces, StreamPeekingDeCoalesces, EmptyingBufferDuringReadSetsResetWaitEvent;
//   BufferTests: TestCookedReadBufferReferenceCount, TestCookedReadOnNonShareableScreenBuffer,
//   TestSetConsoleActiveScreenBufferInvalid, TestWritingInactiveScreenBuffer; ApiRoutinesTests:
//   ApiSetConsoleInputModeImplInsertCookedRead; DimensionsTests: TestGetConsoleScreenBufferInfoAndEx,
//   TestSetConsoleScreenBufferInfoEx; ScreenBufferTests: ResizeTraditionalDoesNotDoubleFreeAttrRows;
//   TextBufferTests: ResizeTraditional; MultipleInflightMessageTests: WriteWhileReadingInputCrash.
// - Selection, word boundaries, text export, 10: ScreenBufferTests: GetWordBoundary,
//   GetWordBoundaryTrimZerosOn, GetWordBoundaryTrimZerosOff; TextBufferTests: GetWordBoundaries,
//   GetGlyphBoundaries, GetTextRects, GetPlainText, TestAppendRTFText, ReflowPromptRegions; OutputTests:
//   WinPtyWrite.
// - Internals with no API behind them, 23: ScreenBufferTests: SingleAlternateBufferCreationTest,
//   MultipleAlternateBufferCreationTest, MultipleAlternateBuffersFromMainCreationTest,
//   AlternateBufferCursorInheritanceTest, ResizeAltBuffer, ResizeAltBufferGetScreenBufferInfo,
//   TestCursorIsOn; InputBufferTests: CanFlushAllButKeys, CanPrependEvents, CanReinitializeInputBuffer;
//   TextBufferTests: TestBufferCreate, TestWrapFlag, TestWrapThroughWriteLine,
//   TestBoundaryMeasuresEmptyString, TestBoundaryMeasuresFullString, TestBoundaryMeasuresRegularString,
//   TestBoundaryMeasuresFloatingString, TestCopyProperties, TestGetLastNonSpaceCharacter,
//   TestIncrementCircularBuffer, TestOverwriteChars, TestReplace, TestInsert.
// - No expectations to take (skipped by Microsoft before any check, or a timing only), 7: InputTests:
//   TestMouseWheelReadConsoleMouseInput, TestMouseHorizWheelReadConsoleMouseInput,
//   TestMouseWheelReadConsoleNoMouseInput, TestMouseHorizWheelReadConsoleNoMouseInput,
//   TestMouseWheelReadConsoleInputQuickEdit, TestMouseHorizWheelReadConsoleInputQuickEdit; BufferTests:
//   ScrollLargeBufferPerformance.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim_console.h"

namespace {

// Windows' names for what win32.h leaves out.
const DWORD enable_insert_mode = 0x0020;
const DWORD enable_quick_edit_mode = 0x0040;
const DWORD enable_extended_flags = 0x0080;
const DWORD enable_auto_position = 0x0100;
const DWORD enable_virtual_terminal_input = 0x0200;
const DWORD enable_lvb_grid_worldwide = 0x0010;
const WORD vk_pause = 0x13;
const DWORD mouse_moved = 0x0001;
const WORD foreground_blue = 0x1;
const WORD foreground_green = 0x2;
const WORD foreground_red = 0x4;
const WORD background_blue = 0x10;
const WORD background_green = 0x20;
const WORD background_red = 0x40;
const WORD background_yellow = background_red | background_green;

HANDLE out() { return GetStdHandle(STD_OUTPUT_HANDLE); }
HANDLE in() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE invalid() { return INVALID_HANDLE_VALUE; }

class ConhostExpectations : public ::testing::Test {
protected:
    void SetUp() override {
        sim_use_host(sim_host::conhost);
        sim_reset(80, 300, 25);
    }
    void TearDown() override {
        sim_use_host(sim_host::wine8);
        sim_reset();
    }
};

// The ut_host tests' console: 80 x 300 with an 80-row window.
void ut_console() { sim_reset(80, 300, 80); }

class ModeTests : public ConhostExpectations {};
class CursorTests : public ConhostExpectations {};
class DimensionsTests : public ConhostExpectations {};
class FillOutputTests : public ConhostExpectations {};
class InputTests : public ConhostExpectations {};
class OutputTests : public ConhostExpectations {};
class FileTests : public ConhostExpectations {};
class ScreenBufferTests : public ConhostExpectations {};
class InputBufferTests : public ConhostExpectations {};
class ApiRoutinesTests : public ConhostExpectations {};
class TextBufferTests : public ConhostExpectations {};

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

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

::testing::AssertionResult rect_is(const SMALL_RECT& r, int left, int top, int right, int bottom) {
    if (r.Left == left && r.Top == top && r.Right == right && r.Bottom == bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << left << "," << top << ".." << right << "," << bottom << ", saw " << r.Left << ","
           << r.Top << ".." << r.Right << "," << r.Bottom;
}

::testing::AssertionResult window_is(int left, int top, int right, int bottom) {
    return rect_is(info().srWindow, left, top, right, bottom);
}

bool same_rect(const SMALL_RECT& a, const SMALL_RECT& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

void write_text(const std::string& text) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(out(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    ASSERT_EQ(written, text.size());
}

// `length` characters read with ReadConsoleOutputCharacterA from (x, y).
std::string read_chars(int x, int y, DWORD length) {
    std::string text(length, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleOutputCharacterA(out(), &text[0], length,
                                            COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}, &read));
    EXPECT_EQ(read, length) << "characters read from " << x << "," << y;
    text.resize(read);
    return text;
}

std::vector<WORD> read_attributes(int x, int y, DWORD length) {
    std::vector<WORD> attributes(length);
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleOutputAttribute(out(), attributes.data(), length,
                                           COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}, &read));
    attributes.resize(read);
    return attributes;
}

// A row's cells as runs of one character in one attribute, "char*count/attribute"
// joined by '|', e.g. "A*5/71| *75/7".
std::string runs(int y, int width) {
    const std::string chars = read_chars(0, y, static_cast<DWORD>(width));
    const std::vector<WORD> attributes = read_attributes(0, y, static_cast<DWORD>(width));
    std::string out_text;
    for (size_t i = 0; i < chars.size();) {
        size_t j = i;
        while (j < chars.size() && chars[j] == chars[i] && attributes[j] == attributes[i]) j++;
        if (!out_text.empty()) out_text += '|';
        out_text += chars[i];
        out_text += '*' + std::to_string(j - i) + '/' + std::to_string(attributes[i]);
        i = j;
    }
    return out_text;
}

INPUT_RECORD key(BOOL down, WORD repeat, WORD vk, char ch, DWORD state = 0) {
    INPUT_RECORD r;
    std::memset(&r, 0, sizeof r);
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = repeat;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.uChar.AsciiChar = ch;
    r.Event.KeyEvent.dwControlKeyState = state;
    return r;
}

INPUT_RECORD menu_record() {
    INPUT_RECORD r;
    std::memset(&r, 0, sizeof r);
    r.EventType = MENU_EVENT;
    return r;
}

INPUT_RECORD mouse_move(int x, int y) {
    INPUT_RECORD r;
    std::memset(&r, 0, sizeof r);
    r.EventType = MOUSE_EVENT;
    r.Event.MouseEvent.dwEventFlags = mouse_moved;
    r.Event.MouseEvent.dwMousePosition = COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)};
    return r;
}

bool same_record(const INPUT_RECORD& a, const INPUT_RECORD& b) {
    if (a.EventType != b.EventType) return false;
    if (a.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& x = a.Event.KeyEvent;
        const KEY_EVENT_RECORD& y = b.Event.KeyEvent;
        return x.bKeyDown == y.bKeyDown && x.wRepeatCount == y.wRepeatCount &&
               x.wVirtualKeyCode == y.wVirtualKeyCode && x.wVirtualScanCode == y.wVirtualScanCode &&
               x.uChar.AsciiChar == y.uChar.AsciiChar && x.dwControlKeyState == y.dwControlKeyState;
    }
    return std::memcmp(&a.Event, &b.Event, sizeof a.Event) == 0;
}

// What the queue holds, as PeekConsoleInputA shows it.
std::vector<INPUT_RECORD> queued() {
    std::vector<INPUT_RECORD> records(64);
    DWORD n = 0;
    EXPECT_TRUE(PeekConsoleInputA(in(), records.data(), static_cast<DWORD>(records.size()), &n));
    records.resize(n);
    return records;
}

DWORD write_records(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    EXPECT_TRUE(WriteConsoleInputA(in(), records.data(), static_cast<DWORD>(records.size()), &written));
    return written;
}

DWORD input_mode() {
    DWORD mode = 0;
    EXPECT_TRUE(GetConsoleMode(in(), &mode));
    return mode;
}

// ---------------------------------------------------------------------------
// API_ModeTests.cpp
// ---------------------------------------------------------------------------

// ModeTests::TestGetConsoleModeInvalid
TEST_F(ModeTests, TestGetConsoleModeInvalid) {
    for (HANDLE h : {invalid(), static_cast<HANDLE>(nullptr)}) {
        DWORD mode = static_cast<DWORD>(-1);
        EXPECT_FALSE(GetConsoleMode(h, &mode));
        EXPECT_EQ(mode, static_cast<DWORD>(-1)) << "a failed query leaves the mode as it was";
    }
}

// ModeTests::TestSetConsoleModeInvalid
TEST_F(ModeTests, TestSetConsoleModeInvalid) {
    EXPECT_FALSE(SetConsoleMode(invalid(), 0));
    EXPECT_FALSE(SetConsoleMode(nullptr, 0));
    EXPECT_FALSE(SetConsoleMode(in(), 0xFFFFFFFF)) << "unknown input flags";
    EXPECT_FALSE(SetConsoleMode(in(), ENABLE_ECHO_INPUT)) << "echo without line input";
    EXPECT_FALSE(SetConsoleMode(out(), 0xFFFFFFFF)) << "unknown output flags";
}

// ModeTests::TestConsoleModeInputScenario
TEST_F(ModeTests, TestConsoleModeInputScenario) {
    const DWORD mode = ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_WINDOW_INPUT;
    EXPECT_TRUE(SetConsoleMode(in(), mode));
    EXPECT_EQ(input_mode(), mode);
}

// ModeTests::TestConsoleModeScreenBufferScenario
TEST_F(ModeTests, TestConsoleModeScreenBufferScenario) {
    for (DWORD mode : {static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT), DWORD{0}}) {
        EXPECT_TRUE(SetConsoleMode(out(), mode));
        DWORD read = static_cast<DWORD>(-1);
        EXPECT_TRUE(GetConsoleMode(out(), &read));
        EXPECT_EQ(read, mode);
    }
}

// ModeTests::TestConsoleModeAcrossMultipleBuffers (the main buffer's part: a
// second buffer is beyond the simulation)
TEST_F(ModeTests, TestConsoleModeAcrossMultipleBuffers) {
    DWORD initial = 0;
    ASSERT_TRUE(GetConsoleMode(out(), &initial));
    EXPECT_TRUE(initial & ENABLE_PROCESSED_OUTPUT);
    EXPECT_TRUE(initial & ENABLE_WRAP_AT_EOL_OUTPUT);
    EXPECT_FALSE(initial & DISABLE_NEWLINE_AUTO_RETURN);
    EXPECT_FALSE(initial & enable_lvb_grid_worldwide);
    const DWORD updated = (initial & ~(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT)) |
                          DISABLE_NEWLINE_AUTO_RETURN | enable_lvb_grid_worldwide |
                          (~initial & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    EXPECT_TRUE(SetConsoleMode(out(), updated)) << "every flag the opposite of its initial value";
    DWORD final_mode = 0;
    EXPECT_TRUE(GetConsoleMode(out(), &final_mode));
    EXPECT_EQ(final_mode, updated);
}

// ---------------------------------------------------------------------------
// API_CursorTests.cpp
// ---------------------------------------------------------------------------

// CursorTests::TestGetSetConsoleCursorInfo (dwSize x bVisible)
TEST_F(CursorTests, TestGetSetConsoleCursorInfo) {
    for (DWORD size : {DWORD{0}, DWORD{1}, DWORD{50}, DWORD{100}, DWORD{101}, DWORD{0xFFFFFFFF}}) {
        for (BOOL visible : {TRUE, FALSE}) {
            SCOPED_TRACE("size " + std::to_string(size) + (visible ? " visible" : " hidden"));
            sim_reset(80, 300, 25);
            CONSOLE_CURSOR_INFO initial{0, FALSE};
            ASSERT_TRUE(GetConsoleCursorInfo(out(), &initial));
            const CONSOLE_CURSOR_INFO wanted{size, visible};
            const BOOL expected = size >= 1 && size <= 100;
            EXPECT_EQ(SetConsoleCursorInfo(out(), &wanted), expected);
            CONSOLE_CURSOR_INFO seen{0, FALSE};
            EXPECT_TRUE(GetConsoleCursorInfo(out(), &seen));
            const CONSOLE_CURSOR_INFO& now = expected ? wanted : initial;
            EXPECT_EQ(seen.dwSize, now.dwSize);
            EXPECT_EQ(seen.bVisible, now.bVisible);
        }
    }
}

// CursorTests::TestSetConsoleCursorPosition: the corners of the buffer are
// taken, one past them and the largest coordinates refused; the window moves
// only for a position outside it.
TEST_F(CursorTests, TestSetConsoleCursorPosition) {
    const COORD size = info().dwSize;
    const struct {
        COORD position;
        BOOL result;
    } cases[] = {
        {{0, 0}, TRUE},
        {{static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)}, TRUE},
        {{size.X, size.Y}, FALSE},
        {{static_cast<SHORT>(0xFFFF), static_cast<SHORT>(0xFFFF)}, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position.X) + "," + std::to_string(c.position.Y));
        const CONSOLE_SCREEN_BUFFER_INFO before = info();
        EXPECT_EQ(SetConsoleCursorPosition(out(), c.position), c.result);
        const CONSOLE_SCREEN_BUFFER_INFO after = info();
        const COORD expected = c.result ? c.position : before.dwCursorPosition;
        EXPECT_TRUE(cursor_at(expected.X, expected.Y));
        const SMALL_RECT& w = before.srWindow;
        const bool outside = c.position.X < w.Left || c.position.X > w.Right || c.position.Y < w.Top ||
                             c.position.Y > w.Bottom;
        if (c.result && outside)
            EXPECT_FALSE(same_rect(before.srWindow, after.srWindow)) << "the window must move";
        else
            EXPECT_TRUE(same_rect(before.srWindow, after.srWindow)) << "the window must stay";
    }
}

// ---------------------------------------------------------------------------
// API_DimensionsTests.cpp
// ---------------------------------------------------------------------------

// DimensionsTests::TestSetConsoleWindowInfo (absolute and relative)
TEST_F(DimensionsTests, TestSetConsoleWindowInfo) {
    for (BOOL absolute : {TRUE, FALSE}) {
        SCOPED_TRACE(absolute ? "absolute" : "relative");
        sim_reset(80, 300, 25);
        const CONSOLE_SCREEN_BUFFER_INFO start = info();
        const SMALL_RECT& original = start.srWindow;
        auto as_asked = [&](SMALL_RECT r) {
            if (!absolute) {
                r.Left = static_cast<SHORT>(r.Left - original.Left);
                r.Top = static_cast<SHORT>(r.Top - original.Top);
                r.Right = static_cast<SHORT>(r.Right - original.Right);
                r.Bottom = static_cast<SHORT>(r.Bottom - original.Bottom);
            }
            return r;
        };
        SMALL_RECT inverted{original.Right, original.Bottom, original.Left, original.Top};
        inverted = as_asked(inverted);
        EXPECT_FALSE(SetConsoleWindowInfo(out(), absolute, &inverted)) << "left > right, top > bottom";
        SMALL_RECT too_large =
            as_asked(SMALL_RECT{0, 0, start.dwMaximumWindowSize.X, start.dwMaximumWindowSize.Y});
        EXPECT_FALSE(SetConsoleWindowInfo(out(), absolute, &too_large))
            << "one larger than the largest window";
        SMALL_RECT same = as_asked(original);
        EXPECT_TRUE(SetConsoleWindowInfo(out(), absolute, &same)) << "the window as it is";
        EXPECT_TRUE(SetConsoleWindowInfo(out(), absolute, &same)) << "the same again";
        const SMALL_RECT smaller{static_cast<SHORT>(original.Left + 1), static_cast<SHORT>(original.Top + 1),
                                 static_cast<SHORT>(original.Right - 1),
                                 static_cast<SHORT>(original.Bottom - 1)};
        SMALL_RECT asked = as_asked(smaller);
        EXPECT_TRUE(SetConsoleWindowInfo(out(), absolute, &asked)) << "one smaller on every side";
        EXPECT_TRUE(rect_is(info().srWindow, smaller.Left, smaller.Top, smaller.Right, smaller.Bottom));
    }
}

// DimensionsTests::TestSetConsoleScreenBufferSize (scaleChoices 1, 2, 3: the
// sizes carry over from one call to the next as in the original)
TEST_F(DimensionsTests, TestSetConsoleScreenBufferSize) {
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        sim_reset(80, 300, 25);
        const bool use_x = (scale & 1) != 0;
        const bool use_y = (scale & 2) != 0;
        const CONSOLE_SCREEN_BUFFER_INFO start = info();
        COORD size{0, 0};
        auto restrict_to = [&](int x, int y) {
            if (use_x) size.X = static_cast<SHORT>(x);
            if (use_y) size.Y = static_cast<SHORT>(y);
        };
        restrict_to(0, 0);
        EXPECT_FALSE(SetConsoleScreenBufferSize(out(), size)) << "smaller than the minimum";
        restrict_to(0x7FFF, 0x7FFF);
        EXPECT_FALSE(SetConsoleScreenBufferSize(out(), size)) << "very, very large";
        restrict_to(-0x8000, -0x8000);
        EXPECT_FALSE(SetConsoleScreenBufferSize(out(), size)) << "negative";
        EXPECT_TRUE(SetConsoleScreenBufferSize(out(), start.dwSize)) << "the size it has";
        const COORD window{static_cast<SHORT>(start.srWindow.Right - start.srWindow.Left),
                           static_cast<SHORT>(start.srWindow.Bottom - start.srWindow.Top)};
        size = window;
        restrict_to(window.X - 1, window.Y - 1);
        EXPECT_FALSE(SetConsoleScreenBufferSize(out(), size)) << "smaller than the window";
        size = COORD{static_cast<SHORT>(window.X + 1), static_cast<SHORT>(window.Y + 1)};
        EXPECT_TRUE(SetConsoleScreenBufferSize(out(), size)) << "the window's size";
    }
}

// The rule behind the 0x7FFF case above, in each dimension on its own
// (getset.cpp SetConsoleScreenBufferSizeImpl refuses SHORT_MAX in either).
TEST_F(DimensionsTests, TestSetConsoleScreenBufferSizeLargestInEitherDimension) {
    EXPECT_FALSE(SetConsoleScreenBufferSize(out(), COORD{0x7FFF, 300}));
    EXPECT_FALSE(SetConsoleScreenBufferSize(out(), COORD{80, 0x7FFF}));
    EXPECT_TRUE(SetConsoleScreenBufferSize(out(), COORD{80, 0x7FFE}));
}

// DimensionsTests::TestZeroSizedConsoleScreenBuffers
TEST_F(DimensionsTests, TestZeroSizedConsoleScreenBuffers) {
    for (COORD size : {COORD{0, 0}, COORD{0, 1}, COORD{1, 0}}) {
        EXPECT_FALSE(SetConsoleScreenBufferSize(out(), size)) << size.X << " x " << size.Y;
    }
}

// ---------------------------------------------------------------------------
// API_FillOutputTests.cpp
// ---------------------------------------------------------------------------

// FillOutputTests::WriteNarrowGlyphAscii (the code page is the console's own)
TEST_F(FillOutputTests, WriteNarrowGlyphAscii) {
    for (char ch : {'a', '\xCE'}) {
        DWORD written = 0;
        EXPECT_TRUE(FillConsoleOutputCharacterA(out(), ch, 1, COORD{0, 0}, &written));
        EXPECT_EQ(written, 1u);
    }
}

// FillOutputTests::UnsetWrap: a fill over the end of a row that stream output
// wrapped, then the buffer made two columns narrower (the window with it).
TEST_F(FillOutputTests, UnsetWrap) {
    const int width = info().dwSize.X;
    write_text(std::string(static_cast<size_t>(width + 2), 'a'));
    EXPECT_EQ(read_chars(0, 0, static_cast<DWORD>(width)), std::string(static_cast<size_t>(width), 'a'));
    EXPECT_EQ(read_chars(0, 1, 2), "aa") << "the two that wrapped";
    DWORD written = 0;
    EXPECT_TRUE(FillConsoleOutputCharacterA(out(), 'b', static_cast<DWORD>(width), COORD{2, 0}, &written));
    const std::string row0 = read_chars(0, 0, static_cast<DWORD>(width));
    EXPECT_EQ(row0.substr(0, 2), "aa");
    EXPECT_EQ(row0.substr(2), std::string(static_cast<size_t>(width - 2), 'b'));
    EXPECT_EQ(read_chars(0, 0, 2), "aa");
    CONSOLE_SCREEN_BUFFER_INFO now = info();
    SMALL_RECT narrower = now.srWindow;
    narrower.Right = static_cast<SHORT>(narrower.Right - 2);
    ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &narrower));
    EXPECT_TRUE(SetConsoleScreenBufferSize(out(), COORD{static_cast<SHORT>(width - 2), now.dwSize.Y}));
    const std::string resized = read_chars(0, 0, static_cast<DWORD>(width - 2));
    EXPECT_EQ(resized.substr(0, 2), "aa");
    EXPECT_EQ(resized.substr(2), std::string(static_cast<size_t>(width - 4), 'b'));
    EXPECT_EQ(read_chars(0, 0, 2), "aa");
}

// ---------------------------------------------------------------------------
// API_InputTests.cpp
// ---------------------------------------------------------------------------

// The records of InputTests' GenerateAndWriteInputRecords: key-ups of
// 'A', 'B', ... with a repeat count of 1.
std::vector<INPUT_RECORD> scenario_records(size_t count) {
    std::vector<INPUT_RECORD> records;
    for (size_t i = 0; i < count; i++) records.push_back(key(FALSE, 1, static_cast<WORD>('A' + i), 0));
    return records;
}

// InputTests::TestInputScenario: ten records written, peeked, read three at a time.
TEST_F(InputTests, TestInputScenario) {
    const std::vector<INPUT_RECORD> records = scenario_records(10);
    EXPECT_EQ(write_records(records), 10u);
    const std::vector<INPUT_RECORD> peeked = queued();
    ASSERT_EQ(peeked.size(), 10u);
    for (size_t i = 0; i < peeked.size(); i++)
        EXPECT_TRUE(same_record(peeked[i], records[i])) << "record " << i;
    const DWORD expected_read[] = {3, 3, 3, 1};
    const size_t expected_left[] = {7, 4, 1, 0};
    size_t next = 0;
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE("read " + std::to_string(round + 1));
        INPUT_RECORD batch[3];
        DWORD read = static_cast<DWORD>(-1);
        EXPECT_TRUE(ReadConsoleInputA(in(), batch, 3, &read));
        EXPECT_EQ(read, expected_read[round]);
        for (DWORD i = 0; i < read && next < records.size(); i++, next++)
            EXPECT_TRUE(same_record(batch[i], records[next])) << "record " << next;
        EXPECT_EQ(queued().size(), expected_left[round]);
    }
}

// InputTests::TestFlushValid
TEST_F(InputTests, TestFlushValid) {
    EXPECT_EQ(write_records(scenario_records(10)), 10u);
    EXPECT_EQ(queued().size(), 10u);
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
    EXPECT_EQ(queued().size(), 0u);
}

// InputTests::TestFlushInvalid
TEST_F(InputTests, TestFlushInvalid) { EXPECT_FALSE(FlushConsoleInputBuffer(invalid())); }

// InputTests::TestPeekConsoleInvalid
TEST_F(InputTests, TestPeekConsoleInvalid) {
    DWORD peeked = static_cast<DWORD>(-1);
    EXPECT_FALSE(PeekConsoleInputA(invalid(), nullptr, 0, &peeked));
    EXPECT_EQ(peeked, 0u) << "a failed peek sets the count to 0";
    peeked = static_cast<DWORD>(-1);
    EXPECT_FALSE(PeekConsoleInputA(in(), nullptr, 5, &peeked)) << "no array for 5 records";
    EXPECT_EQ(peeked, 0u);
    EXPECT_EQ(write_records(scenario_records(1)), 1u);
    EXPECT_EQ(queued().size(), 1u);
    INPUT_RECORD record;
    peeked = static_cast<DWORD>(-1);
    EXPECT_TRUE(PeekConsoleInputA(in(), &record, 0, &peeked));
    EXPECT_EQ(peeked, 0u) << "an empty array gets nothing";
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
}

// InputTests::TestReadConsoleInvalid
TEST_F(InputTests, TestReadConsoleInvalid) {
    for (HANDLE h : {static_cast<HANDLE>(nullptr), invalid()}) {
        DWORD read = static_cast<DWORD>(-1);
        EXPECT_FALSE(ReadConsoleInputA(h, nullptr, 0, &read));
        EXPECT_EQ(read, 0u) << "a failed read sets the count to 0";
    }
    EXPECT_EQ(write_records(scenario_records(1)), 1u);
    EXPECT_EQ(queued().size(), 1u);
    DWORD read = static_cast<DWORD>(-1);
    EXPECT_TRUE(ReadConsoleInputA(in(), nullptr, 0, &read));
    EXPECT_EQ(read, 0u);
    INPUT_RECORD record;
    read = static_cast<DWORD>(-1);
    EXPECT_TRUE(ReadConsoleInputA(in(), &record, 0, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
}

// InputTests::TestWriteConsoleInvalid
TEST_F(InputTests, TestWriteConsoleInvalid) {
    DWORD written = static_cast<DWORD>(-1);
    EXPECT_FALSE(WriteConsoleInputA(nullptr, nullptr, 0, &written));
    EXPECT_EQ(written, 0u) << "a failed write sets the count to 0";
    EXPECT_FALSE(WriteConsoleInputA(invalid(), nullptr, 0, &written));
    written = static_cast<DWORD>(-1);
    EXPECT_TRUE(WriteConsoleInputA(in(), nullptr, 0, &written));
    EXPECT_EQ(written, 0u);
    INPUT_RECORD record = key(FALSE, 0, 0, 0);
    written = static_cast<DWORD>(-1);
    EXPECT_TRUE(WriteConsoleInputA(in(), &record, 0, &written));
    EXPECT_EQ(written, 0u);
}

// InputTests::RawReadUnpacksCoalescedInputRecords (the write: reading it back
// a character at a time needs ReadConsole)
TEST_F(InputTests, RawReadUnpacksCoalescedInputRecords) {
    SetConsoleMode(in(), input_mode() & ~ENABLE_LINE_INPUT);  // raw mode; its result is not checked there
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
    EXPECT_EQ(write_records({key(TRUE, 5, 'a', 'a')}), 1u);
}

// InputTests::TestVtInputGeneration, its half without virtual terminal input:
// an arrow key is read back as it was written.
TEST_F(InputTests, TestVtInputGeneration) {
    EXPECT_TRUE(SetConsoleMode(in(), input_mode() & ~enable_virtual_terminal_input));
    EXPECT_FALSE(input_mode() & enable_virtual_terminal_input);
    EXPECT_EQ(write_records({key(TRUE, 1, VK_UP, 0)}), 1u);
    INPUT_RECORD records[64];
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleInputA(in(), records, 64, &read));
    ASSERT_EQ(read, 1u);
    EXPECT_EQ(records[0].EventType, KEY_EVENT);
    EXPECT_TRUE(records[0].Event.KeyEvent.bKeyDown);
    EXPECT_EQ(records[0].Event.KeyEvent.wVirtualKeyCode, VK_UP);
}

// ---------------------------------------------------------------------------
// API_OutputTests.cpp
// ---------------------------------------------------------------------------

// OutputTests::BasicWriteConsoleOutputATest: the buffer's width by half its
// height, written from the array's origin.
TEST_F(OutputTests, BasicWriteConsoleOutputATest) {
    const COORD size = info().dwSize;
    const SMALL_RECT region{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y / 2)};
    const COORD dimensions{static_cast<SHORT>(region.Right + 1), static_cast<SHORT>(region.Bottom + 1)};
    CHAR_INFO value;
    value.Char.UnicodeChar = 0;
    value.Char.AsciiChar = ' ';
    value.Attributes = 0x3e;
    std::vector<CHAR_INFO> cells(static_cast<size_t>(dimensions.X) * dimensions.Y, value);
    SMALL_RECT affected = region;
    EXPECT_TRUE(WriteConsoleOutputA(out(), cells.data(), dimensions, COORD{0, 0}, &affected));
    EXPECT_TRUE(rect_is(affected, region.Left, region.Top, region.Right, region.Bottom));
}

// OutputTests' three WriteConsoleOutputW tests with 'A' in 0x3e, through
// WriteConsoleOutputA: the window made 6 x 6 and the buffer 20 x 20, a region
// of the buffer's width by half its height plus one moved by (dx, dy); the
// region reported and every cell of the buffer checked.
TEST_F(OutputTests, WriteConsoleOutputWOutsideBufferWithClippingNegativePositions) {
    const struct {
        const char* test;
        int dx, dy;
        SMALL_RECT expected;  // Right < Left: nothing written
    } cases[] = {
        {"WriteConsoleOutputWOutsideBuffer", 20, 20, {20, 20, 19, 19}},
        {"WriteConsoleOutputWWithClipping", 5, 10, {5, 10, 19, 19}},
        {"WriteConsoleOutputWNegativePositions", -3, -10, {0, 0, 16, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        sim_reset(80, 300, 25);
        SMALL_RECT window{0, 0, 5, 5};
        ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &window));
        ASSERT_TRUE(SetConsoleScreenBufferSize(out(), COORD{20, 20}));
        const CONSOLE_SCREEN_BUFFER_INFO start = info();
        const COORD dimensions{start.dwSize.X, static_cast<SHORT>(start.dwSize.Y / 2 + 1)};
        CHAR_INFO value;
        value.Char.UnicodeChar = 0;
        value.Char.AsciiChar = 'A';
        value.Attributes = 0x3e;
        std::vector<CHAR_INFO> cells(static_cast<size_t>(dimensions.X) * dimensions.Y, value);
        SMALL_RECT affected{static_cast<SHORT>(c.dx), static_cast<SHORT>(c.dy),
                            static_cast<SHORT>(dimensions.X - 1 + c.dx),
                            static_cast<SHORT>(dimensions.Y - 1 + c.dy)};
        EXPECT_TRUE(WriteConsoleOutputA(out(), cells.data(), dimensions, COORD{0, 0}, &affected));
        EXPECT_TRUE(rect_is(affected, c.expected.Left, c.expected.Top, c.expected.Right, c.expected.Bottom));
        for (int y = 0; y < start.dwSize.Y; y++) {
            const std::string chars = read_chars(0, y, static_cast<DWORD>(start.dwSize.X));
            const std::vector<WORD> attributes = read_attributes(0, y, static_cast<DWORD>(start.dwSize.X));
            for (int x = 0; x < start.dwSize.X && x < static_cast<int>(chars.size()); x++) {
                const bool inside = x >= c.expected.Left && x <= c.expected.Right && y >= c.expected.Top &&
                                    y <= c.expected.Bottom;
                EXPECT_EQ(chars[static_cast<size_t>(x)], inside ? 'A' : ' ') << "at " << x << "," << y;
                EXPECT_EQ(attributes[static_cast<size_t>(x)], inside ? 0x3e : start.wAttributes)
                    << "at " << x << "," << y;
            }
        }
    }
}

// OutputTests::WriteBackspaceTest: "\b \b" in one write acts as the three
// characters written one by one.
TEST_F(OutputTests, WriteBackspaceTest) {
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 0}));
    write_text("GoodX");
    EXPECT_TRUE(cursor_at(5, 0));
    write_text("\b");
    write_text(" ");
    write_text("\b");
    EXPECT_TRUE(cursor_at(4, 0));
    write_text("\n");
    EXPECT_TRUE(cursor_at(0, 1));
    write_text("badX");
    EXPECT_TRUE(cursor_at(4, 1));
    write_text("\b \b");
    EXPECT_TRUE(cursor_at(3, 1));
}

// ---------------------------------------------------------------------------
// API_FileTests.cpp
// ---------------------------------------------------------------------------

// FileTests::TestWriteFileRaw: without processed output every control
// character is written as a character.
TEST_F(FileTests, TestWriteFileRaw) {
    const std::string text = "z\x7y\x8z\x9y\xaz\xdy";
    EXPECT_TRUE(cursor_at(0, 0));
    EXPECT_TRUE(SetConsoleMode(out(), 0));
    write_text(text);
    EXPECT_TRUE(cursor_at(static_cast<int>(text.size()), 0));
    EXPECT_EQ(read_chars(0, 0, static_cast<DWORD>(text.size() + 1)), text + " ");
}

// FileTests::TestWriteFileProcessed: bell, backspace, tab, line feed and
// carriage return with processed output only; each step starts where the
// last one ended.
TEST_F(FileTests, TestWriteFileProcessed) {
    EXPECT_TRUE(SetConsoleMode(out(), ENABLE_PROCESSED_OUTPUT));
    EXPECT_TRUE(cursor_at(0, 0));
    const struct {
        const char* step;
        const char* text;
        int cursor_x, cursor_y;
        int read_x, read_y;
        const char* read;
    } steps[] = {
        {"bell", "z\x7", 1, 0, 0, 0, "z "},
        {"backspace", "yx\x8", 2, 0, 1, 0, "yx "},
        {"tab", "\x9", 8, 0, 2, 0, "     "},
        {"line feed", "\xaQ", 1, 1, 0, 1, "Q "},
        {"carriage return", "J\xd", 0, 1, 0, 1, "QJ "},
        {"over the top", "K", 1, 1, 0, 1, "KJ "},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        write_text(s.text);
        EXPECT_TRUE(cursor_at(s.cursor_x, s.cursor_y));
        EXPECT_EQ(read_chars(s.read_x, s.read_y, static_cast<DWORD>(std::strlen(s.read))), s.read);
    }
}

// FileTests::TestWriteFileWrapEOL (fFlagOn): the last column's character
// wraps the cursor with ENABLE_WRAP_AT_EOL_OUTPUT, leaves it there without.
TEST_F(FileTests, TestWriteFileWrapEOL) {
    for (bool wrap : {true, false}) {
        SCOPED_TRACE(wrap ? "wrap on" : "wrap off");
        sim_reset(80, 300, 25);
        EXPECT_TRUE(SetConsoleMode(out(), wrap ? ENABLE_WRAP_AT_EOL_OUTPUT : 0));
        EXPECT_TRUE(cursor_at(0, 0));
        for (int i = 0; i < 79; i++) write_text("Z");
        const COORD before = info().dwCursorPosition;
        write_text("Y");
        if (wrap)
            EXPECT_TRUE(cursor_at(0, before.Y + 1));
        else
            EXPECT_TRUE(cursor_at(before.X, before.Y));
    }
}

// FileTests::TestWriteFileVTProcessing, the cases that print the sequence
// (VT processing or processed output off).
TEST_F(FileTests, TestWriteFileVTProcessing) {
    const DWORD modes[] = {0, ENABLE_PROCESSED_OUTPUT, ENABLE_VIRTUAL_TERMINAL_PROCESSING};
    const std::string text = "\x1b[14m";
    for (DWORD mode : modes) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        sim_reset(80, 300, 25);
        EXPECT_TRUE(SetConsoleMode(out(), mode));
        EXPECT_TRUE(cursor_at(0, 0));
        write_text(text);
        EXPECT_TRUE(cursor_at(static_cast<int>(text.size()), 0));
        EXPECT_EQ(read_chars(0, 0, static_cast<DWORD>(text.size())), text);
    }
}

// FileTests::TestWriteFileDisableNewlineAutoReturn (fDisableAutoReturn x
// fProcessedOn): where "\n" takes the cursor after "abc".
TEST_F(FileTests, TestWriteFileDisableNewlineAutoReturn) {
    const struct {
        bool disable_auto_return, processed;
        int x, y;
    } cases[] = {
        {false, false, 4, 0},
        {false, true, 0, 1},
        {true, false, 4, 0},
        {true, true, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.disable_auto_return ? "no auto return" : "auto return") +
                     (c.processed ? ", processed" : ", raw"));
        sim_reset(80, 300, 25);
        DWORD mode = 0;
        if (c.disable_auto_return) mode |= DISABLE_NEWLINE_AUTO_RETURN;
        if (c.processed) mode |= ENABLE_PROCESSED_OUTPUT;
        EXPECT_TRUE(SetConsoleMode(out(), mode));
        EXPECT_TRUE(cursor_at(0, 0));
        write_text("abc");
        EXPECT_TRUE(cursor_at(3, 0));
        write_text("\n");
        EXPECT_TRUE(cursor_at(c.x, c.y));
    }
}

// FileTests::TestWriteFileSuspended: writes succeed around a Pause and the key
// that ends it (written as records). The test does not check the records'
// count; the input buffer takes both and counts neither (inputBuffer.cpp
// _WriteBuffer, InputBufferTests::HandleConsoleSuspensionEventsRemovesPauseKeys).
// The write made meanwhile is held until the key (here: counted as held).
TEST_F(FileTests, TestWriteFileSuspended) {
    EXPECT_TRUE(SetConsoleMode(out(), 0));
    EXPECT_TRUE(cursor_at(0, 0));
    write_text("abc");
    EXPECT_EQ(write_records({key(TRUE, 0, vk_pause, 0)}), 0u);
    write_text("def");
    EXPECT_EQ(sim_held_writes(), 1);
    EXPECT_EQ(write_records({key(TRUE, 0, VK_ESCAPE, 0)}), 0u);
}

// ---------------------------------------------------------------------------
// ut_host ScreenBufferTests.cpp
// ---------------------------------------------------------------------------

// ScreenBufferTests::ResizeCursorUnchanged (resize with reflow, dx and dy in
// -10, -1, 0, 1, 10): the cursor's size and visibility survive a resize.
TEST_F(ScreenBufferTests, ResizeCursorUnchanged) {
    for (int dx : {-10, -1, 0, 1, 10}) {
        for (int dy : {-10, -1, 0, 1, 10}) {
            SCOPED_TRACE("dx " + std::to_string(dx) + ", dy " + std::to_string(dy));
            ut_console();
            SMALL_RECT window{0, 0, 59, 59};
            ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &window));
            CONSOLE_CURSOR_INFO before{0, FALSE};
            ASSERT_TRUE(GetConsoleCursorInfo(out(), &before));
            EXPECT_TRUE(SetConsoleScreenBufferSize(
                out(), COORD{static_cast<SHORT>(80 + dx), static_cast<SHORT>(300 + dy)}));
            CONSOLE_CURSOR_INFO after{0, FALSE};
            ASSERT_TRUE(GetConsoleCursorInfo(out(), &after));
            EXPECT_EQ(after.dwSize, before.dwSize);
            EXPECT_EQ(after.bVisible, before.bVisible);
        }
    }
}

// ScreenBufferTests::SnapCursorWithTerminalScrolling: the program's window at
// row 10 with the cursor there, the player scrolls up to row 2; placing the
// cursor where it is brings the window back to row 10.
TEST_F(ScreenBufferTests, SnapCursorWithTerminalScrolling) {
    ut_console();
    sim_set_window(10, 89);
    sim_set_cursor(0, 10);
    EXPECT_TRUE(window_is(0, 10, 79, 89));
    sim_player_scrolls(-8);
    EXPECT_TRUE(window_is(0, 2, 79, 81));
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 10}));
    EXPECT_TRUE(window_is(0, 10, 79, 89));
}

// ScreenBufferTests::UpdateVirtualBottomWhenCursorMovesBelowIt: stream output
// from the window's last row, with the player's window half a window lower,
// moves the virtual bottom with the cursor but not the window.
TEST_F(ScreenBufferTests, UpdateVirtualBottomWhenCursorMovesBelowIt) {
    ut_console();
    sim_set_cursor(0, 79);
    sim_player_scrolls(40);
    EXPECT_TRUE(window_is(0, 40, 79, 119));
    write_text("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
    EXPECT_TRUE(cursor_at(0, 89));
    EXPECT_TRUE(window_is(0, 40, 79, 119)) << "the window stays";
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 89}));
    EXPECT_TRUE(window_is(0, 10, 79, 89)) << "the virtual bottom is the cursor's row";
}

// ScreenBufferTests::UpdateVirtualBottomWithSetConsoleCursorPosition
TEST_F(ScreenBufferTests, UpdateVirtualBottomWithSetConsoleCursorPosition) {
    ut_console();
    sim_set_window(160, 239);  // the program's window two windows down
    sim_player_scrolls(-160);
    EXPECT_TRUE(window_is(0, 0, 79, 79));
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 160}));
    EXPECT_TRUE(cursor_at(0, 160));
    EXPECT_TRUE(window_is(0, 160, 79, 239));
    sim_player_scrolls(10);
    EXPECT_TRUE(window_is(0, 170, 79, 249));
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 161}));
    EXPECT_TRUE(cursor_at(0, 161));
    EXPECT_TRUE(window_is(0, 160, 79, 239)) << "back to the virtual window";
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 0}));
    EXPECT_TRUE(cursor_at(0, 0));
    EXPECT_TRUE(window_is(0, 0, 79, 79));
    // The virtual bottom is now row 79: from a scrolled window, a position
    // inside rows 0..79 brings the window back there.
    sim_player_scrolls(100);
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 40}));
    EXPECT_TRUE(window_is(0, 0, 79, 79));
}

// ScreenBufferTests::UpdateVirtualBottomAfterInternalSetViewportSize: the
// player makes the window two rows shorter and taller from its bottom edge;
// the virtual bottom moves only when the window's bottom crosses it. Where
// the next SetConsoleCursorPosition (to row 200) puts the window shows it.
TEST_F(ScreenBufferTests, UpdateVirtualBottomAfterInternalSetViewportSize) {
    ut_console();
    sim_set_window(160, 239);
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 239}));  // the window's last row
    sim_player_scrolls(-160);
    sim_player_resizes(80, 78);
    // The test checks the window's size only: with the cursor below the new
    // bottom, the bottom stays and the top slides (screenInfo.cpp
    // _InternalSetViewportSize).
    EXPECT_TRUE(window_is(0, 2, 79, 79));
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 200}));
    EXPECT_TRUE(window_is(0, 162, 79, 239)) << "the virtual bottom stayed on row 239";
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 239}));
    sim_player_scrolls(-1);  // the window's bottom one above the virtual bottom
    EXPECT_TRUE(window_is(0, 161, 79, 238));
    sim_player_resizes(80, 80);
    EXPECT_TRUE(window_is(0, 161, 79, 240));
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 200}));
    EXPECT_TRUE(window_is(0, 161, 79, 240)) << "the virtual bottom followed the window's bottom to 240";
    sim_player_scrolls(1);  // the window's bottom one below the virtual bottom
    EXPECT_TRUE(window_is(0, 162, 79, 241));
    sim_player_resizes(80, 78);
    EXPECT_TRUE(window_is(0, 162, 79, 239));
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 200}));
    EXPECT_TRUE(window_is(0, 162, 79, 239)) << "the virtual bottom followed the window's bottom to 239";
}

// ScreenBufferTests::DontShrinkVirtualBottomDuringResizeWithReflowAtTop: at
// the buffer's top with the cursor at the origin, a reflow to half the width
// leaves the virtual bottom on the window's bottom.
TEST_F(ScreenBufferTests, DontShrinkVirtualBottomDuringResizeWithReflowAtTop) {
    ut_console();
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 0}));
    sim_player_resizes(40, 80);
    EXPECT_EQ(info().dwSize.X, 40);
    const SMALL_RECT window = info().srWindow;
    sim_player_scrolls(50);
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, window.Bottom}));
    EXPECT_TRUE(rect_is(info().srWindow, window.Left, window.Top, window.Right, window.Bottom));
}

// ScreenBufferTests::DontChangeVirtualBottomWithOffscreenLinefeed
TEST_F(ScreenBufferTests, DontChangeVirtualBottomWithOffscreenLinefeed) {
    ut_console();
    sim_set_window(160, 239);
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 160}));
    sim_player_scrolls(-160);
    write_text("\n");
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 200}));
    EXPECT_TRUE(window_is(0, 160, 79, 239)) << "the virtual bottom stayed on row 239";
}

// ScreenBufferTests::DontChangeVirtualBottomWithMakeCursorVisible: the console
// brings the cursor into view (today on a key press with VT output on) without
// moving the virtual bottom.
TEST_F(ScreenBufferTests, DontChangeVirtualBottomWithMakeCursorVisible) {
    ut_console();
    EXPECT_TRUE(SetConsoleMode(
        out(), ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    sim_set_window(160, 239);
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 160}));
    sim_player_scrolls(-160);
    sim_push_input(key(TRUE, 1, 'A', 'a'));
    EXPECT_EQ(info().srWindow.Bottom, 160) << "the cursor on the window's last row";
    // Placing the cursor where it is shows the virtual window.
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 160}));
    EXPECT_TRUE(window_is(0, 160, 79, 239)) << "the virtual bottom stayed on row 239";
    sim_player_scrolls(170 - info().srWindow.Top);  // the window below the cursor
    EXPECT_EQ(info().srWindow.Top, 170);
    sim_push_input(key(TRUE, 1, 'B', 'b'));
    EXPECT_EQ(info().srWindow.Top, 160) << "the cursor on the window's first row";
    sim_player_scrolls(-160);
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 160}));
    EXPECT_TRUE(window_is(0, 160, 79, 239)) << "the virtual bottom stayed on row 239";
}

// ScreenBufferTests::RetainHorizontalOffsetWhenMovingToBottom: a window half
// the width at (10, 20), scrolled up by ten rows, comes back to (10, 20).
TEST_F(ScreenBufferTests, RetainHorizontalOffsetWhenMovingToBottom) {
    ut_console();
    SMALL_RECT window{10, 20, 49, 99};
    ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &window));
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{10, 20}));
    EXPECT_TRUE(window_is(10, 20, 49, 99));
    sim_player_scrolls(-10);
    EXPECT_TRUE(window_is(10, 10, 49, 89));
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{10, 20}));
    EXPECT_TRUE(window_is(10, 20, 49, 99));
}

// ScreenBufferTests::MultilineWrap: from the window's last row, "1", "2", "3",
// "4" each followed by a row's worth of blanks but the last.
TEST_F(ScreenBufferTests, MultilineWrap) {
    ut_console();
    EXPECT_TRUE(SetConsoleMode(
        out(), ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    const int bottom = info().srWindow.Bottom;
    sim_set_cursor(0, bottom);
    const std::string blanks(79, ' ');
    write_text("1" + blanks + "2" + blanks + "3" + blanks + "4");
    EXPECT_EQ(info().dwCursorPosition.Y, bottom + 3);
    const char* digits = "1234";
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(read_chars(0, bottom + k, 80), std::string(1, digits[k]) + blanks) << "row " << bottom + k;
}

// The reflow tests: text written in background colours with stream output,
// then the buffer resized (SetConsoleScreenBufferSize reflows as a resize
// with "wrap text output" does). The window is made 70 columns wide first so
// that the buffer may shrink.
void reflow_console() {
    ut_console();
    SMALL_RECT window{0, 0, 69, 79};
    ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &window));
    EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{0, 0}));
}

// ScreenBufferTests::TestReflowEndOfLineColor (dx, dy in -1, 0, 1; its
// surrogate pair row, one character two cells wide, stands as two yellow
// characters, and its erase of the fifth row in yellow, a sequence, as the
// fills a program makes without one): each row keeps its own colours, the
// cells after its text the default attribute; the erased row stays yellow.
TEST_F(ScreenBufferTests, TestReflowEndOfLineColor) {
    for (int dx : {-1, 0, 1}) {
        for (int dy : {-1, 0, 1}) {
            SCOPED_TRACE("dx " + std::to_string(dx) + ", dy " + std::to_string(dy));
            reflow_console();
            sim_set_attribute(7 | background_red);
            write_text("AAAAA");
            sim_set_attribute(7 | background_green);
            write_text("\nBBBBB\n");
            sim_set_attribute(7 | background_blue);
            write_text(" CCC \n");
            sim_set_attribute(7 | background_yellow);
            write_text("YY\n");
            DWORD done = 0;
            const DWORD row = static_cast<DWORD>(info().dwSize.X);
            EXPECT_TRUE(FillConsoleOutputAttribute(out(), 7 | background_yellow, row, COORD{0, 4}, &done));
            EXPECT_TRUE(FillConsoleOutputCharacterA(out(), ' ', row, COORD{0, 4}, &done));
            EXPECT_TRUE(SetConsoleCursorPosition(out(), COORD{5, 1}));
            for (bool after : {false, true}) {
                SCOPED_TRACE(after ? "after the resize" : "before the resize");
                const int width = info().dwSize.X;
                const std::string pad = "| *" + std::to_string(width - 5) + "/7";
                EXPECT_EQ(runs(0, width), "A*5/71" + pad);
                EXPECT_EQ(runs(1, width), "B*5/39" + pad);
                EXPECT_EQ(runs(2, width), " *1/23|C*3/23| *1/23" + pad);
                EXPECT_EQ(runs(3, width), "Y*2/103| *" + std::to_string(width - 2) + "/7");
                EXPECT_EQ(runs(4, width), " *" + std::to_string(width) + "/103");
                if (!after)
                    EXPECT_TRUE(SetConsoleScreenBufferSize(
                        out(), COORD{static_cast<SHORT>(80 + dx), static_cast<SHORT>(300 + dy)}));
            }
        }
    }
}

// ScreenBufferTests::TestReflowSmallerLongLineWithColor: 70 red A's and a
// green " BBB " reflowed to 65 columns.
TEST_F(ScreenBufferTests, TestReflowSmallerLongLineWithColor) {
    reflow_console();
    SMALL_RECT window{0, 0, 59, 79};
    ASSERT_TRUE(SetConsoleWindowInfo(out(), TRUE, &window));
    sim_set_attribute(7 | background_red);
    write_text(std::string(70, 'A'));
    sim_set_attribute(7 | background_green);
    write_text(" BBB \n");
    EXPECT_EQ(runs(0, 80), "A*70/71| *1/39|B*3/39| *1/39| *5/7");
    EXPECT_TRUE(SetConsoleScreenBufferSize(out(), COORD{65, 300}));
    EXPECT_EQ(runs(0, 65), "A*65/71");
    EXPECT_EQ(runs(1, 65), "A*5/71| *1/39|B*3/39| *1/39| *55/7");
}

// ScreenBufferTests::TestReflowBiggerLongLineWithColor: 85 red A's (wrapped)
// and a green " BBB " reflowed to 95 columns.
TEST_F(ScreenBufferTests, TestReflowBiggerLongLineWithColor) {
    reflow_console();
    sim_set_attribute(7 | background_red);
    write_text(std::string(85, 'A'));
    sim_set_attribute(7 | background_green);
    write_text(" BBB \n");
    EXPECT_EQ(runs(0, 80), "A*80/71");
    EXPECT_EQ(runs(1, 80), "A*5/71| *1/39|B*3/39| *1/39| *70/7");
    EXPECT_TRUE(SetConsoleScreenBufferSize(out(), COORD{95, 300}));
    EXPECT_EQ(runs(0, 95), "A*85/71| *1/39|B*3/39| *1/39| *5/7");
}

// ---------------------------------------------------------------------------
// ut_host InputBufferTests.cpp: a record written on its own is one written by
// the keyboard (sim_push_input); records written together are one
// WriteConsoleInputA call.
// ---------------------------------------------------------------------------

// InputBufferTests::CanGetNumberOfReadyEvents
TEST_F(InputBufferTests, CanGetNumberOfReadyEvents) {
    sim_push_input(key(TRUE, 1, 'a', 'a'));
    EXPECT_EQ(queued().size(), 1u);
    sim_push_input(menu_record());
    EXPECT_EQ(queued().size(), 2u);
}

// InputBufferTests::CanInsertIntoInputBufferIndividually
TEST_F(InputBufferTests, CanInsertIntoInputBufferIndividually) {
    for (size_t i = 0; i < 12; i++) {
        sim_push_input(menu_record());
        const std::vector<INPUT_RECORD> records = queued();
        ASSERT_EQ(records.size(), i + 1);
        EXPECT_TRUE(same_record(records.back(), menu_record()));
    }
}

// InputBufferTests::CanBulkInsertIntoInputBuffer
TEST_F(InputBufferTests, CanBulkInsertIntoInputBuffer) {
    EXPECT_EQ(write_records(std::vector<INPUT_RECORD>(12, menu_record())), 12u);
    const std::vector<INPUT_RECORD> records = queued();
    ASSERT_EQ(records.size(), 12u);
    for (const INPUT_RECORD& r : records) EXPECT_TRUE(same_record(r, menu_record()));
}

// InputBufferTests::InputBufferCoalescesMouseEvents
TEST_F(InputBufferTests, InputBufferCoalescesMouseEvents) {
    for (int i = 1; i <= 12; i++) sim_push_input(mouse_move(i, i * 2));
    std::vector<INPUT_RECORD> records = queued();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Event.MouseEvent.dwMousePosition.X, 12);
    EXPECT_EQ(records[0].Event.MouseEvent.dwMousePosition.Y, 24);
    sim_push_input(key(FALSE, 0, 0, 0));
    sim_push_input(mouse_move(12, 24));
    EXPECT_EQ(queued().size(), 3u) << "a key between two moves stops the merging";
}

// InputBufferTests::InputBufferDoesNotCoalesceBulkMouseEvents
TEST_F(InputBufferTests, InputBufferDoesNotCoalesceBulkMouseEvents) {
    sim_push_input(mouse_move(0, 0));
    EXPECT_EQ(write_records(std::vector<INPUT_RECORD>(12, mouse_move(0, 0))), 12u);
    const std::vector<INPUT_RECORD> records = queued();
    EXPECT_EQ(records.size(), 13u);
    for (const INPUT_RECORD& r : records) EXPECT_TRUE(same_record(r, mouse_move(0, 0)));
}

// InputBufferTests::InputBufferCoalescesKeyEvents
TEST_F(InputBufferTests, InputBufferCoalescesKeyEvents) {
    for (int i = 0; i < 12; i++) sim_push_input(key(TRUE, 1, 'a', 'a'));
    EXPECT_EQ(queued().size(), 1u);
    INPUT_RECORD record;
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleInputA(in(), &record, 1, &read));
    ASSERT_EQ(read, 1u);
    EXPECT_EQ(record.Event.KeyEvent.wRepeatCount, 12);
}

// InputBufferTests::InputBufferDoesNotCoalesceBulkKeyEvents
TEST_F(InputBufferTests, InputBufferDoesNotCoalesceBulkKeyEvents) {
    const INPUT_RECORD a = key(TRUE, 1, 'a', 'a');
    sim_push_input(a);
    EXPECT_EQ(write_records(std::vector<INPUT_RECORD>(12, a)), 12u);
    const std::vector<INPUT_RECORD> records = queued();
    EXPECT_EQ(records.size(), 13u);
    for (const INPUT_RECORD& r : records) EXPECT_TRUE(same_record(r, a));
}

// InputBufferTests::CanFlushAllOutput
TEST_F(InputBufferTests, CanFlushAllOutput) {
    EXPECT_EQ(write_records(std::vector<INPUT_RECORD>(12, menu_record())), 12u);
    EXPECT_EQ(queued().size(), 12u);
    EXPECT_TRUE(FlushConsoleInputBuffer(in()));
    EXPECT_EQ(queued().size(), 0u);
}

// InputBufferTests::CanReadInput and CanPeekAtEvents: twelve key-downs 'A'..'L'
// written together come back in order, a peek leaving them queued.
TEST_F(InputBufferTests, CanReadInputAndCanPeekAtEvents) {
    std::vector<INPUT_RECORD> records;
    for (int i = 0; i < 12; i++)
        records.push_back(key(TRUE, 1, static_cast<WORD>('A' + i), static_cast<char>('A' + i)));
    for (bool peek : {true, false}) {
        SCOPED_TRACE(peek ? "CanPeekAtEvents" : "CanReadInput");
        ASSERT_TRUE(FlushConsoleInputBuffer(in()));
        EXPECT_EQ(write_records(records), 12u);
        std::vector<INPUT_RECORD> got(12);
        DWORD n = 0;
        if (peek)
            EXPECT_TRUE(PeekConsoleInputA(in(), got.data(), 12, &n));
        else
            EXPECT_TRUE(ReadConsoleInputA(in(), got.data(), 12, &n));
        EXPECT_EQ(n, 12u);
        EXPECT_EQ(queued().size(), peek ? 12u : 0u);
        for (size_t i = 0; i < 12 && i < n; i++)
            EXPECT_TRUE(same_record(got[i], records[i])) << "record " << i;
    }
}

// InputBufferTests::HandleConsoleSuspensionEventsRemovesPauseKeys: Pause
// suspends output and is not queued; the next key resumes it and is not
// queued either.
TEST_F(InputBufferTests, HandleConsoleSuspensionEventsRemovesPauseKeys) {
    EXPECT_EQ(queued().size(), 0u);
    sim_push_input(key(TRUE, 1, vk_pause, 0));
    EXPECT_EQ(queued().size(), 0u) << "Pause is not queued";
    sim_push_input(key(TRUE, 1, 'a', 'a'));
    EXPECT_EQ(queued().size(), 0u) << "the key that resumes output is not queued";
}

// InputBufferTests::SystemKeysDontUnpauseConsole: a Ctrl key-down during the
// pause is queued and does not end it.
TEST_F(InputBufferTests, SystemKeysDontUnpauseConsole) {
    sim_push_input(key(TRUE, 1, vk_pause, 0));
    EXPECT_EQ(queued().size(), 0u) << "Pause is not queued";
    sim_push_input(key(TRUE, 1, VK_CONTROL, 0));
    EXPECT_EQ(queued().size(), 1u) << "Ctrl is queued";
    sim_push_input(key(TRUE, 1, 'a', 'a'));
    EXPECT_EQ(queued().size(), 1u) << "the pause went on: the next key ends it and is not queued";
}

// ---------------------------------------------------------------------------
// ut_host ApiRoutinesTests.cpp: the input mode set, then read back.
// ---------------------------------------------------------------------------

// ApiRoutinesTests::ApiSetConsoleInputModeImpl* (all but the one with a
// read pending): from a first mode, a second one set gives the result and
// reads back as the mode with ENABLE_EXTENDED_FLAGS whenever one of the
// console-wide flags (insert, quick edit, auto position) is given.
TEST_F(ApiRoutinesTests, ApiSetConsoleInputModeImpl) {
    const DWORD ins = enable_insert_mode, qe = enable_quick_edit_mode, ap = enable_auto_position,
                ext = enable_extended_flags;
    const struct {
        const char* test;
        DWORD first, second;
        BOOL result;
        DWORD read_back;
    } cases[] = {
        {"ApiSetConsoleInputModeImplValidNonExtended", 0,
         ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT, TRUE,
         ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT},
        {"ApiSetConsoleInputModeImplValidExtended", 0, ext | qe | ap, TRUE, ext | qe | ap},
        {"ApiSetConsoleInputModeImplExtendedTurnOff", ext | qe | ap, ext, TRUE, ext},
        {"ApiSetConsoleInputModeImplInvalid", 0, 0x8000000, FALSE, 0x8000000},
        {"ApiSetConsoleInputModeImplInsertNoCookedRead (on)", 0, ext | ins, TRUE, ext | ins},
        {"ApiSetConsoleInputModeImplInsertNoCookedRead (off)", 0, ext, TRUE, ext},
        {"ApiSetConsoleInputModeImplEchoOnLineOff", 0, ENABLE_ECHO_INPUT, FALSE, ENABLE_ECHO_INPUT},
        {"ApiSetConsoleInputModeExtendedFlagBehaviors (insert)", 0, ins, TRUE, ext | ins},
        {"ApiSetConsoleInputModeExtendedFlagBehaviors (quick edit)", 0, qe, TRUE, ext | qe},
        {"ApiSetConsoleInputModeExtendedFlagBehaviors (auto position)", 0, ap, TRUE, ext | ap},
        {"ApiSetConsoleInputModeExtendedFlagBehaviors (none)", ins | qe | ap, 0, TRUE, 0},
        {"ApiSetConsoleInputModeImplPSReadlineScenario", 0x1F7, 0x1E4, FALSE, 0x1E4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        sim_reset(80, 300, 25);
        SetConsoleMode(in(), c.first);
        EXPECT_EQ(SetConsoleMode(in(), c.second), c.result);
        EXPECT_EQ(input_mode(), c.read_back) << "read back";
    }
}

// ApiRoutinesTests::ApiScrollConsoleScreenBufferW, through
// ScrollConsoleScreenBufferA: a 5 x 5 buffer of green Z's, the whole buffer
// (or a small rectangle of blue B's) moved with a red A fill, without and with
// a clip rectangle.
TEST_F(ApiRoutinesTests, ApiScrollConsoleScreenBufferW) {
    struct scroll_case {
        const char* what;
        SMALL_RECT source;  // Right < 0: the whole buffer
        COORD destination;
        bool clipped;
        SMALL_RECT clip;
        bool null_fill;
        const char* rows[5];  // Z green, A red, B blue, ' ' the current attribute
    };
    const SMALL_RECT whole{0, 0, -1, -1};
    const SMALL_RECT left_half{0, 0, 1, 4}, top_half{0, 0, 4, 1};
    const scroll_case cases[] = {
        {"up by two", whole, {0, -2}, false, {}, false, {"ZZZZZ", "ZZZZZ", "ZZZZZ", "AAAAA", "AAAAA"}},
        {"up by two, clipped",
         whole,
         {0, -2},
         true,
         left_half,
         false,
         {"ZZZZZ", "ZZZZZ", "ZZZZZ", "AAZZZ", "AAZZZ"}},
        {"down by two", whole, {0, 2}, false, {}, false, {"AAAAA", "AAAAA", "ZZZZZ", "ZZZZZ", "ZZZZZ"}},
        {"down by two, clipped",
         whole,
         {0, 2},
         true,
         left_half,
         false,
         {"AAZZZ", "AAZZZ", "ZZZZZ", "ZZZZZ", "ZZZZZ"}},
        {"left by two", whole, {-2, 0}, false, {}, false, {"ZZZAA", "ZZZAA", "ZZZAA", "ZZZAA", "ZZZAA"}},
        {"left by two, clipped",
         whole,
         {-2, 0},
         true,
         top_half,
         false,
         {"ZZZAA", "ZZZAA", "ZZZZZ", "ZZZZZ", "ZZZZZ"}},
        {"right by two", whole, {2, 0}, false, {}, false, {"AAZZZ", "AAZZZ", "AAZZZ", "AAZZZ", "AAZZZ"}},
        {"right by two, clipped",
         whole,
         {2, 0},
         true,
         top_half,
         false,
         {"AAZZZ", "AAZZZ", "ZZZZZ", "ZZZZZ", "ZZZZZ"}},
        {"down and right", whole, {2, 2}, false, {}, false, {"AAAAA", "AAAAA", "AAZZZ", "AAZZZ", "AAZZZ"}},
        {"down and right, clipped",
         whole,
         {2, 2},
         true,
         {1, 1, 4, 4},
         false,
         {"ZZZZZ", "ZAAAA", "ZAZZZ", "ZAZZZ", "ZAZZZ"}},
        {"up and left", whole, {-2, -2}, false, {}, false, {"ZZZAA", "ZZZAA", "ZZZAA", "AAAAA", "AAAAA"}},
        {"up and left, clipped",
         whole,
         {-2, -2},
         true,
         {0, 0, 3, 3},
         false,
         {"ZZZAZ", "ZZZAZ", "ZZZAZ", "AAAAZ", "ZZZZZ"}},
        {"off the screen", whole, {0, -10}, false, {}, false, {"AAAAA", "AAAAA", "AAAAA", "AAAAA", "AAAAA"}},
        {"off the screen, clipped",
         whole,
         {0, -10},
         true,
         left_half,
         false,
         {"AAZZZ", "AAZZZ", "AAZZZ", "AAZZZ", "AAZZZ"}},
        {"off the screen, NUL fill",
         whole,
         {-10, -10},
         false,
         {},
         true,
         {"     ", "     ", "     ", "     ", "     "}},
        {"off the screen, NUL fill, clipped",
         whole,
         {-10, -10},
         true,
         left_half,
         true,
         {"  ZZZ", "  ZZZ", "  ZZZ", "  ZZZ", "  ZZZ"}},
        {"overlapping",
         {1, 1, 2, 2},
         {2, 2},
         false,
         {},
         false,
         {"ZZZZZ", "ZAAZZ", "ZABBZ", "ZZBBZ", "ZZZZZ"}},
        {"overlapping, clipped",
         {1, 1, 2, 2},
         {2, 2},
         true,
         {2, 0, 3, 4},
         false,
         {"ZZZZZ", "ZBAZZ", "ZBBBZ", "ZZBBZ", "ZZZZZ"}},
        {"not overlapping",
         {1, 1, 2, 2},
         {3, 3},
         false,
         {},
         false,
         {"ZZZZZ", "ZAAZZ", "ZAAZZ", "ZZZBB", "ZZZBB"}},
        {"not overlapping, clipped",
         {1, 1, 2, 2},
         {3, 3},
         true,
         {2, 0, 3, 4},
         false,
         {"ZZZZZ", "ZBAZZ", "ZBAZZ", "ZZZBZ", "ZZZBZ"}},
    };
    for (const scroll_case& c : cases) {
        SCOPED_TRACE(c.what);
        sim_reset(5, 5, 5);
        sim_fill('Z', foreground_green);
        SMALL_RECT source = c.source.Right < 0 ? SMALL_RECT{0, 0, 4, 4} : c.source;
        if (c.source.Right >= 0) {
            std::vector<CHAR_INFO> blues(4);
            for (CHAR_INFO& b : blues) {
                b.Char.UnicodeChar = 0;
                b.Char.AsciiChar = 'B';
                b.Attributes = foreground_blue;
            }
            SMALL_RECT region = source;
            ASSERT_TRUE(WriteConsoleOutputA(out(), blues.data(), COORD{2, 2}, COORD{0, 0}, &region));
        }
        CHAR_INFO fill;
        fill.Char.UnicodeChar = 0;
        fill.Char.AsciiChar = c.null_fill ? '\0' : 'A';
        fill.Attributes = c.null_fill ? 0 : foreground_red;
        EXPECT_TRUE(
            ScrollConsoleScreenBufferA(out(), &source, c.clipped ? &c.clip : nullptr, c.destination, &fill));
        for (int y = 0; y < 5; y++) {
            EXPECT_EQ(read_chars(0, y, 5), c.rows[y]) << "row " << y;
            const std::vector<WORD> attributes = read_attributes(0, y, 5);
            for (int x = 0; x < 5 && x < static_cast<int>(attributes.size()); x++) {
                const char ch = c.rows[y][x];
                const WORD expected = ch == 'Z'   ? foreground_green
                                      : ch == 'A' ? foreground_red
                                      : ch == 'B' ? foreground_blue
                                                  : 7;
                EXPECT_EQ(attributes[static_cast<size_t>(x)], expected) << "at " << x << "," << y;
            }
        }
    }
}

// The rule behind the NUL fill above in another attribute (no test of
// Microsoft's): today's console fills with blanks in that attribute
// (getset.cpp ScrollConsoleScreenBufferWImpl, VtIo::SanitizeUCS2, 2024),
// Windows 10's with NUL characters (output.cpp ScrollRegion blanks only a NUL
// in attribute 0).
TEST_F(ApiRoutinesTests, ScrollConsoleScreenBufferNulFillInAnAttribute) {
    const struct {
        sim_host host;
        char expected;
    } cases[] = {{sim_host::conhost, ' '}, {sim_host::conhost_win10, '\0'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(sim_host_name(c.host));
        sim_use_host(c.host);
        sim_reset(5, 5, 5);
        sim_fill('Z', foreground_green);
        const SMALL_RECT source{0, 0, 4, 4};
        CHAR_INFO fill;
        fill.Char.UnicodeChar = 0;
        fill.Char.AsciiChar = '\0';
        fill.Attributes = foreground_red;
        EXPECT_TRUE(ScrollConsoleScreenBufferA(out(), &source, nullptr, COORD{0, -2}, &fill));
        EXPECT_EQ(read_chars(0, 4, 5), std::string(5, c.expected));
        EXPECT_EQ(read_attributes(0, 4, 5), std::vector<WORD>(5, foreground_red));
    }
}

// ---------------------------------------------------------------------------
// ut_host TextBufferTests.cpp
// ---------------------------------------------------------------------------

// TextBufferTests::TestBackspaceStrings (plain text through VT output) and
// TestBackspaceStringsAPI (without): "a" then "\b \b" in one write, and the
// same one character at a time, bring the cursor back where it was.
TEST_F(TextBufferTests, TestBackspaceStringsAndTestBackspaceStringsAPI) {
    for (bool vt : {true, false}) {
        SCOPED_TRACE(vt ? "TestBackspaceStrings" : "TestBackspaceStringsAPI");
        ut_console();
        DWORD mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
        if (vt) mode |= ENABLE_VIRTUAL_TERMINAL_PROCESSING;
        EXPECT_TRUE(SetConsoleMode(out(), mode));
        const COORD start = info().dwCursorPosition;
        if (vt) {
            write_text("a\b \b");
        } else {
            write_text("a");
            write_text("\b \b");
        }
        EXPECT_TRUE(cursor_at(start.X, start.Y));
        for (const char* part : {"a", "\b", " ", "\b"}) write_text(part);
        EXPECT_TRUE(cursor_at(start.X, start.Y));
    }
}

}  // namespace
