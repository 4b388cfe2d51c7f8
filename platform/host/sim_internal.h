// Inside the simulated console: the state that its parts share and the
// small helpers they have in common. Only platform/host/*.cpp include this;
// tests include sim_console.h.
#ifndef BRINDLEX_PLATFORM_HOST_SIM_INTERNAL_H
#define BRINDLEX_PLATFORM_HOST_SIM_INTERNAL_H

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim_console.h"

namespace sim {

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
    int window_sets = 0;                           // SetConsoleWindowInfo calls on the output
    sim_host host = sim_host::wine8;
    // conhost: the bottom row of the "virtual" window, where the program (its
    // output and its window and cursor calls) last put the window; the
    // player's scrolling leaves it where it was.
    int virtual_bottom = 24;
    // conhost: the largest window the monitor shows at the current font, per
    // axis; 0 for no limit but the buffer.
    int max_columns = 0;
    int max_rows = 0;
    // Windows' console window: the "wrap text output on resize" setting. Off,
    // a resize keeps the buffer's width and lays nothing out again.
    bool wrap_text = true;
    // The Windows consoles: output suspended by a Pause key until the next key.
    bool output_suspended = false;
    int held_writes = 0;  // WriteFile calls on the console while output was suspended
};

extern screen scr;
extern sim_host chosen_host;  // the host of the console from the next sim_reset on

extern bool output_redirected;
extern bool input_redirected;
extern bool input_closed;
extern bool screen_info_fails;
extern int cell_writes_left;  // WriteConsoleOutputA calls before it fails; -1: never
extern std::string output_bytes;
extern std::string input_bytes;
extern size_t input_read;
extern int write_per_call;
extern long long write_total;
extern long long write_stall_after;
extern bool std_handles_removed;
extern int std_handle_requests;
extern DWORD input_mode;  // the default mode of a new console

extern std::mutex input_lock;
extern std::deque<INPUT_RECORD> input_queue;

extern std::mutex handler_lock;
extern std::vector<PHANDLER_ROUTINE> handlers;
extern bool ctrl_c_ignored;                          // SetConsoleCtrlHandler(NULL, TRUE)
extern std::vector<sim_notification> notifications;  // raised since the reset, oldest first

extern std::vector<sim_beep> beeps;
extern int bells;  // BEL bytes written to the console
extern long long slept_ms;
extern int sleep_calls;
extern int idle_sleeps;
extern void (*sleep_hook)(void);

extern sim_library_fault library_fault;
extern std::vector<sim_library_request> library_requests;
extern std::vector<std::string> function_requests;
HMODULE const user32_module = reinterpret_cast<HMODULE>(static_cast<intptr_t>(0x7700));
const char system_directory[] = "C:\\Windows\\system32";

extern std::map<std::string, std::string> files;  // name -> short name
extern long long short_path_answer;               // -1: the answer the short form gives
extern std::vector<sim_spawn> spawns;
extern std::vector<std::string> commands;
extern int system_result;

// ---------------------------------------------------------------------------
// Geometry and cells (sim_state.cpp)
// ---------------------------------------------------------------------------

CHAR_INFO blank_cell(WORD attribute);

CHAR_INFO& cell(int x, int y);

bool is_output(HANDLE h);

// Intersection of two inclusive rectangles; empty when Right < Left or Bottom < Top.
SMALL_RECT intersect(const SMALL_RECT& a, const SMALL_RECT& b);

bool empty(const SMALL_RECT& r);

SMALL_RECT whole_buffer();

// One axis of a window after the buffer changed size: it keeps its size and
// moves back inside, just far enough; a window longer than the buffer is cut
// to it. Never inverted.
void keep_inside(SHORT& low, SHORT& high, int size);

// As the console does when the buffer shrinks under the window
// (SetConsoleScreenBufferSize): the window keeps its size and moves inside.
void keep_window_inside();

// The cursor moved to the nearest cell of the buffer, as Windows' console
// clamps it after SetConsoleScreenBufferSize and SetConsoleScreenBufferInfoEx.
void keep_cursor_inside();

// The window `w`, of the same size, moved just far enough to show the cell
// (x, y).
SMALL_RECT moved_to_show(SMALL_RECT w, int x, int y);

bool cursor_in_window();

// Queues a WINDOW_BUFFER_SIZE_EVENT with the buffer's size, as the console
// does whenever the buffer changes size (Wine only with window input on).
void queue_buffer_size_event();

// ---------------------------------------------------------------------------
// The hosts' rules (sim_hosts.cpp)
// ---------------------------------------------------------------------------

