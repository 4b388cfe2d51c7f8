// e2e_driver: runs one end-to-end case against a program in the console that
// this driver itself runs in (Wine's console inside a tmux pane, Wine's
// windowed console, or a real Windows console).
//
//   e2e_driver.exe <script file> <result file> [--host]
//
// With --host (the windowed tier) the keyboard, the mouse and pictures of
// the window come from the Linux side, asked for through request files (see
// "the host side" below); a picture of the window is taken at the first
// failure and at the end.
//
// The script is a list of commands, one per line; blank lines and lines
// starting with '#' are skipped. A command's last argument may be "the rest
// of the line" (marked ... below): it starts after exactly one blank, so
// leading blanks of the text count. Other arguments are words separated by
// blanks; a word may be written in double quotes to hold blanks.
//
//   start <exe> <cwd> [stdout=<file>|stdout=closed|stdout=none]
//         [stdin=<file>|stdin=pipe|stdin=pipe:...|stdin=none]
//                              start the target in this console; stdin=pipe
//                              is a pipe that stays open and empty, pipe:...
//                              one that holds the bytes (escapes as in
//                              expect_bytes) and is then closed;
//                              stdout=closed is a pipe whose reading end is
//                              already closed, so every write fails; none
//                              hands the target no handle at all (NULL)
//   keys ...                   type keys, notation in parse_keys below
//   focus                      a focus-gained and a focus-lost event
//   mouse                      a mouse move and a left button click
//   ctrl_c                     Ctrl+C typed as key records
//   print_lines <n>            write n numbered lines to the console ourselves
//   sleep <ms>
//   wait_text <ms> ...         until the text is somewhere in the window
//   expect_row <row> ...       the row equals the text, trailing blanks
//                              ignored; a row is a window row (1-based), or
//                              b<n>, buffer row n (1-based)
//   wait_row <ms> <row> ...    until the row equals the text
//   expect_cursor <col> <row>  cursor cell, 1-based column, row as above
//   wait_cursor <ms> <col> <row>  until the cursor is on that cell
//   expect_window <cols> <rows> [<top>]  the window's size in cells, and
//                              the buffer row (1-based) of its top row
//   wait_window <ms> <cols> <rows> [<top>]  until the window is so
//   host ...                   ask the host side for an action: key <keys>,
//                              type <text>, click <x> <y>, drag <x> <y> <x2>
//                              <y2>, wheel <notches>, sleep <ms> (see
//                              scripts/e2e_window.sh)
//   picture <name>             a picture of the console window (host side)
//   close_window               click the window's close button (host side);
//                              the driver ends with the console
//   resize_window <dx> <dy>    drag the window's sizing corner by pixels
//   ctrl_c_trials <n> <exe> <cwd> <file>  start the target n times and end
//                              each with Ctrl+C typed on the keyboard; counts
//                              to the file
//   break_event                GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT);
//                              writes whether the console took it
//   title ...                  the console window's title
//   expect_cursor_visible <0|1>
//   capture_row <row>          remember the row's text as $ROW for later texts
//   save_row <row> <file>      write the row's text to a file
//   wait_exit <ms> <codes>     the target ends within ms with one of the exit
//                              codes, written a|b|c, hex with 0x, else
//                              decimal; "any" takes every code
//   expect_running <ms>        the target is still running after ms
//   expect_running_or_exit <ms> <code>  still running after ms, or ended
//                              with that code
//   kill                       terminate the target
//   wait_file <ms> <file> ...  until the file has a line containing the text
//   expect_file <file> ...     the file has a line containing the text now
//   expect_no_line <file> ...  the file has no line containing the text
//   expect_no_file <file>
//   expect_bytes <file> ...    the file holds exactly these bytes; the text
//                              takes \r \n \t \\ and \xHH escapes
//   write_file <file> ...      write the bytes (escapes as in expect_bytes)
//   append_file <file> <n> ... append the bytes n times
//   delete_file <file>
//   screen                     dump the window and cursor to the result file
//   echo_latency <n> <file>    type n characters one by one, timing each from
//                              its records to its echo; median and largest ms
//                              to the file
//   time_to_text <n> <exe> <file> ...  n times: clear the screen, start exe
//                              in the current folder on this console, time
//                              from just before its CreateProcess until the
//                              text is in the window, terminate it; median
//                              and largest ms appended to the file as a line
//
// The result file gets one line per command ("ok ..." or "FAIL ... : why"),
// a screen dump after each failure, and a last line "done failures=N". The
// exit status is the number of failures.
//
// The driver never reads console input itself: every record it writes with
// WriteConsoleInputA is left for the target. Ctrl+C reaches every process of
// the console, so the driver ignores it with its own control handler.
#include <windows.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

static HANDLE con_in;   // CONIN$, inheritable, handed to the target as stdin
static HANDLE con_out;  // CONOUT$, inheritable, the target's stdout and stderr
static FILE* result;
static int failures;
static PROCESS_INFORMATION target;       // hProcess is 0 while no target was started
static LARGE_INTEGER target_created_at;  // performance counter just before CreateProcessA
static std::string captured_row;         // $ROW

// ---------------------------------------------------------------- results

static bool host_side;  // the windowed tier: see "the host side" below
static bool host_picture(const std::string& name, std::string& why);

static void report(bool ok, const std::string& command, const std::string& why)
{
    if (ok)
        fprintf(result, "ok %s\n", command.c_str());
    else
        fprintf(result, "FAIL %s : %s\n", command.c_str(), why.c_str());
    fflush(result);
    if (ok)
        return;
    // The window as it was at the first failure.
    static bool pictured;
    if (failures++ == 0 && host_side && !pictured) {
        pictured = true;
        std::string ignored;
        host_picture("failure", ignored);
    }
}

// ---------------------------------------------------------------- screen

struct window_view {
    int width, height;           // buffer columns, window rows
    int buffer_height;           // buffer rows
    int top;                     // buffer row of window row 1
    int window_width;            // window columns (less than width once the window is narrower)
    int cursor_col, cursor_row;  // 1-based, row relative to the window
    int cursor_y;                // buffer row of the cursor
    bool ok;
};

