// The simulated console behind the host build's win32.h: one screen buffer, its
// window and cursor, the input-record queue, the control handlers, the
// redirected standard handles, and records of the process services.
//
// Behaviours copied from a real console are noted where they are implemented;
// tests/contract checks the same behaviours against Wine's console.
#include "sim_console.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

namespace {

HANDLE const input_handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x10));
HANDLE const output_handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x14));
// Standard error: another handle to the console's screen buffer.
HANDLE const error_handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x18));
const DWORD std_error = static_cast<DWORD>(-12);  // STD_ERROR_HANDLE

struct screen {
    int width = 80;
    int height = 25;
    std::vector<CHAR_INFO> cells;
    SMALL_RECT window{0, 0, 79, 24};
    COORD cursor{0, 0};
    bool cursor_visible = true;
    DWORD cursor_size = 25;
    WORD attribute = 7;
    DWORD output_mode = 0x3;  // processed output, wrap at the end of a row
    // Stream output in virtual terminal mode left a character in the last
    // column and the wrap waits for the next one (until the cursor is set).
    bool wrap_pending = false;
    // Per buffer row: stream output ran past the row's end onto the next row.
    // Set by WriteFile; cell writes leave a row's mark as it was.
    std::vector<char> wrapped;
    unsigned long long cells_written = 0;
    unsigned long long cells_written_visible = 0;  // of those, while the cursor was visible
    int cursor_hides = 0;                          // times the cursor went from visible to hidden
    sim_host host = sim_host::wine8;
    // conhost: the bottom row of the "virtual" window, where the program (its
    // output and its window and cursor calls) last put the window; the
    // player's scrolling leaves it where it was.
    int virtual_bottom = 24;
    // conhost: the largest window the monitor shows at the current font, per
    // axis; 0 for no limit but the buffer.
    int max_columns = 0;
    int max_rows = 0;
};

screen scr;
sim_host chosen_host = sim_host::wine8;  // the host of the console from the next sim_reset on

bool output_redirected = false;
bool input_redirected = false;
bool input_closed = false;
bool screen_info_fails = false;
int cell_writes_left = -1;  // WriteConsoleOutputA calls before it fails; -1: never
std::string output_bytes;
std::string input_bytes;
size_t input_read = 0;
int write_per_call = 0;
long long write_total = -1;
long long write_stall_after = -1;
bool std_handles_removed = false;
int std_handle_requests = 0;
DWORD input_mode = 0x1F7;  // the default mode of a new console

std::mutex input_lock;
std::deque<INPUT_RECORD> input_queue;

std::mutex handler_lock;
std::vector<PHANDLER_ROUTINE> handlers;
bool ctrl_c_ignored = false;  // SetConsoleCtrlHandler(NULL, TRUE)

std::vector<sim_beep> beeps;
int bells = 0;  // BEL bytes written to the console
long long slept_ms = 0;
int sleep_calls = 0;
int idle_sleeps = 0;
void (*sleep_hook)(void) = nullptr;

sim_library_fault library_fault = sim_library_found;
std::vector<sim_library_request> library_requests;
std::vector<std::string> function_requests;
HMODULE const user32_module = reinterpret_cast<HMODULE>(static_cast<intptr_t>(0x7700));
const char system_directory[] = "C:\\Windows\\system32";

std::map<std::string, std::string> files;  // name -> short name
std::vector<sim_spawn> spawns;
std::vector<std::string> commands;
int system_result = 0;

CHAR_INFO blank_cell(WORD attribute) {
    CHAR_INFO c;
    c.Char.UnicodeChar = 0;
    c.Char.AsciiChar = ' ';
    c.Attributes = attribute;
    return c;
}

CHAR_INFO& cell(int x, int y) { return scr.cells[static_cast<size_t>(y) * scr.width + x]; }

bool is_output(HANDLE h) { return (h == output_handle && !output_redirected) || h == error_handle; }

