// The console behaviours that console output and the key source rely on,
// written as checks against whatever console the standard handles lead to.
// The same source runs against the simulated console on the host and, built
// as a Windows program, against a real console (Wine's, under the e2e run),
// so that the simulation cannot drift from a real console unnoticed.
//
// Each check prints "PASS <name>" or "FAIL <name>: <what was seen>". Where
// Wine is known to differ from documented Windows behaviour, the check
// expects Windows, accepts Wine's variant too, and prints
// "NOTE <name>: <the difference>".
//
// The checks shape the console first: a buffer of 40 columns by 30 rows with
// a window of 40 by 10 at its top, so that the window can move and the
// buffer's edges are close by. Cells are pre-filled with sentinels and read
// back one by one: a check says what every cell it touches must hold.
#include "win32.h"

#include <stdio.h>
#include <string.h>

int run_console_contract(void);

namespace {

HANDLE out;
HANDLE in;
int failures;

const SHORT buffer_width = 40;
const SHORT buffer_height = 30;
const SHORT window_height = 10;
const WORD sentinel_attr = 0x07;
const WORD written_attr = 0x1F;
const WORD fill_attr = 0x2E;

void check(const char* name, bool ok, const char* seen)
{
    if (ok) {
        printf("PASS %s\n", name);
    } else {
        printf("FAIL %s: %s\n", name, seen);
        failures++;
    }
}

// Documented Windows behaviour seen: pass. Wine's known variant seen: pass
// with a note. Anything else: fail.
void check_known(const char* name, bool windows_ok, bool wine_variant, const char* note,
                 const char* seen)
{
    if (!windows_ok && wine_variant) {
        printf("PASS %s\n", name);
        printf("NOTE %s: %s\n", name, note);
        return;
    }
    check(name, windows_ok, seen);
}

bool read_info(CONSOLE_SCREEN_BUFFER_INFO& info)
{
    memset(&info, 0, sizeof info);
    return GetConsoleScreenBufferInfo(out, &info) != 0;
}

// Fills every cell of a buffer row with one character and attribute.
void fill_row(SHORT row, char ch, WORD attr)
{
    DWORD done = 0;
    COORD at = {0, row};
    FillConsoleOutputCharacterA(out, ch, (DWORD)buffer_width, at, &done);
    FillConsoleOutputAttribute(out, attr, (DWORD)buffer_width, at, &done);
}

// Reads a whole buffer row: characters into text (zero-terminated), attributes into attrs.
bool read_row(SHORT row, char* text, WORD* attrs)
{
    DWORD got_chars = 0, got_attrs = 0;
    COORD at = {0, row};
    memset(text, 0, (size_t)buffer_width + 1);
    if (!ReadConsoleOutputCharacterA(out, text, (DWORD)buffer_width, at, &got_chars))
        return false;
    if (!ReadConsoleOutputAttribute(out, attrs, (DWORD)buffer_width, at, &got_attrs))
        return false;
    return got_chars == (DWORD)buffer_width && got_attrs == (DWORD)buffer_width;
}

// True when the row holds exactly `text` (buffer_width characters) and every
// cell has `attr`.
bool row_is(SHORT row, const char* text, WORD attr, char* seen, size_t seen_size)
{
    char cells[64];
    WORD attrs[64];
    if (!read_row(row, cells, attrs)) {
        snprintf(seen, seen_size, "row %d cannot be read", row);
        return false;
    }
    for (int x = 0; x < buffer_width; x++) {
        if (cells[x] != text[x] || attrs[x] != attr) {
            snprintf(seen, seen_size, "row %d is [%s], cell %d attr %02X", row, cells, x,
                     attrs[x]);
            return false;
        }
    }
    return true;
}

// A row of one repeated character, as text for row_is.
const char* repeated(char ch)
{
    static char text[64];
    memset(text, ch, (size_t)buffer_width);
    text[buffer_width] = 0;
    return text;
}

// ---------------------------------------------------------------- setup

// Shapes the console: the window shrinks first, because a buffer may never
// be smaller than its window.
bool shape_console()
{
    SMALL_RECT window = {0, 0, (SHORT)(buffer_width - 1), (SHORT)(window_height - 1)};
    COORD size = {buffer_width, buffer_height};
    bool window_ok = SetConsoleWindowInfo(out, TRUE, &window) != 0;
    bool size_ok = SetConsoleScreenBufferSize(out, size) != 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    bool info_ok = read_info(info);
    char seen[160];
    snprintf(seen, sizeof seen, "window %d, size %d, buffer %dx%d, window %d,%d-%d,%d",
             window_ok, size_ok, info.dwSize.X, info.dwSize.Y, info.srWindow.Left,
             info.srWindow.Top, info.srWindow.Right, info.srWindow.Bottom);
    bool ok = window_ok && size_ok && info_ok && info.dwSize.X == buffer_width &&
              info.dwSize.Y == buffer_height && info.srWindow.Left == 0 &&
              info.srWindow.Top == 0 && info.srWindow.Right == buffer_width - 1 &&
              info.srWindow.Bottom == window_height - 1;
    check("setup: buffer 40x30, window 40x10 at the top", ok, seen);
    return ok;
}

// Every row of the buffer filled with '.' in the sentinel attribute, cursor home.
void clear_buffer()
{
    for (SHORT y = 0; y < buffer_height; y++)
        fill_row(y, '.', sentinel_attr);
    COORD home = {0, 0};
    SetConsoleCursorPosition(out, home);
}

// ---------------------------------------------------------------- output cells

// One row piece of cells, as console output writes a run: a 1-row source,
// a 1-row target region.
BOOL write_piece(const char* text, WORD attr, SHORT x, SHORT y, SMALL_RECT& region)
{
    CHAR_INFO cells[64];
    SHORT n = (SHORT)strlen(text);
    for (SHORT i = 0; i < n; i++) {
        cells[i].Char.AsciiChar = text[i];
        cells[i].Attributes = attr;
    }
    COORD source_size = {n, 1};
    COORD source_at = {0, 0};
    region.Left = x;
    region.Top = y;
    region.Right = (SHORT)(x + n - 1);
    region.Bottom = y;
    return WriteConsoleOutputA(out, cells, source_size, source_at, &region);
}

void check_row_piece()
{
    clear_buffer();
    SMALL_RECT region;
    BOOL ok = write_piece("ABCDE", written_attr, 3, 2, region);
    char seen[160] = "";
    snprintf(seen, sizeof seen, "result %d, region %d,%d-%d,%d", ok, region.Left, region.Top,
             region.Right, region.Bottom);
    check("WriteConsoleOutputA row piece: success and region written",
          ok && region.Left == 3 && region.Top == 2 && region.Right == 7 && region.Bottom == 2,
          seen);

    char cells[64];
    WORD attrs[64];
    bool cells_ok = read_row(2, cells, attrs);
    for (int x = 0; cells_ok && x < buffer_width; x++) {
        bool inside = x >= 3 && x <= 7;
        char want_char = inside ? "ABCDE"[x - 3] : '.';
        WORD want_attr = inside ? written_attr : sentinel_attr;
        cells_ok = cells[x] == want_char && attrs[x] == want_attr;
    }
    snprintf(seen, sizeof seen, "row 2 is [%s]", cells);
    check("WriteConsoleOutputA row piece: exactly its cells changed", cells_ok, seen);
    check("WriteConsoleOutputA row piece: rows around untouched",
          row_is(1, repeated('.'), sentinel_attr, seen, sizeof seen) &&
              row_is(3, repeated('.'), sentinel_attr, seen, sizeof seen),
          seen);
}

void check_row_piece_clipping()
{
    clear_buffer();
    SMALL_RECT region;
    // Six cells from three columns before the right edge: three fit.
    SHORT x = (SHORT)(buffer_width - 3);
    BOOL ok = write_piece("uvwxyz", written_attr, x, 4, region);
    char seen[160];
    snprintf(seen, sizeof seen, "result %d, region %d,%d-%d,%d", ok, region.Left, region.Top,
             region.Right, region.Bottom);
    check("WriteConsoleOutputA clipped at the right edge: region cut to the buffer",
          ok && region.Left == x && region.Right == buffer_width - 1 && region.Top == 4 &&
              region.Bottom == 4,
          seen);

    char want[64];
    memcpy(want, repeated('.'), (size_t)buffer_width + 1);
    memcpy(want + x, "uvw", 3);
    char cells[64];
    WORD attrs[64];
    bool cells_ok = read_row(4, cells, attrs) && memcmp(cells, want, (size_t)buffer_width) == 0 &&
                    attrs[x] == written_attr && attrs[buffer_width - 1] == written_attr &&
                    attrs[x - 1] == sentinel_attr;
    snprintf(seen, sizeof seen, "row 4 is [%s]", cells);
    check("WriteConsoleOutputA clipped at the right edge: the cells that fit", cells_ok, seen);
    check("WriteConsoleOutputA clipped at the right edge: no wrap onto the next row",
          row_is(5, repeated('.'), sentinel_attr, seen, sizeof seen), seen);

    // A piece starting below the last row writes nothing.
    ok = write_piece("Q", written_attr, 0, buffer_height, region);
    CONSOLE_SCREEN_BUFFER_INFO info;
    read_info(info);
    bool untouched = row_is((SHORT)(buffer_height - 1), repeated('.'), sentinel_attr, seen,
                            sizeof seen) &&
                     info.dwSize.Y == buffer_height;
    check("WriteConsoleOutputA below the buffer: nothing written", untouched, seen);
}

// ---------------------------------------------------------------- fills

void check_fills()
{
    clear_buffer();
    DWORD done = 0;
    COORD at = {5, 6};
    BOOL ok = FillConsoleOutputCharacterA(out, '*', 4, at, &done);
    DWORD attr_done = 0;
    BOOL attr_ok = FillConsoleOutputAttribute(out, fill_attr, 4, at, &attr_done);
    char want[64];
    memcpy(want, repeated('.'), (size_t)buffer_width + 1);
    memcpy(want + 5, "****", 4);
    char cells[64];
    WORD attrs[64];
    bool cells_ok = read_row(6, cells, attrs) && memcmp(cells, want, (size_t)buffer_width) == 0 &&
                    attrs[4] == sentinel_attr && attrs[5] == fill_attr && attrs[8] == fill_attr &&
                    attrs[9] == sentinel_attr;
    char seen[160];
    snprintf(seen, sizeof seen, "results %d/%d, counts %lu/%lu, row 6 [%s]", ok, attr_ok,
             (unsigned long)done, (unsigned long)attr_done, cells);
    check("FillConsoleOutputCharacterA/Attribute: exactly the counted cells",
          ok && attr_ok && done == 4 && attr_done == 4 && cells_ok, seen);

    // A fill running past the last cell of the buffer stops there.
    COORD last_row = {0, (SHORT)(buffer_height - 1)};
    ok = FillConsoleOutputCharacterA(out, '-', (DWORD)buffer_width * 3, last_row, &done);
    snprintf(seen, sizeof seen, "result %d, count %lu", ok, (unsigned long)done);
    check("FillConsoleOutputCharacterA: stops at the end of the buffer",
          ok && done == (DWORD)buffer_width, seen);
}

// ---------------------------------------------------------------- scrolling

// Gives each buffer row its own letter, A for row 0, in the sentinel attribute.
void letter_rows()
{
    for (SHORT y = 0; y < buffer_height; y++)
        fill_row(y, (char)('A' + y), sentinel_attr);
}

void check_scroll_whole_buffer()
{
    letter_rows();
    COORD cursor = {7, 3};
    SetConsoleCursorPosition(out, cursor);
    CONSOLE_SCREEN_BUFFER_INFO before, after;
    read_info(before);

    // As console output scrolls at the buffer's end: rows m..last move to
    // row 0, the m rows left free get the fill cell.
    const SHORT m = 2;
    SMALL_RECT source = {0, m, (SHORT)(buffer_width - 1), (SHORT)(buffer_height - 1)};
    COORD destination = {0, 0};
    CHAR_INFO fill;
    fill.Char.AsciiChar = ' ';
    fill.Attributes = fill_attr;
    BOOL ok = ScrollConsoleScreenBufferA(out, &source, nullptr, destination, &fill);
    check("ScrollConsoleScreenBufferA whole buffer: success", ok != 0, "returned FALSE");

    char seen[160] = "";
    bool moved = true;
    for (SHORT y = 0; moved && y < buffer_height - m; y++)
        moved = row_is(y, repeated((char)('A' + y + m)), sentinel_attr, seen, sizeof seen);
    check("ScrollConsoleScreenBufferA whole buffer: rows moved up by 2", moved, seen);

    bool filled = row_is((SHORT)(buffer_height - 2), repeated(' '), fill_attr, seen, sizeof seen) &&
                  row_is((SHORT)(buffer_height - 1), repeated(' '), fill_attr, seen, sizeof seen);
    check("ScrollConsoleScreenBufferA whole buffer: freed rows get the fill cell", filled, seen);

    read_info(after);
    snprintf(seen, sizeof seen, "cursor %d,%d window %d-%d size %dx%d", after.dwCursorPosition.X,
             after.dwCursorPosition.Y, after.srWindow.Top, after.srWindow.Bottom, after.dwSize.X,
             after.dwSize.Y);
    check("GetConsoleScreenBufferInfo after a scroll: cursor, window and size unchanged",
          after.dwCursorPosition.X == before.dwCursorPosition.X &&
              after.dwCursorPosition.Y == before.dwCursorPosition.Y &&
              after.srWindow.Top == before.srWindow.Top &&
              after.srWindow.Bottom == before.srWindow.Bottom &&
              after.srWindow.Left == before.srWindow.Left &&
              after.srWindow.Right == before.srWindow.Right && after.dwSize.X == buffer_width &&
              after.dwSize.Y == buffer_height && after.wAttributes == before.wAttributes,
          seen);
}

void check_scroll_within_rectangle()
{
    letter_rows();
    // As console output scrolls a view that no longer covers the window:
    // rows 5..12 move up one row within themselves, clipped to that
    // rectangle; the rows around it stay.
    const SHORT top = 5, bottom = 12;
    SMALL_RECT source = {0, (SHORT)(top + 1), (SHORT)(buffer_width - 1), bottom};
    SMALL_RECT clip = {0, top, (SHORT)(buffer_width - 1), bottom};
    COORD destination = {0, top};
    CHAR_INFO fill;
    fill.Char.AsciiChar = ' ';
    fill.Attributes = fill_attr;
    BOOL ok = ScrollConsoleScreenBufferA(out, &source, &clip, destination, &fill);
    char seen[160] = "";
    bool cells_ok = ok != 0;
    for (SHORT y = top; cells_ok && y < bottom; y++)
        cells_ok = row_is(y, repeated((char)('A' + y + 1)), sentinel_attr, seen, sizeof seen);
    check("ScrollConsoleScreenBufferA in a clip rectangle: rows moved up by 1", cells_ok, seen);
    check("ScrollConsoleScreenBufferA in a clip rectangle: freed row gets the fill cell",
          row_is(bottom, repeated(' '), fill_attr, seen, sizeof seen), seen);
    check("ScrollConsoleScreenBufferA in a clip rectangle: rows outside untouched",
          row_is((SHORT)(top - 1), repeated((char)('A' + top - 1)), sentinel_attr, seen,
                 sizeof seen) &&
              row_is((SHORT)(bottom + 1), repeated((char)('A' + bottom + 1)), sentinel_attr, seen,
                     sizeof seen),
          seen);
}

// ---------------------------------------------------------------- window and cursor

void check_window()
{
    // Absolute coordinates: the window moves to rows 12..21.
    SMALL_RECT window = {0, 12, (SHORT)(buffer_width - 1), (SHORT)(12 + window_height - 1)};
    BOOL ok = SetConsoleWindowInfo(out, TRUE, &window);
    CONSOLE_SCREEN_BUFFER_INFO info;
    read_info(info);
    char seen[160];
    snprintf(seen, sizeof seen, "result %d, window %d,%d-%d,%d", ok, info.srWindow.Left,
             info.srWindow.Top, info.srWindow.Right, info.srWindow.Bottom);
    check("SetConsoleWindowInfo absolute: window moved down the buffer",
          ok && info.srWindow.Top == 12 && info.srWindow.Bottom == 21 && info.srWindow.Left == 0 &&
              info.srWindow.Right == buffer_width - 1,
          seen);

    // A window reaching below the buffer is refused and nothing changes.
    SMALL_RECT too_low = {0, (SHORT)(buffer_height - 5), (SHORT)(buffer_width - 1),
                          (SHORT)(buffer_height + 4)};
    ok = SetConsoleWindowInfo(out, TRUE, &too_low);
    read_info(info);
    snprintf(seen, sizeof seen, "result %d, window %d,%d-%d,%d", ok, info.srWindow.Left,
             info.srWindow.Top, info.srWindow.Right, info.srWindow.Bottom);
    check("SetConsoleWindowInfo below the buffer: refused, window unchanged",
          !ok && info.srWindow.Top == 12 && info.srWindow.Bottom == 21, seen);

    SMALL_RECT home = {0, 0, (SHORT)(buffer_width - 1), (SHORT)(window_height - 1)};
    SetConsoleWindowInfo(out, TRUE, &home);
}

void check_cursor_position()
{
    COORD inside = {39, 9};
    BOOL ok = SetConsoleCursorPosition(out, inside);
    CONSOLE_SCREEN_BUFFER_INFO info;
    read_info(info);
    char seen[160];
    snprintf(seen, sizeof seen, "result %d, cursor %d,%d", ok, info.dwCursorPosition.X,
             info.dwCursorPosition.Y);
    check("SetConsoleCursorPosition inside: cursor there",
          ok && info.dwCursorPosition.X == 39 && info.dwCursorPosition.Y == 9, seen);

    const COORD outside[] = {{buffer_width, 0}, {0, buffer_height}, {-1, 0}, {0, -1}};
    for (const COORD& at : outside) {
        ok = SetConsoleCursorPosition(out, at);
        read_info(info);
        snprintf(seen, sizeof seen, "to %d,%d: result %d, cursor %d,%d, window %d-%d", at.X, at.Y,
                 ok, info.dwCursorPosition.X, info.dwCursorPosition.Y, info.srWindow.Top,
                 info.srWindow.Bottom);
        check("SetConsoleCursorPosition outside the buffer: refused, cursor and window unchanged",
              !ok && info.dwCursorPosition.X == 39 && info.dwCursorPosition.Y == 9 &&
                  info.srWindow.Top == 0 && info.srWindow.Bottom == window_height - 1,
              seen);
    }

    // Inside the buffer but below the window: the window follows the cursor,
    // just far enough to show it, so the cursor lands on its bottom row.
    COORD below = {0, 15};
    ok = SetConsoleCursorPosition(out, below);
    read_info(info);
    snprintf(seen, sizeof seen, "result %d, cursor %d,%d, window %d-%d", ok,
             info.dwCursorPosition.X, info.dwCursorPosition.Y, info.srWindow.Top,
             info.srWindow.Bottom);
    check("SetConsoleCursorPosition below the window: window moves to show it",
          ok && info.dwCursorPosition.Y == 15 && info.srWindow.Bottom == 15 &&
              info.srWindow.Top == 15 - (window_height - 1),
          seen);

    SMALL_RECT home = {0, 0, (SHORT)(buffer_width - 1), (SHORT)(window_height - 1)};
    SetConsoleWindowInfo(out, TRUE, &home);
    COORD origin = {0, 0};
    SetConsoleCursorPosition(out, origin);
}

void check_cursor_info()
{
    CONSOLE_CURSOR_INFO original;
    BOOL ok = GetConsoleCursorInfo(out, &original);
    check("GetConsoleCursorInfo: succeeds with a size from 1 to 100",
          ok && original.dwSize >= 1 && original.dwSize <= 100, "failed or odd size");

    CONSOLE_CURSOR_INFO hidden = original;
    hidden.bVisible = FALSE;
    ok = SetConsoleCursorInfo(out, &hidden);
    CONSOLE_CURSOR_INFO now;
    GetConsoleCursorInfo(out, &now);
    check("SetConsoleCursorInfo: hidden, size kept",
          ok && !now.bVisible && now.dwSize == original.dwSize, "not hidden or size changed");

    CONSOLE_CURSOR_INFO shown = original;
    shown.bVisible = TRUE;
    ok = SetConsoleCursorInfo(out, &shown);
    GetConsoleCursorInfo(out, &now);
    check("SetConsoleCursorInfo: shown again, size kept",
          ok && now.bVisible && now.dwSize == original.dwSize, "not shown or size changed");

    CONSOLE_CURSOR_INFO zero = original;
    zero.dwSize = 0;
    ok = SetConsoleCursorInfo(out, &zero);
    GetConsoleCursorInfo(out, &now);
    check("SetConsoleCursorInfo with size 0: refused, nothing changed",
          !ok && now.bVisible && now.dwSize == original.dwSize, "accepted");
}

// ---------------------------------------------------------------- input

INPUT_RECORD key_event(WORD vk, WORD scan, char ch, WORD repeat, BOOL down)
{
    INPUT_RECORD record;
    memset(&record, 0, sizeof record);
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = repeat;
    record.Event.KeyEvent.wVirtualKeyCode = vk;
    record.Event.KeyEvent.wVirtualScanCode = scan;
    record.Event.KeyEvent.uChar.AsciiChar = ch;
    record.Event.KeyEvent.dwControlKeyState = 0;
    return record;
}

void check_input()
{
    FlushConsoleInputBuffer(in);
    INPUT_RECORD record;
    DWORD count = 99;
    BOOL ok = PeekConsoleInputA(in, &record, 1, &count);
    char seen[160];
    snprintf(seen, sizeof seen, "result %d, count %lu", ok, (unsigned long)count);
    check("PeekConsoleInputA on an empty queue: success, 0 events", ok && count == 0, seen);

    // One key-down event for 'a' with a repeat count of 3 stays one event.
    INPUT_RECORD key = key_event('A', 0x1E, 'a', 3, TRUE);
    DWORD written = 0;
    ok = WriteConsoleInputA(in, &key, 1, &written);
    check("WriteConsoleInputA of one key event: written", ok && written == 1, "not written");

    INPUT_RECORD peeked[4];
    memset(peeked, 0, sizeof peeked);
    count = 0;
    ok = PeekConsoleInputA(in, peeked, 4, &count);
    const KEY_EVENT_RECORD& k = peeked[0].Event.KeyEvent;
    snprintf(seen, sizeof seen, "result %d, count %lu, type %d, down %d, repeat %d, vk %d, scan %d, char %d",
             ok, (unsigned long)count, peeked[0].EventType, k.bKeyDown, k.wRepeatCount,
             k.wVirtualKeyCode, k.wVirtualScanCode, k.uChar.AsciiChar);
    bool one_event = ok && count == 1 && peeked[0].EventType == KEY_EVENT && k.bKeyDown &&
                     k.wVirtualKeyCode == 'A' && k.wVirtualScanCode == 0x1E &&
                     k.uChar.AsciiChar == 'a';
    check("PeekConsoleInputA with a repeat count: one event as written", one_event, seen);
    check("PeekConsoleInputA with a repeat count: repeat count kept", one_event && k.wRepeatCount == 3,
          seen);

    count = 0;
    ok = PeekConsoleInputA(in, peeked, 1, &count);
    check("PeekConsoleInputA: removes nothing", ok && count == 1, "event gone after a peek");

    memset(&record, 0, sizeof record);
    count = 0;
    ok = ReadConsoleInputA(in, &record, 1, &count);
    check("ReadConsoleInputA: takes the peeked event",
          ok && count == 1 && record.EventType == KEY_EVENT &&
              record.Event.KeyEvent.wRepeatCount == 3 && record.Event.KeyEvent.uChar.AsciiChar == 'a',
          "different event");

    count = 99;
    ok = PeekConsoleInputA(in, &record, 1, &count);
    check("PeekConsoleInputA after the read: queue empty again", ok && count == 0, "not empty");

    // Events come out in the order written; Flush drops what is left.
    INPUT_RECORD keys[3] = {key_event('X', 0x2D, 'x', 1, TRUE), key_event('X', 0x2D, 'x', 1, FALSE),
                            key_event('Y', 0x15, 'y', 1, TRUE)};
    WriteConsoleInputA(in, keys, 3, &written);
    count = 0;
    ok = PeekConsoleInputA(in, peeked, 4, &count);
    check("PeekConsoleInputA of several: all, in order",
          ok && count == 3 && peeked[0].Event.KeyEvent.uChar.AsciiChar == 'x' &&
              !peeked[1].Event.KeyEvent.bKeyDown && peeked[2].Event.KeyEvent.uChar.AsciiChar == 'y',
          "wrong count or order");
    FlushConsoleInputBuffer(in);
    count = 99;
    ok = PeekConsoleInputA(in, &record, 1, &count);
    check("FlushConsoleInputBuffer: queue empty", ok && count == 0, "not empty");
}

}  // namespace

// Runs every check on the console of the standard handles; returns the
// number of failed checks.
int run_console_contract(void)
{
    failures = 0;
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    in = GetStdHandle(STD_INPUT_HANDLE);
    if (!shape_console())
        return failures;  // every other check depends on the shape
    check_row_piece();
    check_row_piece_clipping();
    check_fills();
    check_scroll_whole_buffer();
    check_scroll_within_rectangle();
    check_window();
    check_cursor_position();
    check_cursor_info();
    check_input();
    clear_buffer();
    return failures;
}