// How the player's drag of the window's edge acts on the buffer.
enum class resize_rule {
    window_in_buffer,    // Wine: the window shows another part of the same buffer
    reflow_grow,         // conhost: the buffer takes the window's width, grows to its height, reflowed
    reflow_into_window,  // pseudo console: reflowed, then the buffer is the window
};

// How the text is laid out again when the buffer changes size ("wrap text
// output on resize"; sim_hosts.cpp says where each is written).
enum class reflow_rule {
    none,          // Wine: the buffer is cut or grown, the text stays in its cells
    by_character,  // Windows 10's console: the text typed again into a new buffer, character by character
    by_row,        // today's console and the pseudo console: rows copied piece by piece into a ring of rows
};

// When a key press brings a window that hides the cursor back to it.
enum class snap_rule {
    never,                 // Wine; Windows 10's console: a key is only queued
    with_terminal_output,  // today's Windows console: only with ENABLE_VIRTUAL_TERMINAL_PROCESSING,
                           // and only while the cursor is visible
};

// What a fill that runs through a row's last column does to the row's wrap
// mark.
enum class fill_wrap_rule {
    leaves,          // Wine
    sets,            // Windows 10's console: a fill of characters sets it
    clears,          // today's Windows console: a fill of characters clears it
    as_cell_writes,  // the pseudo console: its fills, of characters or attributes, are cell writes
};

// How stream output (WriteFile) moves the window after the cursor.
enum class output_snap_rule {
    from_shown_window,  // Wine; today's Windows console: just far enough, only when the window
                        // showed the cursor as the write began
    past_the_bottom,    // Windows 10's console: when the cursor went below the window, the window
                        // moves down to it, wherever the window was
};

// What the console does itself with Ctrl+C, Ctrl+Break, Ctrl+Esc and Alt+Esc.
enum class control_key_rule {
    // Wine: with processed input, a key record that carries character 3 and
    // is not an enhanced key is not queued, and a key-down raises
    // CTRL_C_EVENT; so also through WriteConsoleInputA, where such a record
    // ends the write (the records after it are dropped too). Ctrl+Break,
    // Ctrl+Esc and Alt+Esc are keys like any other.
    character_3,
    // Windows Terminal's pseudo console, for keys typed on the keyboard only
    // (records written with WriteConsoleInputA are queued as they are): a
    // key-down with Ctrl and without Alt raises CTRL_C_EVENT for C (with
    // processed input) and CTRL_BREAK_EVENT for Break (VK_CANCEL), which
    // first empties the input queue; neither is queued unless output is
    // suspended (the record then goes on to resume it). Ctrl+Esc and Alt+Esc
    // key-downs are dropped. Key-ups are queued.
    terminal_keys,
    // Windows' console window: as terminal_keys, and the window gives every key
    // event of Esc with Alt held and Ctrl not (Alt+Esc, its key-up too) to
    // the system instead of the console.
    window_keys,
};

// Which key-downs suspend output while line input is on.
enum class pause_rule {
    none,             // Wine: Pause and Ctrl+S are ordinary keys
    pause_key,        // Windows 10's console: Pause
    pause_or_ctrl_s,  // today's Windows console: Pause, or S with Ctrl and without Alt
};

// When ScrollConsoleScreenBufferA with a clip rectangle does nothing.
enum class scroll_clip_rule {
    // Wine, per axis: FALSE when the clip starts at or past the buffer's end,
    // else TRUE with nothing done when it ends before the buffer's start
    // (inverted or not), else FALSE when it is inverted; FALSE on either
    // axis wins.
    wine_per_axis,
    // Windows' console window: TRUE with nothing done when the clip shares
    // no cell with the source within the buffer (it misses the buffer, is
    // inverted, or misses the source).
    misses_source,
    // The pseudo console: TRUE with nothing done when the clip misses the
    // buffer or is inverted; one that misses only the source still takes
    // what the source moves into it.
    misses_buffer,
};

