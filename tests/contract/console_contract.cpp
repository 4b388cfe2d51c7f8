// The console behaviours that console output and the key source rely on,
// written as checks against whatever console the standard handles lead to.
// The same source runs against the simulated console on the host and, built
// as a Windows program, against a real console (Wine's, under the e2e run),
// so that the simulation cannot drift from a real console unnoticed.
//
// Each check prints "PASS <name>" or "FAIL <name>: <what was seen>". Every
// expectation is what Windows' console does; Wine 8's console meets them too.
// Where the two consoles differ (and the program must not depend on which it
// runs in), a check states both outcomes, passes on either and says which it
// saw: "(Windows 10/11)" or "(documentation, Wine 8)".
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

const int buffer_width = 40;
const int buffer_height = 30;
const int window_height = 10;
const DWORD row_cells = 40;  // buffer_width, as a count of cells
const WORD sentinel_attr = 0x07;
const WORD written_attr = 0x1F;
const WORD fill_attr = 0x2E;

COORD cell(int x, int y)
{
    COORD at;
    at.X = static_cast<SHORT>(x);
    at.Y = static_cast<SHORT>(y);
    return at;
}

SMALL_RECT rect(int left, int top, int right, int bottom)
{
    SMALL_RECT r;
    r.Left = static_cast<SHORT>(left);
    r.Top = static_cast<SHORT>(top);
    r.Right = static_cast<SHORT>(right);
    r.Bottom = static_cast<SHORT>(bottom);
    return r;
}

// The letter that marks buffer row y: A for row 0.
char letter(int y)
{
    return static_cast<char>('A' + y);
}

void check(const char* name, bool ok, const char* seen)
{
    if (ok) {
        printf("PASS %s\n", name);
    } else {
        printf("FAIL %s: %s\n", name, seen);
        failures++;
    }
}

// A check with two accepted outcomes: what today's Windows console does, and
// what the documentation says and Wine 8's console does.
void check_either(const char* name, bool windows, bool documented, const char* seen)
{
    if (windows || documented) {
        printf("PASS %s %s\n", name, windows ? "(Windows 10/11)" : "(documentation, Wine 8)");
    } else {
        printf("FAIL %s: %s\n", name, seen);
        failures++;
    }
}

bool read_info(CONSOLE_SCREEN_BUFFER_INFO& info)
{
    memset(&info, 0, sizeof info);
    return GetConsoleScreenBufferInfo(out, &info) != 0;
}

bool window_is(const CONSOLE_SCREEN_BUFFER_INFO& info, int top, int bottom)
{
    return info.srWindow.Left == 0 && info.srWindow.Right == buffer_width - 1 &&
           info.srWindow.Top == top && info.srWindow.Bottom == bottom;
}

void describe(char* seen, size_t size, BOOL ok, const CONSOLE_SCREEN_BUFFER_INFO& info)
{
    snprintf(seen, size, "result %d, buffer %dx%d, window %d,%d-%d,%d, cursor %d,%d", ok,
             info.dwSize.X, info.dwSize.Y, info.srWindow.Left, info.srWindow.Top,
             info.srWindow.Right, info.srWindow.Bottom, info.dwCursorPosition.X,
             info.dwCursorPosition.Y);
}

// Fills every cell of a buffer row with one character and attribute.
void fill_row(int row, char ch, WORD attr)
{
    DWORD done = 0;
    FillConsoleOutputCharacterA(out, ch, row_cells, cell(0, row), &done);
    FillConsoleOutputAttribute(out, attr, row_cells, cell(0, row), &done);
}

// Reads a whole buffer row: characters into text (zero-terminated), attributes into attrs.
bool read_row(int row, char* text, WORD* attrs)
{
    DWORD got_chars = 0;
    DWORD got_attrs = 0;
    memset(text, 0, row_cells + 1);
    if (!ReadConsoleOutputCharacterA(out, text, row_cells, cell(0, row), &got_chars))
        return false;
    if (!ReadConsoleOutputAttribute(out, attrs, row_cells, cell(0, row), &got_attrs))
        return false;
    return got_chars == row_cells && got_attrs == row_cells;
}

