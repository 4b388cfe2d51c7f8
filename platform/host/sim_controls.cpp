// The tests' controls of the simulated console: set-up, the player, faults,
// and reading back what the program did.
#include <algorithm>
#include <cstring>

#include "sim_internal.h"

using namespace sim;

// ---------------------------------------------------------------------------
// Test controls
// ---------------------------------------------------------------------------

void sim_reset(int buffer_width, int buffer_height, int window_height) {
    // A negative window_height (the default) or one taller than the buffer makes the window cover
    // the whole buffer: sim_reset(80, 50) gives a 50-row window, sim_reset(80, 50, 20) a window on
    // rows 0 to 19.
    if (window_height < 0 || window_height > buffer_height) window_height = buffer_height;
    // A pseudo console's buffer is its window: no rows above or below it.
    if (rules_of(chosen_host).buffer_is_window) buffer_height = window_height;
    // Assigning a default screen() drops every field of the previous run, so whatever is not set
    // below, such as the cursor and the counters, comes from screen()'s defaults.
    scr = screen();
    scr.host = chosen_host;
    scr.output_mode = rules_of(chosen_host).initial_output_mode;
    // The virtual window's bottom starts on the window's last row; sim_set_window moves it with
    // the window, the player's wheel does not.
    scr.virtual_bottom = window_height - 1;
    scr.width = buffer_width;
    scr.height = buffer_height;
    // Cells are stored row by row, cell (x, y) at y * width + x; the size is computed in size_t,
    // not int.
    scr.cells.assign(static_cast<size_t>(buffer_width) * buffer_height, blank_cell(7));
    // One wrap mark per buffer row, all cleared.
    scr.wrapped.assign(static_cast<size_t>(buffer_height), 0);
    // The window spans every column; under the pseudo console buffer_height was set to
    // window_height above, so it is the whole buffer.
    scr.window =
        SMALL_RECT{0, 0, static_cast<SHORT>(buffer_width - 1), static_cast<SHORT>(window_height - 1)};
    // The terminal is sized by the window, not the buffer, and is told whether it is in use at
    // all.
    terminal_reset(scr.host == sim_host::pseudo_console, buffer_width, window_height);
    output_redirected = input_redirected = input_closed = screen_info_fails = false;
    // -1 means cell writes never fail; below, a per-call limit of 0 and totals of -1 likewise mean
    // no limit, no failure and no stall.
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
        // The queue is shared with sim_push_input and sim_input_pending, which take the same lock.
        std::lock_guard<std::mutex> g(input_lock);
        input_queue.clear();
    }
    {
        // Handlers, the Ctrl+C setting and the notifications are read under handler_lock by
        // sim_raise_control, which may run on another thread.
        std::lock_guard<std::mutex> g(handler_lock);
        handlers.clear();
        ctrl_c_ignored = false;
        notifications.clear();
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
    short_path_answer = -1;
    spawns.clear();
    commands.clear();
    system_result = 0;
}

// Only the rows change; Left and Right stay. Unlike the wheel, this stands for the program placing
// the window, so the virtual bottom follows it.
void sim_set_window(int top, int bottom) {
    scr.window.Top = static_cast<SHORT>(top);
    scr.window.Bottom = static_cast<SHORT>(bottom);
    scr.virtual_bottom = bottom;
}

// Takes effect at the next sim_reset; until then sim_current_host still reports scr.host.
void sim_use_host(sim_host host) { chosen_host = host; }
sim_host sim_current_host() { return scr.host; }

const sim_host sim_all_hosts[4] = {sim_host::wine8, sim_host::conhost_win10, sim_host::conhost,
                                   sim_host::pseudo_console};

const char* sim_host_name(sim_host host) { return rules_of(host).name; }