// One host's rules, one field a rule where the consoles differ. sim_hosts.cpp
// states each rule once, as a line of its table with a column per host; the
// calls ask rules().
struct host_rules {
    sim_host host;
    const char* name;
    resize_rule player_resize;
    bool buffer_is_window;            // no rows beyond the window; the wheel moves nothing
    reflow_rule reflow;               // a change of the buffer's size (the player's or the program's)
    bool merges_held_keys;            // a key-down like the last queued one adds to its repeat count
    snap_rule snap_on_input;          // a key press brings the window back to the cursor
    bool cursor_from_virtual_window;  // SetConsoleCursorPosition moves the window from the virtual one
    bool monitor_limits_window;       // the largest window is cut to the monitor
    bool moves_window_inside;         // SetConsoleWindowInfo moves a window partly outside the buffer
                                      // inside (otherwise, with monitor_limits_window, it is cut at the
                                      // buffer's edge)
    bool virtual_bottom_kept;         // the virtual bottom moves only when the window's bottom crosses
                                      // it, and a reflow keeps the cursor's distance from it
    bool cell_writes_mark_rows;       // a cell write through a row's last column sets its wrap mark
    fill_wrap_rule fill_wrap;         // a fill through a row's last column
    output_snap_rule output_snap;     // stream output and the window
    pause_rule pause;                 // keys that suspend output with line input on
    // WriteConsoleOutputA with a region wholly off the buffer: one that starts
    // past the buffer's right or bottom edge succeeds with the region returned
    // as passed, one that ends left of or above it fails (Windows 10). Without
    // it both succeed, the region returned empty (Right = Left - 1, Bottom =
    // Top - 1).
    bool off_buffer_cell_write_as_passed;
    // Windows' console (both releases): an input mode with bits it does not
    // know is stored, then refused (as one with echo but not line input).
    bool input_mode_kept_when_refused;
    // Windows' console: INSERT, QUICK_EDIT and AUTO_POSITION are console-wide
    // settings, not part of the stored mode; a mode with any of them (or
    // ENABLE_EXTENDED_FLAGS) sets all three and reads back with
    // ENABLE_EXTENDED_FLAGS, a mode with none reads back without them.
    bool extended_flags_read_back;
    // Windows' console: a scroll's fill of a NUL character in attribute 0
    // fills with blanks in the current attribute.
    bool blank_for_nul_fill;
    // Today's console: a NUL fill character in any other attribute fills
    // with blanks too (Windows 10's fills with NUL characters).
    bool blank_for_any_nul_fill;
    // Windows' console: SetConsoleScreenBufferSize refuses 32767 (SHORT_MAX)
    // in either dimension.
    bool refuses_largest_buffer;
    // Windows' console: PeekConsoleInputA, ReadConsoleInputA and
    // WriteConsoleInputA set their count to 0 when they fail.
    bool zeroes_failed_input_counts;
    // Windows' console: PeekConsoleInputA and ReadConsoleInputA without a
    // record array but with a length fail.
    bool refuses_missing_records;
    // Ctrl+C, Ctrl+Break, Ctrl+Esc and Alt+Esc.
    control_key_rule control_keys;
    // When ScrollConsoleScreenBufferA does nothing and succeeds for its
    // clip rectangle.
    scroll_clip_rule scroll_clip;
    // Wine: a WINDOW_BUFFER_SIZE_EVENT is queued only with ENABLE_WINDOW_INPUT
    // in the input mode (Windows' consoles queue it whatever the mode).
    bool size_event_needs_window_input;
    // Windows' console window: every SetConsoleWindowInfo that succeeds has
    // the window queue a WINDOW_BUFFER_SIZE_EVENT, and so does the player's
    // drag of the window's edge that changes the window's size with
    // ENABLE_VIRTUAL_TERMINAL_INPUT in the input mode.
    bool window_changes_queue_size_event;
    // The output mode of a new console: processed output and wrap at the end
    // of a row; the pseudo console adds ENABLE_VIRTUAL_TERMINAL_PROCESSING.
    DWORD initial_output_mode;
};

// The rules of the console since the last reset, and of any host.
const host_rules& rules();
const host_rules& rules_of(sim_host host);

// conhost: the window, of its present size, with its bottom on the virtual
// bottom (kept inside the buffer).
SMALL_RECT virtual_window();

// The largest window SetConsoleWindowInfo accepts, and GetConsoleScreenBufferInfo
// reports: on conhost the buffer cut to what the monitor shows; elsewhere the
// buffer.
COORD maximum_window();

// Length of buffer row y without its trailing blanks.
int text_length(int y);

// The buffer made width x height with its text laid out again by the host's
// reflow_rule (the oldest rows lost when it no longer fits); the window
// keeps its size and the cursor's window row, moved inside the buffer.
void resize_with_reflow(int width, int height);

// conhost, the player drags the window's edge: the buffer takes the window's
// width and grows (never shrinks) to its height, the text is reflowed, the
// oldest rows are lost when it no longer fits; the window keeps the cursor on
// the same window row (its last row when the window got too short for that).
void conhost_resize(int columns, int rows);