static window_view read_view()
{
    window_view v = {80, 25, 25, 0, 80, 0, 0, 0, false};
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(con_out, &info))
        return v;
    v.width = info.dwSize.X;
    v.height = info.srWindow.Bottom - info.srWindow.Top + 1;
    v.buffer_height = info.dwSize.Y;
    v.top = info.srWindow.Top;
    v.window_width = info.srWindow.Right - info.srWindow.Left + 1;
    v.cursor_col = info.dwCursorPosition.X + 1;
    v.cursor_row = info.dwCursorPosition.Y - info.srWindow.Top + 1;
    v.cursor_y = info.dwCursorPosition.Y;
    v.ok = true;
    return v;
}

// A row as scripts write it: a window row, 1-based from the window's top, or
// "b" and a buffer row, 1-based from the buffer's top, for checks that must
// not depend on where the window stands. Gives the 0-based buffer row, or -1.
static int buffer_row_of(const window_view& v, const std::string& word)
{
    int row = atoi(word.c_str() + (word.compare(0, 1, "b") == 0 ? 1 : 0));
    if (word.compare(0, 1, "b") == 0)
        return row >= 1 && row <= v.buffer_height ? row - 1 : -1;
    return row >= 1 && row <= v.height ? v.top + row - 1 : -1;
}

