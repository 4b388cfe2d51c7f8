// Console output: console_write puts bytes straight into the cells of the
// screen buffer at the cursor (WriteConsoleOutputA, a row piece at a time),
// wraps at the buffer's right edge and scrolls at the bottom of the text view;
// when standard output is not a console the bytes go unchanged to WriteFile.
// The cursor operations work in 1-based positions: column within the buffer,
// row within the window.
//
// Platform calls, all on the standard output handle kept for the run
// (std_handles.h): GetConsoleScreenBufferInfo, WriteConsoleOutputA,
// SetConsoleCursorPosition, SetConsoleWindowInfo, ScrollConsoleScreenBufferA,
// FillConsoleOutputAttribute, FillConsoleOutputCharacterA,
// GetConsoleCursorInfo, SetConsoleCursorInfo, WriteFile; and Beep for the bell.
#include "console_output.h"

#include "std_handles.h"
#include "win32.h"

namespace {

// The text area: left column (always 0), the window's top row, the buffer's
// right column and the window's bottom row, in buffer coordinates. Read at the
// first use and again at the end of every console write; all zero when the
// screen-buffer query fails. Columns count from the buffer's first column,
// wherever the player has scrolled a window narrower than the buffer
// sideways: only rows count from the window.
SMALL_RECT text_area = {0, 0, 0, 0};
bool text_area_read = false;
bool text_area_on_console = false;  // the last screen-buffer query succeeded

// The text view's row count B: the window's height when first needed, then
// fixed until the line entry asks for it again (the console laid its text
// out again, or the window grew upwards past it). 0 until taken.
int text_view_rows = 0;

// The buffer's row count at the last screen-buffer query that read the text
// area; the text view ends with the buffer.
int buffer_rows = 0;

// Where console output last put the cursor, in buffer coordinates (X -1:
// nowhere yet), and whether the cursor stood elsewhere at the last reading
// of its position: the console moved it with its text, as it does when it
// lays the text out again for a window the player resized.
COORD cursor_put = {-1, -1};
bool cursor_moved_away = false;

// Set when a write's last character filled the view's bottom-right cell: the
// cursor stays on that cell and the move to the next row waits for the next
// write (or a flush request). place_cursor drops it.
bool pending_line_break = false;

const int run_limit = 256;     // cells handed to WriteConsoleOutputA at most
const int default_width = 80;  // W and H while the text area is degenerate
const int default_height = 25;
const WORD default_attribute = 7;

// The text area that a screen-buffer reading gives: all buffer columns, the
// window's rows.
SMALL_RECT text_area_of(const CONSOLE_SCREEN_BUFFER_INFO& info) {
    return SMALL_RECT{0, info.srWindow.Top, static_cast<SHORT>(info.dwSize.X - 1), info.srWindow.Bottom};
}

bool usable(const SMALL_RECT& area) { return area.Left < area.Right && area.Top < area.Bottom; }

// A console whose window the player cuts down to one row after it has been
// used keeps the text area it had, so that the line being edited keeps the
// rows it was counted in. One that is that small from the start is used as it
// is, and so is a buffer of another width (the console laid its text out
// again at the window's width, and the line entry lays its line out again).
void take_text_area(const CONSOLE_SCREEN_BUFFER_INFO& info) {
    const SMALL_RECT area = text_area_of(info);
    if (usable(area) || !text_area_read || !usable(text_area) || area.Right != text_area.Right)
        text_area = area;
    buffer_rows = info.dwSize.Y;
}

void read_text_area() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(std_output_handle(), &info) && info.dwSize.X > 0 && info.dwSize.Y > 0) {
        take_text_area(info);
        text_area_on_console = true;
    } else {
        text_area = SMALL_RECT{0, 0, 0, 0};
        text_area_on_console = false;
        buffer_rows = 0;
    }
    text_area_read = true;
}

const SMALL_RECT& current_text_area() {
    if (!text_area_read) read_text_area();
    return text_area;
}

// Output counts as redirected when standard output is not a console (the
// screen-buffer query fails). A console one column wide or one row high is
// still written cell by cell: WriteFile there would be drawn by the console's
// own rules, apart from the line entry's arithmetic.
bool text_area_degenerate() {
    current_text_area();
    return !text_area_on_console;
}