// True when the row holds exactly `text` (a whole row of characters) and
// every cell has `attr`.
bool row_is(int row, const char* text, WORD attr, char* seen, size_t seen_size)
{
    char cells[64];
    WORD attrs[64];
    if (!read_row(row, cells, attrs)) {
        snprintf(seen, seen_size, "row %d cannot be read", row);
        return false;
    }
    for (int x = 0; x < buffer_width; x++) {
        if (cells[x] != text[x] || attrs[x] != attr) {
            snprintf(seen, seen_size, "row %d is [%s], cell %d attr %02X", row, cells, x, attrs[x]);
            return false;
        }
    }
    return true;
}

// A row of one repeated character, as text for row_is.
const char* repeated(char ch)
{
    static char text[64];
    memset(text, ch, row_cells);
    text[buffer_width] = 0;
    return text;
}

// ---------------------------------------------------------------- setup

// Shapes the console: the window shrinks first, because a buffer may never
// be smaller than its window.
bool shape_console()
{
    SMALL_RECT window = rect(0, 0, buffer_width - 1, window_height - 1);
    bool window_ok = SetConsoleWindowInfo(out, TRUE, &window) != 0;
    bool size_ok = SetConsoleScreenBufferSize(out, cell(buffer_width, buffer_height)) != 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    bool info_ok = read_info(info);
    char seen[160];
    describe(seen, sizeof seen, window_ok && size_ok, info);
    bool ok = window_ok && size_ok && info_ok && info.dwSize.X == buffer_width &&
              info.dwSize.Y == buffer_height && window_is(info, 0, window_height - 1);
    check("setup: buffer 40x30, window 40x10 at the top", ok, seen);
    return ok;
}

// Every row of the buffer filled with '.' in the sentinel attribute, cursor home.
void clear_buffer()
{
    for (int y = 0; y < buffer_height; y++)
        fill_row(y, '.', sentinel_attr);
    SetConsoleCursorPosition(out, cell(0, 0));
}

void check_buffer_size()
{
    // A buffer with fewer rows than the window is refused and nothing changes.
    BOOL ok = SetConsoleScreenBufferSize(out, cell(buffer_width, window_height - 1));
    CONSOLE_SCREEN_BUFFER_INFO info;
    read_info(info);
    char seen[160];
    describe(seen, sizeof seen, ok, info);
    check("SetConsoleScreenBufferSize smaller than the window: refused, nothing changed",
          !ok && info.dwSize.X == buffer_width && info.dwSize.Y == buffer_height &&
              window_is(info, 0, window_height - 1),
          seen);
}

// ---------------------------------------------------------------- output cells