// The same with "wrap text output on resize" off: the buffer keeps its size
// (it grows to a larger window), nothing is laid out again, and the window
// takes its new size by its right and bottom edges.
void conhost_resize_without_reflow(int columns, int rows);

// Pseudo console, the terminal resizes to columns x rows: the buffer takes
// the new width (and the new height where that is taller), then the
// window's size, each step laid out again as today's console does it, each
// queuing a buffer-size event; the buffer is then the window.
void pseudo_console_resize(int columns, int rows);

// Pseudo console, SetConsoleWindowInfo of another size: the buffer is laid
// out again at that size in one step (one buffer-size event) and is the
// window.
void pseudo_console_set_window(int columns, int rows);

// Wine, the player resizes its window: the buffer stays; the window shows
// columns x rows of it from its top-left corner (cut to the buffer), moved
// inside and then just far enough to show the cursor.
void wine_resize(int columns, int rows);

// A key pressed on the keyboard: the window moves just far enough to show
// the cursor where the host's snap_rule says so.
void snap_on_input(const INPUT_RECORD& record);

// The Windows consoles' input buffer: whether a record written to it is taken
// by the suspension of output (a Pause key suspends, the next key resumes;
// neither is queued). Called with input_lock held.
bool taken_by_suspension(const INPUT_RECORD& record);

// The wrap mark of row y after a write or fill that reached its last column
// (`text`: characters were written, not only attributes).
void mark_row_end(int y, bool fill, bool text);

// What the console makes of a key record before its input buffer sees it:
// whether the record is left out, and the notification it raises once it is
// handled (no_notification: none).
constexpr DWORD no_notification = 0xFFFFFFFF;
struct console_key {
    bool dropped;
    DWORD notification;
};

// A key typed on the keyboard, by the host's control_key_rule; Ctrl+Break
// may empty the input queue. Called with input_lock held.
console_key typed_key(const INPUT_RECORD& record);
// A record written with WriteConsoleInputA, by the same rule. Called with
// input_lock held.
console_key written_key(const INPUT_RECORD& record);

// Raises a notification the console made of a key: the system runs the
// control handlers on a thread of its own; the simulation waits for it.
void raise_from_console(DWORD type);

// The Windows console's input buffer (conhost and the pseudo console): a
// record written on its own (a key from the keyboard, or WriteConsoleInput of
// one record) is merged into the last queued record when both are key-downs
// with the same scan code, character and control key state (the repeat
// counts are added; the virtual key is not compared), or both are mouse
// moves (the queued one takes the new position). Called with input_lock held.
bool merged_into_last(const INPUT_RECORD& record);

// ---------------------------------------------------------------------------
// The terminal behind the pseudo console (sim_terminal.cpp)
// ---------------------------------------------------------------------------

// Windows Terminal's own buffer, what the player sees under the pseudo
// console: a fresh one of columns x rows (on), or none (the other hosts).
void terminal_reset(bool on, int columns, int rows);
bool terminal_on();

// What the console host passes on to the terminal for each call, once the
// console has done it (each does nothing without a terminal):
// WriteConsoleOutputA's written rectangle; a fill of `cells` cells from `at`
// (characters or attributes: the console's cells are sent again);
// SetConsoleCursorPosition; SetConsoleCursorInfo's visibility; a change of
// the output mode; ScrollConsoleScreenBufferA's arguments; stream output
// (WriteFile), with the console cursor's column and delayed wrap before it.
void terminal_cells(const SMALL_RECT& written);
void terminal_fill(COORD at, DWORD cells);
void terminal_cursor(COORD at);
void terminal_cursor_visible(bool visible);
void terminal_output_mode(DWORD old_mode, DWORD new_mode);
void terminal_scroll(const SMALL_RECT& scroll, const SMALL_RECT* clip, COORD dest, CHAR_INFO fill);
void terminal_stream(const unsigned char* bytes, DWORD length, int x, bool wrap_waits);

// The player resizes the terminal's window to columns x rows: the terminal
// lays its own buffer out again (before the console is told).
void terminal_resize(int columns, int rows);

// The tests' set-up, as earlier output left the terminal's screen: text on a
// row of the viewport, every cell, the cursor's cell, its visibility.
void terminal_put_text(int x, int y, const std::string& text);
void terminal_fill_all(char ch);
void terminal_set_cursor(int x, int y);
void terminal_set_cursor_visible(bool visible);

}  // namespace sim

#endif
