// Controls of the simulated console, for tests and benchmarks only.
//
// The simulation behind platform/host/win32.h holds one screen buffer of cells
// (character and attribute) with a window rectangle inside it, a cursor, an
// input-record queue, the registered control handlers, the bytes that reached
// the redirected standard handles, one loadable library (USER32), and a record
// of the services that were asked for (standard handles, libraries, beeps,
// sleeps, program starts, shell commands).
//
// What each simulated call does follows the Windows documentation and what the
// console contract checks (tests/contract) observe on a real console:
// - WriteConsoleOutputA clips the target rectangle to the buffer and reports the
//   rectangle actually written.
// - ScrollConsoleScreenBufferA fills the part of the source rectangle that the
//   destination does not cover, within the clip rectangle. A clip rectangle
//   that leaves nothing to do is each host's (see scroll_clip_rule in
//   sim_internal.h): Wine fails one that starts past the buffer's end or is
//   inverted; Windows succeeds and changes nothing.
// - SetConsoleCursorPosition refuses a position outside the buffer and moves the
//   window just enough to show a cursor placed outside it.
// - SetConsoleWindowInfo refuses a rectangle that leaves the buffer.
// - PeekConsoleInputA on an empty queue succeeds with 0 events; a key event with
//   a repeat count is one record.
// - WriteFile on the console draws at the cursor with processed output.
// - SetConsoleScreenBufferSize keeps the window's size and moves it back inside
//   a smaller buffer, and queues a WINDOW_BUFFER_SIZE_EVENT with window input
//   (Windows' consoles whatever the input mode).
// - SetConsoleMode stores the output mode and refuses bits it does not know.
// - With processed input, Ctrl+C is no key but a notification: the console
//   raises CTRL_C_EVENT, and the system runs the control handlers on a thread
//   of its own (sim_raise_control; sim_notifications records what became of
//   it: a handler took it, or the default handling ends the process).
//
// Four hosts (sim_use_host). wine8, the default, is all of the above, as
// Wine 8's console. The player's window (sim_player_resizes) shows another
// part of the same buffer there: no reflow, the cursor kept in view; the
// wheel (sim_player_scrolls) and the horizontal scroll bar
// (sim_player_scrolls_sideways) move the window within the buffer. Its Ctrl+C
// is any key record carrying character 3 (not an enhanced key), typed or
// written with WriteConsoleInputA, key-up too (only a key-down raises the
// notification); written, it ends the write. Ctrl+Break, Ctrl+Esc and
// Alt+Esc are keys.
//
// conhost_win10 and conhost are Windows' console window: Windows 10's (the
// console host's public source as first released, May 2019) and Windows 11's
// (today's source). Both differ from Wine:
// - A resize is "wrap text output on resize": the buffer takes the window's
//   width, its height only grows; the text is reflowed (trailing blanks
//   trimmed, a row with a wrap mark joined to the next, lines split again at
//   the new width with wrap marks; when it no longer fits, the oldest rows
//   are lost); characters keep their attributes; the cursor moves with its
//   text and keeps its window row; then the window takes its new height by
//   its bottom edge, which, dragged above the cursor's row, keeps the
//   window's bottom and slides its top instead (the cursor may then be
//   above the window); the window can be 1 x 1; a
//   WINDOW_BUFFER_SIZE_EVENT is queued whatever the input mode (one more
//   when the window changed size with ENABLE_VIRTUAL_TERMINAL_INPUT on).
//   SetConsoleScreenBufferSize reflows the same way (the window keeps its
//   size and the cursor's window row), and queues the event too.
// - SetConsoleWindowInfo has the window queue a WINDOW_BUFFER_SIZE_EVENT
//   (at once here; from the window's thread on Windows).
//   With the setting off
//   (sim_set_wrap_text) nothing is reflowed and the window can be narrower
//   than the buffer, as on Wine.
// - A cell write (WriteConsoleOutputA) that reaches a row's last column
//   marks the row as wrapped, so a reflow joins it to the next row.
// - SetConsoleWindowInfo refuses a window larger than dwMaximumWindowSize
//   (the buffer cut to sim_set_maximum_window).
// - Held keys merge: a record written on its own (sim_push_input, or
//   WriteConsoleInputA of one record) that is a key-down with the same scan
//   code, character and control key state as the key-down queued last adds
//   its repeat count to it instead of being queued (mouse moves merge too).
// - With line input on, a Pause key-down suspends output and is not queued;
//   the next key-down that is not a modifier, Pause, lock or Windows key
//   resumes it and is not queued either (sim_output_suspended); neither
//   counts as written by WriteConsoleInputA. Cell writes are not held;
//   WriteFile on the console would wait for that key: the simulation draws
//   it at once and counts it as held (sim_held_writes).
// - Stream output follows the cursor only from a window that showed it.
// - Keys typed on the keyboard (sim_push_input; never records written with
//   WriteConsoleInputA): with Ctrl and without Alt, a C key-down is Ctrl+C
//   (with processed input) and a Break (VK_CANCEL) key-down empties the input
//   queue and raises CTRL_BREAK_EVENT (in any mode); neither is queued, but
//   while output is suspended each goes on to resume it. Ctrl+Esc and Alt+Esc
//   key-downs are dropped; the console window gives Alt+Esc's key-up to the
//   system too. Other key-ups are queued.
// Where Windows 10's console and today's differ (sim_hosts.cpp's table of
// rules says where each is written in the source):
// - SetConsoleCursorPosition moves the window just far enough: on Windows 10
//   from where it is; today from the virtual window (where the program last
//   put it; the wheel does not move that), so a scrolled-away window jumps
//   back even when it shows the cursor. Today the virtual bottom moves with a
//   resize only when the window's bottom crosses it, and a reflow keeps the
//   cursor's distance to it.
// - A key pressed (sim_push_input) moves no window on Windows 10; today it
//   brings a window that hides the cursor back to it only when the output
//   mode has ENABLE_VIRTUAL_TERMINAL_PROCESSING and the cursor is visible
//   (not for Shift, Ctrl, Alt, the Windows keys or Print Screen, nor for a
//   key the console dropped).
// - SetConsoleWindowInfo of a window partly outside the buffer: Windows 10
//   cuts it at the buffer's edge; today moves it inside, keeping its size.
// - A reflow: Windows 10 types the text into the new buffer again: the rows
//   down to the last text only, a row that fills its width without a wrap
//   mark running on into the next, the cells after a row's text in the
//   colour of its last character (rows without one, and new rows, in the
//   current attribute), the cursor where the typing passed it (a buffer that
//   scrolled on under it leaves it there) or counted from the text's end.
//   Today it copies rows, down to the lower of the last text and the
//   cursor's row, into a ring of rows: each row keeps its own colours after
//   its text, and the rows after the text theirs (new cells in attribute 7);
//   the cursor stays on its cell; only text more than the buffer's height
//   below the cursor is cut (at a row without a mark the ring then turns one
//   row too far, the cursor's row coming out last).
// - A character fill through a row's last column: Windows 10 marks the row
//   as wrapped; today clears the mark (attribute fills change no mark).
// - Ctrl+S (without Alt) suspends output as Pause does only today.
//
// pseudo_console, Windows Terminal through ConPTY, follows the console host
// of Windows Terminal's release v1.24.11911.0, which is today's where they
// apply: the buffer is the window (srWindow is the whole buffer, no rows
// beyond it); a resize reflows as today's conhost, first to the new width
// (and a taller height), then to the new height, so that the buffer is
// `rows` tall (the oldest rows lost first), each step queuing a buffer-size
// event; SetConsoleWindowInfo of another size resizes the buffer in one
// step; the wheel changes nothing in the console; the output mode starts
// with ENABLE_VIRTUAL_TERMINAL_PROCESSING (0x7), so stream output that fills
// a row waits on its last column for the next character. Held keys merge,
// Pause and Ctrl+S suspend output, SetConsoleScreenBufferSize reflows and
// cell writes mark rows as on conhost; its fills, of characters or of
// attributes, are cell writes (through a row's last column they mark it);
// there is no monitor limit (dwMaximumWindowSize is the buffer), and no
// console window to queue an event at SetConsoleWindowInfo. The keys the
// terminal passes on are handled as typed keys are, but Alt+Esc's key-up is
// queued; a scroll whose clip misses only the source still takes the copy.
// Beside the pseudo console's buffer the simulation keeps the terminal's
// own (Windows Terminal's, with its scrollback), fed with the VT sequences
// the console host sends for each call and laid out again by the terminal's
// rules on the player's resize: what the player sees (sim_player_screen).
#ifndef BRINDLEX_PLATFORM_HOST_SIM_CONSOLE_H
#define BRINDLEX_PLATFORM_HOST_SIM_CONSOLE_H

