// libFuzzer target: arbitrary input records and control notifications through
// the key source, and key sequences through the line entry on a simulated
// console of arbitrary size under each of the four hosts (Wine 8, Windows 10's
// and Windows 11's console window, Windows Terminal), with the player resizing and scrolling
// the window between keys; checked after every key against a plain model of
// the edits.
//
// Input layout: five bytes of geometry (the buffer's width, and the host:
// byte 0 modulo 4 in sim_all_hosts' order, unless LINE_ENTRY_FUZZ_HOST names
// one; the buffer's height, its top bit for virtual terminal output, the
// window's height,
// its top row, the start cell), then operations of four bytes each. An
// operation is either a raw record for the key source alone (any type, any
// flags, any repeat count), a control notification, a key for the line entry,
// whose key code the model knows, or the player resizing or scrolling the
// window. Among the raw records and the keys are those the consoles handle
// themselves (Ctrl+C, Ctrl+Break, Ctrl+Esc, Alt+Esc, typed): each raises
// what its console makes of it, which the launcher's control handler passes
// on to the default handling, and gives the line entry what the console
// delivers (nothing on Windows' consoles).
//
// After every key: the text above the line (written in bytes 1 to 31, which
// the line entry never writes) keeps its order with nothing else among it;
// rows of it may be lost as the console scrolls or lays its text out again.
// As long as the line, laid out again from the cursor's row, would fit in
// the view with a row to spare (longer lines may reach above the window,
// where the cursor cannot go), the text from the insertion index lies cell
// after cell from the cursor at the buffer's width, only blanks follow it,
// and the cursor is in the window; and the player's screen (the window, or
// under the pseudo console Windows Terminal's own screen) shows the line
// once, as typed, with the cursor on its cell (player_line.h), but where a
// documented limit allows more: once the line's start has been above the
// window (the line entry may count it as cut), only the line from the
// cursor on, the console's copy of the rest anywhere (under the pseudo
// console, Windows Terminal's copy of what the console lost of it, even
// after the line's end); once Windows Terminal laid itself out again at
// another width with rows in its scrollback, the line's first rows may show
// twice and what the console lost may show after the line's end; once the
// console left the cursor off its character, the line's first rows may show
// twice, and once it left it on other text past the line's end, or put
// earlier text after the cursor, nothing is checked but the line returned.
// At Enter the line returned is the model's.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console_output.h"
#include "key_source.h"
#include "line_entry.h"
#include "../support/player_line.h"
#include "sim_console.h"