// The text of a buffer row (0-based), trailing blanks removed.
static std::string read_buffer_row(const window_view& v, int y)
{
    std::vector<char> cells(v.width + 1, 0);
    COORD at = {0, (SHORT)y};
    DWORD got = 0;
    if (y < 0 || y >= v.buffer_height ||
        !ReadConsoleOutputCharacterA(con_out, cells.data(), v.width, at, &got))
        return "";
    std::string text(cells.data(), got);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The text of a window row (1-based), trailing blanks removed.
static std::string read_row(const window_view& v, int row)
{
    if (row < 1 || row > v.height)
        return "";
    return read_buffer_row(v, v.top + row - 1);
}

// The text of a row written as scripts write it (see buffer_row_of).
static std::string row_text(const std::string& row)
{
    window_view v = read_view();
    return read_buffer_row(v, buffer_row_of(v, row));
}

static void dump_screen()
{
    window_view v = read_view();
    fprintf(result, "  screen %dx%d top=%d cursor=%d,%d (buffer %dx%d, window %d columns)\n",
            v.width, v.height, v.top, v.cursor_col, v.cursor_row, v.width, v.buffer_height,
            v.window_width);
    for (int row = 1; row <= v.height; row++)
        fprintf(result, "  %2d|%s\n", row, read_row(v, row).c_str());
    fflush(result);
}

static bool window_has_text(const std::string& text)
{
    window_view v = read_view();
    for (int row = 1; row <= v.height; row++)
        if (read_row(v, row).find(text) != std::string::npos)
            return true;
    return false;
}

// ---------------------------------------------------------------- input records

static void write_records(const std::vector<INPUT_RECORD>& records)
{
    DWORD written = 0;
    size_t done = 0;
    // Written in slices: a single huge write is more than a console needs to
    // accept in one call, and the burst case must not depend on it.
    while (done < records.size()) {
        DWORD n = (DWORD)std::min<size_t>(records.size() - done, 64);
        if (!WriteConsoleInputA(con_in, &records[done], n, &written) || written == 0)
            break;
        done += written;
    }
}

static INPUT_RECORD key_record(bool down, WORD vk, WORD scan, char ch, DWORD state)
{
    INPUT_RECORD r;
    memset(&r, 0, sizeof r);
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.wVirtualScanCode = scan;
    r.Event.KeyEvent.uChar.AsciiChar = ch;
    r.Event.KeyEvent.dwControlKeyState = state;
    return r;
}

// A US keyboard, as a PC reports it: virtual key, scan code, and whether Shift
// is needed, for the printable characters 32..126.
struct us_key {
    WORD vk, scan;
    bool shift;
};

static bool us_layout(char c, us_key& key)
{
    // clang-format off
    static const char plain[] = "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./";
    static const char shifted[] = "!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>?";
    // Scan codes of the keys in the order of the two strings above.
    static const WORD scans[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                 0x18, 0x19, 0x1A, 0x1B, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23,
                                 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2B, 0x2C, 0x2D, 0x2E,
                                 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35};
    static const char oem_chars[] = ";=,-./`[\\]'";
    static const WORD oem_vks[] = {VK_OEM_1, VK_OEM_PLUS, VK_OEM_COMMA, VK_OEM_MINUS,
                                   VK_OEM_PERIOD, VK_OEM_2, VK_OEM_3, VK_OEM_4,
                                   VK_OEM_5, VK_OEM_6, VK_OEM_7};
    // clang-format on
    if (c == ' ') {
        key = {VK_SPACE, 0x39, false};
        return true;
    }
    const char* at = strchr(plain, c);
    key.shift = false;
    if (!at || !c) {
        at = strchr(shifted, c);
        if (!at || !c)
            return false;
        key.shift = true;
    }
    int index = (int)(at - (key.shift ? shifted : plain));
    char base = plain[index];
    key.scan = scans[index];
    if (base >= 'a' && base <= 'z')
        key.vk = (WORD)(base - 'a' + 'A');
    else if (base >= '0' && base <= '9')
        key.vk = (WORD)base;
    else
        key.vk = oem_vks[strchr(oem_chars, base) - oem_chars];
    return true;
}

// A printable character typed on the US keyboard: Shift around it when needed.
static void type_char(std::vector<INPUT_RECORD>& out, char c)
{
    us_key key;
    if (!us_layout(c, key))
        return;
    DWORD state = key.shift ? SHIFT_PRESSED : 0;
    if (key.shift)
        out.push_back(key_record(true, VK_SHIFT, 0x2A, 0, SHIFT_PRESSED));
    out.push_back(key_record(true, key.vk, key.scan, c, state));
    out.push_back(key_record(false, key.vk, key.scan, c, state));
    if (key.shift)
        out.push_back(key_record(false, VK_SHIFT, 0x2A, 0, 0));
}

// Keys that have a name in the notation: virtual key, scan code, the
// character they give alone, and whether they are grey (ENHANCED_KEY) keys.
struct named_key {
    const char* name;
    WORD vk, scan;
    char ch;
    bool enhanced;
};

// clang-format off
static const named_key named_keys[] = {
    {"enter", VK_RETURN, 0x1C, 13, false},  {"esc", VK_ESCAPE, 0x01, 27, false},
    {"tab", VK_TAB, 0x0F, 9, false},        {"bs", VK_BACK, 0x0E, 8, false},
    {"space", VK_SPACE, 0x39, ' ', false},  {"lt", VK_OEM_COMMA, 0x33, '<', false},
    {"home", VK_HOME, 0x47, 0, true},       {"end", VK_END, 0x4F, 0, true},
    {"left", VK_LEFT, 0x4B, 0, true},       {"right", VK_RIGHT, 0x4D, 0, true},
    {"up", VK_UP, 0x48, 0, true},           {"down", VK_DOWN, 0x50, 0, true},
    {"del", VK_DELETE, 0x53, 0, true},      {"ins", VK_INSERT, 0x52, 0, true},
    {"pgup", VK_PRIOR, 0x49, 0, true},      {"pgdn", VK_NEXT, 0x51, 0, true},
    {"f1", VK_F1, 0x3B, 0, false},          {"f2", VK_F2, 0x3C, 0, false},
    {"f3", VK_F3, 0x3D, 0, false},          {"f4", VK_F4, 0x3E, 0, false},
    {"f5", VK_F5, 0x3F, 0, false},          {"f6", VK_F6, 0x40, 0, false},
    {"f7", VK_F7, 0x41, 0, false},          {"f8", VK_F8, 0x42, 0, false},
    {"f9", VK_F9, 0x43, 0, false},          {"f10", VK_F10, 0x44, 0, false},
    {"f11", VK_F11, 0x57, 0, false},        {"f12", VK_F12, 0x58, 0, false},
    // The keypad with NumLock off: the same scan codes as the grey keys,
    // without ENHANCED_KEY.
    {"kphome", VK_HOME, 0x47, 0, false},    {"kpleft", VK_LEFT, 0x4B, 0, false},
    {"kpright", VK_RIGHT, 0x4D, 0, false},  {"kpend", VK_END, 0x4F, 0, false},
    {"kpdel", VK_DELETE, 0x53, 0, false},
    // Pause/Break: with Ctrl it is reported as VK_CANCEL, a grey key.
    {"break", VK_CANCEL, 0x46, 0, true},
};
// clang-format on

// Scan codes of keypad 0..9 (NumLock on: VK_NUMPAD0..9).
static const WORD keypad_scans[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

static const named_key* find_named(const std::string& name)
{
    for (const named_key& k : named_keys)
        if (name == k.name)
            return &k;
    return nullptr;
}

// <alt+kp6+kp5>: Alt held while keypad digits are pressed and released; the
// Alt key-up carries the composed character, as Windows reports it. Keypad
// key-downs under Alt carry no character.
static bool alt_compose(std::vector<INPUT_RECORD>& out, const std::string& notation)
{
    const DWORD alt = LEFT_ALT_PRESSED | NUMLOCK_ON;
    std::vector<int> digits;
    size_t at = 4;  // after "alt+"
    while (at < notation.size()) {
        if (notation.compare(at, 2, "kp") != 0 || at + 2 >= notation.size() ||
            notation[at + 2] < '0' || notation[at + 2] > '9')
            return false;
        digits.push_back(notation[at + 2] - '0');
        at += 3;
        if (at < notation.size() && notation[at] == '+')
            at++;
    }
    unsigned number = 0;
    out.push_back(key_record(true, VK_MENU, 0x38, 0, alt));
    for (int d : digits) {
        number = number * 10 + d;
        out.push_back(key_record(true, (WORD)(VK_NUMPAD0 + d), keypad_scans[d], 0, alt));
        out.push_back(key_record(false, (WORD)(VK_NUMPAD0 + d), keypad_scans[d], 0, alt));
    }
    out.push_back(key_record(false, VK_MENU, 0x38, (char)(number % 256), NUMLOCK_ON));
    return true;
}

// <ctrl+x>, <shift+name>, <alt+x>: the modifier key down, the key, the
// modifier key up, with the character Windows gives for the combination.
static bool modified_key(std::vector<INPUT_RECORD>& out, const std::string& notation)
{
    size_t plus = notation.find('+');
    std::string mod = notation.substr(0, plus), rest = notation.substr(plus + 1);
    WORD mod_vk, mod_scan;
    DWORD state;
    if (mod == "ctrl") {
        mod_vk = VK_CONTROL, mod_scan = 0x1D, state = LEFT_CTRL_PRESSED;
    } else if (mod == "shift") {
        mod_vk = VK_SHIFT, mod_scan = 0x2A, state = SHIFT_PRESSED;
    } else if (mod == "alt") {
        mod_vk = VK_MENU, mod_scan = 0x38, state = LEFT_ALT_PRESSED;
    } else {
        return false;
    }
    WORD vk, scan;
    char ch;
    DWORD key_state = state;
    const named_key* named = find_named(rest);
    us_key key;
    if (named) {
        vk = named->vk, scan = named->scan, ch = named->ch;
        if (named->enhanced)
            key_state |= ENHANCED_KEY;
        if (mod == "shift" && vk == VK_TAB)
            ch = 9;
        if (mod == "ctrl" && vk == VK_RETURN)
            ch = 10;
        if (mod == "ctrl" && vk == VK_BACK)
            ch = 127;
    } else if (rest.size() == 1 && us_layout(rest[0], key)) {
        vk = key.vk, scan = key.scan, ch = rest[0];
        if (mod == "ctrl")
            ch = (char)(toupper((unsigned char)rest[0]) & 0x1F);  // Ctrl+A gives 1
    } else {
        return false;
    }
    out.push_back(key_record(true, mod_vk, mod_scan, 0, state));
    out.push_back(key_record(true, vk, scan, ch, key_state));
    out.push_back(key_record(false, vk, scan, ch, key_state));
    out.push_back(key_record(false, mod_vk, mod_scan, 0, 0));
    return true;
}

// Turns the key notation into records: printable characters stand for
// themselves (typed on a US keyboard), <name> is a named key (enter, esc, tab,
// bs, space, lt for '<', home, end, left, right, up, down, del, ins, pgup,
// pgdn, f1..f12, kphome, kpleft, kpright, kpend, kpdel), <kpN> a keypad digit
// with NumLock on, <alt+kpN+kpN..> an Alt composition, <ctrl+x>, <shift+x>,
// <alt+x> a key with one modifier, and <repeat N text> types text N times.
static bool parse_keys(const std::string& text, std::vector<INPUT_RECORD>& out)
{
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '<') {
            type_char(out, text[i]);
            continue;
        }
        size_t close = text.find('>', i);
        if (close == std::string::npos)
            return false;
        std::string notation = text.substr(i + 1, close - i - 1);
        i = close;
        const named_key* named = find_named(notation);
        if (named) {
            DWORD state = named->enhanced ? ENHANCED_KEY : 0;
            out.push_back(key_record(true, named->vk, named->scan, named->ch, state));
            out.push_back(key_record(false, named->vk, named->scan, named->ch, state));
        } else if (notation.size() == 3 && notation.compare(0, 2, "kp") == 0 &&
                   isdigit((unsigned char)notation[2])) {
            int d = notation[2] - '0';
            WORD vk = (WORD)(VK_NUMPAD0 + d);
            out.push_back(key_record(true, vk, keypad_scans[d], notation[2], NUMLOCK_ON));
            out.push_back(key_record(false, vk, keypad_scans[d], notation[2], NUMLOCK_ON));
        } else if (notation.compare(0, 6, "alt+kp") == 0) {
            if (!alt_compose(out, notation))
                return false;
        } else if (notation.compare(0, 7, "repeat ") == 0) {
            char* end = nullptr;
            long count = strtol(notation.c_str() + 7, &end, 10);
            std::string unit = (end && *end == ' ') ? std::string(end + 1) : "";
            for (long n = 0; n < count; n++)
                for (char c : unit)
                    type_char(out, c);
        } else if (notation.find('+') != std::string::npos) {
            if (!modified_key(out, notation))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

static void focus_events()
{
    std::vector<INPUT_RECORD> records(2);
    memset(records.data(), 0, sizeof(INPUT_RECORD) * 2);
    records[0].EventType = FOCUS_EVENT;
    records[0].Event.FocusEvent.bSetFocus = TRUE;
    records[1].EventType = FOCUS_EVENT;
    records[1].Event.FocusEvent.bSetFocus = FALSE;
    write_records(records);
}

static void mouse_events()
{
    std::vector<INPUT_RECORD> records(3);
    memset(records.data(), 0, sizeof(INPUT_RECORD) * 3);
    for (INPUT_RECORD& r : records) {
        r.EventType = MOUSE_EVENT;
        r.Event.MouseEvent.dwMousePosition = {5, 3};
    }
    records[0].Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
    records[1].Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    records[2].Event.MouseEvent.dwButtonState = 0;
    write_records(records);
}

// ---------------------------------------------------------------- the host side

// In the windowed tier the keyboard, the mouse and the pictures belong to the
// Linux side: xdotool types real key events and clicks through the X server,
// ImageMagick takes pictures of the display. The driver never makes such
// events itself there; it asks for one with a request file next to the result
// file, host-<n>.req, holding one line, and waits for the runner's answer,
// host-<n>.done, whose first line is "ok" or "fail <why>". Enabled by the
// --host argument; without it every host action fails.
static std::string host_folder;  // the result file's folder, ending with a backslash
static int host_requests;
static const DWORD host_limit_ms = 30000;

static bool read_file(const std::string& path, std::string& bytes);

static bool host_action(const std::string& action, std::string& why)
{
    if (!host_side) {
        why = "no host side (the driver runs without --host)";
        return false;
    }
    std::string base = host_folder + "host-" + std::to_string(++host_requests);
    FILE* f = fopen((base + ".tmp").c_str(), "wb");
    if (!f) {
        why = "cannot write " + base + ".tmp";
        return false;
    }
    fprintf(f, "%s\n", action.c_str());
    fclose(f);
    // Renamed into place, so that the runner never reads half a request.
    if (!MoveFileA((base + ".tmp").c_str(), (base + ".req").c_str())) {
        why = "cannot write " + base + ".req";
        return false;
    }
    std::string answer;
    DWORD start = GetTickCount();
    while (!read_file(base + ".done", answer)) {
        if (GetTickCount() - start > host_limit_ms) {
            why = "no answer from the host side to [" + action + "]";
            return false;
        }
        Sleep(5);
    }
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    if (answer == "ok")
        return true;
    why = "host side: " + answer;
    return false;
}

// A picture of the console window, frame and all; its place on the display
// is the window's place on the desktop, which stands at the display's origin.
static bool host_picture(const std::string& name, std::string& why)
{
    HWND window = GetConsoleWindow();
    RECT r;
    if (!window || !GetWindowRect(window, &r)) {
        why = "no console window";
        return false;
    }
    char geometry[80];
    snprintf(geometry, sizeof geometry, " %ld %ld %ld %ld", (long)r.left, (long)r.top,
             (long)(r.right - r.left), (long)(r.bottom - r.top));
    return host_action("picture " + name + geometry, why);
}

// A point of one part of the console window's frame, found by asking the
// window what lies under each point near its edge, as the system asks it when
// the mouse moves there: for HTCLOSE (the close button) the centre of the
// points that answer so, for HTBOTTOMRIGHT (the sizing corner, an L along
// both edges, whose centre lies off it) the one nearest the corner.
static bool frame_point(LRESULT part, POINT& p)
{
    HWND window = GetConsoleWindow();
    RECT r;
    if (!window || !GetWindowRect(window, &r))
        return false;
    if (part == HTBOTTOMRIGHT) {
        for (int d = 1; d < 24; d++) {
            if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(r.right - d, r.bottom - d)) ==
                part) {
                p.x = r.right - d, p.y = r.bottom - d;
                return true;
            }
        }
        return false;
    }
    long sum_x = 0, sum_y = 0, count = 0;
    for (int y = r.top; y < r.top + 40; y++) {
        for (int x = r.right - 120; x < r.right; x++) {
            if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == part)
                sum_x += x, sum_y += y, count++;
        }
    }
    if (count == 0)
        return false;
    p.x = sum_x / count, p.y = sum_y / count;
    return true;
}