// One row piece of cells, as console output writes a run: a 1-row source,
// a 1-row target region.
BOOL write_piece(const char* text, WORD attr, int x, int y, SMALL_RECT& region)
{
    CHAR_INFO cells[64];
    int n = static_cast<int>(strlen(text));
    for (int i = 0; i < n; i++) {
        cells[i].Char.AsciiChar = text[i];
        cells[i].Attributes = attr;
    }
    region = rect(x, y, x + n - 1, y);
    return WriteConsoleOutputA(out, cells, cell(n, 1), cell(0, 0), &region);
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
    int x = buffer_width - 3;
    BOOL ok = write_piece("uvwxyz", written_attr, x, 4, region);
    char seen[160];
    snprintf(seen, sizeof seen, "result %d, region %d,%d-%d,%d", ok, region.Left, region.Top,
             region.Right, region.Bottom);
    check("WriteConsoleOutputA clipped at the right edge: region cut to the buffer",
          ok && region.Left == x && region.Right == buffer_width - 1 && region.Top == 4 &&
              region.Bottom == 4,
          seen);

    char want[64];
    memcpy(want, repeated('.'), row_cells + 1);
    memcpy(want + x, "uvw", 3);
    char cells[64];
    WORD attrs[64];
    bool cells_ok = read_row(4, cells, attrs) && memcmp(cells, want, row_cells) == 0 &&
                    attrs[x] == written_attr && attrs[buffer_width - 1] == written_attr &&
                    attrs[x - 1] == sentinel_attr;
    snprintf(seen, sizeof seen, "row 4 is [%s]", cells);
    check("WriteConsoleOutputA clipped at the right edge: the cells that fit", cells_ok, seen);
    check("WriteConsoleOutputA clipped at the right edge: no wrap onto the next row",
          row_is(5, repeated('.'), sentinel_attr, seen, sizeof seen), seen);

    // A piece starting below the last row writes nothing.
    write_piece("Q", written_attr, 0, buffer_height, region);
    CONSOLE_SCREEN_BUFFER_INFO info;
    read_info(info);
    bool untouched = row_is(buffer_height - 1, repeated('.'), sentinel_attr, seen, sizeof seen) &&
                     info.dwSize.Y == buffer_height;
    check("WriteConsoleOutputA below the buffer: nothing written", untouched, seen);
}

// ---------------------------------------------------------------- fills

void check_fills()
{
    clear_buffer();
    DWORD done = 0;
    DWORD attr_done = 0;
    BOOL ok = FillConsoleOutputCharacterA(out, '*', 4, cell(5, 6), &done);
    BOOL attr_ok = FillConsoleOutputAttribute(out, fill_attr, 4, cell(5, 6), &attr_done);
    char want[64];
    memcpy(want, repeated('.'), row_cells + 1);
    memcpy(want + 5, "****", 4);
    char cells[64];
    WORD attrs[64];
    bool cells_ok = read_row(6, cells, attrs) && memcmp(cells, want, row_cells) == 0 &&
                    attrs[4] == sentinel_attr && attrs[5] == fill_attr && attrs[8] == fill_attr &&
                    attrs[9] == sentinel_attr;
    unsigned long chars_count = done;
    unsigned long attrs_count = attr_done;
    char seen[160];
    snprintf(seen, sizeof seen, "results %d/%d, counts %lu/%lu, row 6 [%s]", ok, attr_ok,
             chars_count, attrs_count, cells);
    check("FillConsoleOutputCharacterA/Attribute: exactly the counted cells",
          ok && attr_ok && done == 4 && attr_done == 4 && cells_ok, seen);

    // A fill running past the last cell of the buffer stops there.
    ok = FillConsoleOutputCharacterA(out, '-', row_cells * 3, cell(0, buffer_height - 1), &done);
    chars_count = done;
    snprintf(seen, sizeof seen, "result %d, count %lu", ok, chars_count);
    check("FillConsoleOutputCharacterA: stops at the end of the buffer", ok && done == row_cells,
          seen);
}

// ---------------------------------------------------------------- scrolling

// Gives each buffer row its own letter, in the sentinel attribute.
void letter_rows()
{
    for (int y = 0; y < buffer_height; y++)
        fill_row(y, letter(y), sentinel_attr);
}

CHAR_INFO fill_cell()
{
    CHAR_INFO fill;
    fill.Char.AsciiChar = ' ';
    fill.Attributes = fill_attr;
    return fill;
}