// B, taken from the first text area of a console.
int view_rows() {
    if (text_view_rows == 0 && !text_area_degenerate())
        text_view_rows = current_text_area().Bottom - current_text_area().Top + 1;
    return text_view_rows > 0 ? text_view_rows : default_height;
}

// Redirected output: the bytes unchanged, WriteFile again for what a partial
// write left; a failed write (or one that takes nothing, which would
// otherwise repeat for ever) drops the rest.
void write_redirected(const char* bytes, int length) {
    HANDLE out = std_output_handle();
    while (length > 0) {
        DWORD done = 0;
        if (!WriteFile(out, bytes, static_cast<DWORD>(length), &done, nullptr) || done == 0) return;
        if (done > static_cast<DWORD>(length)) done = static_cast<DWORD>(length);
        bytes += done;
        length -= static_cast<int>(done);
    }
}

// ---------------------------------------------------------------------------
// One console write
// ---------------------------------------------------------------------------

// What one console write works with, in buffer coordinates. The cursor row y
// may stand below the view's bottom row until the next piece or the end of
// the write scrolls.
struct console_writer {
    HANDLE out;
    int width, height;          // the buffer
    WORD attribute;             // every cell written or blanked gets it
    int x, y;                   // the cursor
    int view_top, view_bottom;  // the text view's rows
    bool view_resized;          // the window has grown past the view since B was taken
    bool view_moved;            // the view went down over rows below it
    CHAR_INFO run[run_limit];   // characters not yet written
    int run_length;
    bool failed;  // a cell write failed: the rest is dropped
};

CHAR_INFO cell_of(char ch, WORD attribute) {
    CHAR_INFO cell;
    cell.Char.UnicodeChar = 0;
    cell.Char.AsciiChar = ch;
    cell.Attributes = attribute;
    return cell;
}

COORD coord_of(int x, int y) { return COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}; }

void put_cursor(HANDLE out, int x, int y) {
    if (SetConsoleCursorPosition(out, coord_of(x, y))) cursor_put = coord_of(x, y);
}

// Blanks whole rows first..last with spaces in the current attribute.
void blank_rows(const console_writer& w, int first, int last) {
    for (int row = first; row <= last; row++) {
        DWORD done = 0;
        FillConsoleOutputAttribute(w.out, w.attribute, static_cast<DWORD>(w.width), coord_of(0, row), &done);
        FillConsoleOutputCharacterA(w.out, ' ', static_cast<DWORD>(w.width), coord_of(0, row), &done);
    }
}

// Scrolls the view by n rows; the cursor ends on the view's bottom row.
void scroll_view(console_writer& w, int n) {
    const CHAR_INFO fill = cell_of(' ', w.attribute);
    if (w.view_resized) {
        // The window no longer matches the view: scroll the view's own rows
        // within themselves and leave the window where it is.
        int rows = w.view_bottom - w.view_top + 1;
        if (n < rows) {
            SMALL_RECT view = {0, static_cast<SHORT>(w.view_top), static_cast<SHORT>(w.width - 1),
                               static_cast<SHORT>(w.view_bottom)};
            ScrollConsoleScreenBufferA(w.out, &view, &view, coord_of(0, w.view_top - n), &fill);
        } else {
            blank_rows(w, w.view_top, w.view_bottom);
        }
    } else {
        // First show the rows below the view as they are.
        int below = w.height - 1 - w.view_bottom;
        int move = below < n ? below : n;
        if (move > 0) {
            w.view_top += move;
            w.view_bottom += move;
            w.view_moved = true;
        }
        // Then move the whole buffer up over what is still to scroll.
        int m = n - (move > 0 ? move : 0);
        if (m > 0 && m < w.height) {
            SMALL_RECT source = {0, static_cast<SHORT>(m), static_cast<SHORT>(w.width - 1),
                                 static_cast<SHORT>(w.height - 1)};
            ScrollConsoleScreenBufferA(w.out, &source, nullptr, coord_of(0, 0), &fill);
            // The scroll blanks only source rows; when it moved fewer rows
            // than it scrolled by, rows above the source need blanking too.
            if (w.height - m < m) blank_rows(w, w.height - m, w.height - 1);
        } else if (m > 0) {
            blank_rows(w, w.view_top, w.view_bottom);
        }
    }
    w.y = w.view_bottom;
}

