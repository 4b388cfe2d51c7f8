// How the consoles the simulation acts as differ: Wine's console, Windows'
// console window (conhost) and Windows Terminal's pseudo console.
#include <algorithm>
#include <cstring>

#include "sim_internal.h"

namespace sim {

// ---------------------------------------------------------------------------
// The table of rules
// ---------------------------------------------------------------------------

// Where each Windows rule is written in the console host's public source
// (microsoft/terminal, src/host unless said otherwise). Windows 10's console
// is that source's first release (May 2019); Windows 11's and the pseudo
// console's are today's source.
// - snap_on_input: input.cpp HandleGenericKeyEvent. Windows 10's console only
//   queues the key. Today's calls SnapOnInput for any key but Ctrl, Alt,
//   Shift, the Windows keys and Print Screen (screenInfo.cpp IsInputKey, a
//   key-up too; PR #17453, 2025), and only when the output mode has virtual
//   terminal processing (PR #19414, 2025). A snap pans the window without moving the virtual bottom
//   (MakeCursorVisible).
// - cursor_from_virtual_window: getset.cpp SetConsoleCursorPositionImpl.
//   Windows 10's console moves the window just far enough from where it is;
//   today's from the virtual viewport (PR #12972, 2022), so a window the
//   player scrolled away comes back even when it shows the cursor.
// - moves_window_inside: screenInfo.cpp SetViewport. Windows 10's console cuts
//   a window that reaches past the buffer at the buffer's edge (its source
//   sets the bottom one past the last row; here the last row); today's moves
//   it inside keeping its size (PR #13212, 2022).
// - virtual_bottom_kept: screenInfo.cpp _InternalSetViewportSize (the window
//   resized moves the virtual bottom only when its bottom crosses it, or when
//   the virtual window would reach above the buffer; PR #12972, 2022) and
//   ResizeWithReflow (the cursor keeps its distance to the virtual bottom,
//   which stays below the last text and the window's height; PR #13087).
//   Windows 10's console sets it to the window's bottom whenever the window
//   is set (UpdateBottom).
// - reflow_keeps_row_colours: textBuffer.cpp TextBuffer::Reflow copies each
//   row's attributes, also after its text, and the new buffer's other cells
//   are in the default attribute (PR #12637, 2022; rewritten in PR #15701).
//   Windows 10's console (screenInfo.cpp ResizeWithReflow) copies characters
//   one by one, each colouring the rest of its row, into a buffer made in
//   the current attribute.
// - cell_writes_mark_rows: directio.cpp WriteConsoleOutputWImplHelper writes
//   each row with wrap on (screenInfo.hpp Write; Row.cpp WriteCells sets the
//   mark when it fills the last column) in both.
// - fill_wrap: _output.cpp FillConsoleImpl. Windows 10's console fills with
//   wrap on (the mark set, as above); today's with wrap off (cleared; since
//   PR #2831, 2019-09, which made filling characters unset wrap), but the
//   pseudo console's fills are cell writes (wrap on). Attribute fills change
//   no mark.
// - output_snap: Windows 10's console, _stream.cpp AdjustCursorPosition: a
//   cursor moved below the window scrolls the window down to it (WriteConsole
//   does not ask for MakeCursorVisible). Today's, screenInfo.cpp SnapOnOutput
//   (PR #17453, 2025): MakeCursorVisible when the window showed the cursor.
// - pause: inputBuffer.cpp _WriteBuffer and IsPauseKey (Ctrl+S since PR
//   #15671, 2023); Windows 10's console _HandleConsoleSuspensionEvents and
//   KeyEvent::IsPauseKey (VK_PAUSE only). Both leave the taken records out
//   of the count WriteConsoleInput reports.
// clang-format off
// One line a rule, one column a host.
namespace by_host {
//                                                    wine8                                conhost_win10                      conhost                              pseudo_console
constexpr resize_rule player_resize[]            = {resize_rule::window_in_buffer,       resize_rule::reflow_grow,          resize_rule::reflow_grow,            resize_rule::reflow_into_window};
constexpr bool buffer_is_window[]                = {false,                               false,                             false,                               true};
constexpr bool reflows_buffer_size[]             = {false,                               true,                              true,                                true};
constexpr bool merges_held_keys[]                = {false,                               true,                              true,                                true};
constexpr snap_rule snap_on_input[]              = {snap_rule::never,                    snap_rule::never,                  snap_rule::with_terminal_output,     snap_rule::with_terminal_output};
constexpr bool cursor_from_virtual_window[]      = {false,                               false,                             true,                                false};
constexpr bool monitor_limits_window[]           = {false,                               true,                              true,                                false};
constexpr bool moves_window_inside[]             = {false,                               false,                             true,                                false};
constexpr bool virtual_bottom_kept[]             = {false,                               false,                             true,                                false};
constexpr bool reflow_keeps_row_colours[]        = {false,                               false,                             true,                                true};
constexpr bool cell_writes_mark_rows[]           = {false,                               true,                              true,                                true};
constexpr fill_wrap_rule fill_wrap[]             = {fill_wrap_rule::leaves,              fill_wrap_rule::sets,              fill_wrap_rule::clears,              fill_wrap_rule::sets};
constexpr output_snap_rule output_snap[]         = {output_snap_rule::from_shown_window, output_snap_rule::past_the_bottom, output_snap_rule::from_shown_window, output_snap_rule::from_shown_window};
constexpr pause_rule pause[]                     = {pause_rule::none,                    pause_rule::pause_key,             pause_rule::pause_or_ctrl_s,         pause_rule::pause_or_ctrl_s};
constexpr bool off_buffer_cell_write_as_passed[] = {false,                               true,                              false,                               false};
constexpr bool input_mode_kept_when_refused[]    = {false,                               true,                              true,                                true};
constexpr bool extended_flags_read_back[]        = {false,                               true,                              true,                                true};
constexpr bool blank_for_nul_fill[]              = {false,                               true,                              true,                                true};
constexpr bool blank_for_any_nul_fill[]          = {false,                               false,                             true,                                true};
constexpr bool refuses_largest_buffer[]          = {false,                               true,                              true,                                true};
constexpr bool zeroes_failed_input_counts[]      = {false,                               true,                              true,                                true};
constexpr bool refuses_missing_records[]         = {false,                               true,                              true,                                true};
}  // namespace by_host
// clang-format on

constexpr sim_host table_hosts[] = {sim_host::wine8, sim_host::conhost_win10, sim_host::conhost,
                                    sim_host::pseudo_console};
constexpr const char* table_names[] = {"wine8", "conhost_win10", "conhost", "pseudo_console"};

// The rules of the host in column i.
constexpr host_rules column(int i) {
    return host_rules{table_hosts[i],
                      table_names[i],
                      by_host::player_resize[i],
                      by_host::buffer_is_window[i],
                      by_host::reflows_buffer_size[i],
                      by_host::merges_held_keys[i],
                      by_host::snap_on_input[i],
                      by_host::cursor_from_virtual_window[i],
                      by_host::monitor_limits_window[i],
                      by_host::moves_window_inside[i],
                      by_host::virtual_bottom_kept[i],
                      by_host::reflow_keeps_row_colours[i],
                      by_host::cell_writes_mark_rows[i],
                      by_host::fill_wrap[i],
                      by_host::output_snap[i],
                      by_host::pause[i],
                      by_host::off_buffer_cell_write_as_passed[i],
                      by_host::input_mode_kept_when_refused[i],
                      by_host::extended_flags_read_back[i],
                      by_host::blank_for_nul_fill[i],
                      by_host::blank_for_any_nul_fill[i],
                      by_host::refuses_largest_buffer[i],
                      by_host::zeroes_failed_input_counts[i],
                      by_host::refuses_missing_records[i]};
}

constexpr host_rules host_table[] = {column(0), column(1), column(2), column(3)};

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

// The attribute of the reflowed cell i of a line (on its new row k) that
// lies after the line's text. Today's console keeps each row's own colours:
// the cells after the text on the row where it ends take the old row's
// attributes after its text (the last one repeated when the row got wider),
// other new cells the default attribute (7). Windows 10's console gives them
// the colour of the last character on their row, or the current attribute
// on a row without one.
WORD pad_attribute(const std::vector<CHAR_INFO>& line, const std::vector<WORD>& tail, size_t width, size_t k,
                   size_t i) {
    if (rules().reflow_keeps_row_colours) {
        const size_t text_row = line.empty() ? 0 : (line.size() - 1) / width;
        if (k != text_row || i < line.size()) return 7;
        const size_t j = i - line.size();
        if (j < tail.size()) return tail[j];
        if (!tail.empty()) return tail.back();
        return line.empty() ? 7 : line.back().Attributes;
    }
    if (k * width >= line.size()) return scr.attribute;
    return line[std::min(line.size(), (k + 1) * width) - 1].Attributes;
}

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
    std::vector<WORD> tail;  // the attributes after the text on the line's last row
    for (int y = 0; y <= last;) {
        line.clear();
        tail.clear();
        long cursor_at = -1;  // the cursor's offset in the line
        for (bool more = true; more; y++) {
            more = scr.wrapped[static_cast<size_t>(y)] != 0 && y < last;
            int length = more ? scr.width : text_length(y);
            if (y == scr.cursor.Y) {
                cursor_at = static_cast<long>(line.size()) + scr.cursor.X;
                if (!more) length = std::max<int>(length, scr.cursor.X);
            }
            for (int x = 0; x < length; x++) line.push_back(cell(x, y));
            if (!more)
                for (int x = length; x < scr.width; x++) tail.push_back(cell(x, y).Attributes);
        }
        const size_t first_row = out.wrapped.size();
        size_t rows = std::max<size_t>(1, (line.size() + width - 1) / width);
        if (cursor_at >= 0) rows = std::max<size_t>(rows, static_cast<size_t>(cursor_at / width) + 1);
        for (size_t k = 0; k < rows; k++) {
            for (size_t x = 0; x < static_cast<size_t>(width); x++) {
                const size_t i = k * width + x;
                out.cells.push_back(i < line.size() ? line[i]
                                                    : blank_cell(pad_attribute(
                                                          line, tail, static_cast<size_t>(width), k, i)));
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
    const WORD fresh = rules().reflow_keeps_row_colours ? 7 : scr.attribute;  // the new buffer's cells
    scr.cells.assign(static_cast<size_t>(r.width) * height, blank_cell(fresh));
    scr.wrapped.assign(static_cast<size_t>(height), 0);
    for (int y = 0; y < height && first + y < rows; y++) {
        std::copy_n(r.cells.begin() + static_cast<long>(first + y) * r.width, r.width,
                    scr.cells.begin() + static_cast<long>(y) * r.width);
        scr.wrapped[static_cast<size_t>(y)] = r.wrapped[static_cast<size_t>(first + y)];
    }
    const int cursor_row = std::max(0, std::min(r.cursor.Y - first, height - 1));
    scr.cursor = COORD{r.cursor.X, static_cast<SHORT>(cursor_row)};
}

// The last buffer row with text (-1: none).
static int last_text_row() {
    for (int y = scr.height - 1; y >= 0; y--)
        if (text_length(y) > 0) return y;
    return -1;
}

// The buffer made width x height with its text reflowed (the oldest rows
// lost when it no longer fits); the window keeps its size and the cursor's
// window row, moved inside the buffer. The virtual bottom: Windows 10's
// console puts it on the window's bottom; today's keeps the cursor's
// distance to it, but not above the last text nor the window's height.
void resize_with_reflow(int width, int height) {
    const int offset = scr.cursor.Y - scr.window.Top;
    const int below_cursor = scr.virtual_bottom - scr.cursor.Y;
    const reflowed r = reflow(width);
    const int excess = static_cast<int>(r.wrapped.size()) - height;
    take_reflowed(r, std::max(0, std::min(excess, static_cast<int>(r.cursor.Y))), height);
    const int rows = scr.window.Bottom - scr.window.Top;
    scr.window.Top = static_cast<SHORT>(scr.cursor.Y - offset);
    scr.window.Bottom = static_cast<SHORT>(scr.window.Top + rows);
    keep_window_inside();
    if (rules().virtual_bottom_kept)
        scr.virtual_bottom =
            std::min(std::max({last_text_row(), scr.cursor.Y + below_cursor, rows}), scr.height - 1);
    else
        scr.virtual_bottom = scr.window.Bottom;
}

// The window made `rows` tall by its bottom edge (screenInfo.cpp
// _InternalSetViewportSize, both consoles): the bottom moves, unless it
// would go above the cursor's row; then the top moves instead (the rows
// slide up, the window keeps its bottom). At the buffer's end the top moves
// up; the window stays inside the buffer. Today's console moves the virtual
// bottom only when the window's bottom crosses it (or the virtual window
// would start above the buffer); Windows 10's puts it on the window's bottom.
static void drag_bottom_edge(int rows) {
    const int delta = rows - (scr.window.Bottom - scr.window.Top + 1);
    const int old_bottom = scr.window.Bottom;
    int top = scr.window.Top;
    int bottom = scr.window.Bottom;
    const int proposed = bottom + delta;
    if (proposed <= scr.height - 1) {
        if (proposed < scr.cursor.Y)
            top -= delta;
        else
            bottom = proposed;
    } else {
        bottom = scr.height - 1;
        top -= proposed - (scr.height - 1);
    }
    if (top < 0) {
        bottom -= top;
        top = 0;
    }
    bottom = std::min(bottom, scr.height - 1);
    scr.window.Top = static_cast<SHORT>(top);
    scr.window.Bottom = static_cast<SHORT>(bottom);
    const int vb = scr.virtual_bottom;
    if (!rules().virtual_bottom_kept || (vb >= old_bottom && vb < bottom) ||
        (vb <= old_bottom && vb > bottom) || vb < bottom - top)
        scr.virtual_bottom = bottom;
}

// conhost, the player drags the window's bottom-right corner: the buffer
// takes the window's width and grows (never shrinks) to its height, the text
// is reflowed (the window keeping the cursor's window row), the oldest rows
// are lost when it no longer fits; then the window takes its new height by
// its bottom edge.
void conhost_resize(int columns, int rows) {
    if (scr.max_columns > 0) columns = std::min(columns, scr.max_columns);
    if (scr.max_rows > 0) rows = std::min(rows, scr.max_rows);
    if (!scr.wrap_text) {
        conhost_resize_without_reflow(columns, rows);
        return;
    }
    const int height = std::max(scr.height, rows);
    const bool resized = columns != scr.width || height != scr.height;
    if (resized) resize_with_reflow(columns, height);
    scr.window.Left = 0;
    scr.window.Right = static_cast<SHORT>(columns - 1);
    drag_bottom_edge(rows);
    if (resized) queue_buffer_size_event();
}

// conhost with "wrap text output on resize" off (screenInfo.cpp
// _AdjustScreenBuffer: the buffer keeps its width unless the window is wider,
// and its height unless the window is taller; ResizeScreenBuffer then takes
// ResizeTraditional, which keeps every cell where it was; the same in both
// releases). The window takes its new width by its right edge (moving left
// at the buffer's right edge) and its height by its bottom edge
// (_InternalSetViewportSize).
void conhost_resize_without_reflow(int columns, int rows) {
    const int width = std::max(scr.width, columns);
    const int height = std::max(scr.height, rows);
    const bool resized = width != scr.width || height != scr.height;
    if (resized) sim_set_buffer_size(width, height);
    int left = scr.window.Left;
    int right = left + columns - 1;
    if (right > scr.width - 1) {
        left -= right - (scr.width - 1);
        right = scr.width - 1;
    }
    if (left < 0) left = 0;
    scr.window.Left = static_cast<SHORT>(left);
    scr.window.Right = static_cast<SHORT>(right);
    drag_bottom_edge(rows);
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

// A key pressed on the keyboard. Today's Windows console, with virtual
// terminal processing in the output mode, moves the window just far enough to
// show the cursor for any key event (a key-up too) but Shift, Ctrl, Alt, the
// Windows keys and Print Screen; the virtual bottom stays. Windows 10's
// console moves nothing.
void snap_on_input(const INPUT_RECORD& record) {
    if (rules().snap_on_input != snap_rule::with_terminal_output) return;
    if (!(scr.output_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return;
    if (record.EventType != KEY_EVENT) return;
    switch (record.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case 0x5B:  // VK_LWIN
    case 0x5C:  // VK_RWIN
    case 0x2C:  // VK_SNAPSHOT
    case 0xA0:  // VK_LSHIFT
    case 0xA1:  // VK_RSHIFT
    case 0xA2:  // VK_LCONTROL
    case 0xA3:  // VK_RCONTROL
    case 0xA4:  // VK_LMENU
    case 0xA5:  // VK_RMENU
        return;
    default:
        break;
    }
    if (cursor_in_window()) return;
    scr.window = moved_to_show(scr.window, scr.cursor.X, scr.cursor.Y);
}

namespace {

// The keys that never resume suspended output (input.cpp IsSystemKey, the
// same at both commits): modifiers, Pause and the lock and Windows keys.
bool is_system_key(WORD vk) {
    switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case 0x13:  // VK_PAUSE
    case 0x14:  // VK_CAPITAL
    case 0x5B:  // VK_LWIN
    case 0x5C:  // VK_RWIN
    case 0x90:  // VK_NUMLOCK
    case 0x91:  // VK_SCROLL
        return true;
    default:
        return false;
    }
}

bool is_pause_key(const KEY_EVENT_RECORD& key) {
    const pause_rule rule = rules().pause;
    if (rule == pause_rule::none) return false;
    if (key.wVirtualKeyCode == 0x13) return true;  // VK_PAUSE
    if (rule != pause_rule::pause_or_ctrl_s) return false;
    const DWORD ctrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
    const DWORD alt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
    return (key.dwControlKeyState & ctrl) != 0 && (key.dwControlKeyState & alt) == 0 &&
           key.wVirtualKeyCode == 'S';
}

}  // namespace

// The Windows consoles' input buffer, for every record written to it (from
// the keyboard or WriteConsoleInput): while output is suspended a key-down
// that is not a system key resumes it and is not queued; otherwise, with
// line input on, a Pause key-down suspends output and is not queued. Key-ups
// and the system keys' key-downs are queued as ever.
bool taken_by_suspension(const INPUT_RECORD& record) {
    if (rules().pause == pause_rule::none) return false;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return false;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (scr.output_suspended && !is_system_key(key.wVirtualKeyCode)) {
        scr.output_suspended = false;
        return true;
    }
    if ((input_mode & ENABLE_LINE_INPUT) && is_pause_key(key)) {
        scr.output_suspended = true;
        return true;
    }
    return false;
}

// A write or fill reached row y's last column: cell writes with characters
// set the row's wrap mark on the Windows consoles; character fills set,
// clear or leave it as the host's fill_wrap rule says; attributes alone
// change nothing.
void mark_row_end(int y, bool fill, bool text) {
    if (!text) return;
    char& mark = scr.wrapped[static_cast<size_t>(y)];
    if (!fill) {
        if (rules().cell_writes_mark_rows) mark = 1;
        return;
    }
    if (rules().fill_wrap == fill_wrap_rule::sets) mark = 1;
    if (rules().fill_wrap == fill_wrap_rule::clears) mark = 0;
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