#include <string>
#include <vector>

#include "win32.h"

// The console host the simulation acts as: each call behaves as the top of
// this file describes for the host in use.
// conhost_win10 is Windows 10's console window, conhost Windows 11's; where
// their rules differ, sim_hosts.cpp's table of rules says how.
enum class sim_host { wine8, conhost_win10, conhost, pseudo_console };
// The host of the console from the next sim_reset on (sim_reset keeps the
// choice); wine8 until chosen otherwise.
void sim_use_host(sim_host host);
sim_host sim_current_host();               // the host of the console since the last reset
const char* sim_host_name(sim_host host);  // "wine8", "conhost_win10", "conhost", "pseudo_console"
// Every host, in the order above, for tests that run under each.
extern const sim_host sim_all_hosts[4];

// Back to a fresh console: a buffer of the given size filled with blanks in
// attribute 7, the window on its top rows, the cursor visible at (0, 0) with
// size 25, the output mode 0x3, no input, no handlers, no failures, no
// records. Under the pseudo console the buffer is only window_height rows
// tall and the output mode 0x7.
void sim_reset(int buffer_width = 80, int buffer_height = 25, int window_height = -1);

// The player: drags the window to `columns` x `rows` (at least 1 x 1), or
// moves it with the wheel or scroll bar by `rows` (negative: up; the cursor
// stays). What each host does is described at the top of this file.
void sim_player_resizes(int columns, int rows);
void sim_player_scrolls(int rows);
// The player moves the window sideways with the horizontal scroll bar by
// `columns` (negative: left), as far as the buffer goes; the cursor stays.
// Only a window narrower than its buffer moves: Wine's, and a Windows console
// window with "wrap text output on resize" off; never a pseudo console's.
void sim_player_scrolls_sideways(int columns);
// Windows' console window (conhost_win10, conhost): the player's "wrap text
// output on resize" setting, on unless turned off here after sim_reset. Off,
// a resize keeps the buffer's width and height (they grow to a larger
// window), lays nothing out again and sizes the window by its right and
// bottom edges, and SetConsoleScreenBufferSize keeps the cells as Wine does.
// The other hosts ignore it.
void sim_set_wrap_text(bool on);
// conhost: the largest window the monitor shows at the current font (0: no
// limit but the buffer).
void sim_set_maximum_window(int columns, int rows);