// Writes the collected characters from the cursor on, one row piece at a
// time, scrolling first whenever the cursor has gone below the view.
void write_run(console_writer& w) {
    int done = 0;
    while (done < w.run_length) {
        if (w.y > w.view_bottom) scroll_view(w, w.y - w.view_bottom);
        int piece = w.run_length - done;
        if (piece > w.width - w.x) piece = w.width - w.x;
        SMALL_RECT region = {static_cast<SHORT>(w.x), static_cast<SHORT>(w.y),
                             static_cast<SHORT>(w.x + piece - 1), static_cast<SHORT>(w.y)};
        if (!WriteConsoleOutputA(w.out, w.run + done, coord_of(piece, 1), coord_of(0, 0), &region)) {
            // A failed write drops the rest of this write; the cursor stays
            // where the failed piece would have started.
            w.failed = true;
            break;
        }
        done += piece;
        w.x += piece;
        if (w.x >= w.width) {
            w.x = 0;
            w.y++;
        }
    }
    w.run_length = 0;
}

void add_character(console_writer& w, char ch) {
    w.run[w.run_length++] = cell_of(ch, w.attribute);
    if (w.run_length == run_limit) write_run(w);
}

// Reads the buffer, the attribute and the cursor, and places the view on the
// window's top row.
void begin_write(console_writer& w) {
    w.out = std_output_handle();
    w.run_length = 0;
    w.view_moved = false;
    w.failed = false;
    int rows = view_rows();
    int window_top = current_text_area().Top;
    int window_bottom = current_text_area().Bottom;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(w.out, &info) && info.dwSize.X > 0 && info.dwSize.Y > 0) {
        w.width = info.dwSize.X;
        w.height = info.dwSize.Y;
        w.attribute = info.wAttributes;
        w.x = info.dwCursorPosition.X;
        w.y = info.dwCursorPosition.Y;
        window_top = info.srWindow.Top;
        window_bottom = info.srWindow.Bottom;
    } else {
        w.width = default_width;
        w.height = default_height;
        w.attribute = default_attribute;
        w.x = 0;
        w.y = window_top;
    }
    w.view_top = window_top;
    w.view_bottom = window_top + rows - 1;
    // A view reaching past the buffer's end (the buffer or window was made
    // smaller) is cut at the last row, so that nothing is written outside.
    if (w.view_bottom > w.height - 1) w.view_bottom = w.height - 1;
    if (w.view_bottom < w.view_top) w.view_bottom = w.view_top;
    w.view_resized = w.view_bottom < window_bottom;
}

// The cursor, the window and the text area after the write.
void end_write(console_writer& w) {
    put_cursor(w.out, w.x, w.y);
    if (w.view_moved) {
        SMALL_RECT window = {0, static_cast<SHORT>(w.view_top), static_cast<SHORT>(w.width - 1),
                             static_cast<SHORT>(w.view_bottom)};
        SetConsoleWindowInfo(w.out, TRUE, &window);
    }
    read_text_area();
}

void apply_pending_line_break(console_writer& w) {
    if (!pending_line_break) return;
    pending_line_break = false;
    w.x = 0;
    w.y++;
    if (w.y > w.view_bottom) scroll_view(w, w.y - w.view_bottom);
}

void walk_bytes(console_writer& w, const char* bytes, int length) {
    bool control_move = false;  // the last action moved the cursor by a control byte
    for (int i = 0; i < length && !w.failed; i++) {
        char ch = bytes[i];
        // A run is written before a control byte moves the cursor.
        if (ch == '\r' || ch == '\n' || ch == '\b') {
            write_run(w);
            if (w.failed) return;
        }
        switch (ch) {
        case '\r':
            w.x = 0;
            control_move = true;
            break;
        case '\n':
            w.x = 0;
            w.y++;
            control_move = true;
            break;
        case '\b':  // never past column 0 and never onto the row above
            if (w.x > 0) w.x--;
            control_move = true;
            break;
        case '\a':
            Beep(1000, 250);
            break;
        case '\t': {
            int column = (w.x + w.run_length) % w.width;
            for (int spaces = 8 - column % 8; spaces > 0; spaces--) add_character(w, ' ');
            control_move = false;
            break;
        }
        default:
            add_character(w, ch);
            control_move = false;
            break;
        }
    }
    if (!w.failed) write_run(w);
    if (w.failed) return;
    if (w.y > w.view_bottom) {
        if (!control_move && w.x == 0 && w.y == w.view_bottom + 1) {
            // The last character filled the bottom-right cell: keep the cursor
            // there and defer the line break and its scroll.
            w.x = w.width - 1;
            w.y = w.view_bottom;
            pending_line_break = true;
        } else {
            scroll_view(w, w.y - w.view_bottom);
        }
    }
}