void sim_player_resizes(int columns, int rows) {
    // Sizes are clamped to 1..0x7FFE: 0 becomes 1, 40000 becomes 32766, so the window's last
    // column and row still fit a SHORT.
    columns = std::max(1, std::min(columns, 0x7FFE));
    rows = std::max(1, std::min(rows, 0x7FFE));
    // Under the pseudo console the terminal's own buffer is laid out again first, then the
    // console's.
    switch (rules().player_resize) {
    case resize_rule::window_in_buffer:
        wine_resize(columns, rows);
        break;
    case resize_rule::reflow_grow:
        conhost_resize(columns, rows);
        break;
    case resize_rule::reflow_into_window:
        terminal_resize(columns, rows);
        pseudo_console_resize(columns, rows);
        break;
    }
}

// The window moves; the virtual window (conhost) stays where the program
// left it. A pseudo console has nothing to scroll: the terminal scrolls its
// own scrollback.
void sim_player_scrolls(int rows) {
    if (rules().buffer_is_window) return;
    const int height = scr.window.Bottom - scr.window.Top + 1;
    // The window keeps its height and is clamped inside the buffer: with 100 rows and a 25-row
    // window at top 70, scrolling by 10 gives min(80, 75) = 75, so rows 75 to 99.
    const int top = std::max(0, std::min(scr.window.Top + rows, scr.height - height));
    scr.window.Top = static_cast<SHORT>(top);
    scr.window.Bottom = static_cast<SHORT>(top + height - 1);
}

// The horizontal scroll bar: only a window narrower than its buffer has one
// (Wine's console; Windows' console window with "wrap text output on resize"
// off). The virtual window (conhost) takes the window's columns as they are.
void sim_player_scrolls_sideways(int columns) {
    if (rules().buffer_is_window) return;
    const int width = scr.window.Right - scr.window.Left + 1;
    // When the window is as wide as the buffer, scr.width - width is 0 and left stays 0, which is
    // why only a narrower window moves.
    const int left = std::max(0, std::min(scr.window.Left + columns, scr.width - width));
    scr.window.Left = static_cast<SHORT>(left);
    scr.window.Right = static_cast<SHORT>(left + width - 1);
}

void sim_set_wrap_text(bool on) {
    // Only hosts whose player resize is reflow_grow store the setting; on the others the call does
    // nothing.
    if (rules().player_resize == resize_rule::reflow_grow) scr.wrap_text = on;
}

void sim_set_maximum_window(int columns, int rows) {
    scr.max_columns = columns;
    scr.max_rows = rows;
}

void sim_set_buffer_size(int width, int height) {
    // New cells are blanks in the current attribute; the overlap of the old and new sizes is
    // copied, so shrinking 80 x 25 to 40 x 10 keeps the top-left 40 x 10 cells.
    std::vector<CHAR_INFO> cells(static_cast<size_t>(width) * height, blank_cell(scr.attribute));
    for (int y = 0; y < std::min(height, scr.height); y++)
        for (int x = 0; x < std::min(width, scr.width); x++)
            cells[static_cast<size_t>(y) * width + x] = cell(x, y);
    // The swap comes only after the copy, because cell() reads scr.cells with the old width.
    scr.cells.swap(cells);
    // Rows that remain keep their wrap marks; new rows start unmarked.
    scr.wrapped.resize(static_cast<size_t>(height), 0);
    scr.width = width;
    scr.height = height;
    // Runs after width and height are updated, so the window is checked against the new buffer.
    keep_window_inside();
}

void sim_set_cursor(int x, int y) {
    scr.cursor = COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)};
    // Placing the cursor drops any wrap that stream output left pending on a row's last column.
    scr.wrap_pending = false;
    terminal_set_cursor(x, y);
}
void sim_set_cursor_visible(bool visible) {
    scr.cursor_visible = visible;
    terminal_set_cursor_visible(visible);
}
void sim_set_attribute(WORD attribute) { scr.attribute = attribute; }

void sim_fill(char ch, WORD attribute) {
    CHAR_INFO c = blank_cell(attribute);
    c.Char.AsciiChar = ch;
    // Every cell takes both the character and the attribute; wrap marks are left as they are, and
    // the terminal is sent only the character.
    std::fill(scr.cells.begin(), scr.cells.end(), c);
    terminal_fill_all(ch);
}