// Intersection of two inclusive rectangles; empty when Right < Left or Bottom < Top.
SMALL_RECT intersect(const SMALL_RECT& a, const SMALL_RECT& b) {
    SMALL_RECT r;
    r.Left = std::max(a.Left, b.Left);
    r.Top = std::max(a.Top, b.Top);
    r.Right = std::min(a.Right, b.Right);
    r.Bottom = std::min(a.Bottom, b.Bottom);
    return r;
}

bool empty(const SMALL_RECT& r) { return r.Right < r.Left || r.Bottom < r.Top; }

SMALL_RECT whole_buffer() {
    return SMALL_RECT{0, 0, static_cast<SHORT>(scr.width - 1), static_cast<SHORT>(scr.height - 1)};
}

// One axis of a window after the buffer changed size: it keeps its size and
// moves back inside, just far enough; a window longer than the buffer is cut
// to it. Never inverted.
void keep_inside(SHORT& low, SHORT& high, int size) {
    int length = std::min(high - low + 1, size);
    if (length < 1) length = 1;
    int first = std::max(0, std::min(static_cast<int>(low), size - length));
    low = static_cast<SHORT>(first);
    high = static_cast<SHORT>(first + length - 1);
}

// As the console does when the buffer shrinks under the window
// (SetConsoleScreenBufferSize): the window keeps its size and moves inside.
void keep_window_inside() {
    keep_inside(scr.window.Left, scr.window.Right, scr.width);
    keep_inside(scr.window.Top, scr.window.Bottom, scr.height);
}

// The window `w`, of the same size, moved just far enough to show the cell
// (x, y).
SMALL_RECT moved_to_show(SMALL_RECT w, int x, int y) {
    const int rows = w.Bottom - w.Top;
    const int columns = w.Right - w.Left;
    if (y < w.Top) {
        w.Top = static_cast<SHORT>(y);
        w.Bottom = static_cast<SHORT>(y + rows);
    } else if (y > w.Bottom) {
        w.Bottom = static_cast<SHORT>(y);
        w.Top = static_cast<SHORT>(y - rows);
    }
    if (x < w.Left) {
        w.Left = static_cast<SHORT>(x);
        w.Right = static_cast<SHORT>(x + columns);
    } else if (x > w.Right) {
        w.Right = static_cast<SHORT>(x);
        w.Left = static_cast<SHORT>(x - columns);
    }
    return w;
}

bool cursor_in_window() {
    return scr.cursor.X >= scr.window.Left && scr.cursor.X <= scr.window.Right &&
           scr.cursor.Y >= scr.window.Top && scr.cursor.Y <= scr.window.Bottom;
}

// Queues a WINDOW_BUFFER_SIZE_EVENT with the buffer's size when window input
// is on, as the console does whenever the buffer changes size.
void queue_buffer_size_event() {
    if (!(input_mode & ENABLE_WINDOW_INPUT)) return;
    INPUT_RECORD record;
    std::memset(&record, 0, sizeof record);
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize =
        COORD{static_cast<SHORT>(scr.width), static_cast<SHORT>(scr.height)};
    std::lock_guard<std::mutex> g(input_lock);
    input_queue.push_back(record);
}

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
    if (scr.host == sim_host::conhost) {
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
    if (scr.host == sim_host::wine8 || input_queue.empty()) return false;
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

}  // namespace

// ---------------------------------------------------------------------------
// Test controls
// ---------------------------------------------------------------------------

