// The screen buffer, its window and cursor: the console output calls.
#include <algorithm>
#include <cstring>

#include "sim_internal.h"

using namespace sim;

// ---------------------------------------------------------------------------
// Console output
// ---------------------------------------------------------------------------

BOOL GetConsoleScreenBufferInfo(HANDLE h, CONSOLE_SCREEN_BUFFER_INFO* info) {
    if (!is_output(h) || screen_info_fails) return FALSE;
    info->dwSize = COORD{static_cast<SHORT>(scr.width), static_cast<SHORT>(scr.height)};
    info->dwCursorPosition = scr.cursor;
    info->wAttributes = scr.attribute;
    info->srWindow = scr.window;
    info->dwMaximumWindowSize = maximum_window();
    return TRUE;
}

// Copies the rectangle of the caller's array that starts at `coord` into the
// target rectangle of the buffer, clipped to the buffer; the target
// rectangle is updated to what was written. As Wine's console does, the
// region is first cut to what the array holds from `coord` on (width
// min(region width, size.X - coord.X), height likewise, each kept in a SHORT;
// a negative coord reads the cells before it): when that leaves nothing the
// call succeeds with the cut region (Right = Left + width - 1, Bottom = Top +
// height - 1), whatever the handle; otherwise a handle that is not the
// console's output, or a cut region that the coordinate range turns inside
// out, fails with the cut region.
BOOL WriteConsoleOutputA(HANDLE h, const CHAR_INFO* buffer, COORD size, COORD coord, SMALL_RECT* region) {
    if (is_output(h) && cell_writes_left == 0) return FALSE;  // a failure a test asked for
    if (is_output(h) && cell_writes_left > 0) cell_writes_left--;
    const int width = static_cast<SHORT>(std::min(region->Right - region->Left + 1, size.X - coord.X));
    const int height = static_cast<SHORT>(std::min(region->Bottom - region->Top + 1, size.Y - coord.Y));
    const SMALL_RECT cut{region->Left, region->Top, static_cast<SHORT>(region->Left + width - 1),
                         static_cast<SHORT>(region->Top + height - 1)};
    if (width <= 0 || height <= 0) {
        *region = cut;
        return TRUE;
    }
    if (!is_output(h) || empty(cut)) {
        *region = cut;
        return FALSE;
    }
    const SMALL_RECT target = intersect(cut, whole_buffer());
    if (empty(target) && rules().off_buffer_cell_write_as_passed) {
        // Starting past the right or bottom edge: done, nothing written, the
        // region as it came. Otherwise it ends left of or above the buffer,
        // where the cells to take from the array would start past its end.
        if (cut.Left >= scr.width || cut.Top >= scr.height) {
            *region = cut;
            return TRUE;
        }
        region->Right = static_cast<SHORT>(region->Left - 1);
        region->Bottom = static_cast<SHORT>(region->Top - 1);
        return FALSE;
    }
    if (empty(target)) {
        region->Right = static_cast<SHORT>(region->Left - 1);
        region->Bottom = static_cast<SHORT>(region->Top - 1);
        return TRUE;
    }
    for (int y = target.Top; y <= target.Bottom; y++) {
        for (int x = target.Left; x <= target.Right; x++) {
            const long long sx = coord.X + (x - region->Left);
            const long long sy = coord.Y + (y - region->Top);
            cell(x, y) = buffer[sy * size.X + sx];
            scr.cells_written++;
            if (scr.cursor_visible) scr.cells_written_visible++;
        }
        if (target.Right == scr.width - 1) mark_row_end(y, false, true);
    }
    terminal_cells(target);
    *region = target;
    return TRUE;
}