// Drags the window's sizing corner by dx, dy pixels with the mouse, then
// waits until the console has taken the new window size.
static bool resize_window(int dx, int dy, std::string& why)
{
    window_view before = read_view();
    POINT corner;
    if (!frame_point(HTBOTTOMRIGHT, corner)) {
        why = "no sizing corner found";
        return false;
    }
    char action[96];
    snprintf(action, sizeof action, "drag %ld %ld %ld %ld", (long)corner.x, (long)corner.y,
             (long)(corner.x + dx), (long)(corner.y + dy));
    if (!host_action(action, why))
        return false;
    DWORD start = GetTickCount();
    window_view now = read_view();
    while (now.window_width == before.window_width && now.height == before.height) {
        if (GetTickCount() - start > 3000) {
            why = "the window kept its size";
            return false;
        }
        Sleep(20);
        now = read_view();
    }
    Sleep(200);  // the last steps of the drag
    now = read_view();
    fprintf(result, "  window now %d columns x %d rows, top row %d; buffer %d x %d\n",
            now.window_width, now.height, now.top + 1, now.width, now.buffer_height);
    return true;
}

// Clicks the window's close button, as a player does. The console then
// notifies every process attached to it, this driver included, and ends
// them: nothing after this command runs, so it writes its line first.
static bool close_window(std::string& why)
{
    POINT button;
    if (!frame_point(HTCLOSE, button)) {
        why = "no close button found";
        return false;
    }
    fprintf(result, "ok close_window (clicking %ld,%ld)\n", (long)button.x, (long)button.y);
    fflush(result);
    char action[64];
    snprintf(action, sizeof action, "click %ld %ld", (long)button.x, (long)button.y);
    return host_action(action, why);
}