namespace {

// Whether each step is printed (LINE_ENTRY_FUZZ_TRACE set), to follow a
// failing input.
bool tracing() {
    static const bool on = std::getenv("LINE_ENTRY_FUZZ_TRACE") != nullptr;
    return on;
}

// The buffer, the text above the line shown as '#'.
void print_screen() {
    const SMALL_RECT w = sim_window();
    std::fprintf(stderr, "buffer %dx%d, window rows %d-%d columns %d-%d, cursor %d,%d\n", sim_buffer_width(),
                 sim_buffer_height(), w.Top, w.Bottom, w.Left, w.Right, sim_cursor().X, sim_cursor().Y);
    int y = 0;
    for (std::string row : sim_buffer_rows()) {
        for (char& ch : row) {
            if (ch >= 1 && ch <= 31) ch = '#';
            if (static_cast<unsigned char>(ch) >= 127 || ch == 0) ch = '~';
        }
        std::fprintf(stderr, "%3d |%s|\n", y++, row.c_str());
    }
    if (sim_current_host() != sim_host::pseudo_console) return;
    const COORD c = sim_player_cursor();
    std::fprintf(stderr, "Windows Terminal's screen, its viewport from row %d, the cursor at %d,%d:\n",
                 sim_terminal_top(), c.X, c.Y);
    y = 0;
    for (std::string row : sim_player_screen()) {
        for (char& ch : row) {
            if (ch >= 1 && ch <= 31) ch = '#';
            if (static_cast<unsigned char>(ch) >= 127 || ch == 0) ch = '~';
        }
        std::fprintf(stderr, "%3d |%s|\n", y++, row.c_str());
    }
}

void fail(const char* what);

enum player_action { player_none, player_resizes, player_scrolls };

// A key for the line entry: the records that make it, and its key code; or
// what the player does to the window.
struct fuzz_key {
    std::vector<INPUT_RECORD> records;
    int code;  // what the line entry receives; -1 for nothing
    player_action player;
    int columns, rows;     // the window's new size, or the rows scrolled
    int console_key = -1;  // a console_key_kind, or -1
};

INPUT_RECORD key_record(bool down, WORD vk, WORD scan, unsigned char ch, DWORD state, WORD repeat = 1) {
    INPUT_RECORD r;
    std::memset(&r, 0, sizeof r);
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    r.Event.KeyEvent.wRepeatCount = repeat;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.wVirtualScanCode = scan;
    r.Event.KeyEvent.uChar.AsciiChar = static_cast<CHAR>(ch);
    r.Event.KeyEvent.dwControlKeyState = state;
    return r;
}

void press(fuzz_key& k, WORD vk, WORD scan, unsigned char ch, DWORD state) {
    k.records.push_back(key_record(true, vk, scan, ch, state));
    k.records.push_back(key_record(false, vk, scan, ch, state));
}

// The grey editing keys and two keys the line entry ignores.
// clang-format off
struct named_key { WORD vk; WORD scan; int code; };
// clang-format on
const named_key named_keys[] = {
    {VK_HOME, 0x47, 0x47FF},   {VK_UP, 0x48, 0x48FF},     {VK_LEFT, 0x4B, 0x4BFF},
    {VK_RIGHT, 0x4D, 0x4DFF},  {VK_END, 0x4F, 0x4FFF},    {VK_DOWN, 0x50, 0x50FF},
    {VK_DELETE, 0x53, 0x53FF}, {VK_INSERT, 0x52, 0x52FF}, {VK_PRIOR, 0x49, 0x49FF},
};

// Keys that the consoles handle themselves, typed: Ctrl+C, Ctrl+Break,
// Ctrl+Esc, Alt+Esc (modifier down, key down and up, modifier up).
enum console_key_kind { ctrl_c, ctrl_break, ctrl_esc, alt_esc, console_key_kinds };

void press_console_key(std::vector<INPUT_RECORD>& out, int kind) {
    const bool alt = kind == alt_esc;
    const DWORD held = alt ? LEFT_ALT_PRESSED : LEFT_CTRL_PRESSED;
    out.push_back(key_record(true, alt ? VK_MENU : VK_CONTROL, alt ? 0x38 : 0x1D, 0, held));
    if (kind == ctrl_c) {
        out.push_back(key_record(true, 'C', 0x2E, 3, held));
        out.push_back(key_record(false, 'C', 0x2E, 3, held));
    } else if (kind == ctrl_break) {  // VK_CANCEL
        out.push_back(key_record(true, 0x03, 0x46, 3, held | ENHANCED_KEY));
        out.push_back(key_record(false, 0x03, 0x46, 3, held | ENHANCED_KEY));
    } else {
        out.push_back(key_record(true, VK_ESCAPE, 0x01, 27, held));
        out.push_back(key_record(false, VK_ESCAPE, 0x01, 27, held));
    }
    out.push_back(key_record(false, alt ? VK_MENU : VK_CONTROL, alt ? 0x38 : 0x1D, 0, 0));
}

// The notification each console makes of the key (none: 0xFFFFFFFF): every
// console makes Ctrl+C CTRL_C_EVENT; Windows' consoles make Ctrl+Break
// CTRL_BREAK_EVENT, which Wine 8 delivers as a key; Ctrl+Esc and Alt+Esc
// raise nothing.
DWORD notification_of(int kind) {
    if (kind == ctrl_c) return CTRL_C_EVENT;
    if (kind == ctrl_break && sim_current_host() != sim_host::wine8) return CTRL_BREAK_EVENT;
    return 0xFFFFFFFF;
}

// What the line entry then receives (-1: nothing). Windows' consoles keep
// every key-down of these from it; Wine delivers Ctrl+Break with character 3
// (ignored), Ctrl+Esc as Escape and Alt+Esc as Alt+Escape's extended code.
int line_code_of(int kind) {
    if (sim_current_host() != sim_host::wine8 || kind == ctrl_c) return -1;
    if (kind == ctrl_break) return 3;
    return kind == ctrl_esc ? 27 : 0x01FF;
}

// The notifications raised reach the launcher's control handler, which
// passes each on: this handler, registered before it, sees them, and then
// the system's default handling (which would end the process).
int notifications_passed_on = 0;
BOOL WINAPI handler_before_the_launchers(DWORD) {
    notifications_passed_on++;
    return FALSE;
}

// After a console key: exactly its notification was raised since `before`
// notifications, and went to the default handling.
void check_notification(size_t before, int kind) {
    const std::vector<sim_notification> all = sim_notifications();
    const DWORD expected = notification_of(kind);
    const size_t count = expected == 0xFFFFFFFF ? 0 : 1;
    if (all.size() != before + count) fail("a console key raised another count of notifications");
    if (count == 1 && (all.back().type != expected || all.back().outcome != sim_outcome::default_handling))
        fail("a console key's notification did not go to the default handling");
}

// Turns four bytes into a key whose code is known without the key source,
// or a resize or scroll of the window.
fuzz_key make_key(const uint8_t* op) {
    fuzz_key k;
    k.player = player_none;
    uint8_t value = op[1];
    switch (op[0] % 8) {
    case 0:
    case 1:
    case 2:  // a character key: scan codes above the table give the character itself
        if (value < 32) value = static_cast<uint8_t>(value + 32);
        press(k, 0, 0x60, value, 0);
        k.code = value;
        break;
    case 3: {  // an editing key
        const named_key& n = named_keys[value % (sizeof named_keys / sizeof named_keys[0])];
        press(k, n.vk, n.scan, 0, ENHANCED_KEY);
        k.code = n.code;
        break;
    }
    case 4:  // Backspace, Tab, Escape, or a key the console handles itself
        if (value % 4 == 3) {
            k.console_key = op[2] % console_key_kinds;
            press_console_key(k.records, k.console_key);
            k.code = line_code_of(k.console_key);
        } else if (value % 3 == 0)
            press(k, VK_BACK, 0x0E, 8, 0), k.code = 8;
        else if (value % 3 == 1)
            press(k, VK_TAB, 0x0F, 9, 0), k.code = 9;
        else
            press(k, VK_ESCAPE, 0x01, 27, 0), k.code = 27;
        break;
    case 5: {  // Alt held alone, keypad digits, Alt released: the number mod 256
        DWORD alt = LEFT_ALT_PRESSED | NUMLOCK_ON;
        k.records.push_back(key_record(true, VK_MENU, 0x38, 0, alt));
        unsigned number = 0;
        int digits = 1 + op[2] % 3;
        static const WORD keypad_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
        for (int i = 0; i < digits; i++) {
            int d = (i == 0 ? value : op[3] >> (i * 3)) % 10;
            press(k, static_cast<WORD>(VK_NUMPAD0 + d), keypad_scan[d], 0, alt);
            number = number * 10 + static_cast<unsigned>(d);
        }
        k.records.push_back(key_record(false, VK_MENU, 0x38, 0, NUMLOCK_ON));
        k.code = number % 256 == 0 ? -1 : static_cast<int>(number % 256);
        // 10 and 13 end the line there, with the model as it stands.
        break;
    }
    case 6:  // a key-down with a repeat count: still one key
        k.records.push_back(
            key_record(true, 0, 0x60, static_cast<unsigned char>(value | 0x20), 0, static_cast<WORD>(op[2])));
        k.code = op[2] == 0 ? -1 : (value | 0x20);
        break;
    default:
        if (op[3] % 3 == 1) {  // the player drags the window to another size
            k.player = player_resizes;
            k.columns = 1 + op[1] % 100;
            k.rows = 1 + op[2] % 40;
            k.code = -1;
        } else if (op[3] % 3 == 2) {  // the wheel moves the window
            k.player = player_scrolls;
            k.rows = static_cast<int8_t>(op[1]) / 4;
            k.code = -1;
        } else {  // a function key, ignored by the line entry
            press(k, static_cast<WORD>(VK_F1 + value % 10), static_cast<WORD>(0x3B + value % 10), 0, 0);
            k.code = 0x3BFF + 256 * (value % 10);
        }
        break;
    }
    return k;
}

// The reference model: the line and the insertion index. Up and Down move
// by the buffer's width at the time of the key.
struct model {
    std::string text;
    int pos = 0;
};

void apply(model& m, int code, int width) {
    int len = static_cast<int>(m.text.size());
    switch (code) {
    case 8:
        if (m.pos > 0) m.text.erase(static_cast<size_t>(--m.pos), 1);
        break;
    case 9:
        m.text.insert(static_cast<size_t>(m.pos), static_cast<size_t>(8 - m.pos % 8), ' ');
        m.pos += 8 - m.pos % 8;
        break;
    // clang-format off
    case 27: m.text.clear(), m.pos = 0; break;
    case 0x47FF: m.pos = 0; break;
    case 0x48FF: if (m.pos >= width) m.pos -= width; break;
    case 0x4BFF: if (m.pos > 0) m.pos--; break;
    case 0x4DFF: if (m.pos < len) m.pos++; break;
    case 0x4FFF: m.pos = len; break;
    case 0x50FF: if (m.pos + width <= len) m.pos += width; break;
    case 0x53FF: if (m.pos < len) m.text.erase(static_cast<size_t>(m.pos), 1); break;
    // clang-format on
    default:
        if (code >= 32 && code <= 255)
            m.text.insert(static_cast<size_t>(m.pos++), 1, static_cast<char>(code));
        break;
    }
}

// State shared with the Sleep hook, which runs whenever the line entry has
// handled every queued key.
struct run_state {
    std::vector<fuzz_key> keys;
    size_t next = 0;
    model m;
    std::string above;  // the text above the line, in reading order
    // The line, laid out again from the cursor's row, has always fitted in
    // the view with a row to spare: the cursor has never been refused.
    bool checkable = false;
    // The text view's rows as the line entry has them: the window's at the
    // start, and again at the first key after the player changed the
    // buffer's width or the console moved the cursor with its text.
    int view_rows = 0;
    bool view_again = false;
    bool key_after_player = true;  // a key reached the line entry since the player's last step
    COORD cursor_before{0, 0};     // the cursor and the buffer's size before the player's steps
    int width_before = 0;
    int height_before = 0;
    bool ended = false;
    // The player's screen: the line's start has been above the window (the
    // part before the cursor may show the console's own copy); the line's
    // first rows may show twice (see the top of this file).
    bool start_left_window = false;
    bool repeats_allowed = false;
    bool terminal_kept_more = false;  // anything may show after the line's end
    // The console put text from above the line after the cursor (Windows
    // Terminal's console laying out again text too long for its buffer
    // turns its ring a row too far, the cursor's row coming out last).
    bool above_moved = false;
};

run_state run;

void fail(const char* what) {
    std::fprintf(stderr, "line entry fuzzer: %s\nthe line: \"%s\", insertion index %d\n", what,
                 run.m.text.c_str(), run.m.pos);
    print_screen();
    std::abort();
}

// Bytes 1 to 31 in reading order: the text above the line.
std::string text_above() {
    std::string out;
    for (const std::string& row : sim_buffer_rows())
        for (char ch : row)
            if (ch >= 1 && ch <= 31) out += ch;
    return out;
}

// No cell before the last one of the text above holds anything but it and
// blanks.
bool above_kept_apart() {
    size_t seen = 0;
    const size_t count = text_above().size();
    for (const std::string& row : sim_buffer_rows()) {
        for (char ch : row) {
            if (seen == count) return true;
            if (ch >= 1 && ch <= 31)
                seen++;
            else if (ch != ' ')
                return false;
        }
    }
    return true;
}

void check_screen() {
    // Once the console itself put earlier text after the cursor, the line
    // entry writes over it: nothing is checked but the line returned.
    if (run.above_moved) return;
    // Rows of it may be lost: off the top of the buffer, above the cursor
    // when the console lays its text out again, or the top row of a text view
    // that scrolls within a taller window. What is left keeps its order, and
    // no cell before its last one holds anything but it and blanks.
    const std::string now = text_above();
    size_t matched = 0;
    for (size_t i = 0; i < run.above.size() && matched < now.size(); i++)
        if (run.above[i] == now[matched]) matched++;
    if (matched != now.size()) fail("the text above the line is out of order");
    if (!above_kept_apart()) fail("the text above the line was written over");
    const SMALL_RECT w = sim_window();
    const COORD c = sim_cursor();
    const long long width = sim_buffer_width();
    const long long len = static_cast<long long>(run.m.text.size());
    long long rows = w.Bottom - w.Top + 1;
    if (run.view_rows < rows) rows = run.view_rows;
    if (sim_buffer_height() - w.Top < rows) rows = sim_buffer_height() - w.Top;
    if (c.Y - w.Top + 1 + len / width + 2 > rows) run.checkable = false;
    // The line entry follows the player's steps at the next key.
    if (!run.checkable || !run.key_after_player) return;
    if (c.X < w.Left || c.X > w.Right || c.Y < w.Top || c.Y > w.Bottom)
        fail("the cursor is out of the window");
    const long long cells = width * sim_buffer_height();
    long long at = c.Y * width + c.X;
    for (long long i = run.m.pos; i < len; i++, at++) {
        if (at >= cells) fail("the line runs past the buffer's end");
        if (sim_char_at(static_cast<int>(at % width), static_cast<int>(at / width)) !=
            run.m.text[static_cast<size_t>(i)])
            fail("a cell from the cursor on does not show its byte");
    }
    for (; at < cells; at++)
        if (sim_char_at(static_cast<int>(at % width), static_cast<int>(at / width)) != ' ')
            fail("something follows the line");
    if (sim_player_screen().front().size() == static_cast<size_t>(width)) {
        // A line whose start has been above the window may be cut, and a
        // key that needs the cut part writes it whole beside the console's
        // own copy; Windows Terminal may show again what the console lost
        // of it.
        player_line_limits limits;
        limits.from = run.start_left_window ? run.m.pos : 0;
        limits.repeats = run.repeats_allowed || run.start_left_window;
        limits.after_end = run.terminal_kept_more ||
                           (run.start_left_window && sim_current_host() == sim_host::pseudo_console);
        const std::string problem = player_line_problem(
            run.m.text, run.m.pos, limits, [](char ch) { return static_cast<unsigned char>(ch) > 32; });
        if (!problem.empty()) fail(("the player's screen: " + problem).c_str());
    }
}

// Where the console has the line's start: above the window's first cell.
void note_line_start() {
    const SMALL_RECT w = sim_window();
    const COORD c = sim_cursor();
    const long long from_window = static_cast<long long>(c.Y - w.Top) * sim_buffer_width() + c.X;
    if (from_window < run.m.pos) run.start_left_window = true;
}

// Hands over the next key, after whatever the player does before it.
void on_sleep() {
    check_screen();
    note_line_start();
    while (run.next < run.keys.size()) {
        const fuzz_key& k = run.keys[run.next++];
        if (tracing()) {
            print_screen();
            if (k.player == player_resizes) std::fprintf(stderr, "resize to %dx%d\n", k.columns, k.rows);
            if (k.player == player_scrolls) std::fprintf(stderr, "scroll by %d\n", k.rows);
            if (k.player == player_none) std::fprintf(stderr, "key %d\n", k.code);
        }
        if (k.player != player_none) {
            if (run.key_after_player) {
                run.cursor_before = sim_cursor();
                run.width_before = sim_buffer_width();
                run.height_before = sim_buffer_height();
            }
            const COORD cursor = sim_cursor();
            const int width = sim_buffer_width();
            const int height = sim_buffer_height();
            const bool scrollback = sim_terminal_top() > 0;
            if (k.player == player_resizes) sim_player_resizes(k.columns, k.rows);
            if (k.player == player_scrolls) sim_player_scrolls(k.rows);
            // Windows Terminal laid out again at another width with rows in
            // its scrollback, before or after: its copy may stand lower in its
            // window than the console's, and show what the console lost.
            if (sim_current_host() == sim_host::pseudo_console && sim_buffer_width() != width &&
                (scrollback || sim_terminal_top() > 0))
                run.repeats_allowed = run.terminal_kept_more = true;
            if (sim_buffer_width() != width || sim_buffer_height() != height || sim_cursor().X != cursor.X ||
                sim_cursor().Y != cursor.Y)
                run.view_again = true;
            run.key_after_player = false;
            continue;
        }
        if (run.view_again) {
            run.view_rows = sim_window().Bottom - sim_window().Top + 1;
            // The line entry sees only where the player's steps since the last
            // key left the buffer and the cursor. Back where they were, the
            // console may still have lost text on the way (a pseudo console
            // drops the rows that do not fit a small window).
            if (sim_buffer_width() == run.width_before && sim_buffer_height() == run.height_before &&
                sim_cursor().X == run.cursor_before.X && sim_cursor().Y == run.cursor_before.Y)
                run.checkable = false;
        }
        if (!run.key_after_player) {
            // The console may have left the cursor off its character (Windows
            // 10's, after laying its text out again: its own copy then shows
            // beside the line written again; or on other text, past the line's
            // end, as a console one row high puts it on the row's last cell:
            // the line entry's positions no longer hold, and only the line
            // returned is checked), or the line's start above the window.
            const line_in_console held = console_holds_the_line(run.m.text, run.m.pos);
            if (!above_kept_apart()) run.above_moved = true;
            if (held == line_in_console::before_differs) run.repeats_allowed = true;
            if (held == line_in_console::after_differs) run.checkable = false;
            note_line_start();
        }
        run.view_again = false;
        const size_t notified = sim_notifications().size();
        for (const INPUT_RECORD& r : k.records) sim_push_input(r);
        if (k.console_key >= 0) check_notification(notified, k.console_key);
        if (k.code >= 0) run.key_after_player = true;
        if (k.code >= 0 && k.code != 10 && k.code != 13) apply(run.m, k.code, sim_buffer_width());
        return;
    }
    if (!run.ended) {
        run.ended = true;
        INPUT_RECORD enter_down = key_record(true, VK_RETURN, 0x1C, 13, 0);
        sim_push_input(enter_down);
        return;
    }
    fail("the line entry kept polling after Enter");
}

sim_host host_of(uint8_t byte) {
    static const char* pinned = std::getenv("LINE_ENTRY_FUZZ_HOST");
    if (pinned != nullptr)
        for (sim_host host : sim_all_hosts)
            if (std::strcmp(pinned, sim_host_name(host)) == 0) return host;
    return sim_all_hosts[byte % 4];
}

// Raw records and notifications through the key source alone.
void raw_stage(const uint8_t* data, size_t ops) {
    for (size_t i = 0; i < ops; i++) {
        const uint8_t* op = data + i * 4;
        INPUT_RECORD r;
        std::memset(&r, 0, sizeof r);
        switch (op[0] % 7) {
        case 6: {  // a key the console handles itself
            const int kind = op[1] % console_key_kinds;
            std::vector<INPUT_RECORD> records;
            press_console_key(records, kind);
            const size_t notified = sim_notifications().size();
            for (const INPUT_RECORD& record : records) sim_push_input(record);
            check_notification(notified, kind);
            continue;
        }
        case 0:
            r.EventType = MOUSE_EVENT;
            break;
        case 1:
            r.EventType = FOCUS_EVENT;
            break;
        case 2:
            r.EventType = static_cast<WORD>(op[1] % 2 ? MENU_EVENT : WINDOW_BUFFER_SIZE_EVENT);
            break;
        case 3:
            console_control_handler(op[1] % 7);
            continue;
        default:
            r = key_record(op[0] & 0x80, static_cast<WORD>(op[1]), static_cast<WORD>(op[2] & 0x7F), op[3],
                           static_cast<DWORD>(((op[0] >> 2) & 0x1F) | ((op[2] & 0x80) ? ENHANCED_KEY : 0)),
                           static_cast<WORD>(op[0] & 0x3));
        }
        sim_push_input(r);
        if (i % 16 == 15) collect_key_events();
    }
    // An Alt key-up completes any composition the records left pending, so
    // that it cannot leak into the keys of the line entry; on Windows'
    // consoles a key-down resumes output that a Pause among the records
    // suspended, and is not queued.
    sim_push_input(key_record(false, VK_MENU, 0x38, 0, 0));
    if (sim_output_suspended()) sim_push_input(key_record(true, 'A', 0x1E, 'a', 0));
    int taken = 0;
    for (;;) {
        key_string k = take_key();
        if (k.length == 0) break;
        if (k.length == 2 && k.bytes[0] != 255) fail("a two-byte key string without 255");
        if (++taken > key_queue_slots - 1) fail("more codes than the queue holds");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    sim_use_host(host_of(data[0]));
    int width = 1 + data[0] % 100;
    int height = 1 + data[1] % 40;
    int window = 1 + data[2] % height;
    sim_reset(width, height, window);
    height = sim_buffer_height();  // the pseudo console's buffer is its window
    // Virtual terminal processing in the output mode, as a player's console
    // may have it: today's Windows console then snaps the window to the
    // cursor on a key press.
    if (data[1] & 0x80) SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), 0x7);
    int top = height - window > 0 ? data[3] % (height - window + 1) : 0;
    sim_set_window(top, top + window - 1);
    int start = data[4] % (width * window);
    // The text above the line: every cell before the start cell.
    const int start_cell = top * width + start;
    for (int at = 0; at < start_cell; at++)
        sim_put_text(at % width, at / width, std::string(1, static_cast<char>(1 + at % 31)));
    sim_set_cursor(start % width, top + start / width);
    console_output_reset();
    // The key source registers its exit routine once per process; a reset for
    // every input would register it again each time, so later inputs only
    // empty the queue (the raw stage ends any Alt composition). Its control
    // handler stays installed as in a process; the console's reset forgot it
    // and gets it again, after a handler of the fuzzer's own that counts what
    // it passes on.
    notifications_passed_on = 0;
    SetConsoleCtrlHandler(handler_before_the_launchers, TRUE);
    static bool first_input = true;
    if (first_input)
        key_source_reset();
    else
        SetConsoleCtrlHandler(console_control_handler, TRUE);
    first_input = false;
    while (take_key().length != 0) {
    }
    data += 5;
    size -= 5;

    // The first byte of the rest splits it between the two stages.
    size_t ops = size / 4;
    size_t raw_ops = ops ? (data[0] % (ops + 1)) : 0;
    raw_stage(data, raw_ops);

    run = run_state();
    for (size_t i = raw_ops; i < ops; i++) run.keys.push_back(make_key(data + i * 4));
    run.above = text_above();
    run.checkable = true;
    run.view_rows = window;
    sim_on_sleep(on_sleep);
    console_line line = read_console_line("", 0);
    if (line.length != static_cast<int>(run.m.text.size()) ||
        std::memcmp(line.text, run.m.text.data(), run.m.text.size()) != 0)
        fail("the returned line differs from the model");
    std::free(line.text);
    // Every notification raised (also by raw records that a console took as
    // Ctrl+C or Ctrl+Break) was passed on by the launcher's handler to the
    // default handling.
    const std::vector<sim_notification> notified = sim_notifications();
    for (const sim_notification& n : notified)
        if (n.outcome != sim_outcome::default_handling) fail("a notification was not passed on");
    if (notifications_passed_on != static_cast<int>(notified.size()))
        fail("a notification did not pass the launcher's handler");
    return 0;
}