// Refuses a position outside the buffer. A position outside the window moves
// the window just far enough to show it, as a real console does. Windows 11's
// console measures from the virtual window instead: a window the player scrolled
// away comes back there even when it shows the cursor.
BOOL SetConsoleCursorPosition(HANDLE h, COORD pos) {
    if (!is_output(h)) return FALSE;
    if (pos.X < 0 || pos.Y < 0 || pos.X >= scr.width || pos.Y >= scr.height) return FALSE;
    terminal_cursor(pos);
    scr.cursor = pos;
    scr.wrap_pending = false;
    if (rules().cursor_from_virtual_window) {
        scr.virtual_bottom = std::max<int>(scr.virtual_bottom, pos.Y);
        scr.window = moved_to_show(virtual_window(), pos.X, pos.Y);
        keep_window_inside();
        scr.virtual_bottom = scr.window.Bottom;
        return TRUE;
    }
    scr.window = moved_to_show(scr.window, pos.X, pos.Y);
    return TRUE;
}

namespace {

// One axis of a window, as Windows 10's console takes one that reaches past
// the buffer: one that starts before it is shifted in keeping its size, then
// it is cut at the buffer's end. (Its source sets the end one past the last
// row or column, a cell that does not exist; here the last one.)
void cut_at_buffer_edge(SHORT& low, SHORT& high, int size) {
    if (low < 0) {
        high = static_cast<SHORT>(high - low);
        low = 0;
    }
    if (high >= size) high = static_cast<SHORT>(size - 1);
    if (low > high) low = high;
}

}  // namespace

BOOL SetConsoleWindowInfo(HANDLE h, BOOL absolute, const SMALL_RECT* rect) {
    if (!is_output(h)) return FALSE;
    scr.window_sets++;
    SMALL_RECT r = *rect;
    if (!absolute) {
        r.Left = static_cast<SHORT>(r.Left + scr.window.Left);
        r.Top = static_cast<SHORT>(r.Top + scr.window.Top);
        r.Right = static_cast<SHORT>(r.Right + scr.window.Right);
        r.Bottom = static_cast<SHORT>(r.Bottom + scr.window.Bottom);
    }
    if (rules().monitor_limits_window) {
        // Refused when wider or taller than the largest window; a window
        // partly outside the buffer is moved inside, keeping its size, or
        // (Windows 10) cut at the buffer's edge.
        const COORD largest = maximum_window();
        if (empty(r) || r.Right - r.Left + 1 > largest.X || r.Bottom - r.Top + 1 > largest.Y) return FALSE;
        if (rules().moves_window_inside) {
            keep_inside(r.Left, r.Right, scr.width);
            keep_inside(r.Top, r.Bottom, scr.height);
        } else {
            cut_at_buffer_edge(r.Left, r.Right, scr.width);
            cut_at_buffer_edge(r.Top, r.Bottom, scr.height);
        }
        scr.window = r;
        scr.virtual_bottom = r.Bottom;
        // The console's window updates its size and, from its own thread,
        // queues a buffer-size event (the simulation queues it at once).
        if (rules().window_changes_queue_size_event) queue_buffer_size_event();
        return TRUE;
    }
    if (rules().buffer_is_window) {
        // The buffer takes the window's size (reflowed); the window is the
        // whole buffer.
        if (empty(r)) return FALSE;
        pseudo_console_set_window(r.Right - r.Left + 1, r.Bottom - r.Top + 1);
        return TRUE;
    }
    if (r.Left < 0 || r.Top < 0 || r.Right >= scr.width || r.Bottom >= scr.height || empty(r)) return FALSE;
    scr.window = r;
    return TRUE;
}

namespace {

// One axis of a scroll's clip rectangle against a buffer `size` cells long,
// in the order Wine's console looks at them: 1 when it starts at or past the
// buffer's end, -1 when it ends before the buffer's start (inverted or not),
// 1 when it is inverted otherwise, 0 when it covers some of the buffer.
int clip_side(int low, int high, int size) {
    if (low >= size) return 1;
    if (high < 0) return -1;
    if (high < low) return 1;
    return 0;
}

}  // namespace