// ---------------------------------------------------------------- target

static std::string unescape(const std::string& text);

static HANDLE open_inheritable(const char* path, DWORD access, DWORD creation)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, creation,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the target with the given standard handles; the console is ours,
// so the target shares it.
static bool start_target(const std::string& exe, const std::string& cwd,
                         const std::string& stdout_file, const std::string& stdin_spec,
                         std::string& why)
{
    HANDLE child_in = con_in, child_out = con_out;
    HANDLE pipe_write = nullptr;
    if (stdout_file == "none") {
        child_out = nullptr;
    } else if (stdout_file == "closed") {
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        HANDLE pipe_read = nullptr;
        if (!CreatePipe(&pipe_read, &child_out, &sa, 0)) {
            why = "cannot create a pipe";
            return false;
        }
        CloseHandle(pipe_read);
    } else if (!stdout_file.empty()) {
        child_out = open_inheritable(stdout_file.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
        if (child_out == INVALID_HANDLE_VALUE) {
            why = "cannot create " + stdout_file;
            return false;
        }
    }
    if (stdin_spec == "none") {
        child_in = nullptr;
    } else if (stdin_spec.compare(0, 4, "pipe") == 0) {
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        if (!CreatePipe(&child_in, &pipe_write, &sa, 0)) {
            why = "cannot create a pipe";
            return false;
        }
        SetHandleInformation(pipe_write, HANDLE_FLAG_INHERIT, 0);
        // "pipe:<bytes>": the bytes are in the pipe and its write end is
        // closed, so the target reads them and then the end of the input.
        // Plain "pipe": the write end stays open and silent for good.
        if (stdin_spec.size() > 4) {
            std::string bytes = unescape(stdin_spec.substr(5));
            DWORD written = 0;
            WriteFile(pipe_write, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
            CloseHandle(pipe_write);
            pipe_write = nullptr;
        }
    } else if (!stdin_spec.empty()) {
        child_in = open_inheritable(stdin_spec.c_str(), GENERIC_READ, OPEN_EXISTING);
        if (child_in == INVALID_HANDLE_VALUE) {
            why = "cannot open " + stdin_spec;
            return false;
        }
    }
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in;
    si.hStdOutput = child_out;
    si.hStdError = con_out;
    std::string command = "\"" + exe + "\"";
    std::vector<char> command_line(command.begin(), command.end());
    command_line.push_back(0);
    QueryPerformanceCounter(&target_created_at);
    BOOL ok = CreateProcessA(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             cwd.c_str(), &si, &target);
    DWORD error = GetLastError();
    if (child_out != con_out && child_out)
        CloseHandle(child_out);
    if (child_in != con_in && child_in)
        CloseHandle(child_in);
    (void)pipe_write;  // a silent pipe stays open until the driver ends
    if (!ok) {
        why = "CreateProcess failed, error " + std::to_string(error);
        memset(&target, 0, sizeof target);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- files

static bool read_file(const std::string& path, std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char chunk[4096];
    size_t n;
    bytes.clear();
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    fclose(f);
    return true;
}

static bool file_has_line(const std::string& path, const std::string& text)
{
    std::string bytes;
    if (!read_file(path, bytes))
        return false;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        if (bytes.substr(start, end - start).find(text) != std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

static std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < text.size()) {
            out += (char)strtol(text.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        } else
            out += c;
    }
    return out;
}

static std::string printable(const std::string& bytes)
{
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 32 || c > 126) {
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += (char)c;
    }
    return out;
}

// ---------------------------------------------------------------- script

// Splits off the next word (or quoted word) of a line.
static std::string next_word(const std::string& line, size_t& at)
{
    while (at < line.size() && line[at] == ' ')
        at++;
    std::string word;
    if (at < line.size() && line[at] == '"') {
        size_t close = line.find('"', at + 1);
        if (close == std::string::npos)
            close = line.size();
        word = line.substr(at + 1, close - at - 1);
        at = close + 1;
        return word;
    }
    while (at < line.size() && line[at] != ' ')
        word += line[at++];
    return word;
}

// The rest of the line after one separating blank, with $ROW replaced.
static std::string rest_of_line(const std::string& line, size_t at)
{
    std::string rest = at + 1 <= line.size() ? line.substr(std::min(at + 1, line.size())) : "";
    size_t var;
    while ((var = rest.find("$ROW")) != std::string::npos)
        rest.replace(var, 4, captured_row);
    return rest;
}

// "any", or one or more codes separated by '|' (hex with 0x, else decimal).
static bool exit_code_matches(DWORD code, const std::string& want)
{
    if (want == "any")
        return true;
    size_t start = 0;
    while (start <= want.size()) {
        size_t bar = want.find('|', start);
        if (bar == std::string::npos)
            bar = want.size();
        if (code == (DWORD)strtoul(want.substr(start, bar - start).c_str(), nullptr, 0))
            return true;
        start = bar + 1;
    }
    return false;
}

static bool wait_until(int ms, bool (*test)(void*), void* arg)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (test(arg))
            return true;
        if ((int)(GetTickCount() - start) >= ms)
            return false;
        Sleep(20);
    }
}

// Writes the median and the largest of the times (ms) to the file as one
// line, "median (largest x)"; mode "w" replaces the file, "a" appends.
static bool write_times(std::vector<double> times, const std::string& file, const char* mode,
                        std::string& why)
{
    if (times.empty())
        return true;
    std::sort(times.begin(), times.end());
    double median = times.size() % 2 ? times[times.size() / 2]
                                     : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    FILE* f = fopen(file.c_str(), mode);
    if (!f) {
        why = "cannot write " + file;
        return false;
    }
    fprintf(f, "%.1f (largest %.1f)\n", median, times.back());
    fclose(f);
    return true;
}

// Types n characters one at a time and times each from its key records to
// its echo in the cell under the cursor; writes the median and the largest
// time in milliseconds to the file. The pauses between keys vary, so that the
// keys fall at different points of the target's polling.
static bool echo_latency(int n, const std::string& file, std::string& why)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < n; i++) {
        window_view v = read_view();
        COORD at = {(SHORT)(v.cursor_col - 1), (SHORT)(v.top + v.cursor_row - 1)};
        char c = (char)('a' + i % 26);
        std::vector<INPUT_RECORD> records;
        type_char(records, c);
        LARGE_INTEGER start, now;
        QueryPerformanceCounter(&start);
        write_records(records);
        for (;;) {
            char cell = 0;
            DWORD got = 0;
            ReadConsoleOutputCharacterA(con_out, &cell, 1, at, &got);
            QueryPerformanceCounter(&now);
            if (got == 1 && cell == c)
                break;
            if (now.QuadPart - start.QuadPart > frequency.QuadPart) {
                why = "no echo within a second";
                return false;
            }
            Sleep(0);
        }
        times.push_back(1000.0 * (double)(now.QuadPart - start.QuadPart) /
                        (double)frequency.QuadPart);
        Sleep((DWORD)(3 + (i * 7) % 23));
    }
    return write_times(times, file, "w", why);
}