void check_scroll_whole_buffer()
{
    letter_rows();
    SetConsoleCursorPosition(out, cell(7, 3));
    CONSOLE_SCREEN_BUFFER_INFO before;
    CONSOLE_SCREEN_BUFFER_INFO after;
    read_info(before);

    // As console output scrolls at the buffer's end: rows m..last move to
    // row 0, the m rows left free get the fill cell.
    const int m = 2;
    SMALL_RECT source = rect(0, m, buffer_width - 1, buffer_height - 1);
    CHAR_INFO fill = fill_cell();
    BOOL ok = ScrollConsoleScreenBufferA(out, &source, nullptr, cell(0, 0), &fill);
    check("ScrollConsoleScreenBufferA whole buffer: success", ok != 0, "returned FALSE");

    char seen[160] = "";
    bool moved = true;
    for (int y = 0; moved && y < buffer_height - m; y++)
        moved = row_is(y, repeated(letter(y + m)), sentinel_attr, seen, sizeof seen);
    check("ScrollConsoleScreenBufferA whole buffer: rows moved up by 2", moved, seen);

    bool filled = row_is(buffer_height - 2, repeated(' '), fill_attr, seen, sizeof seen) &&
                  row_is(buffer_height - 1, repeated(' '), fill_attr, seen, sizeof seen);
    check("ScrollConsoleScreenBufferA whole buffer: freed rows get the fill cell", filled, seen);

    read_info(after);
    describe(seen, sizeof seen, ok, after);
    check("GetConsoleScreenBufferInfo after a scroll: cursor, window, size, attribute unchanged",
          after.dwCursorPosition.X == before.dwCursorPosition.X &&
              after.dwCursorPosition.Y == before.dwCursorPosition.Y &&
              window_is(after, before.srWindow.Top, before.srWindow.Bottom) &&
              after.dwSize.X == buffer_width && after.dwSize.Y == buffer_height &&
              after.wAttributes == before.wAttributes,
          seen);
}

void check_scroll_within_rectangle()
{
    letter_rows();
    // As console output scrolls a view that no longer covers the window:
    // rows 5..12 move up one row within themselves, clipped to that
    // rectangle; the rows around it stay.
    const int top = 5;
    const int bottom = 12;
    SMALL_RECT source = rect(0, top + 1, buffer_width - 1, bottom);
    SMALL_RECT clip = rect(0, top, buffer_width - 1, bottom);
    CHAR_INFO fill = fill_cell();
    BOOL ok = ScrollConsoleScreenBufferA(out, &source, &clip, cell(0, top), &fill);
    char seen[160] = "";
    bool cells_ok = ok != 0;
    for (int y = top; cells_ok && y < bottom; y++)
        cells_ok = row_is(y, repeated(letter(y + 1)), sentinel_attr, seen, sizeof seen);
    check("ScrollConsoleScreenBufferA in a clip rectangle: rows moved up by 1", cells_ok, seen);
    check("ScrollConsoleScreenBufferA in a clip rectangle: freed row gets the fill cell",
          row_is(bottom, repeated(' '), fill_attr, seen, sizeof seen), seen);
    check("ScrollConsoleScreenBufferA in a clip rectangle: rows outside untouched",
          row_is(top - 1, repeated(letter(top - 1)), sentinel_attr, seen, sizeof seen) &&
              row_is(bottom + 1, repeated(letter(bottom + 1)), sentinel_attr, seen, sizeof seen),
          seen);
}

// ---------------------------------------------------------------- window and cursor

void home_window()
{
    SMALL_RECT home = rect(0, 0, buffer_width - 1, window_height - 1);
    SetConsoleWindowInfo(out, TRUE, &home);
}

void check_window()
{
    // Absolute coordinates: the window moves to rows 12..21.
    SMALL_RECT window = rect(0, 12, buffer_width - 1, 12 + window_height - 1);
    BOOL ok = SetConsoleWindowInfo(out, TRUE, &window);
    CONSOLE_SCREEN_BUFFER_INFO info;
    read_info(info);
    char seen[160];
    describe(seen, sizeof seen, ok, info);
    check("SetConsoleWindowInfo absolute: window moved down the buffer",
          ok && window_is(info, 12, 21), seen);

    // A window reaching below the buffer: the documentation and Wine 8 refuse
    // it and nothing changes; today's Windows console takes it and moves it
    // inside, keeping its size.
    SMALL_RECT too_low = rect(0, buffer_height - 5, buffer_width - 1, buffer_height + 4);
    ok = SetConsoleWindowInfo(out, TRUE, &too_low);
    read_info(info);
    describe(seen, sizeof seen, ok, info);
    check_either("SetConsoleWindowInfo partly below the buffer: moved inside or refused",
                 ok && window_is(info, buffer_height - window_height, buffer_height - 1),
                 !ok && window_is(info, 12, 21), seen);
    home_window();
}