void sim_reset(int buffer_width, int buffer_height, int window_height) {
    if (window_height < 0 || window_height > buffer_height) window_height = buffer_height;
    // A pseudo console's buffer is its window: no rows above or below it.
    if (chosen_host == sim_host::pseudo_console) buffer_height = window_height;
    scr = screen();
    scr.host = chosen_host;
    scr.virtual_bottom = window_height - 1;
    scr.width = buffer_width;
    scr.height = buffer_height;
    scr.cells.assign(static_cast<size_t>(buffer_width) * buffer_height, blank_cell(7));
    scr.wrapped.assign(static_cast<size_t>(buffer_height), 0);
    scr.window =
        SMALL_RECT{0, 0, static_cast<SHORT>(buffer_width - 1), static_cast<SHORT>(window_height - 1)};
    output_redirected = input_redirected = input_closed = screen_info_fails = false;
    cell_writes_left = -1;
    output_bytes.clear();
    input_bytes.clear();
    input_read = 0;
    write_per_call = 0;
    write_total = -1;
    write_stall_after = -1;
    std_handles_removed = false;
    std_handle_requests = 0;
    input_mode = 0x1F7;
    {
        std::lock_guard<std::mutex> g(input_lock);
        input_queue.clear();
    }
    {
        std::lock_guard<std::mutex> g(handler_lock);
        handlers.clear();
        ctrl_c_ignored = false;
    }
    beeps.clear();
    bells = 0;
    slept_ms = 0;
    sleep_calls = 0;
    idle_sleeps = 0;
    sleep_hook = nullptr;
    library_fault = sim_library_found;
    library_requests.clear();
    function_requests.clear();
    files.clear();
    spawns.clear();
    commands.clear();
    system_result = 0;
}

void sim_set_window(int top, int bottom) {
    scr.window.Top = static_cast<SHORT>(top);
    scr.window.Bottom = static_cast<SHORT>(bottom);
    scr.virtual_bottom = bottom;
}

void sim_use_host(sim_host host) { chosen_host = host; }
sim_host sim_current_host() { return scr.host; }

const char* sim_host_name(sim_host host) {
    switch (host) {
    case sim_host::wine8:
        return "wine8";
    case sim_host::conhost:
        return "conhost";
    case sim_host::pseudo_console:
        return "pseudo_console";
    }
    return "?";
}

void sim_player_resizes(int columns, int rows) {
    columns = std::max(1, std::min(columns, 0x7FFE));
    rows = std::max(1, std::min(rows, 0x7FFE));
    switch (scr.host) {
    case sim_host::wine8:
        wine_resize(columns, rows);
        break;
    case sim_host::conhost:
        conhost_resize(columns, rows);
        break;
    case sim_host::pseudo_console:
        pseudo_console_resize(columns, rows);
        break;
    }
}

// The window moves; the virtual window (conhost) stays where the program
// left it. A pseudo console has nothing to scroll: the terminal scrolls its
// own scrollback.
void sim_player_scrolls(int rows) {
    if (scr.host == sim_host::pseudo_console) return;
    const int height = scr.window.Bottom - scr.window.Top + 1;
    const int top = std::max(0, std::min(scr.window.Top + rows, scr.height - height));
    scr.window.Top = static_cast<SHORT>(top);
    scr.window.Bottom = static_cast<SHORT>(top + height - 1);
}

void sim_set_maximum_window(int columns, int rows) {
    scr.max_columns = columns;
    scr.max_rows = rows;
}

void sim_set_buffer_size(int width, int height) {
    std::vector<CHAR_INFO> cells(static_cast<size_t>(width) * height, blank_cell(scr.attribute));
    for (int y = 0; y < std::min(height, scr.height); y++)
        for (int x = 0; x < std::min(width, scr.width); x++)
            cells[static_cast<size_t>(y) * width + x] = cell(x, y);
    scr.cells.swap(cells);
    scr.wrapped.resize(static_cast<size_t>(height), 0);
    scr.width = width;
    scr.height = height;
    keep_window_inside();
}

void sim_set_cursor(int x, int y) {
    scr.cursor = COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)};
    scr.wrap_pending = false;
}
void sim_set_cursor_visible(bool visible) { scr.cursor_visible = visible; }
void sim_set_attribute(WORD attribute) { scr.attribute = attribute; }

void sim_fill(char ch, WORD attribute) {
    CHAR_INFO c = blank_cell(attribute);
    c.Char.AsciiChar = ch;
    std::fill(scr.cells.begin(), scr.cells.end(), c);
}

void sim_put_text(int x, int y, const std::string& text) {
    for (char ch : text) {
        if (x >= scr.width) break;
        cell(x++, y).Char.AsciiChar = ch;
    }
}

std::string sim_row(int y) {
    std::string row;
    for (int x = 0; x < scr.width; x++) row += cell(x, y).Char.AsciiChar;
    return row;
}