// Clears the whole screen buffer and puts the cursor on its top-left cell
// (which brings the window to the top), so that nothing of an earlier run is
// left on the screen.
static void clear_screen()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(con_out, &info))
        return;
    DWORD cells = (DWORD)info.dwSize.X * (DWORD)info.dwSize.Y, done = 0;
    COORD origin = {0, 0};
    FillConsoleOutputCharacterA(con_out, ' ', cells, origin, &done);
    FillConsoleOutputAttribute(con_out, info.wAttributes, cells, origin, &done);
    SetConsoleCursorPosition(con_out, origin);
}

// Whether the text is in the window, read with one call: a console call
// takes about half a millisecond under Wine, and reading row by row would
// blur the timing by the window's height in calls.
static bool view_shows(const window_view& v, const std::string& text)
{
    std::vector<char> cells((size_t)v.width * v.height);
    COORD at = {0, (SHORT)v.top};
    DWORD got = 0;
    if (!ReadConsoleOutputCharacterA(con_out, cells.data(), (DWORD)cells.size(), at, &got))
        return false;
    return std::string(cells.data(), got).find(text) != std::string::npos;
}

// Terminates the target, waits for its end and forgets it.
static void end_target()
{
    if (!target.hProcess)
        return;
    TerminateProcess(target.hProcess, 1);
    WaitForSingleObject(target.hProcess, 5000);
    CloseHandle(target.hProcess);
    CloseHandle(target.hThread);
    memset(&target, 0, sizeof target);
}

// Starts exe n times, each time on a cleared screen, and times from just
// before its CreateProcess until the text is in the window; then terminates
// it. The window is polled about every millisecond (Sleep(1)), which bounds
// the resolution. Median and largest ms are appended to the file.
static bool time_to_text(int n, const std::string& exe, const std::string& file,
                         const std::string& text, std::string& why)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < n; i++) {
        clear_screen();
        window_view v = read_view();
        if (!start_target(exe, ".", "", "", why))
            return false;
        LARGE_INTEGER now;
        for (;;) {
            bool shown = view_shows(v, text);
            QueryPerformanceCounter(&now);
            if (shown)
                break;
            if (now.QuadPart - target_created_at.QuadPart > 10 * frequency.QuadPart) {
                end_target();
                why = "not on screen within 10 s";
                return false;
            }
            Sleep(1);
        }
        times.push_back(1000.0 * (double)(now.QuadPart - target_created_at.QuadPart) /
                        (double)frequency.QuadPart);
        end_target();
    }
    return write_times(times, file, "a", why);
}

// The buffer row (0-based) at or below `from` whose text is `text`, or -1,
// within `ms`.
static int wait_row_below(int from, const std::string& text, int ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        window_view v = read_view();
        for (int y = from; y < from + 40 && y < v.buffer_height; y++)
            if (read_buffer_row(v, y) == text)
                return y;
        if ((int)(GetTickCount() - start) >= ms)
            return -1;
        Sleep(10);
    }
}