// The player may have moved the window since the last write, with the scroll
// bar or the mouse wheel. Positions then count from the window where it
// stands, so that a position read before an edit and one placed after the
// edit's write (which reads the text area again) share their first row. A
// cursor scrolled out of sight first brings the window back, as the console
// does itself on keyboard input: to where the last write left it when that
// shows the cursor, else just far enough to show it. A window left where the
// player put it is set there once more by the program: Windows' console
// brings the window back to where the program last had it whenever the
// cursor is placed, which would move the rows under the positions.
void follow_window(CONSOLE_SCREEN_BUFFER_INFO& info) {
    SMALL_RECT window = info.srWindow;
    int height = window.Bottom - window.Top + 1;
    int y = info.dwCursorPosition.Y;
    if (y < window.Top || y > window.Bottom) {
        int top = text_area.Top;
        if (y < top || y >= top + height) top = y < window.Top ? y : y - height + 1;
        if (top + height > info.dwSize.Y) top = info.dwSize.Y - height;
        if (top < 0) top = 0;
        window.Top = static_cast<SHORT>(top);
        window.Bottom = static_cast<SHORT>(top + height - 1);
        if (SetConsoleWindowInfo(std_output_handle(), TRUE, &window)) info.srWindow = window;
    } else if (window.Top != text_area.Top) {
        SetConsoleWindowInfo(std_output_handle(), TRUE, &window);
    }
    // A window cut down to one row keeps the text area it had (see
    // take_text_area).
    if (info.dwSize.X > 0 && info.dwSize.Y > 0) take_text_area(info);
}

}  // namespace

void console_write(const char* bytes, int length, int flags) {
    bool flush = (flags & console_flush) != 0;
    if (bytes == nullptr || length < 0) length = 0;
    if (length == 0 && !flush) return;
    if (text_area_degenerate()) {
        write_redirected(bytes, length);
        return;
    }
    console_writer w;
    begin_write(w);
    apply_pending_line_break(w);
    if (length > 0) walk_bytes(w, bytes, length);
    end_write(w);
}

bool line_break_pending() { return pending_line_break; }

void console_output_reset() {
    std_handles_reset();
    text_area = SMALL_RECT{0, 0, 0, 0};
    text_area_read = false;
    text_area_on_console = false;
    text_view_rows = 0;
    buffer_rows = 0;
    cursor_put = COORD{-1, -1};
    cursor_moved_away = false;
    pending_line_break = false;
}

bool console_cursor_moved() { return cursor_moved_away; }

// ---------------------------------------------------------------------------
// The cursor
// ---------------------------------------------------------------------------

void console_view_size(int& width, int& rows) {
    console_size(width, rows);
    if (text_area_degenerate()) return;
    rows = view_rows();
    const int below = buffer_rows - text_area.Top;
    if (rows > below) rows = below;
    if (rows < 1) rows = 1;
}

void console_view_again() { text_view_rows = 0; }

int console_buffer_rows() {
    current_text_area();
    return buffer_rows;
}

int console_window_origin() {
    current_text_area();
    return text_area.Top;
}

int console_window_by(int rows) {
    if (rows == 0 || text_area_degenerate()) return 0;
    HANDLE out = std_output_handle();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) return 0;
    SMALL_RECT window = info.srWindow;
    int top = window.Top + rows;
    if (top > info.dwSize.Y - 1 - (window.Bottom - window.Top))
        top = info.dwSize.Y - 1 - (window.Bottom - window.Top);
    if (top < 0) top = 0;
    if (top == window.Top) return 0;
    window.Bottom = static_cast<SHORT>(window.Bottom + top - window.Top);
    window.Top = static_cast<SHORT>(top);
    if (!SetConsoleWindowInfo(out, TRUE, &window)) return 0;
    const int before = text_area.Top;
    read_text_area();
    return text_area.Top - before;
}