// Moves the source rectangle (clipped to the buffer) to the destination; the
// source cells that the destination does not cover get the fill cell. Nothing
// outside the clip rectangle (the whole buffer when none) changes. Windows'
// console fills with blanks in the current attribute for a NUL fill character
// in attribute 0, and today's with blanks in the attribute given for a NUL in
// any other.
BOOL ScrollConsoleScreenBufferA(HANDLE h, const SMALL_RECT* scroll, const SMALL_RECT* clip, COORD dest,
                                const CHAR_INFO* fill) {
    if (!is_output(h)) return FALSE;
    terminal_scroll(*scroll, clip, dest, *fill);
    SMALL_RECT source = intersect(*scroll, whole_buffer());
    if (empty(source)) return TRUE;  // nothing to move; Windows calls that done
    SMALL_RECT bounds = clip ? intersect(*clip, whole_buffer()) : whole_buffer();
    if (clip) {
        // A clip rectangle that leaves nothing to do (see scroll_clip_rule).
        // Wine fails the call when either axis fails (the clip starting past
        // the buffer's right or bottom edge, or inverted but for ending
        // before its first column or row), and otherwise does nothing for
        // one that ends left of or above the buffer. Windows does nothing
        // and succeeds: the console window when the clip, cut to the
        // buffer, shares no cell with the source; the pseudo console when
        // nothing of the clip is left in the buffer.
        switch (rules().scroll_clip) {
        case scroll_clip_rule::wine_per_axis: {
            const int x_side = clip_side(clip->Left, clip->Right, scr.width);
            const int y_side = clip_side(clip->Top, clip->Bottom, scr.height);
            if (x_side > 0 || y_side > 0) return FALSE;
            if (x_side < 0 || y_side < 0) return TRUE;
            break;
        }
        case scroll_clip_rule::misses_source:
            if (empty(intersect(bounds, source))) return TRUE;
            break;
        case scroll_clip_rule::misses_buffer:
            if (empty(bounds)) return TRUE;
            break;
        }
    }
    int dx = dest.X + (source.Left - scroll->Left) - source.Left;
    int dy = dest.Y + (source.Top - scroll->Top) - source.Top;
    std::vector<CHAR_INFO> copy;
    for (int y = source.Top; y <= source.Bottom; y++)
        for (int x = source.Left; x <= source.Right; x++) copy.push_back(cell(x, y));
    CHAR_INFO filler = *fill;
    if (filler.Char.AsciiChar == '\0') {
        if (rules().blank_for_nul_fill && filler.Attributes == 0)
            filler = blank_cell(scr.attribute);
        else if (rules().blank_for_any_nul_fill)
            filler = blank_cell(filler.Attributes);
    }
    for (int y = source.Top; y <= source.Bottom; y++)
        for (int x = source.Left; x <= source.Right; x++)
            if (x >= bounds.Left && x <= bounds.Right && y >= bounds.Top && y <= bounds.Bottom)
                cell(x, y) = filler;
    size_t i = 0;
    for (int y = source.Top; y <= source.Bottom; y++) {
        for (int x = source.Left; x <= source.Right; x++, i++) {
            int tx = x + dx, ty = y + dy;
            if (tx >= bounds.Left && tx <= bounds.Right && ty >= bounds.Top && ty <= bounds.Bottom)
                cell(tx, ty) = copy[i];
        }
    }
    return TRUE;
}

namespace {

// Fills `length` cells from `at` onwards, row after row, up to the buffer's end.
template <typename F>
DWORD fill_cells(DWORD length, COORD at, F apply) {
    if (at.X < 0 || at.Y < 0 || at.X >= scr.width || at.Y >= scr.height) return 0;
    size_t start = static_cast<size_t>(at.Y) * scr.width + at.X;
    size_t n = std::min<size_t>(length, scr.cells.size() - start);
    for (size_t i = 0; i < n; i++) apply(scr.cells[start + i]);
    return static_cast<DWORD>(n);
}

// The rows whose last column a fill of n cells from `at` reached (`text`:
// characters were filled, not attributes).
void mark_filled_row_ends(COORD at, DWORD n, bool text) {
    const size_t start = static_cast<size_t>(at.Y) * scr.width + at.X;
    for (size_t i = start; i < start + n; i++)
        if (i % scr.width == static_cast<size_t>(scr.width - 1))
            mark_row_end(static_cast<int>(i / scr.width), true, text);
}

}  // namespace