// Starts the target n times in this console and ends each run with Ctrl+C
// typed on the keyboard, at a different moment each time: as soon as the
// menu is shown, after a pause of up to 400 ms (so that it falls at different
// points of the target's polling), or right after two typed keys. A run whose
// target does not end within 5 s is told apart by a typed "z": echoed, the
// target ignored Ctrl+C; not echoed, the target was being ended and got stuck
// there. Writes the counts to the file and to the result.
static bool ctrl_c_trials(int n, const std::string& exe, const std::string& cwd,
                          const std::string& file, std::string& why)
{
    int ended = 0, stuck = 0, ignored = 0, other = 0;
    std::string codes, notes;
    for (int i = 0; i < n; i++) {
        char label[32];
        snprintf(label, sizeof label, "run %d: ", i + 1);
        window_view v = read_view();
        std::string step;
        if (!start_target(exe, cwd, "", "", step)) {
            other++, notes += label + step + "\n";
            continue;
        }
        if (wait_row_below(v.cursor_y, "Any other key to exit", 10000) < 0) {
            other++, notes += std::string(label) + "no menu\n";
        } else {
            int moment = i % 3;
            if (moment == 1)
                Sleep((DWORD)((i * 37) % 400));
            if (!host_action(moment == 2 ? "key 1 2 ctrl+c" : "key ctrl+c", step)) {
                other++, notes += label + step + "\n";
            } else if (WaitForSingleObject(target.hProcess, 5000) == WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(target.hProcess, &code);
                char text[16];
                snprintf(text, sizeof text, "0x%lx", (unsigned long)code);
                if (codes.find(text) == std::string::npos)
                    codes += codes.empty() ? text : std::string(" ") + text;
                ended++;
            } else {
                window_view at = read_view();
                COORD cell = {(SHORT)(at.cursor_col - 1), (SHORT)at.cursor_y};
                host_action("type z", step);
                Sleep(1500);
                char got = 0;
                DWORD read = 0;
                ReadConsoleOutputCharacterA(con_out, &got, 1, cell, &read);
                if (got == 'z')
                    ignored++, notes += std::string(label) + "Ctrl+C ignored: still reading keys\n";
                else
                    stuck++,
                        notes += std::string(label) + "stuck while ending: keys no longer read\n";
            }
        }
        if (WaitForSingleObject(target.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(target.hProcess, 1);
            WaitForSingleObject(target.hProcess, 5000);
        }
        CloseHandle(target.hProcess);
        CloseHandle(target.hThread);
        memset(&target, 0, sizeof target);
    }
    char summary[160];
    snprintf(summary, sizeof summary, "runs=%d ended=%d stuck=%d ignored=%d other=%d exit_codes=%s",
             n, ended, stuck, ignored, other, codes.empty() ? "none" : codes.c_str());
    fprintf(result, "  %s\n%s", summary, notes.c_str());
    FILE* f = fopen(file.c_str(), "w");
    if (f) {
        fprintf(f, "%s\n%s", summary, notes.c_str());
        fclose(f);
    }
    // Runs stuck in the platform's own exit are counted, not failed, up to
    // one in ten; a run whose target went on reading keys is a failure.
    if (ignored > 0 || other > 0 || stuck * 10 > n) {
        why = summary;
        return false;
    }
    return true;
}

static void run_command(const std::string& line)
{
    size_t at = 0;
    std::string cmd = next_word(line, at);
    std::string why;
    bool ok = true;

    if (cmd == "start") {
        std::string exe = next_word(line, at), cwd = next_word(line, at);
        std::string stdout_file, stdin_spec, option;
        while (!(option = next_word(line, at)).empty()) {
            if (option.compare(0, 7, "stdout=") == 0)
                stdout_file = option.substr(7);
            else if (option.compare(0, 6, "stdin=") == 0)
                stdin_spec = option.substr(6);
        }
        ok = start_target(exe, cwd, stdout_file, stdin_spec, why);
    } else if (cmd == "keys") {
        std::vector<INPUT_RECORD> records;
        ok = parse_keys(rest_of_line(line, at), records);
        if (ok)
            write_records(records);
        else
            why = "bad key notation";
    } else if (cmd == "focus") {
        focus_events();
    } else if (cmd == "mouse") {
        mouse_events();
    } else if (cmd == "ctrl_c") {
        std::vector<INPUT_RECORD> records;
        modified_key(records, "ctrl+c");
        write_records(records);
    } else if (cmd == "host") {
        ok = host_action(rest_of_line(line, at), why);
    } else if (cmd == "picture") {
        ok = host_picture(next_word(line, at), why);
    } else if (cmd == "close_window") {
        if (close_window(why))
            return;  // its line is written; the console is closing
        ok = false;
    } else if (cmd == "resize_window") {
        int dx = atoi(next_word(line, at).c_str()), dy = atoi(next_word(line, at).c_str());
        ok = resize_window(dx, dy, why);
    } else if (cmd == "ctrl_c_trials") {
        int n = atoi(next_word(line, at).c_str());
        std::string exe = next_word(line, at), cwd = next_word(line, at),
                    file = next_word(line, at);
        ok = ctrl_c_trials(n, exe, cwd, file, why);
    } else if (cmd == "break_event") {
        BOOL sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
        fprintf(result, "  GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0): %s, error %lu\n",
                sent ? "sent" : "refused", sent ? 0ul : (unsigned long)GetLastError());
    } else if (cmd == "title") {
        SetConsoleTitleA(rest_of_line(line, at).c_str());
    } else if (cmd == "expect_window" || cmd == "wait_window") {
        int ms = cmd == "wait_window" ? atoi(next_word(line, at).c_str()) : 0;
        static int cols, rows, top;
        cols = atoi(next_word(line, at).c_str()), rows = atoi(next_word(line, at).c_str());
        top = atoi(next_word(line, at).c_str());  // 0: any
        ok = wait_until(
            ms,
            [](void*) {
                window_view v = read_view();
                return v.ok && v.window_width == cols && v.height == rows &&
                       (top == 0 || v.top + 1 == top);
            },
            nullptr);
        window_view v = read_view();
        if (!ok)
            why = "window " + std::to_string(v.window_width) + " x " + std::to_string(v.height) +
                  ", top row " + std::to_string(v.top + 1);
    } else if (cmd == "print_lines") {
        int n = atoi(next_word(line, at).c_str());
        for (int i = 1; i <= n; i++) {
            char text[32];
            int len = snprintf(text, sizeof text, "filler line %02d\r\n", i);
            DWORD written;
            WriteConsoleA(con_out, text, len, &written, nullptr);
        }
    } else if (cmd == "sleep") {
        Sleep(atoi(next_word(line, at).c_str()));
    } else if (cmd == "echo_latency") {
        int n = atoi(next_word(line, at).c_str());
        std::string file = next_word(line, at);
        ok = echo_latency(n, file, why);
    } else if (cmd == "time_to_text") {
        int n = atoi(next_word(line, at).c_str());
        std::string exe = next_word(line, at), file = next_word(line, at);
        ok = time_to_text(n, exe, file, rest_of_line(line, at), why);
    } else if (cmd == "wait_text") {
        int ms = atoi(next_word(line, at).c_str());
        static std::string text;
        text = rest_of_line(line, at);
        ok = wait_until(
            ms, [](void*) { return window_has_text(text); }, nullptr);
        if (!ok)
            why = "not on screen within " + std::to_string(ms) + " ms";
    } else if (cmd == "expect_row" || cmd == "wait_row") {
        int ms = cmd == "wait_row" ? atoi(next_word(line, at).c_str()) : 0;
        static std::string row, want;
        row = next_word(line, at);
        want = rest_of_line(line, at);
        while (!want.empty() && want.back() == ' ')
            want.pop_back();
        ok = wait_until(
            ms, [](void*) { return row_text(row) == want; }, nullptr);
        if (!ok)
            why = "row " + row + " is [" + row_text(row) + "]";
    } else if (cmd == "expect_cursor" || cmd == "wait_cursor") {
        int ms = cmd == "wait_cursor" ? atoi(next_word(line, at).c_str()) : 0;
        static int col;
        static std::string row;
        col = atoi(next_word(line, at).c_str());
        row = next_word(line, at);
        ok = wait_until(
            ms,
            [](void*) {
                window_view v = read_view();
                return v.ok && v.cursor_col == col && v.cursor_y == buffer_row_of(v, row);
            },
            nullptr);
        window_view v = read_view();
        if (!ok)
            why = "cursor at " + std::to_string(v.cursor_col) + " " + std::to_string(v.cursor_row) +
                  " (buffer row " + std::to_string(v.cursor_y + 1) + ")";
    } else if (cmd == "expect_cursor_visible") {
        int want = atoi(next_word(line, at).c_str());
        CONSOLE_CURSOR_INFO info;
        ok = GetConsoleCursorInfo(con_out, &info) && (info.bVisible != 0) == (want != 0);
        if (!ok)
            why = "visibility differs";
    } else if (cmd == "capture_row") {
        captured_row = read_row(read_view(), atoi(next_word(line, at).c_str()));
        ok = !captured_row.empty();
        if (!ok)
            why = "row is empty";
    } else if (cmd == "save_row") {
        int row = atoi(next_word(line, at).c_str());
        std::string path = next_word(line, at), text = read_row(read_view(), row);
        FILE* f = fopen(path.c_str(), "wb");
        ok = f && fputs(text.c_str(), f) >= 0;
        if (f)
            fclose(f);
        if (!ok)
            why = "cannot write " + path;
    } else if (cmd == "wait_exit") {
        int ms = atoi(next_word(line, at).c_str());
        std::string want = next_word(line, at);
        DWORD code = 0;
        if (!target.hProcess) {
            ok = false, why = "no target";
        } else if (WaitForSingleObject(target.hProcess, ms) != WAIT_OBJECT_0) {
            ok = false, why = "still running after " + std::to_string(ms) + " ms";
        } else {
            GetExitCodeProcess(target.hProcess, &code);
            ok = exit_code_matches(code, want);
            char text[64];
            snprintf(text, sizeof text, "exit code 0x%lx", (unsigned long)code);
            why = text;
            if (ok)
                fprintf(result, "  %s\n", text);
        }
    } else if (cmd == "expect_running") {
        int ms = atoi(next_word(line, at).c_str());
        ok = target.hProcess && WaitForSingleObject(target.hProcess, ms) == WAIT_TIMEOUT;
        if (!ok)
            why = "target has ended";
    } else if (cmd == "expect_running_or_exit") {
        // For behaviour left open: still waiting after ms, or ended with the code.
        int ms = atoi(next_word(line, at).c_str());
        DWORD want = (DWORD)strtoul(next_word(line, at).c_str(), nullptr, 0), code = 0;
        ok = target.hProcess != nullptr;
        if (ok && WaitForSingleObject(target.hProcess, ms) == WAIT_OBJECT_0) {
            GetExitCodeProcess(target.hProcess, &code);
            ok = code == want;
            fprintf(result, "  ended, exit code 0x%lx\n", (unsigned long)code);
            why = "wrong exit code";
        } else if (ok) {
            fprintf(result, "  still running\n");
        }
    } else if (cmd == "kill") {
        end_target();
    } else if (cmd == "wait_file" || cmd == "expect_file" || cmd == "expect_no_line") {
        int ms = cmd == "wait_file" ? atoi(next_word(line, at).c_str()) : 0;
        static std::string path, text;
        path = next_word(line, at);
        text = rest_of_line(line, at);
        bool found = wait_until(
            ms, [](void*) { return file_has_line(path, text); }, nullptr);
        ok = cmd == "expect_no_line" ? !found : found;
        if (!ok) {
            std::string bytes;
            why = read_file(path, bytes) ? "file holds [" + printable(bytes) + "]" : "no file";
        }
    } else if (cmd == "expect_no_file") {
        std::string path = next_word(line, at);
        ok = GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
        if (!ok)
            why = "file exists";
    } else if (cmd == "expect_bytes") {
        std::string path = next_word(line, at), bytes;
        std::string want = unescape(rest_of_line(line, at));
        ok = read_file(path, bytes) && bytes == want;
        if (!ok)
            why = "file holds [" + printable(bytes) + "]";
    } else if (cmd == "write_file") {
        std::string path = next_word(line, at), bytes = unescape(rest_of_line(line, at));
        FILE* f = fopen(path.c_str(), "wb");
        ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f)
            fclose(f);
        if (!ok)
            why = "cannot write " + path;
    } else if (cmd == "append_file") {
        std::string path = next_word(line, at);
        long count = atol(next_word(line, at).c_str());
        std::string bytes = unescape(rest_of_line(line, at));
        FILE* f = fopen(path.c_str(), "ab");
        ok = f != nullptr;
        for (long n = 0; ok && n < count; n++)
            ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f)
            fclose(f);
        if (!ok)
            why = "cannot write " + path;
    } else if (cmd == "delete_file") {
        DeleteFileA(next_word(line, at).c_str());
    } else if (cmd == "screen") {
        fprintf(result, "ok screen\n");
        dump_screen();
        return;
    } else {
        ok = false, why = "unknown command";
    }
    report(ok, line, why);
    if (!ok)
        dump_screen();
}