// A buffer made smaller than where the window stands: the window keeps its
// size and stays inside the buffer. Windows moves it back just far enough;
// Wine 8 moves it to the top.
void check_window_kept_inside()
{
    SMALL_RECT window = rect(0, 12, buffer_width - 1, 12 + window_height - 1);
    SetConsoleWindowInfo(out, TRUE, &window);
    const int rows = 18;
    BOOL ok = SetConsoleScreenBufferSize(out, cell(buffer_width, rows));
    CONSOLE_SCREEN_BUFFER_INFO info;
    read_info(info);
    char seen[160];
    describe(seen, sizeof seen, ok, info);
    bool sized = ok && info.dwSize.X == buffer_width && info.dwSize.Y == rows;
    check_either("SetConsoleScreenBufferSize under the window: window kept inside, its size kept",
                 sized && window_is(info, rows - window_height, rows - 1),
                 sized && window_is(info, 0, window_height - 1), seen);
    SetConsoleScreenBufferSize(out, cell(buffer_width, buffer_height));
    home_window();
}

// With window input on, a buffer resize queues one WINDOW_BUFFER_SIZE_EVENT
// holding the new size.
void check_buffer_size_event()
{
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, mode | ENABLE_WINDOW_INPUT);
    FlushConsoleInputBuffer(in);
    BOOL ok = SetConsoleScreenBufferSize(out, cell(buffer_width, buffer_height + 1));
    INPUT_RECORD records[4];
    memset(records, 0, sizeof records);
    DWORD count = 0;
    PeekConsoleInputA(in, records, 4, &count);
    const COORD size = records[0].Event.WindowBufferSizeEvent.dwSize;
    char seen[160];
    snprintf(seen, sizeof seen, "result %d, %lu records, first type %d size %dx%d", ok,
             static_cast<unsigned long>(count), records[0].EventType, size.X, size.Y);
    check("SetConsoleScreenBufferSize with window input: one buffer size event, the new size",
          ok && count == 1 && records[0].EventType == WINDOW_BUFFER_SIZE_EVENT &&
              size.X == buffer_width && size.Y == buffer_height + 1,
          seen);
    SetConsoleScreenBufferSize(out, cell(buffer_width, buffer_height));
    FlushConsoleInputBuffer(in);
    SetConsoleMode(in, mode);
}

