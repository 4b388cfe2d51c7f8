// Screen: the console this driver runs in and shares with the target,
// read back as the window, its rows and the cursor.
#include "driver.h"

#include <algorithm>

HANDLE con_in;
HANDLE con_out;

window_view read_view()
{
    window_view v = {80, 25, 25, 0, 80, 0, 0, 0, false};
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(con_out, &info))
        return v;
    v.width = info.dwSize.X;
    v.height = info.srWindow.Bottom - info.srWindow.Top + 1;
    v.buffer_height = info.dwSize.Y;
    v.top = info.srWindow.Top;
    v.window_width = info.srWindow.Right - info.srWindow.Left + 1;
    v.cursor_col = info.dwCursorPosition.X + 1;
    v.cursor_row = info.dwCursorPosition.Y - info.srWindow.Top + 1;
    v.cursor_y = info.dwCursorPosition.Y;
    v.ok = true;
    return v;
}

// A row as scripts write it: a window row, 1-based from the window's top, or
// "b" and a buffer row, 1-based from the buffer's top, for checks that must
// not depend on where the window stands. Gives the 0-based buffer row, or -1.
int buffer_row_of(const window_view& v, const std::string& word)
{
    int row = atoi(word.c_str() + (word.compare(0, 1, "b") == 0 ? 1 : 0));
    if (word.compare(0, 1, "b") == 0)
        return row >= 1 && row <= v.buffer_height ? row - 1 : -1;
    return row >= 1 && row <= v.height ? v.top + row - 1 : -1;
}

// The text of a buffer row (0-based), trailing blanks removed.
std::string read_buffer_row(const window_view& v, int y)
{
    std::vector<char> cells(v.width + 1, 0);
    COORD at = {0, (SHORT)y};
    DWORD got = 0;
    if (y < 0 || y >= v.buffer_height ||
        !ReadConsoleOutputCharacterA(con_out, cells.data(), v.width, at, &got))
        return "";
    std::string text(cells.data(), got);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The text of a window row (1-based), trailing blanks removed.
std::string read_row(const window_view& v, int row)
{
    if (row < 1 || row > v.height)
        return "";
    return read_buffer_row(v, v.top + row - 1);
}

// The text of a row written as scripts write it (see buffer_row_of).
std::string row_text(const std::string& row)
{
    window_view v = read_view();
    return read_buffer_row(v, buffer_row_of(v, row));
}

void dump_screen()
{
    window_view v = read_view();
    fprintf(result, "  screen %dx%d top=%d cursor=%d,%d (buffer %dx%d, window %d columns)\n",
            v.width, v.height, v.top, v.cursor_col, v.cursor_row, v.width, v.buffer_height,
            v.window_width);
    // The rows down to the last one that holds text or the cursor.
    int last = v.cursor_row;
    std::vector<std::string> rows(v.height + 1);
    for (int row = 1; row <= v.height; row++)
        if (!(rows[row] = read_row(v, row)).empty())
            last = std::max(last, row);
    last = std::min(last, v.height);
    for (int row = 1; row <= last; row++)
        fprintf(result, "  %2d|%s\n", row, rows[row].c_str());
    if (last < v.height)
        fprintf(result, "  rows %d-%d empty\n", last + 1, v.height);
    fflush(result);
}

bool window_has_text(const std::string& text)
{
    window_view v = read_view();
    for (int row = 1; row <= v.height; row++)
        if (read_row(v, row).find(text) != std::string::npos)
            return true;
    return false;
}

// Clears the whole screen buffer and puts the cursor on its top-left cell
// (which brings the window to the top), so that nothing of an earlier run is
// left on the screen.
void clear_screen()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(con_out, &info))
        return;
    DWORD cells = (DWORD)info.dwSize.X * (DWORD)info.dwSize.Y, done = 0;
    COORD origin = {0, 0};
    FillConsoleOutputCharacterA(con_out, ' ', cells, origin, &done);
    FillConsoleOutputAttribute(con_out, info.wAttributes, cells, origin, &done);
    SetConsoleCursorPosition(con_out, origin);
}

// Whether the text is in the window, read with one call: a console call
// takes about half a millisecond under Wine, and reading row by row would
// blur the timing by the window's height in calls.
bool view_shows(const window_view& v, const std::string& text)
{
    std::vector<char> cells((size_t)v.width * v.height);
    COORD at = {0, (SHORT)v.top};
    DWORD got = 0;
    if (!ReadConsoleOutputCharacterA(con_out, cells.data(), (DWORD)cells.size(), at, &got))
        return false;
    return std::string(cells.data(), got).find(text) != std::string::npos;
}

// The buffer row (0-based) at or below `from` whose text is `text`, or -1,
// within `ms`.
int wait_row_below(int from, const std::string& text, int ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        window_view v = read_view();
        for (int y = from; y < from + 40 && y < v.buffer_height; y++)
            if (read_buffer_row(v, y) == text)
                return y;
        if ((int)(GetTickCount() - start) >= ms)
            return -1;
        Sleep(10);
    }
}

bool wait_until(int ms, bool (*test)(void*), void* arg)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (test(arg))
            return true;
        if ((int)(GetTickCount() - start) >= ms)
            return false;
        Sleep(20);
    }
}