void console_blank_below(int rows) {
    if (rows < 0 || text_area_degenerate()) return;
    HANDLE out = std_output_handle();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info) || info.dwSize.X <= 0) return;
    int x = info.dwCursorPosition.X;
    int y = info.dwCursorPosition.Y;
    if (pending_line_break) {
        x = 0;
        y++;
    }
    long long last = static_cast<long long>(info.dwCursorPosition.Y) + rows;
    if (last > info.dwSize.Y - 1) last = info.dwSize.Y - 1;
    if (y > last) return;
    const long long cells = (last - y + 1) * info.dwSize.X - x;
    DWORD done = 0;
    FillConsoleOutputAttribute(out, info.wAttributes, static_cast<DWORD>(cells), coord_of(x, y), &done);
    FillConsoleOutputCharacterA(out, ' ', static_cast<DWORD>(cells), coord_of(x, y), &done);
}

void console_size(int& width, int& height) {
    if (text_area_degenerate()) {
        width = default_width;
        height = default_height;
        return;
    }
    const SMALL_RECT& area = current_text_area();
    width = area.Right + 1;
    height = area.Bottom - area.Top + 1;
}

void cursor_position(int& column, int& row) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    bool degenerate = text_area_degenerate();
    if (!GetConsoleScreenBufferInfo(std_output_handle(), &info)) {
        column = 0;
        row = 0;
        return;
    }
    if (!degenerate) follow_window(info);
    cursor_moved_away = cursor_put.X >= 0 &&
                        (info.dwCursorPosition.X != cursor_put.X || info.dwCursorPosition.Y != cursor_put.Y);
    column = info.dwCursorPosition.X;
    row = info.dwCursorPosition.Y;
    if (!degenerate) {
        column += 1;
        row += 1 - text_area.Top;
    }
}

// The packed result keeps only the low 8 bits of column and row; the callers
// use it for the visibility bit alone and ask cursor_position for positions.
uint32_t place_cursor(int row, int column, int visibility) {
    int width = 0, height = 0;
    console_size(width, height);
    if ((row != 0 && (row < 1 || row > view_rows())) || (column != 0 && (column < 1 || column > width)))
        return place_cursor(0, 0, visibility);
    if (row == 0 || column == 0) {
        int current_column = 0, current_row = 0;
        cursor_position(current_column, current_row);
        if (row == 0) row = current_row;
        if (column == 0) column = current_column;
    }
    HANDLE out = std_output_handle();
    CONSOLE_CURSOR_INFO info;
    bool was_visible = GetConsoleCursorInfo(out, &info) && info.bVisible;
    uint32_t packed = (static_cast<uint32_t>(column) & 0xFFu) | ((static_cast<uint32_t>(row) & 0xFFu) << 8) |
                      (was_visible ? 0x10000u : 0u);
    int x = column, y = row;
    if (!text_area_degenerate()) {
        x = column - 1;
        y = row - 1 + text_area.Top;
    }
    if (visibility >= 0 && GetConsoleCursorInfo(out, &info)) {
        info.bVisible = visibility != 0 ? TRUE : FALSE;
        SetConsoleCursorInfo(out, &info);
    }
    pending_line_break = false;
    put_cursor(out, x, y);
    return packed;
}

void cell_after(int column, int row, int cells, int width, int& to_column, int& to_row) {
    long long linear = static_cast<long long>(row - 1) * width + (column - 1) + cells;
    long long line = linear / width;
    long long rest = linear % width;
    if (rest < 0) {  // round towards minus infinity: -1 is the last column of the row above
        rest += width;
        line--;
    }
    to_column = static_cast<int>(rest) + 1;
    to_row = static_cast<int>(line) + 1;
}

void advance_cursor(int& column, int& row, int cells, int width, int height) {
    if (width < 1) width = 1;
    int new_column = 0, new_row = 0;
    cell_after(column, row, cells, width, new_column, new_row);
    if (new_column == 1 && new_row == height + 1 && !text_area_degenerate()) {
        // One past the bottom-right cell: a line break from that cell scrolls
        // the window one row and leaves the cursor at column 1 of row H. Not
        // while output is redirected: there the positions are not the
        // screen's, and the line break would land in the output as bytes.
        place_cursor(height, width, -1);
        console_write("\r\n", 2, 0);
    } else {
        place_cursor(new_row, new_column, -1);
    }
    column = new_column;
    row = new_row;
}