// Screen set-up.
void sim_set_window(int top, int bottom);         // window rows, all columns, as the program placed them
void sim_set_buffer_size(int width, int height);  // keeps content where it fits
void sim_set_cursor(int x, int y);
void sim_set_cursor_visible(bool visible);
void sim_set_attribute(WORD attribute);
void sim_fill(char ch, WORD attribute);  // every cell, e.g. a sentinel
void sim_put_text(int x, int y, const std::string& text);

// Screen read-back.
std::string sim_row(int y);  // one buffer row, full width
std::vector<std::string> sim_buffer_rows();
std::vector<std::string> sim_window_rows();
char sim_char_at(int x, int y);
WORD sim_attribute_at(int x, int y);
COORD sim_cursor();
bool sim_cursor_visible();
DWORD sim_cursor_size();
SMALL_RECT sim_window();
int sim_buffer_width();
int sim_buffer_height();
unsigned long long sim_cells_written();  // cells written by WriteConsoleOutputA or WriteFile
// Whether stream output (WriteFile) ran past the end of buffer row y onto the
// next row; cell writes leave the mark as it was.
bool sim_row_wrapped(int y);
// The cursor's visibility at each cell write: how many of those cells were
// written while it was visible (a console shows the cursor moving over them),
// and how many times SetConsoleCursorInfo hid a visible cursor.
unsigned long long sim_cells_written_visible();
int sim_cursor_hides();
// How many times the program asked SetConsoleWindowInfo to place the window.
int sim_window_sets();

// The screen the player sees. In a console window, the window's part of the
// buffer. Under the pseudo console, Windows Terminal's own screen: the
// terminal keeps a buffer of its own (with 9001 rows of scrollback above its
// viewport), fed with the VT sequences the console host turns each call into
// (Windows Terminal 1.24, whose console host sends them since 2024), and lays
// it out again by its own rules when the player resizes the window: a row
// joins the next only where text it was sent ran past the row's end by
// itself (cell writes never do), and the viewport stays at the bottom of its
// text. After a resize the two buffers can differ; the program reads the
// console's. The player's cursor: its cell on that screen, counted from the
// top-left (outside the screen when the window does not show it), and
// whether it is shown.
std::vector<std::string> sim_player_screen();
COORD sim_player_cursor();
bool sim_player_cursor_visible();
// The pseudo console's terminal: its whole buffer (scrollback first, down to
// the viewport's last row), the viewport's first row in it, a row's wrap
// mark, and every VT sequence it received since the reset.
std::vector<std::string> sim_terminal_rows();
int sim_terminal_top();
bool sim_terminal_row_wrapped(int y);
std::string sim_terminal_received();