std::vector<std::string> sim_buffer_rows() {
    std::vector<std::string> rows;
    for (int y = 0; y < scr.height; y++) rows.push_back(sim_row(y));
    return rows;
}

std::vector<std::string> sim_window_rows() {
    std::vector<std::string> rows;
    for (int y = scr.window.Top; y <= scr.window.Bottom; y++) rows.push_back(sim_row(y));
    return rows;
}

char sim_char_at(int x, int y) { return cell(x, y).Char.AsciiChar; }
WORD sim_attribute_at(int x, int y) { return cell(x, y).Attributes; }
COORD sim_cursor() { return scr.cursor; }
bool sim_cursor_visible() { return scr.cursor_visible; }
DWORD sim_cursor_size() { return scr.cursor_size; }
SMALL_RECT sim_window() { return scr.window; }
int sim_buffer_width() { return scr.width; }
int sim_buffer_height() { return scr.height; }
unsigned long long sim_cells_written() { return scr.cells_written; }
bool sim_row_wrapped(int y) { return scr.wrapped[static_cast<size_t>(y)] != 0; }
unsigned long long sim_cells_written_visible() { return scr.cells_written_visible; }
int sim_cursor_hides() { return scr.cursor_hides; }

void sim_redirect_output(bool redirected) { output_redirected = redirected; }

void sim_redirect_input(bool redirected, const std::string& bytes) {
    input_redirected = redirected;
    input_bytes = bytes;
    input_read = 0;
}

void sim_close_input() {
    input_redirected = true;
    input_closed = true;
}

std::string sim_output_bytes() { return output_bytes; }

void sim_limit_write_file(int per_call, long long total) {
    write_per_call = per_call;
    write_total = total;
}

void sim_stall_write_file(long long after) { write_stall_after = after; }

void sim_remove_std_handles() { std_handles_removed = true; }
int sim_std_handle_requests() { return std_handle_requests; }

void sim_fail_screen_info(bool fail) { screen_info_fails = fail; }
void sim_fail_cell_writes_after(int calls) { cell_writes_left = calls; }

// The keyboard: on conhost a key press also brings the window back to the
// cursor; on conhost and the pseudo console a held key's repeats merge.
void sim_push_input(const INPUT_RECORD& record) {
    {
        std::lock_guard<std::mutex> g(input_lock);
        if (!merged_into_last(record)) input_queue.push_back(record);
    }
    if (scr.host == sim_host::conhost) snap_on_input(record);
}

size_t sim_input_pending() {
    std::lock_guard<std::mutex> g(input_lock);
    return input_queue.size();
}

DWORD sim_input_mode() { return input_mode; }
void sim_set_input_mode(DWORD mode) { input_mode = mode; }

BOOL sim_raise_control(DWORD type) {
    std::vector<PHANDLER_ROUTINE> list;
    {
        std::lock_guard<std::mutex> g(handler_lock);
        if (type == CTRL_C_EVENT && ctrl_c_ignored) return TRUE;  // the process ignores it
        list = handlers;
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)(type)) return TRUE;
    return FALSE;
}

int sim_handler_count() {
    std::lock_guard<std::mutex> g(handler_lock);
    return static_cast<int>(handlers.size());
}

void sim_set_library_fault(sim_library_fault fault) { library_fault = fault; }
std::vector<sim_library_request> sim_library_requests() { return library_requests; }
std::vector<std::string> sim_function_requests() { return function_requests; }

std::vector<sim_beep> sim_beeps() { return beeps; }
int sim_bells() { return bells; }
long long sim_slept_ms() { return slept_ms; }
int sim_sleep_calls() { return sleep_calls; }
void sim_on_sleep(void (*hook)(void)) { sleep_hook = hook; }

void sim_add_file(const std::string& name, const std::string& short_name) {
    files[name] = short_name.empty() ? name : short_name;
}

std::vector<sim_spawn> sim_spawns() { return spawns; }
std::vector<std::string> sim_commands() { return commands; }
void sim_set_system_result(int result) { system_result = result; }

// ---------------------------------------------------------------------------
// Standard handles and modes
// ---------------------------------------------------------------------------

