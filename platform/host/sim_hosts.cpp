// How the consoles the simulation acts as differ: Wine's console, Windows'
// console window (conhost) and Windows Terminal's pseudo console.
#include <algorithm>
#include <cstring>

#include "sim_internal.h"

namespace sim {

// ---------------------------------------------------------------------------
// The table of rules
// ---------------------------------------------------------------------------

const host_rules host_table[] = {
    // host, name, player_resize, buffer_is_window, reflows_buffer_size, merges_held_keys,
    // snaps_on_input, cursor_from_virtual_window, monitor_limits_window, off_buffer_cell_write_as_passed,
    // input_mode_kept_when_refused, extended_flags_read_back, blank_for_nul_fill, blank_for_any_nul_fill,
    // refuses_largest_buffer, zeroes_failed_input_counts, refuses_missing_records
    {sim_host::wine8, "wine8", resize_rule::window_in_buffer, false, false, false, false, false, false, false,
     false, false, false, false, false, false, false},
    {sim_host::conhost_win10, "conhost_win10", resize_rule::reflow_grow, false, true, true, true, true, true,
     true, true, true, true, false, true, true, true},
    {sim_host::conhost, "conhost", resize_rule::reflow_grow, false, true, true, true, true, true, false, true,
     true, true, true, true, true, true},
    {sim_host::pseudo_console, "pseudo_console", resize_rule::reflow_into_window, true, true, true, false,
     false, false, false, true, true, true, true, true, true, true},
};

const host_rules& rules_of(sim_host host) {
    for (const host_rules& r : host_table)
        if (r.host == host) return r;
    return host_table[0];
}

const host_rules& rules() { return rules_of(scr.host); }

// ---------------------------------------------------------------------------
// Hosts: what Windows' console window (conhost) and Windows Terminal (a
// pseudo console) do differently from Wine's console
// ---------------------------------------------------------------------------

// conhost: the window, of its present size, with its bottom on the virtual
// bottom (kept inside the buffer).
SMALL_RECT virtual_window() {
    SMALL_RECT w = scr.window;
    const int rows = w.Bottom - w.Top;
    w.Bottom = static_cast<SHORT>(scr.virtual_bottom);
    w.Top = static_cast<SHORT>(scr.virtual_bottom - rows);
    keep_inside(w.Top, w.Bottom, scr.height);
    return w;
}

// The largest window SetConsoleWindowInfo accepts, and GetConsoleScreenBufferInfo
// reports: on conhost the buffer cut to what the monitor shows; elsewhere the
// buffer.
COORD maximum_window() {
    int columns = scr.width;
    int rows = scr.height;
    if (rules().monitor_limits_window) {
        if (scr.max_columns > 0) columns = std::min(columns, scr.max_columns);
        if (scr.max_rows > 0) rows = std::min(rows, scr.max_rows);
    }
    return COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
}

// Length of buffer row y without its trailing blanks.
int text_length(int y) {
    int n = scr.width;
    while (n > 0 && cell(n - 1, y).Char.AsciiChar == ' ') n--;
    return n;
}

// The buffer's text laid out again at another width ("wrap text output on
// resize"). Rows are taken down to the cursor's row or the last row with
// text, whichever is lower. A row that carries a wrap mark is joined with the
// next one into one line; a line ends at its last non-blank character (the
// cursor's line at the cursor, if that is further right). Each line is split
// at the new width, every row but its last one carrying a wrap mark; cells
// keep their attributes; the cursor stays on the character it was on (on a
// row of its own when it stood right after a line that fills its last row).
struct reflowed {
    int width = 0;
    std::vector<CHAR_INFO> cells;  // rows of `width` cells
    std::vector<char> wrapped;     // per row
    COORD cursor{0, 0};
};

reflowed reflow(int width) {
    reflowed out;
    out.width = width;
    int last = scr.cursor.Y;
    for (int y = scr.height - 1; y > last; y--) {
        if (text_length(y) > 0) {
            last = y;
            break;
        }
    }
    std::vector<CHAR_INFO> line;
    for (int y = 0; y <= last;) {
        line.clear();
        long cursor_at = -1;  // the cursor's offset in the line
        for (bool more = true; more; y++) {
            more = scr.wrapped[static_cast<size_t>(y)] != 0 && y < last;
            int length = more ? scr.width : text_length(y);
            if (y == scr.cursor.Y) {
                cursor_at = static_cast<long>(line.size()) + scr.cursor.X;
                if (!more) length = std::max<int>(length, scr.cursor.X);
            }
            for (int x = 0; x < length; x++) line.push_back(cell(x, y));
        }
        const size_t first_row = out.wrapped.size();
        size_t rows = std::max<size_t>(1, (line.size() + width - 1) / width);
        if (cursor_at >= 0) rows = std::max<size_t>(rows, static_cast<size_t>(cursor_at / width) + 1);
        for (size_t k = 0; k < rows; k++) {
            for (size_t x = 0; x < static_cast<size_t>(width); x++) {
                const size_t i = k * width + x;
                out.cells.push_back(i < line.size() ? line[i] : blank_cell(scr.attribute));
            }
            out.wrapped.push_back(k + 1 < rows ? 1 : 0);
        }
        if (cursor_at >= 0)
            out.cursor = COORD{static_cast<SHORT>(cursor_at % width),
                               static_cast<SHORT>(first_row + static_cast<size_t>(cursor_at / width))};
    }
    return out;
}

// Makes the reflowed rows from `first` on the buffer, `height` rows tall
// (blank rows added below when fewer are left).
void take_reflowed(const reflowed& r, int first, int height) {
    const int rows = static_cast<int>(r.wrapped.size());
    scr.width = r.width;
    scr.height = height;
    scr.cells.assign(static_cast<size_t>(r.width) * height, blank_cell(scr.attribute));
    scr.wrapped.assign(static_cast<size_t>(height), 0);
    for (int y = 0; y < height && first + y < rows; y++) {
        std::copy_n(r.cells.begin() + static_cast<long>(first + y) * r.width, r.width,
                    scr.cells.begin() + static_cast<long>(y) * r.width);
        scr.wrapped[static_cast<size_t>(y)] = r.wrapped[static_cast<size_t>(first + y)];
    }
    const int cursor_row = std::max(0, std::min(r.cursor.Y - first, height - 1));
    scr.cursor = COORD{r.cursor.X, static_cast<SHORT>(cursor_row)};
}

// The buffer made width x height with its text reflowed (the oldest rows
// lost when it no longer fits); the window keeps its size and the cursor's
// window row, moved inside the buffer.
void resize_with_reflow(int width, int height) {
    const int offset = scr.cursor.Y - scr.window.Top;
    const reflowed r = reflow(width);
    const int excess = static_cast<int>(r.wrapped.size()) - height;
    take_reflowed(r, std::max(0, std::min(excess, static_cast<int>(r.cursor.Y))), height);
    const int rows = scr.window.Bottom - scr.window.Top;
    scr.window.Top = static_cast<SHORT>(scr.cursor.Y - offset);
    scr.window.Bottom = static_cast<SHORT>(scr.window.Top + rows);
    keep_window_inside();
    scr.virtual_bottom = scr.window.Bottom;
}

// conhost, the player drags the window's edge: the buffer takes the window's
// width and grows (never shrinks) to its height, the text is reflowed, the
// oldest rows are lost when it no longer fits; the window keeps the cursor on
// the same window row (its last row when the window got too short for that).
void conhost_resize(int columns, int rows) {
    if (scr.max_columns > 0) columns = std::min(columns, scr.max_columns);
    if (scr.max_rows > 0) rows = std::min(rows, scr.max_rows);
    const bool shown = cursor_in_window();
    int offset = scr.cursor.Y - scr.window.Top;
    if (shown && offset >= rows) offset = rows - 1;
    const int height = std::max(scr.height, rows);
    const bool resized = columns != scr.width || height != scr.height;
    if (resized) resize_with_reflow(columns, height);
    scr.window.Left = 0;
    scr.window.Right = static_cast<SHORT>(columns - 1);
    scr.window.Top = static_cast<SHORT>(scr.cursor.Y - offset);
    scr.window.Bottom = static_cast<SHORT>(scr.window.Top + rows - 1);
    keep_window_inside();
    scr.virtual_bottom = scr.window.Bottom;
    if (resized) queue_buffer_size_event();
}

// Pseudo console, the terminal resizes to columns x rows: reflow as conhost
// does, then the buffer is the window: `rows` tall, the rows above the cursor
// that no longer fit lost.
void pseudo_console_resize(int columns, int rows) {
    const bool resized = columns != scr.width || rows != scr.height;
    if (resized) {
        const reflowed r = reflow(columns);
        take_reflowed(r, std::max(0, r.cursor.Y - (rows - 1)), rows);
    }
    scr.window = whole_buffer();
    if (resized) queue_buffer_size_event();
}

// Wine, the player resizes its window: the buffer stays; the window shows
// columns x rows of it from its top-left corner (cut to the buffer), moved
// inside and then just far enough to show the cursor.
void wine_resize(int columns, int rows) {
    scr.window.Right = static_cast<SHORT>(scr.window.Left + std::min(columns, scr.width) - 1);
    scr.window.Bottom = static_cast<SHORT>(scr.window.Top + std::min(rows, scr.height) - 1);
    keep_window_inside();
    scr.window = moved_to_show(scr.window, scr.cursor.X, scr.cursor.Y);
}

// conhost, a key pressed: the window moves just far enough to show the
// cursor, unless the key is one of the modifier and lock keys.
void snap_on_input(const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return;
    switch (record.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case 0x13:  // VK_PAUSE
    case 0x14:  // VK_CAPITAL
    case 0x5B:  // VK_LWIN
    case 0x5C:  // VK_RWIN
    case 0x90:  // VK_NUMLOCK
    case 0x91:  // VK_SCROLL
        return;
    default:
        break;
    }
    if (cursor_in_window()) return;
    scr.window = moved_to_show(scr.window, scr.cursor.X, scr.cursor.Y);
    scr.virtual_bottom = scr.window.Bottom;
}

// The Windows console's input buffer (conhost and the pseudo console): a
// record written on its own (a key from the keyboard, or WriteConsoleInput of
// one record) is merged into the last queued record when both are key-downs
// with the same scan code, character and control key state (the repeat
// counts are added; the virtual key is not compared), or both are mouse
// moves (the queued one takes the new position). Called with input_lock held.
bool merged_into_last(const INPUT_RECORD& record) {
    if (!rules().merges_held_keys || input_queue.empty()) return false;
    INPUT_RECORD& last = input_queue.back();
    if (record.EventType != last.EventType) return false;
    if (record.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& in = record.Event.KeyEvent;
        KEY_EVENT_RECORD& queued = last.Event.KeyEvent;
        if (!in.bKeyDown || !queued.bKeyDown || in.wVirtualScanCode != queued.wVirtualScanCode ||
            in.uChar.AsciiChar != queued.uChar.AsciiChar || in.dwControlKeyState != queued.dwControlKeyState)
            return false;
        queued.wRepeatCount = static_cast<WORD>(queued.wRepeatCount + in.wRepeatCount);
        return true;
    }
    const DWORD mouse_moved = 0x0001;
    if (record.EventType == MOUSE_EVENT && record.Event.MouseEvent.dwEventFlags == mouse_moved &&
        last.Event.MouseEvent.dwEventFlags == mouse_moved) {
        last.Event.MouseEvent.dwMousePosition = record.Event.MouseEvent.dwMousePosition;
        return true;
    }
    return false;
}

}  // namespace sim