void sim_put_text(int x, int y, const std::string& text) {
    // The terminal gets the whole text; the console's copy stops at the buffer's right edge
    // without wrapping, keeps each cell's attribute and leaves the cursor alone.
    terminal_put_text(x, y, text);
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
    // Top to Bottom inclusive, each row full buffer width whatever the window's Left and Right.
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
int sim_window_sets() { return scr.window_sets; }

void sim_redirect_output(bool redirected) { output_redirected = redirected; }

void sim_redirect_input(bool redirected, const std::string& bytes) {
    input_redirected = redirected;
    input_bytes = bytes;
    input_read = 0;
}

void sim_close_input() {
    // Closing implies redirection, so ReadFile takes the redirected path and fails there.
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

// The keyboard: the console first handles Ctrl+C and the like itself (see
// typed_key); on the Windows consoles a Pause key or the key that resumes
// output may be taken instead of queued, and a held key's repeats merge; on
// today's Windows console a key press may also bring the window back to the
// cursor. A notification the key raised comes last, once the key is
// handled.
void sim_push_input(const INPUT_RECORD& record) {
    console_key key;
    {
        std::lock_guard<std::mutex> g(input_lock);
        // The console's own handling is decided under the lock, so a concurrent reader never sees
        // a key that is about to be taken.
        key = typed_key(record);
        // Short-circuit order: a dropped key goes no further, a key taken by suspension is not
        // merged, and only a key neither taken nor merged is queued.
        if (!key.dropped && !taken_by_suspension(record) && !merged_into_last(record))
            input_queue.push_back(record);
    }
    // Even a key that was not queued (taken by suspension or merged) may still bring the window
    // back to the cursor; a dropped one never does.
    if (!key.dropped) snap_on_input(record);
    // Raised after input_lock is released, and sim_push_input returns only once the handlers have
    // run.
    if (key.notification != no_notification) raise_from_console(key.notification);
}

bool sim_output_suspended() { return scr.output_suspended; }
int sim_held_writes() { return scr.held_writes; }

size_t sim_input_pending() {
    std::lock_guard<std::mutex> g(input_lock);
    return input_queue.size();
}

DWORD sim_input_mode() { return input_mode; }
void sim_set_input_mode(DWORD mode) { input_mode = mode; }

BOOL sim_raise_control(DWORD type) {
    // The handlers are copied under the lock and run without it, so a handler that calls
    // sim_handler_count or sim_notifications does not block on handler_lock.
    std::vector<PHANDLER_ROUTINE> list;
    {
        std::lock_guard<std::mutex> g(handler_lock);
        if (type == CTRL_C_EVENT && ctrl_c_ignored) {  // the process ignores it
            notifications.push_back(sim_notification{type, sim_outcome::ignored});
            // Ignoring Ctrl+C counts as handled and no handler runs.
            return TRUE;
        }
        list = handlers;
    }
    BOOL handled = FALSE;
    // Newer handlers sit later in the list, so reverse order calls the newest first, stopping at
    // the first that returns TRUE.
    for (auto it = list.rbegin(); it != list.rend() && !handled; ++it) handled = (*it)(type);
    // With concurrent raises, notifications are recorded in the order their handlers finished.
    std::lock_guard<std::mutex> g(handler_lock);
    notifications.push_back(
        sim_notification{type, handled ? sim_outcome::handled : sim_outcome::default_handling});
    return handled;
}

std::vector<sim_notification> sim_notifications() {
    std::lock_guard<std::mutex> g(handler_lock);
    return notifications;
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
    // An empty short name means the file's short form is its own name; adding a name again
    // replaces its short form.
    files[name] = short_name.empty() ? name : short_name;
}

void sim_answer_short_path_with(long long count) { short_path_answer = count; }

std::vector<sim_spawn> sim_spawns() { return spawns; }
std::vector<std::string> sim_commands() { return commands; }
void sim_set_system_result(int result) { system_result = result; }