HANDLE GetStdHandle(DWORD nStdHandle) {
    std_handle_requests++;
    if (std_handles_removed &&
        (nStdHandle == STD_INPUT_HANDLE || nStdHandle == STD_OUTPUT_HANDLE || nStdHandle == std_error))
        return nullptr;
    if (nStdHandle == STD_INPUT_HANDLE) return input_handle;
    if (nStdHandle == STD_OUTPUT_HANDLE) return output_handle;
    if (nStdHandle == std_error) return error_handle;
    return INVALID_HANDLE_VALUE;
}

BOOL GetConsoleMode(HANDLE h, LPDWORD mode) {
    if (h == input_handle && !input_redirected) {
        *mode = input_mode;
        return TRUE;
    }
    if (is_output(h)) {
        *mode = scr.output_mode;
        return TRUE;
    }
    return FALSE;
}

namespace {

const DWORD input_mode_bits = 0x3FF;  // processed .. virtual terminal input
const DWORD output_mode_bits = 0x1F;  // processed .. LVB grid

}  // namespace

// As the Windows console does: a mode with bits it does not know is refused
// and nothing changes. An input mode with echo but without line input is
// refused too, though the console has already taken it.
BOOL SetConsoleMode(HANDLE h, DWORD mode) {
    if (h == input_handle && !input_redirected) {
        if (mode & ~input_mode_bits) return FALSE;
        input_mode = mode;
        if ((mode & ENABLE_ECHO_INPUT) && !(mode & ENABLE_LINE_INPUT)) return FALSE;
        return TRUE;
    }
    if (is_output(h)) {
        if (mode & ~output_mode_bits) return FALSE;
        scr.output_mode = mode;
        return TRUE;
    }
    return FALSE;
}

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
    }
    *region = target;
    return TRUE;
}

// Refuses a position outside the buffer. A position outside the window moves
// the window just far enough to show it, as a real console does. conhost
// measures from the virtual window instead: a window the player scrolled
// away comes back there even when it shows the cursor.
BOOL SetConsoleCursorPosition(HANDLE h, COORD pos) {
    if (!is_output(h)) return FALSE;
    if (pos.X < 0 || pos.Y < 0 || pos.X >= scr.width || pos.Y >= scr.height) return FALSE;
    scr.cursor = pos;
    scr.wrap_pending = false;
    if (scr.host == sim_host::conhost) {
        scr.virtual_bottom = std::max<int>(scr.virtual_bottom, pos.Y);
        scr.window = moved_to_show(virtual_window(), pos.X, pos.Y);
        keep_window_inside();
        scr.virtual_bottom = scr.window.Bottom;
        return TRUE;
    }
    SHORT rows = static_cast<SHORT>(scr.window.Bottom - scr.window.Top);
    if (pos.Y < scr.window.Top) {
        scr.window.Top = pos.Y;
        scr.window.Bottom = static_cast<SHORT>(pos.Y + rows);
    } else if (pos.Y > scr.window.Bottom) {
        scr.window.Bottom = pos.Y;
        scr.window.Top = static_cast<SHORT>(pos.Y - rows);
    }
    SHORT cols = static_cast<SHORT>(scr.window.Right - scr.window.Left);
    if (pos.X < scr.window.Left) {
        scr.window.Left = pos.X;
        scr.window.Right = static_cast<SHORT>(pos.X + cols);
    } else if (pos.X > scr.window.Right) {
        scr.window.Right = pos.X;
        scr.window.Left = static_cast<SHORT>(pos.X - cols);
    }
    return TRUE;
}

