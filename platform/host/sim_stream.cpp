// Stream output (WriteFile on the console or a redirected handle) and
// ReadFile on a redirected standard input.
#include <algorithm>
#include <cstring>

#include "sim_internal.h"

using namespace sim;

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

namespace {

// Stream output at the buffer's last row: the whole buffer moves up one row,
// its top row is lost and the new last row is blank in the current attribute.
void stream_scroll_up() {
    scr.cells.erase(scr.cells.begin(), scr.cells.begin() + scr.width);
    scr.cells.insert(scr.cells.end(), static_cast<size_t>(scr.width), blank_cell(scr.attribute));
    scr.wrapped.erase(scr.wrapped.begin());
    scr.wrapped.push_back(0);
}

// WriteFile to the console: the bytes are drawn at the cursor in the current
// attribute. With processed output CR goes to column 0; LF to the next row,
// and to column 0 unless DISABLE_NEWLINE_AUTO_RETURN; BS one column left,
// never past column 0, erasing nothing; TAB writes blanks up to the next
// multiple of 8 or the row's end; BEL sounds the bell. Past the last row the
// buffer scrolls up. A window that showed the cursor as the write began
// follows it just far enough; on Windows 10's console instead a window whose
// bottom the cursor went past moves down to it (see output_snap_rule).
//
// A character written in the last column:
// - with wrap on, wraps at once to the next row (marking the row as
//   wrapped), as Windows does;
// - with wrap on and virtual terminal processing or
//   DISABLE_NEWLINE_AUTO_RETURN, leaves the cursor on it, and the wrap waits
//   for the next printable character (CR, LF and BS act on the row just
//   written; TAB goes to the next row and writes 8 blanks from its start,
//   wrapping as they go); the write's end wraps without virtual terminal
//   processing and keeps the wrap waiting with it, until the cursor is set,
//   as Wine's console does;
// - with wrap off, leaves the cursor on it, and the next character goes to
//   the leftmost column this write has written, as Wine's console does (a
//   waiting wrap from an earlier write still wraps; TAB goes to the next row
//   as above); the write's end sends the cursor there too.
void stream_write(const unsigned char* bytes, DWORD length) {
    const DWORD mode = scr.output_mode;
    const bool processed = (mode & ENABLE_PROCESSED_OUTPUT) != 0;
    const bool wrap = (mode & ENABLE_WRAP_AT_EOL_OUTPUT) != 0;
    const bool delayed = (mode & (ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN)) != 0;
    const bool keeps_waiting = wrap && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    const bool auto_return = (mode & DISABLE_NEWLINE_AUTO_RETURN) == 0;
    const bool shown = cursor_in_window();
    int x = scr.cursor.X;
    int y = scr.cursor.Y;
    bool pending = scr.wrap_pending;  // a character in the last column, the wrap not made yet
    bool carried = pending;           // that wrap waits from an earlier write
    int leftmost = x;
    auto next_row = [&]() {
        if (y == scr.height - 1)
            stream_scroll_up();
        else
            y++;
    };
    auto wrap_row = [&]() {
        scr.wrapped[static_cast<size_t>(y)] = 1;
        x = 0;
        next_row();
    };
    auto put = [&](unsigned char ch, bool always_wrap) {
        if (pending) {
            pending = false;
            if (wrap || always_wrap || carried)
                wrap_row();
            else
                x = leftmost;
        }
        carried = false;
        CHAR_INFO& c = cell(x, y);
        c.Char.UnicodeChar = 0;
        c.Char.AsciiChar = static_cast<CHAR>(ch);
        c.Attributes = scr.attribute;
        scr.cells_written++;
        if (scr.cursor_visible) scr.cells_written_visible++;
        leftmost = std::min(leftmost, x);
        if (x < scr.width - 1)
            x++;
        else if (wrap && !delayed && !always_wrap)
            wrap_row();
        else
            pending = true;
    };
    for (DWORD i = 0; i < length; i++) {
        const unsigned char ch = bytes[i];
        if (!processed) {
            put(ch, false);
            continue;
        }
        switch (ch) {
        case '\r':
            x = 0;
            pending = carried = false;
            break;
        case '\n':
            if (auto_return) x = 0;
            pending = carried = false;
            next_row();
            break;
        case '\b':
            if (x > 0) x--;
            pending = carried = false;
            break;
        case '\t':
            if (pending) {
                pending = carried = false;
                wrap_row();
                for (int k = 0; k < 8; k++) put(' ', true);
            } else {
                const int stop = std::min((x / 8 + 1) * 8, scr.width);
                for (int k = x; k < stop; k++) put(' ', false);
            }
            break;
        case '\a':
            bells++;
            break;
        default:
            put(ch, false);
            break;
        }
    }
    if (pending && !keeps_waiting) {
        pending = false;
        if (wrap)
            wrap_row();
        else
            x = leftmost;
    }
    scr.wrap_pending = pending;
    scr.cursor = COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)};
    if (rules().output_snap == output_snap_rule::past_the_bottom) {
        if (y > scr.window.Bottom) {
            scr.window = moved_to_show(scr.window, scr.window.Left, y);
            scr.virtual_bottom = scr.window.Bottom;
        }
    } else if (shown) {
        const SMALL_RECT moved = moved_to_show(scr.window, x, y);
        if (moved.Top != scr.window.Top || moved.Left != scr.window.Left) {
            scr.window = moved;
            scr.virtual_bottom = moved.Bottom;
        }
    }
    scr.virtual_bottom = std::max(scr.virtual_bottom, y);
}

}  // namespace

// On the console output handle the bytes are drawn (stream_write); on a
// redirected standard output they are collected, within the limits a test
// set.
BOOL WriteFile(HANDLE h, LPCVOID data, DWORD length, LPDWORD written, void*) {
    *written = 0;
    if (h != output_handle && h != error_handle) return FALSE;
    if (h == error_handle || !output_redirected) {
        // A Windows console holds stream output while a Pause key has it
        // suspended: the call returns after the next key resumes it. The
        // simulation cannot wait for that key: it counts the write as held
        // and draws it as the resumed console would.
        if (scr.output_suspended) scr.held_writes++;
        terminal_stream(static_cast<const unsigned char*>(data), length, scr.cursor.X, scr.wrap_pending);
        stream_write(static_cast<const unsigned char*>(data), length);
        *written = length;
        return TRUE;
    }
    DWORD n = length;
    if (write_per_call > 0) n = std::min<DWORD>(n, static_cast<DWORD>(write_per_call));
    if (write_total >= 0) {
        long long room = write_total - static_cast<long long>(output_bytes.size());
        if (room <= 0) return FALSE;
        n = static_cast<DWORD>(std::min<long long>(n, room));
    }
    if (write_stall_after >= 0) {
        long long room = write_stall_after - static_cast<long long>(output_bytes.size());
        n = room <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(n, room));
    }
    output_bytes.append(static_cast<const char*>(data), n);
    *written = n;
    return TRUE;
}

BOOL ReadFile(HANDLE h, LPVOID data, DWORD length, LPDWORD read, void*) {
    *read = 0;
    if (h != input_handle || !input_redirected || input_closed) return FALSE;
    DWORD n = static_cast<DWORD>(std::min<size_t>(length, input_bytes.size() - input_read));
    std::memcpy(data, input_bytes.data() + input_read, n);
    input_read += n;
    *read = n;
    return TRUE;  // 0 bytes read: the end of the input
}
