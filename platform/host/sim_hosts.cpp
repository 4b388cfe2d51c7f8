// How the consoles the simulation acts as differ: Wine's console, Windows'
// console window (conhost) and Windows Terminal's pseudo console.
#include <algorithm>
#include <cstring>
#include <limits>

#include "sim_internal.h"

namespace sim {

// ---------------------------------------------------------------------------
// The table of rules
// ---------------------------------------------------------------------------

// Where each Windows rule is written in the console host's public source
// (microsoft/terminal, src/host unless said otherwise). Windows 10's console
// is that source's first release (commit d4d59fa339, May 2019); Windows 11's
// console window is today's source (20588130d8, August 2026). The pseudo
// console is the console host that Windows Terminal's stable release
// v1.24.11911.0 (tag v1.24.11911.0, July 2026) carries: today's source as it
// stood on 2025-08-25, with later fixes picked into the release (PR #19414's
// snap on input among them). Every rule below reads the same there as today
// but where its note says otherwise. What a program can see of the changes
// made since, none of them in the release:
// - after a buffer resize, today's GetConsoleScreenBufferInfo first asks
//   the terminal where its cursor is and waits for the answer (up to half a
//   second), and the console's cursor takes the terminal's position
//   (screenInfo.cpp WaitForConptyCursorPositionToBeSynchronized, PR #19535,
//   2025-11, and PR #20510); the release keeps the cursor its own reflow
//   left, which is what the pseudo console does here;
// - at start, today's console waits for the terminal's answer to its
//   device-attributes query only when it asks for the cursor too (VtIo.cpp,
//   PR #20536, 2026-08); without the answer it does not know the terminal
//   can copy rectangles and sends scrolls as rewritten cells: the sequences
//   change, not the buffer;
// - today's cmd "cls" shim (getset.cpp ScrollConsoleScreenBufferWImpl) also
//   applies outside a pseudo console; it is for cmd.exe only.
// - player_resize: the console window, screenInfo.cpp ProcessResizeWindow
//   (_AdjustScreenBuffer: the buffer takes the window's width and grows to
//   its height; _AdjustViewportSize, _InternalSetViewportSize: the window's
//   bottom edge), both sources alike. The pseudo console,
//   outputStream.cpp ConhostInternalGetSet::ResizeWindow (see
//   pseudo_console_resize): at the release the cursor stays where the
//   console's own layout put it; today's source then takes the terminal's
//   (PR #19535, above).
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
// - reflow: screenInfo.cpp ResizeScreenBuffer, with "wrap text output" on,
//   calls ResizeWithReflow for every change of the buffer's size. Windows
//   10's console types the old text into the new buffer character by
//   character there (reflow_by_character below); today's, and the pseudo
//   console's at its release, copy rows into a ring of rows
//   (src/buffer/out/textBuffer.cpp TextBuffer::Reflow, PR #15701, 2023; the
//   colours after each row's text, and those of the rows after the text,
//   kept since PR #12637, 2022, for GH #12567; reflow_by_row below).
// - cell_writes_mark_rows: directio.cpp WriteConsoleOutputWImplHelper writes
//   each row with wrap on (screenInfo.hpp Write; Row.cpp WriteCells sets the
//   mark when it fills the last column) in both.
// - fill_wrap: _output.cpp FillConsoleImpl. Windows 10's console fills with
//   wrap on (the mark set, as above); today's with wrap off (cleared; since
//   PR #2831, 2019-09, which made filling characters unset wrap); attribute
//   fills change no mark there (their cells carry no text). The pseudo
//   console's branch (the one with a VT writer, since PR #17510, 2024; the
//   same at the release and today) reads each row's cells, changes their
//   characters or attributes and writes them back with
//   WriteConsoleOutputWImplHelper, as cell writes: a fill of attributes
//   through a row's last column sets the mark too.
// - output_snap: Windows 10's console, _stream.cpp AdjustCursorPosition: a
//   cursor moved below the window scrolls the window down to it (WriteConsole
//   does not ask for MakeCursorVisible). Today's, screenInfo.cpp SnapOnOutput
//   (PR #17453, 2025): MakeCursorVisible when the window showed the cursor.
// - size_event_needs_window_input: output.cpp ScreenBufferSizeChange writes
//   the event into the input buffer whatever the input mode, in the 2019
//   source, today's and the pseudo console's release (ENABLE_WINDOW_INPUT is
//   only a bit getset.cpp accepts); screenInfo.cpp ResizeScreenBuffer calls it
//   for every change of the buffer's size.
// - window_changes_queue_size_event: getset.cpp SetConsoleWindowInfoImpl
//   posts the window a size update (PostUpdateWindowSize) even for a window
//   of the same size, and the window's thread queues the event from it
//   (src/interactivity/win32/window.cpp _InternalSetWindowSize; not when the
//   window is maximized or full screen, which the simulation does not have);
//   the player's drag queues one more when the window's size changes and the
//   input mode has ENABLE_VIRTUAL_TERMINAL_INPUT (screenInfo.cpp
//   _AdjustViewportSize). Both sources alike. A pseudo console has no such
//   window (it runs headless).
// - initial_output_mode: screenInfo.cpp SCREEN_INFORMATION's constructor
//   adds ENABLE_VIRTUAL_TERMINAL_PROCESSING to processed output and wrap when
//   the default virtual terminal level is set, which srvinit.cpp does for
//   every pseudo console (for GH #1965; at the release and today); a
//   console window takes it from the registry's VirtualTerminalLevel, unset
//   by default.
// - pause: inputBuffer.cpp _WriteBuffer and IsPauseKey (Ctrl+S since PR
//   #15671, 2023); Windows 10's console _HandleConsoleSuspensionEvents and
//   KeyEvent::IsPauseKey (VK_PAUSE only). Both leave the taken records out
//   of the count WriteConsoleInput reports.
// clang-format off
// One line a rule, one column a host: Wine 8.0; the console host's source at
// d4d59fa339 (2019); at 20588130d8 (today); Windows Terminal v1.24.11911.0's.
namespace by_host {
//                                                    wine8                                conhost_win10                      conhost                              pseudo_console
//                                                    Wine 8.0                             d4d59fa339 (2019)                  20588130d8 (today)                   Windows Terminal v1.24.11911.0
constexpr resize_rule player_resize[]            = {resize_rule::window_in_buffer,       resize_rule::reflow_grow,          resize_rule::reflow_grow,            resize_rule::reflow_into_window};
constexpr bool buffer_is_window[]                = {false,                               false,                             false,                               true};
constexpr reflow_rule reflow[]                   = {reflow_rule::none,                   reflow_rule::by_character,         reflow_rule::by_row,                 reflow_rule::by_row};
constexpr bool merges_held_keys[]                = {false,                               true,                              true,                                true};
constexpr snap_rule snap_on_input[]              = {snap_rule::never,                    snap_rule::never,                  snap_rule::with_terminal_output,     snap_rule::with_terminal_output};
constexpr bool cursor_from_virtual_window[]      = {false,                               false,                             true,                                false};
constexpr bool monitor_limits_window[]           = {false,                               true,                              true,                                false};
constexpr bool moves_window_inside[]             = {false,                               false,                             true,                                false};
constexpr bool virtual_bottom_kept[]             = {false,                               false,                             true,                                false};
constexpr bool cell_writes_mark_rows[]           = {false,                               true,                              true,                                true};
constexpr fill_wrap_rule fill_wrap[]             = {fill_wrap_rule::leaves,              fill_wrap_rule::sets,              fill_wrap_rule::clears,              fill_wrap_rule::as_cell_writes};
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
constexpr bool size_event_needs_window_input[]   = {true,                                false,                             false,                               false};
constexpr bool window_changes_queue_size_event[] = {false,                               true,                              true,                                false};
constexpr DWORD initial_output_mode[]            = {0x3,                                 0x3,                               0x3,                                 0x7};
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
                      by_host::reflow[i],
                      by_host::merges_held_keys[i],
                      by_host::snap_on_input[i],
                      by_host::cursor_from_virtual_window[i],
                      by_host::monitor_limits_window[i],
                      by_host::moves_window_inside[i],
                      by_host::virtual_bottom_kept[i],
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
                      by_host::refuses_missing_records[i],
                      by_host::size_event_needs_window_input[i],
                      by_host::window_changes_queue_size_event[i],
                      by_host::initial_output_mode[i]};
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

namespace {

// A buffer laid out again: `height` rows of `width` cells, their wrap marks
// and the cursor.
struct laid_out {
    int width = 0;
    int height = 0;
    std::vector<CHAR_INFO> cells;
    std::vector<char> wrapped;
    COORD cursor{0, 0};
};

laid_out blank_layout(int width, int height, WORD attribute) {
    laid_out b;
    b.width = width;
    b.height = height;
    b.cells.assign(static_cast<size_t>(width) * height, blank_cell(attribute));
    b.wrapped.assign(static_cast<size_t>(height), 0);
    return b;
}

CHAR_INFO& cell_of(laid_out& b, int x, int y) { return b.cells[static_cast<size_t>(y) * b.width + x]; }

// A layout written as a ring, whose row `first` is the buffer's top row,
// turned into the buffer's order.
laid_out unrolled(laid_out& ring, int first) {
    laid_out b = blank_layout(ring.width, ring.height, 7);
    for (int y = 0; y < ring.height; y++) {
        const int from = (first + y) % ring.height;
        std::copy_n(ring.cells.begin() + static_cast<long>(from) * ring.width, ring.width,
                    b.cells.begin() + static_cast<long>(y) * ring.width);
        b.wrapped[static_cast<size_t>(y)] = ring.wrapped[static_cast<size_t>(from)];
    }
    return b;
}

// The console's last cell with text: the lowest row that holds any, the
// column of its last character ((0, 0) in a blank buffer).
COORD last_text_cell() {
    int y = scr.height - 1;
    while (y > 0 && text_length(y) == 0) y--;
    return COORD{static_cast<SHORT>(std::max(0, text_length(y) - 1)), static_cast<SHORT>(y)};
}

// Today's console, and the pseudo console at the release it follows
// (src/buffer/out/textBuffer.cpp TextBuffer::Reflow, rewritten in PR #15701,
// 2023; the same at both). The old rows are copied in order down to the
// lower of the last row with text and the cursor's row: a row with a wrap
// mark whole, any other up to its last character (the cursor's row at least
// through the cursor's cell). The copy runs on at the new width: a new row
// that fills up takes a wrap mark and the copy goes on in the next; a row
// without a mark ends the line. Each piece of an old row brings that row's
// colours from where the piece starts to the row's end, the last one
// repeated over a wider row, so the cells after a line's text keep the
// colours they had. The cursor stays on its cell. The new rows are a ring
// `height` rows long: text that no longer fits overwrites the oldest rows,
// but the copy stops before the row `height` rows below the cursor's, so
// that only text more than a buffer's height below the cursor is cut (in a
// buffer one row tall that stop can come inside the cursor's own row, whose
// cells past the first new row are then dropped, the cursor left past the
// row's end; take clamps it). A
// copy that stops there inside an old row without a wrap mark still counts
// that row's line end, so the ring turns one row too far: the cursor's row
// comes out at the bottom, below the rows that followed it. When the ring
// did not turn, the old rows after the copied ones give their colours to
// the rows after the text, row for row (the "color 2f" case, GH #12567, PR
// #12637). Windows copies those of every row it has stored, which is each
// row written or filled and up to 128 more in advance; the others hold the
// default attribute, as they do here.
laid_out reflow_by_row(int width, int height) {
    laid_out ring = blank_layout(width, height, 7);
    const auto ring_row = [&](long long n) { return static_cast<int>(n % height); };
    const int cx = std::max(0, std::min<int>(scr.cursor.X, scr.width - 1));
    const int cy = std::max(0, std::min<int>(scr.cursor.Y, scr.height - 1));
    const int old_rows = std::max<int>(last_text_cell().Y, cy) + 1;
    long long ny = 0;  // the new row being written, counted from the first
    int nx = 0;
    long long stop = std::numeric_limits<long long>::max();  // the first new row not to be written
    long long cursor_row = 0;
    int cursor_column = 0;
    int oy = 0;
    for (; oy < old_rows && ny < stop; oy++) {
        const bool marked = scr.wrapped[static_cast<size_t>(oy)] != 0;
        int end = marked ? scr.width : text_length(oy);
        if (oy == cy) end = std::max(end, cx + 1);
        int ox = 0;
        do {
            if (nx >= width) {
                ring.wrapped[static_cast<size_t>(ring_row(ny))] = 1;
                nx = 0;
                ny++;
            }
            if (nx == 0 && ny >= height) {
                if (ny >= stop) break;
                const int row = ring_row(ny);
                std::fill_n(ring.cells.begin() + static_cast<long>(row) * width, width, blank_cell(7));
                ring.wrapped[static_cast<size_t>(row)] = 0;
            }
            const int row = ring_row(ny);
            const int n = std::min(end - ox, width - nx);
            for (int i = 0; i < n; i++) cell_of(ring, nx + i, row).Char = cell(ox + i, oy).Char;
            for (int x = nx; x < width; x++)
                cell_of(ring, x, row).Attributes = cell(std::min(ox + x - nx, scr.width - 1), oy).Attributes;
            if (oy == cy && cx >= ox) {
                cursor_row = ny;
                cursor_column = cx - ox + nx;
                stop = ny + height;
            }
            ox += n;
            nx += n;
        } while (ox < end);
        if (!marked) {
            nx = 0;
            ny++;
        }
    }
    if (nx != 0) ny++;
    for (; oy < scr.height && ny < height; oy++, ny++)
        for (int x = 0; x < width; x++)
            cell_of(ring, x, static_cast<int>(ny)).Attributes =
                cell(std::min(x, scr.width - 1), oy).Attributes;
    const int first = ny > height ? ring_row(ny) : 0;
    laid_out out = unrolled(ring, first);
    out.cursor = COORD{static_cast<SHORT>(cursor_column),
                       static_cast<SHORT>((ring_row(cursor_row) - first + height) % height)};
    return out;
}

// Windows 10's console types the text into its new buffer as a program
// would: a ring of rows, the cursor where the next character goes.
struct typed_buffer {
    laid_out ring;
    int first = 0;  // the ring row that is the buffer's top row
    int x = 0;
    int y = 0;
    WORD attribute = 7;  // of the new buffer's blank rows
};

CHAR_INFO& typed_cell(typed_buffer& t, int x, int y) {
    return cell_of(t.ring, x, (t.first + y) % t.ring.height);
}

char& typed_mark(typed_buffer& t, int y) {
    return t.ring.wrapped[static_cast<size_t>((t.first + y) % t.ring.height)];
}

// To the next row's start; past the last row the buffer scrolls up, its top
// row coming back blank at the bottom (textBuffer.cpp NewlineCursor,
// IncrementCircularBuffer).
void type_line_break(typed_buffer& t) {
    t.x = 0;
    if (t.y < t.ring.height - 1) {
        t.y++;
        return;
    }
    std::fill_n(t.ring.cells.begin() + static_cast<long>(t.first) * t.ring.width, t.ring.width,
                blank_cell(t.attribute));
    t.ring.wrapped[static_cast<size_t>(t.first)] = 0;
    t.first = (t.first + 1) % t.ring.height;
}

// One column on; past the row's end the row takes a wrap mark and the cursor
// goes to the next row (IncrementCursor).
void type_advance(typed_buffer& t) {
    if (++t.x < t.ring.width) return;
    typed_mark(t, t.y) = 1;
    type_line_break(t);
}

// One character at the cursor, its colour over the rest of the row
// (InsertCharacter, AttrRow::SetAttrToEnd).
void type_cell(typed_buffer& t, const CHAR_INFO& c) {
    typed_cell(t, t.x, t.y).Char = c.Char;
    for (int x = t.x; x < t.ring.width; x++) typed_cell(t, x, t.y).Attributes = c.Attributes;
    type_advance(t);
}

// The typed buffer's last cell with text, found as last_text_cell does.
COORD typed_last_text_cell(typed_buffer& t) {
    const auto length = [&](int y) {
        int n = t.ring.width;
        while (n > 0 && typed_cell(t, n - 1, y).Char.AsciiChar == ' ') n--;
        return n;
    };
    int y = t.ring.height - 1;
    while (y > 0 && length(y) == 0) y--;
    return COORD{static_cast<SHORT>(std::max(0, length(y) - 1)), static_cast<SHORT>(y)};
}

// Windows 10's console (src/host/screenInfo.cpp ResizeWithReflow, 2019). The
// old rows down to the last one with text (not a cursor's row below it) are
// typed into a new buffer made blank in the current attribute, character by
// character: a row with a wrap mark whole, any other up to its last
// character; each character colours the rest of its new row. A new row that
// fills up takes a wrap mark and the cursor goes on to the next; an old row
// without a mark that ends short of the old width ends the line there (an
// old row that fills its width does not, so the next one continues after
// it); after the last old row a line break follows only when the cursor
// stands at the start of a row below a marked one. Past the last row the
// buffer scrolls up, its oldest row lost. The console's cursor goes where
// the new cursor stood as the typing reached the old cursor's cell, or the
// end of its row's text; later scrolling does not move that position. A
// cursor on neither is counted from the end of the text: as many line
// breaks as rows lay between them (one fewer when the last row with text,
// new or old, carries a wrap mark), then one column fewer than lay between
// them.
laid_out reflow_by_character(int width, int height) {
    typed_buffer t;
    t.attribute = scr.attribute;
    t.ring = blank_layout(width, height, scr.attribute);
    const COORD last = last_text_cell();
    const int cx = scr.cursor.X;
    const int cy = scr.cursor.Y;
    bool found = false;
    COORD cursor{0, 0};
    for (int oy = 0; oy <= last.Y; oy++) {
        const bool marked = scr.wrapped[static_cast<size_t>(oy)] != 0;
        const int end = marked ? scr.width : text_length(oy);
        for (int ox = 0; ox < end; ox++) {
            if (ox == cx && oy == cy) {
                cursor = COORD{static_cast<SHORT>(t.x), static_cast<SHORT>(t.y)};
                found = true;
            }
            type_cell(t, cell(ox, oy));
        }
        if (end == scr.width || marked) continue;
        if (end == cx && oy == cy) {
            cursor = COORD{static_cast<SHORT>(t.x), static_cast<SHORT>(t.y)};
            found = true;
        }
        if (oy < last.Y)
            type_line_break(t);
        else if (t.x == 0 && t.y > 0 && typed_mark(t, t.y - 1))
            type_line_break(t);
    }
    if (!found) {
        int line_breaks = cy - last.Y;
        const int columns = cx - last.X;
        if (typed_mark(t, typed_last_text_cell(t).Y) || scr.wrapped[static_cast<size_t>(last.Y)])
            line_breaks = std::max(line_breaks - 1, 0);
        for (int i = 0; i < line_breaks; i++) type_line_break(t);
        for (int i = 0; i < columns - 1; i++) type_advance(t);
        cursor = COORD{static_cast<SHORT>(t.x), static_cast<SHORT>(t.y)};
    }
    laid_out out = unrolled(t.ring, t.first);
    out.cursor = cursor;
    return out;
}

// The buffer laid out again at width x height as the host does it.
laid_out laid_out_again(int width, int height) {
    if (rules().reflow == reflow_rule::by_character) return reflow_by_character(width, height);
    return reflow_by_row(width, height);
}

// Makes a layout the buffer. A delayed wrap does not survive it (the
// console's new buffer has a new cursor). A cursor the layout left past its
// row's end (reflow_by_row, in a buffer one row tall) is moved to the row's
// last cell, as SetConsoleScreenBufferSize and the pseudo console's resize
// (SetConsoleScreenBufferInfoEx) clamp it on Windows; after the player's
// drag of a console window, and SetConsoleWindowInfo in a pseudo console,
// nothing on Windows clamps it, but here stream output would then write
// outside the buffer.
void take(const laid_out& b) {
    scr.width = b.width;
    scr.height = b.height;
    scr.cells = b.cells;
    scr.wrapped = b.wrapped;
    scr.cursor = b.cursor;
    keep_cursor_inside();
    scr.wrap_pending = false;
}

// The last buffer row with text (-1: none).
int last_text_row() {
    for (int y = scr.height - 1; y >= 0; y--)
        if (text_length(y) > 0) return y;
    return -1;
}

// The pseudo console's buffer laid out again at width x height, with the
// buffer-size event that every change of the buffer's size queues.
void pseudo_console_lay_out(int width, int height) {
    take(laid_out_again(width, height));
    queue_buffer_size_event();
}

}  // namespace

// The buffer made width x height with its text laid out again; the window
// keeps its size and the cursor's window row, moved inside the buffer. The
// virtual bottom: Windows 10's console puts it on the window's bottom;
// today's keeps the cursor's distance to it, but not above the last text
// nor the window's height.
void resize_with_reflow(int width, int height) {
    const int offset = scr.cursor.Y - scr.window.Top;
    const int below_cursor = scr.virtual_bottom - scr.cursor.Y;
    take(laid_out_again(width, height));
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
    const int height = std::max(scr.height, rows);
    const bool resized = columns != scr.width || height != scr.height;
    const SMALL_RECT before = scr.window;
    if (resized) resize_with_reflow(columns, height);
    scr.window.Left = 0;
    scr.window.Right = static_cast<SHORT>(columns - 1);
    drag_bottom_edge(rows);
    if (resized) queue_buffer_size_event();
    const bool window_resized = scr.window.Right - scr.window.Left != before.Right - before.Left ||
                                scr.window.Bottom - scr.window.Top != before.Bottom - before.Top;
    const DWORD virtual_terminal_input = 0x0200;  // ENABLE_VIRTUAL_TERMINAL_INPUT
    if (window_resized && rules().window_changes_queue_size_event && (input_mode & virtual_terminal_input))
        queue_buffer_size_event();
}

// Pseudo console, the terminal resizes to columns x rows
// (src/host/outputStream.cpp ConhostInternalGetSet::ResizeWindow, reached
// from PtySignalInputThread). The buffer first takes the new width, and the
// new height only where that is taller (SetConsoleScreenBufferInfoEx), then
// the window takes its new size, which in a pseudo console resizes the
// buffer too (screenInfo.cpp SetViewportSize); each step that changes the
// buffer's size lays its text out again (ResizeWithReflow) and queues a
// buffer-size event, so a terminal made shorter (and narrower) queues two.
// SetConsoleScreenBufferInfoEx then moves a cursor left outside the buffer
// to its nearest cell (see take). The window asked for, moved down to the
// cursor's old row, is moved back inside the buffer: the buffer is the
// window.
void pseudo_console_resize(int columns, int rows) {
    const int taller = std::max(scr.height, rows);
    if (columns != scr.width || taller != scr.height) pseudo_console_lay_out(columns, taller);
    if (rows != scr.height) pseudo_console_lay_out(columns, rows);
    scr.window = whole_buffer();
}

// Pseudo console, SetConsoleWindowInfo (getset.cpp SetConsoleWindowInfoImpl:
// in a pseudo console the buffer takes the window's size first, in one
// ResizeScreenBuffer), then the window is placed inside it: the whole buffer.
void pseudo_console_set_window(int columns, int rows) {
    if (columns != scr.width || rows != scr.height) pseudo_console_lay_out(columns, rows);
    scr.window = whole_buffer();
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
// set the row's wrap mark on the Windows consoles; fills set, clear or leave
// it as the host's fill_wrap rule says (a fill of attributes alone changes
// nothing but where fills are cell writes).
void mark_row_end(int y, bool fill, bool text) {
    char& mark = scr.wrapped[static_cast<size_t>(y)];
    if (fill && rules().fill_wrap == fill_wrap_rule::as_cell_writes) {
        mark = 1;
        return;
    }
    if (!text) return;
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