// WriteFile on the console draws at the cursor with processed output, in the
// current attribute: the last column wraps at once, CR goes to column 0, LF to
// column 0 of the next row, BS one column left without erasing. At the
// buffer's last row a line feed scrolls the whole buffer up; a window that
// showed the cursor follows it just far enough.
void check_write_file()
{
    clear_buffer();
    CONSOLE_SCREEN_BUFFER_INFO info;
    read_info(info);
    const WORD attr = info.wAttributes;
    SetConsoleCursorPosition(out, cell(buffer_width - 3, 3));
    const char text[] = "abcde\rX\n12\b3";
    DWORD done = 0;
    BOOL ok = WriteFile(out, text, sizeof text - 1, &done, nullptr);
    read_info(info);
    char want3[64];
    char want4[64];
    char want5[64];
    memcpy(want3, repeated('.'), row_cells + 1);
    memcpy(want3 + buffer_width - 3, "abc", 3);
    memcpy(want4, repeated('.'), row_cells + 1);
    memcpy(want4, "Xe", 2);
    memcpy(want5, repeated('.'), row_cells + 1);
    memcpy(want5, "13", 2);
    char cells[64];
    WORD attrs[64];
    char seen[200];
    bool rows_ok = read_row(3, cells, attrs) && memcmp(cells, want3, row_cells) == 0 &&
                   attrs[buffer_width - 1] == attr && attrs[buffer_width - 4] == sentinel_attr;
    rows_ok = rows_ok && read_row(4, cells, attrs) && memcmp(cells, want4, row_cells) == 0;
    rows_ok = rows_ok && read_row(5, cells, attrs) && memcmp(cells, want5, row_cells) == 0 &&
              attrs[1] == attr && attrs[2] == sentinel_attr;
    snprintf(seen, sizeof seen, "result %d, written %lu, cursor %d,%d, last row read [%s]", ok,
             static_cast<unsigned long>(done), info.dwCursorPosition.X, info.dwCursorPosition.Y,
             cells);
    check("WriteFile on the console: drawn at the cursor with CR, LF, BS and wrap",
          ok && done == sizeof text - 1 && rows_ok && info.dwCursorPosition.X == 2 &&
              info.dwCursorPosition.Y == 5,
          seen);

    // The cursor on the window's bottom row: a line feed moves the window one row.
    SetConsoleCursorPosition(out, cell(0, window_height - 1));
    ok = WriteFile(out, "\n", 1, &done, nullptr);
    read_info(info);
    describe(seen, sizeof seen, ok, info);
    check("WriteFile on the console: the window follows the cursor",
          ok && info.dwCursorPosition.Y == window_height && window_is(info, 1, window_height),
          seen);
    home_window();

    // At the buffer's last row (the window follows the cursor there): the
    // buffer scrolls up one row, its new last row blank; the window stays.
    letter_rows();
    SetConsoleCursorPosition(out, cell(5, buffer_height - 1));
    ok = WriteFile(out, "\n", 1, &done, nullptr);
    read_info(info);
    bool scrolled = row_is(0, repeated(letter(1)), sentinel_attr, seen, sizeof seen) &&
                    row_is(buffer_height - 2, repeated(letter(buffer_height - 1)), sentinel_attr,
                           seen, sizeof seen) &&
                    read_row(buffer_height - 1, cells, attrs) &&
                    memcmp(cells, repeated(' '), row_cells) == 0;
    if (scrolled)
        describe(seen, sizeof seen, ok, info);
    check("WriteFile on the console: a line feed at the last row scrolls the buffer",
          ok && scrolled && info.dwCursorPosition.X == 0 &&
              info.dwCursorPosition.Y == buffer_height - 1 &&
              window_is(info, buffer_height - window_height, buffer_height - 1),
          seen);
    home_window();
    SetConsoleCursorPosition(out, cell(0, 0));
}

// The output mode is kept as set. A bit the console does not know: Windows
// refuses the mode, Wine 8 takes it.
void check_output_mode()
{
    DWORD original = 0;
    GetConsoleMode(out, &original);
    BOOL ok = SetConsoleMode(out, ENABLE_PROCESSED_OUTPUT);
    DWORD now = 0;
    GetConsoleMode(out, &now);
    char seen[160];
    snprintf(seen, sizeof seen, "result %d, mode %lX", ok, static_cast<unsigned long>(now));
    check("SetConsoleMode on the output: the mode kept as set",
          ok && now == ENABLE_PROCESSED_OUTPUT, seen);
    ok = SetConsoleMode(out, ENABLE_PROCESSED_OUTPUT | 0x100);
    GetConsoleMode(out, &now);
    snprintf(seen, sizeof seen, "result %d, mode %lX", ok, static_cast<unsigned long>(now));
    check_either("SetConsoleMode on the output with an unknown bit: refused or taken",
                 !ok && now == ENABLE_PROCESSED_OUTPUT,
                 ok && now == (ENABLE_PROCESSED_OUTPUT | 0x100), seen);
    SetConsoleMode(out, original);
}