BOOL SetConsoleWindowInfo(HANDLE h, BOOL absolute, const SMALL_RECT* rect) {
    if (!is_output(h)) return FALSE;
    SMALL_RECT r = *rect;
    if (!absolute) {
        r.Left = static_cast<SHORT>(r.Left + scr.window.Left);
        r.Top = static_cast<SHORT>(r.Top + scr.window.Top);
        r.Right = static_cast<SHORT>(r.Right + scr.window.Right);
        r.Bottom = static_cast<SHORT>(r.Bottom + scr.window.Bottom);
    }
    if (scr.host == sim_host::conhost) {
        // Refused when wider or taller than the largest window; a window
        // partly outside the buffer is moved inside, keeping its size.
        const COORD largest = maximum_window();
        if (empty(r) || r.Right - r.Left + 1 > largest.X || r.Bottom - r.Top + 1 > largest.Y) return FALSE;
        keep_inside(r.Left, r.Right, scr.width);
        keep_inside(r.Top, r.Bottom, scr.height);
        scr.window = r;
        scr.virtual_bottom = r.Bottom;
        return TRUE;
    }
    if (scr.host == sim_host::pseudo_console) {
        // The buffer takes the window's size (reflowed); the window is the
        // whole buffer.
        if (empty(r)) return FALSE;
        pseudo_console_resize(r.Right - r.Left + 1, r.Bottom - r.Top + 1);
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
// outside the clip rectangle (the whole buffer when none) changes.
BOOL ScrollConsoleScreenBufferA(HANDLE h, const SMALL_RECT* scroll, const SMALL_RECT* clip, COORD dest,
                                const CHAR_INFO* fill) {
    if (!is_output(h)) return FALSE;
    SMALL_RECT source = intersect(*scroll, whole_buffer());
    if (empty(source)) return TRUE;  // nothing to move; Windows calls that done
    if (clip) {
        // A clip rectangle that misses the buffer, as Wine's console takes
        // it: one that fails on either axis fails the call (starting past
        // the buffer's right or bottom edge, or inverted but for ending
        // before its first column or row); otherwise one that ends left of
        // or above the buffer has nothing done.
        const int x_side = clip_side(clip->Left, clip->Right, scr.width);
        const int y_side = clip_side(clip->Top, clip->Bottom, scr.height);
        if (x_side > 0 || y_side > 0) return FALSE;
        if (x_side < 0 || y_side < 0) return TRUE;
    }
    SMALL_RECT bounds = clip ? intersect(*clip, whole_buffer()) : whole_buffer();
    int dx = dest.X + (source.Left - scroll->Left) - source.Left;
    int dy = dest.Y + (source.Top - scroll->Top) - source.Top;
    std::vector<CHAR_INFO> copy;
    for (int y = source.Top; y <= source.Bottom; y++)
        for (int x = source.Left; x <= source.Right; x++) copy.push_back(cell(x, y));
    CHAR_INFO filler = *fill;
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

}  // namespace

// A failed fill or read reports 0 cells, as Wine's console does.
BOOL FillConsoleOutputAttribute(HANDLE h, WORD attribute, DWORD length, COORD at, LPDWORD written) {
    *written = 0;
    if (!is_output(h)) return FALSE;
    *written = fill_cells(length, at, [&](CHAR_INFO& c) { c.Attributes = attribute; });
    return TRUE;
}

BOOL FillConsoleOutputCharacterA(HANDLE h, CHAR ch, DWORD length, COORD at, LPDWORD written) {
    *written = 0;
    if (!is_output(h)) return FALSE;
    *written = fill_cells(length, at, [&](CHAR_INFO& c) { c.Char.AsciiChar = ch; });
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
    scr.cursor_visible = info->bVisible != FALSE;
    return TRUE;
}

// Refuses a buffer smaller than the window (or beyond the coordinate range).
// The window keeps its size and moves back inside when the buffer shrank
// under it; the cursor is kept inside too. With window input on, a resize
// queues a WINDOW_BUFFER_SIZE_EVENT with the new size. The Windows hosts
// reflow the text ("wrap text output on resize" applies to every change of
// the buffer's size), the window keeping the cursor on its window row.
BOOL SetConsoleScreenBufferSize(HANDLE h, COORD size) {
    if (!is_output(h)) return FALSE;
    if (size.X <= scr.window.Right - scr.window.Left || size.Y <= scr.window.Bottom - scr.window.Top)
        return FALSE;
    if (size.X == scr.width && size.Y == scr.height) return TRUE;
    scr.wrap_pending = false;
    if (scr.host != sim_host::wine8) {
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
// follows it just far enough.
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
    if (shown) {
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

// ---------------------------------------------------------------------------
// Console input and notifications
// ---------------------------------------------------------------------------

// An empty queue is success with 0 events; a redirected input is a failure,
// which leaves the count as it was (as Wine's console does).
BOOL PeekConsoleInputA(HANDLE h, INPUT_RECORD* out, DWORD length, LPDWORD read) {
    if (h != input_handle || input_redirected) return FALSE;
    std::lock_guard<std::mutex> g(input_lock);
    DWORD n = static_cast<DWORD>(std::min<size_t>(length, input_queue.size()));
    for (DWORD i = 0; i < n; i++) out[i] = input_queue[i];
    *read = n;
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE h, INPUT_RECORD* out, DWORD length, LPDWORD read) {
    if (h != input_handle || input_redirected) return FALSE;
    std::lock_guard<std::mutex> g(input_lock);
    // A real console blocks on an empty queue; nothing here ever reads then.
    if (input_queue.empty()) {
        std::fprintf(stderr, "sim: ReadConsoleInputA on an empty queue would block forever\n");
        std::abort();
    }
    DWORD n = static_cast<DWORD>(std::min<size_t>(length, input_queue.size()));
    for (DWORD i = 0; i < n; i++) {
        out[i] = input_queue.front();
        input_queue.pop_front();
    }
    *read = n;
    return TRUE;
}

BOOL WriteConsoleInputA(HANDLE h, const INPUT_RECORD* records, DWORD length, LPDWORD written) {
    if (h != input_handle || input_redirected) return FALSE;
    std::lock_guard<std::mutex> g(input_lock);
    // Only a record written on its own can merge (see merged_into_last).
    if (length == 1 && merged_into_last(records[0])) {
        *written = 1;
        return TRUE;
    }
    for (DWORD i = 0; i < length; i++) input_queue.push_back(records[i]);
    *written = length;
    return TRUE;
}

BOOL FlushConsoleInputBuffer(HANDLE h) {
    if (h != input_handle || input_redirected) return FALSE;
    std::lock_guard<std::mutex> g(input_lock);
    input_queue.clear();
    return TRUE;
}

// NULL is no handler: adding it makes the process ignore Ctrl+C, removing it
// makes Ctrl+C processed again; both succeed, and NULL never joins the list.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    std::lock_guard<std::mutex> g(handler_lock);
    if (handler == nullptr) {
        ctrl_c_ignored = add != FALSE;
        return TRUE;
    }
    if (add) {
        handlers.push_back(handler);
        return TRUE;
    }
    auto it = std::find(handlers.rbegin(), handlers.rend(), handler);
    if (it == handlers.rend()) return FALSE;
    handlers.erase(std::next(it).base());
    return TRUE;
}

// ---------------------------------------------------------------------------
// Libraries: USER32 and its keyboard layout
// ---------------------------------------------------------------------------

namespace {

// MapVirtualKeyA as USER32 exports it: the unshifted character of a virtual
// key on a US keyboard; 0 for none.
UINT WINAPI map_virtual_key_a(UINT code, UINT type) {
    if (type != MAPVK_VK_TO_CHAR) return 0;
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return code;
    if (code >= VK_NUMPAD0 && code <= VK_NUMPAD9) return '0' + (code - VK_NUMPAD0);
    // clang-format off
    switch (code) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return ' ';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case 0xBA: return ';';
    case 0xBB: return '=';
    case 0xBC: return ',';
    case 0xBD: return '-';
    case 0xBE: return '.';
    case 0xBF: return '/';
    case 0xC0: return '`';
    case 0xDB: return '[';
    case 0xDC: return '\\';
    case 0xDD: return ']';
    case 0xDE: return '\'';
    default: return 0;
    }
    // clang-format on
}

bool is_user32(const std::string& file) {
    size_t slash = file.find_last_of("\\/");
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "user32.dll";
}

}  // namespace

// Refuses the search flag when told to, as a Windows without the update that
// added it does (with ERROR_INVALID_PARAMETER).
HMODULE LoadLibraryExA(LPCSTR file, HANDLE, DWORD flags) {
    library_requests.push_back(sim_library_request{file ? file : "", flags});
    if (file == nullptr || library_fault == sim_library_missing) return nullptr;
    if ((flags & LOAD_LIBRARY_SEARCH_SYSTEM32) && library_fault == sim_search_flag_refused) return nullptr;
    return is_user32(file) ? user32_module : nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    function_requests.push_back(name ? name : "");
    if (module != user32_module || name == nullptr || library_fault == sim_function_missing) return nullptr;
    if (std::strcmp(name, "MapVirtualKeyA") != 0) return nullptr;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&map_virtual_key_a));
}

// As on Windows: the length without the zero byte, or the size needed with it
// when the buffer is too small.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    const UINT length = sizeof system_directory - 1;
    if (size < length + 1) return length + 1;
    std::memcpy(buffer, system_directory, length + 1);
    return length;
}

