// The simulated console's state, and the geometry and cell helpers its parts
// share.
#include <algorithm>
#include <cstring>

#include "sim_internal.h"

namespace sim {

// Standard error: another handle to the console's screen buffer.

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

std::map<std::string, std::string> files;  // name -> short name
long long short_path_answer = -1;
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

// The cursor moved to the nearest cell of the buffer.
void keep_cursor_inside() {
    scr.cursor.X = static_cast<SHORT>(std::max(0, std::min<int>(scr.cursor.X, scr.width - 1)));
    scr.cursor.Y = static_cast<SHORT>(std::max(0, std::min<int>(scr.cursor.Y, scr.height - 1)));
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

// Queues a WINDOW_BUFFER_SIZE_EVENT with the buffer's size, as the console
// does whenever the buffer changes size: Windows' consoles whatever the
// input mode, Wine's only with window input on.
void queue_buffer_size_event() {
    if (rules().size_event_needs_window_input && !(input_mode & ENABLE_WINDOW_INPUT)) return;
    INPUT_RECORD record;
    std::memset(&record, 0, sizeof record);
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize =
        COORD{static_cast<SHORT>(scr.width), static_cast<SHORT>(scr.height)};
    std::lock_guard<std::mutex> g(input_lock);
    input_queue.push_back(record);
}

}  // namespace sim