// The driver survives the Ctrl+C that it types for the target.
static BOOL WINAPI ignore_ctrl(DWORD type)
{
    return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: e2e_driver <script> <result> [--host]\n");
        return 100;
    }
    if (argc > 3 && strcmp(argv[3], "--host") == 0) {
        host_side = true;
        host_folder = argv[2];
        size_t slash = host_folder.find_last_of("\\/");
        host_folder = slash == std::string::npos ? "" : host_folder.substr(0, slash + 1);
    }
    result = fopen(argv[2], "w");
    FILE* script = fopen(argv[1], "r");
    if (!result || !script)
        return 101;
    SetConsoleCtrlHandler(ignore_ctrl, TRUE);
    con_in = open_inheritable("CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    con_out = open_inheritable("CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (con_in == INVALID_HANDLE_VALUE || con_out == INVALID_HANDLE_VALUE) {
        fprintf(result, "FAIL no console\ndone failures=1\n");
        fclose(result);
        return 1;
    }
    char buffer[8192];
    while (fgets(buffer, sizeof buffer, script)) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#')
            continue;
        run_command(line.substr(first));
    }
    fclose(script);
    // Never leave a target behind: the case ends with the driver.
    if (target.hProcess && WaitForSingleObject(target.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(target.hProcess, 1);
        report(false, "(end of script)", "target still running, terminated");
    }
    std::string why;
    if (host_side && !host_picture("final", why))
        report(false, "(picture at the end)", why);
    fprintf(result, "done failures=%d\n", failures);
    fclose(result);
    return failures;
}