// Standard handles that are not consoles. With output redirected the console
// queries on standard output fail and WriteFile collects the bytes (on the
// console, WriteFile draws them at the cursor, as Windows does); with input
// redirected, GetConsoleMode and PeekConsoleInputA fail on standard input and
// ReadFile reads the given bytes (then reports the end of the input).
void sim_redirect_output(bool redirected);
void sim_redirect_input(bool redirected, const std::string& bytes = "");
void sim_close_input();          // ReadFile on standard input fails
std::string sim_output_bytes();  // what reached a redirected standard output
// WriteFile accepts at most `per_call` bytes a call (0: no limit) and fails once
// `total` bytes have been accepted (-1: never fails).
void sim_limit_write_file(int per_call, long long total);
// WriteFile succeeds but accepts nothing once `after` bytes have been accepted
// (-1: never), as on a full pipe in non-blocking mode.
void sim_stall_write_file(long long after);
// A process started without standard handles: GetStdHandle gives NULL for
// standard input and output, and every call on NULL fails.
void sim_remove_std_handles();
// How many times GetStdHandle was called since the reset.
int sim_std_handle_requests();

// The screen-buffer query fails while this is on (the console is still there).
void sim_fail_screen_info(bool fail);
// WriteConsoleOutputA succeeds `calls` more times, then fails (-1: never fails).
void sim_fail_cell_writes_after(int calls);

// Input records and console modes.
void sim_push_input(const INPUT_RECORD& record);
// The Windows consoles: a Pause key (on today's also Ctrl+S) with line input on
// suspended output, and no key has resumed it yet.
bool sim_output_suspended();
// WriteFile calls on the console made while output was suspended: a Windows
// console returns from them only once a key resumes output; the simulation
// draws them at once and counts them here.
int sim_held_writes();
size_t sim_input_pending();
DWORD sim_input_mode();
void sim_set_input_mode(DWORD mode);

// Control handlers: call the registered ones, newest first, as the system does,
// until one returns TRUE, on the calling thread; none for CTRL_C_EVENT while
// the process ignores Ctrl+C (SetConsoleCtrlHandler(NULL, TRUE)), which
// counts as TRUE. Safe to call from any thread. A key that the console turns
// into a notification (sim_push_input) raises it this way on a thread of its
// own, as Windows starts one in the process for each, and sim_push_input
// returns once the handlers have run.
BOOL sim_raise_control(DWORD type);
int sim_handler_count();
// What became of each notification raised since the reset, oldest first.
// With no handler taking it, the system's default handling runs, which on
// Windows ends the process (ExitProcess; with STATUS_CONTROL_C_EXIT for
// Ctrl+C and Ctrl+Break); the simulation records it and goes on, so that a
// test sees what would have ended the process.
enum class sim_outcome {
    handled,           // a handler returned TRUE
    ignored,           // Ctrl+C while the process ignores it: no handler ran
    default_handling,  // no handler returned TRUE: the process would end here
};
struct sim_notification {
    DWORD type;
    sim_outcome outcome;
};
std::vector<sim_notification> sim_notifications();

// Libraries. The system directory is C:\Windows\system32 and holds one
// library, user32.dll, whose one export is MapVirtualKeyA (MAPVK_VK_TO_CHAR on
// a US layout). LoadLibraryExA finds it by any name whose file part is
// user32.dll, as Windows would also find it by a bare name (possibly a copy
// planted in the program's folder): tests look at what was asked for. Every
// request is recorded, whether it succeeds or not.
enum sim_library_fault {
    sim_library_found,        // as on a current Windows
    sim_search_flag_refused,  // LOAD_LIBRARY_SEARCH_SYSTEM32 refused, as before the
                              // update that added it; a full path still loads
    sim_library_missing,      // no way of asking loads user32.dll
    sim_function_missing,     // user32.dll loads, GetProcAddress finds nothing
};
void sim_set_library_fault(sim_library_fault fault);
struct sim_library_request {
    std::string file;
    DWORD flags;
};
std::vector<sim_library_request> sim_library_requests();
std::vector<std::string> sim_function_requests();

// Beeps and sleeps are recorded, never performed. Each Sleep calls the hook
// when one is set; without a hook, a long run of sleeps with no input queued
// ends the test process, since no key will ever come.
struct sim_beep {
    DWORD frequency;
    DWORD duration;
};
std::vector<sim_beep> sim_beeps();
int sim_bells();  // BEL bytes written to the console with WriteFile
long long sim_slept_ms();
int sim_sleep_calls();
void sim_on_sleep(void (*hook)(void));

// Process services: a small fake file system for GetShortPathNameA and
// _spawnl, and a record of what was asked.
void sim_add_file(const std::string& name, const std::string& short_name = "");
// GetShortPathNameA answers `count` for any file it finds and writes nothing,
// as when it reports the size a short form needs (-1: as described above).
void sim_answer_short_path_with(long long count);
struct sim_spawn {
    int mode;
    std::string path;
    std::vector<std::string> args;
};
std::vector<sim_spawn> sim_spawns();
std::vector<std::string> sim_commands();
void sim_set_system_result(int result);

#endif