// ---------------------------------------------------------------------------
// Sound, time, files
// ---------------------------------------------------------------------------

BOOL Beep(DWORD frequency, DWORD duration) {
    beeps.push_back(sim_beep{frequency, duration});
    return TRUE;
}

// Recorded, never slept. Without a hook, 100,000 sleeps in a row with no
// input queued (some 40 simulated minutes of polling) can only be a test that
// forgot its Enter key: end the process rather than hang the suite.
void Sleep(DWORD ms) {
    slept_ms += ms;
    sleep_calls++;
    if (sleep_hook) {
        sleep_hook();
        return;
    }
    if (sim_input_pending() > 0 || input_redirected) {
        idle_sleeps = 0;
        return;
    }
    if (++idle_sleeps >= 100000) {
        std::fprintf(stderr, "sim: polling for a key that will never come\n");
        std::_Exit(97);
    }
}

// The short form of a file of the fake file system. As on Windows: the length
// without the terminating zero on success, the size needed (with it) when the
// buffer is too small, 0 when the file does not exist.
DWORD GetShortPathNameA(LPCSTR long_path, LPSTR short_path, DWORD size) {
    auto it = files.find(long_path);
    if (it == files.end()) return 0;
    const std::string& s = it->second;
    if (s.size() + 1 > size) return static_cast<DWORD>(s.size() + 1);
    std::memcpy(short_path, s.c_str(), s.size() + 1);
    return static_cast<DWORD>(s.size());
}