void check_cursor_position()
{
    BOOL ok = SetConsoleCursorPosition(out, cell(39, 9));
    CONSOLE_SCREEN_BUFFER_INFO info;
    read_info(info);
    char seen[160];
    describe(seen, sizeof seen, ok, info);
    check("SetConsoleCursorPosition inside: cursor there",
          ok && info.dwCursorPosition.X == 39 && info.dwCursorPosition.Y == 9, seen);

    const COORD outside[] = {cell(buffer_width, 0), cell(0, buffer_height), cell(-1, 0),
                             cell(0, -1)};
    for (const COORD& at : outside) {
        ok = SetConsoleCursorPosition(out, at);
        read_info(info);
        describe(seen, sizeof seen, ok, info);
        check("SetConsoleCursorPosition outside the buffer: refused, cursor and window unchanged",
              !ok && info.dwCursorPosition.X == 39 && info.dwCursorPosition.Y == 9 &&
                  window_is(info, 0, window_height - 1),
              seen);
    }

    // Inside the buffer but below the window: the window follows the cursor,
    // just far enough to show it, so the cursor lands on its bottom row.
    ok = SetConsoleCursorPosition(out, cell(0, 15));
    read_info(info);
    describe(seen, sizeof seen, ok, info);
    check("SetConsoleCursorPosition below the window: window moves just enough to show it",
          ok && info.dwCursorPosition.Y == 15 && window_is(info, 15 - (window_height - 1), 15),
          seen);
    home_window();
    SetConsoleCursorPosition(out, cell(0, 0));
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
    unsigned long shown_count = count;
    char seen[200];
    snprintf(seen, sizeof seen, "result %d, count %lu", ok, shown_count);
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
    shown_count = count;
    snprintf(seen, sizeof seen,
             "result %d, count %lu, type %d, down %d, repeat %d, vk %d, scan %d, char %d", ok,
             shown_count, peeked[0].EventType, k.bKeyDown, k.wRepeatCount, k.wVirtualKeyCode,
             k.wVirtualScanCode, k.uChar.AsciiChar);
    bool one_event = ok && count == 1 && peeked[0].EventType == KEY_EVENT && k.bKeyDown &&
                     k.wVirtualKeyCode == 'A' && k.wVirtualScanCode == 0x1E &&
                     k.uChar.AsciiChar == 'a';
    check("PeekConsoleInputA with a repeat count: one event as written", one_event, seen);
    check("PeekConsoleInputA with a repeat count: repeat count kept",
          one_event && k.wRepeatCount == 3, seen);

    count = 0;
    ok = PeekConsoleInputA(in, peeked, 1, &count);
    check("PeekConsoleInputA: removes nothing", ok && count == 1, "event gone after a peek");

    memset(&record, 0, sizeof record);
    count = 0;
    ok = ReadConsoleInputA(in, &record, 1, &count);
    check("ReadConsoleInputA: takes the peeked event",
          ok && count == 1 && record.EventType == KEY_EVENT &&
              record.Event.KeyEvent.wRepeatCount == 3 &&
              record.Event.KeyEvent.uChar.AsciiChar == 'a',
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

// NULL as the handler stands for Ctrl+C itself: removing it (Ctrl+C processed
// again) succeeds even when it was never added.
void check_null_handler()
{
    BOOL ok = SetConsoleCtrlHandler(nullptr, FALSE);
    check("SetConsoleCtrlHandler(NULL, FALSE): succeeds", ok != 0, "refused");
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
    check_buffer_size();
    check_row_piece();
    check_row_piece_clipping();
    check_fills();
    check_scroll_whole_buffer();
    check_scroll_within_rectangle();
    check_window();
    check_window_kept_inside();
    check_buffer_size_event();
    check_write_file();
    check_output_mode();
    check_cursor_position();
    check_cursor_info();
    check_input();
    check_null_handler();
    clear_buffer();
    return failures;
}