// A failed fill or read reports 0 cells, as Wine's console does.
BOOL FillConsoleOutputAttribute(HANDLE h, WORD attribute, DWORD length, COORD at, LPDWORD written) {
    *written = 0;
    if (!is_output(h)) return FALSE;
    *written = fill_cells(length, at, [&](CHAR_INFO& c) { c.Attributes = attribute; });
    mark_filled_row_ends(at, *written, false);
    terminal_fill(at, *written);
    return TRUE;
}

BOOL FillConsoleOutputCharacterA(HANDLE h, CHAR ch, DWORD length, COORD at, LPDWORD written) {
    *written = 0;
    if (!is_output(h)) return FALSE;
    *written = fill_cells(length, at, [&](CHAR_INFO& c) { c.Char.AsciiChar = ch; });
    mark_filled_row_ends(at, *written, true);
    terminal_fill(at, *written);
    return TRUE;
}

BOOL GetConsoleCursorInfo(HANDLE h, CONSOLE_CURSOR_INFO* info) {
    if (!is_output(h)) return FALSE;
    info->dwSize = scr.cursor_size;
    info->bVisible = scr.cursor_visible ? TRUE : FALSE;
    return TRUE;
}

// Refuses a size outside 1..100, as a real console does.
BOOL SetConsoleCursorInfo(HANDLE h, const CONSOLE_CURSOR_INFO* info) {
    if (!is_output(h)) return FALSE;
    if (info->dwSize < 1 || info->dwSize > 100) return FALSE;
    scr.cursor_size = info->dwSize;
    if (scr.cursor_visible && info->bVisible == FALSE) scr.cursor_hides++;
    terminal_cursor_visible(info->bVisible != FALSE);
    scr.cursor_visible = info->bVisible != FALSE;
    return TRUE;
}

// Refuses a buffer smaller than the window (or beyond the coordinate range;
// Windows' console also refuses 32767 in either dimension).
// The window keeps its size and moves back inside when the buffer shrank
// under it; the cursor is kept inside too. A resize queues a
// WINDOW_BUFFER_SIZE_EVENT with the new size (on Wine only with window input
// on). The Windows hosts
// reflow the text ("wrap text output on resize" applies to every change of
// the buffer's size; off, they keep the cells as Wine does), the window
// keeping the cursor on its window row.
BOOL SetConsoleScreenBufferSize(HANDLE h, COORD size) {
    if (!is_output(h)) return FALSE;
    if (size.X <= scr.window.Right - scr.window.Left || size.Y <= scr.window.Bottom - scr.window.Top)
        return FALSE;
    if (rules().refuses_largest_buffer && (size.X == 0x7FFF || size.Y == 0x7FFF)) return FALSE;
    if (size.X == scr.width && size.Y == scr.height) return TRUE;
    scr.wrap_pending = false;
    if (rules().reflow != reflow_rule::none && scr.wrap_text) {
        resize_with_reflow(size.X, size.Y);
        queue_buffer_size_event();
        return TRUE;
    }
    sim_set_buffer_size(size.X, size.Y);
    if (scr.cursor.X >= size.X) scr.cursor.X = static_cast<SHORT>(size.X - 1);
    if (scr.cursor.Y >= size.Y) scr.cursor.Y = static_cast<SHORT>(size.Y - 1);
    queue_buffer_size_event();
    return TRUE;
}

// Lengths of a gigacell or more read nothing, as on Wine's console, which
// asks for room for the whole length first: the characters succeed with 0
// read, the attributes fail.
const DWORD huge_length = 0x40000000;

BOOL ReadConsoleOutputCharacterA(HANDLE h, LPSTR out, DWORD length, COORD at, LPDWORD read) {
    *read = 0;
    if (!is_output(h)) return FALSE;
    if (length >= huge_length) return TRUE;
    DWORD n = 0;
    *read = fill_cells(length, at, [&](CHAR_INFO& c) { out[n++] = c.Char.AsciiChar; });
    return TRUE;
}

BOOL ReadConsoleOutputAttribute(HANDLE h, WORD* out, DWORD length, COORD at, LPDWORD read) {
    *read = 0;
    if (!is_output(h) || length >= huge_length) return FALSE;
    DWORD n = 0;
    *read = fill_cells(length, at, [&](CHAR_INFO& c) { out[n++] = c.Attributes; });
    return TRUE;
}