namespace {

[[noreturn]] void lock_misuse(const char* what) {
    std::fprintf(stderr, "sim: %s\n", what);
    std::abort();
}

}  // namespace

// Windows deadlocks on a second exclusive acquire by the holder, and raises
// STATUS_RESOURCE_NOT_OWNED when a thread releases a lock it does not hold.
void AcquireSRWLockExclusive(SRWLOCK* lock) {
    if (lock->owner.load() == std::this_thread::get_id())
        lock_misuse("AcquireSRWLockExclusive by the thread that holds the lock would deadlock");
    lock->m.lock();
    lock->owner.store(std::this_thread::get_id());
}

void ReleaseSRWLockExclusive(SRWLOCK* lock) {
    if (lock->owner.load() != std::this_thread::get_id())
        lock_misuse(
            "ReleaseSRWLockExclusive by a thread that does not hold the lock (STATUS_RESOURCE_NOT_OWNED)");
    lock->owner.store(std::thread::id());
    lock->m.unlock();
}

// ---------------------------------------------------------------------------
// Process services
// ---------------------------------------------------------------------------

// Records the start; succeeds when the path names a file of the fake file
// system (by its name or its short form), as the real start needs the file.
intptr_t _spawnl(int mode, const char* cmdname, const char* arg0, ...) {
    sim_spawn s;
    s.mode = mode;
    s.path = cmdname;
    va_list ap;
    va_start(ap, arg0);
    for (const char* a = arg0; a; a = va_arg(ap, const char*)) s.args.push_back(a);
    va_end(ap);
    spawns.push_back(s);
    for (const auto& f : files)
        if (f.first == s.path || f.second == s.path) return 4242;
    return -1;
}

int sim_system(const char* command) {
    commands.push_back(command ? command : "");
    return system_result;
}
