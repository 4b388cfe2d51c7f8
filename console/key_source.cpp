// Console key source: reads the console's raw input events one at a time
// (PeekConsoleInputA, ReadConsoleInputA on the standard input handle kept for
// the run), turns key-down events into key codes through the tables below,
// composes Alt+keypad numbers, and keeps the codes in a ring until the line
// entry takes them. It also owns the console control handler
// (SetConsoleCtrlHandler), which turns closing the console, logging off and
// shutting down into the close key.
//
// A key's own character comes from the keyboard layout, MapVirtualKeyA in
// USER32. USER32 is not linked: it is loaded when a key first needs its own
// character (LoadLibraryExA from the system directory, by the full path from
// GetSystemDirectoryA where the search flag is refused, then GetProcAddress),
// so that a run which never needs it does not pay for loading it at process
// start.
//
// The ring is the only thing the main thread shares with the threads on which
// the system calls the control handler; an SRW lock serialises it.
#include "key_source.h"

#include <string.h>

#include "std_handles.h"
#include "win32.h"

namespace {

// ---------------------------------------------------------------------------
// Key tables
// ---------------------------------------------------------------------------

// Entries of a row: no modifier, Shift, Ctrl, Alt. An entry above 255 is a PC
// BIOS extended code times 256; an entry of 255 or less in the scan code table
// only says that the key gives its character with that modifier (the event's
// own character is what is queued then).
enum modifier_column { column_none, column_shift, column_ctrl, column_alt };

constexpr int last_table_scan = 0x58;

// Indexed by scan code (PC scan code set 1), 0x00..0x58.
// clang-format off
constexpr WORD scan_code_table[last_table_scan + 1][4] = {
    {0, 0, 0, 0},                          // 0x00 (none)
    {27, 27, 27, 0x0100},                  // 0x01 Escape
    {'1', '!', 0, 0x7800},                 // 0x02 1
    {'2', '@', 0x0300, 0x7900},            // 0x03 2
    {'3', '#', 0, 0x7A00},                 // 0x04 3
    {'4', '$', 0, 0x7B00},                 // 0x05 4
    {'5', '%', 0, 0x7C00},                 // 0x06 5
    {'6', '^', 30, 0x7D00},                // 0x07 6
    {'7', '&', 0, 0x7E00},                 // 0x08 7
    {'8', '*', 0, 0x7F00},                 // 0x09 8
    {'9', '(', 0, 0x8000},                 // 0x0A 9
    {'0', ')', 0, 0x8100},                 // 0x0B 0
    {'-', '_', 31, 0x8200},                // 0x0C minus
    {'=', '+', 0, 0x8300},                 // 0x0D equals
    {8, 8, 127, 0xE000},                   // 0x0E Backspace
    {9, 0x0F00, 0x9400, 0x0F00},           // 0x0F Tab
    {'q', 'Q', 17, 0x1000},                // 0x10 Q
    {'w', 'W', 23, 0x1100},                // 0x11 W
    {'e', 'E', 5, 0x1200},                 // 0x12 E
    {'r', 'R', 18, 0x1300},                // 0x13 R
    {'t', 'T', 20, 0x1400},                // 0x14 T
    {'y', 'Y', 25, 0x1500},                // 0x15 Y
    {'u', 'U', 21, 0x1600},                // 0x16 U
    {'i', 'I', 9, 0x1700},                 // 0x17 I
    {'o', 'O', 15, 0x1800},                // 0x18 O
    {'p', 'P', 16, 0x1900},                // 0x19 P
    {'[', '{', 27, 0x1A00},                // 0x1A [
    {']', '}', 29, 0x1B00},                // 0x1B ]
    {13, 13, 10, 0x1C00},                  // 0x1C Enter
    {0, 0, 0, 0},                          // 0x1D Ctrl
    {'a', 'A', 1, 0x1E00},                 // 0x1E A
    {'s', 'S', 19, 0x1F00},                // 0x1F S
    {'d', 'D', 4, 0x2000},                 // 0x20 D
    {'f', 'F', 6, 0x2100},                 // 0x21 F
    {'g', 'G', 7, 0x2200},                 // 0x22 G
    {'h', 'H', 8, 0x2300},                 // 0x23 H
    {'j', 'J', 10, 0x2400},                // 0x24 J
    {'k', 'K', 11, 0x2500},                // 0x25 K
    {'l', 'L', 12, 0x2600},                // 0x26 L
    {';', ':', 0, 0x2700},                 // 0x27 ;
    {'\'', '"', 0, 0x2800},                // 0x28 '
    {'`', '~', 0, 0x2900},                 // 0x29 `
    {0, 0, 0, 0},                          // 0x2A left Shift
    {'\\', '|', 28, '\\'},                 // 0x2B backslash
    {'z', 'Z', 26, 0x2C00},                // 0x2C Z
    {'x', 'X', 24, 0x2D00},                // 0x2D X
    {'c', 'C', 3, 0x2E00},                 // 0x2E C
    {'v', 'V', 22, 0x2F00},                // 0x2F V
    {'b', 'B', 2, 0x3000},                 // 0x30 B
    {'n', 'N', 14, 0x3100},                // 0x31 N
    {'m', 'M', 13, 0x3200},                // 0x32 M
    {',', '<', 0, 0x3300},                 // 0x33 ,
    {'.', '>', 0, 0x3400},                 // 0x34 .
    {'/', '?', 0, 0x3500},                 // 0x35 /
    {0, 0, 0, 0},                          // 0x36 right Shift
    {'*', '*', 0, '*'},                    // 0x37 keypad *
    {0, 0, 0, 0},                          // 0x38 Alt
    {' ', ' ', ' ', ' '},                  // 0x39 space bar
    {0, 0, 0, 0},                          // 0x3A Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},      // 0x3B F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},      // 0x3C F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},      // 0x3D F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},      // 0x3E F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},      // 0x3F F5
    {0x4000, 0x5900, 0x6300, 0x6D00},      // 0x40 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},      // 0x41 F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},      // 0x42 F8
    {0x4300, 0x5C00, 0x6600, 0x7000},      // 0x43 F9
    {0x4400, 0x5D00, 0x6700, 0x7100},      // 0x44 F10
    {0, 0, 0, 0},                          // 0x45 Num Lock
    {0, 0, 0, 0},                          // 0x46 Scroll Lock
    {0x4700, '7', 0x7700, 0},              // 0x47 keypad 7 / Home
    {0x4800, '8', 0x8D00, 0},              // 0x48 keypad 8 / Up
    {0x4900, '9', 0x8400, 0},              // 0x49 keypad 9 / Page Up
    {'-', '-', 0, '-'},                    // 0x4A keypad -
    {0x4B00, '4', 0x7300, 0},              // 0x4B keypad 4 / Left
    {0x4C00, '5', 0x8F00, 0x9C00},         // 0x4C keypad 5
    {0x4D00, '6', 0x7400, 0},              // 0x4D keypad 6 / Right
    {'+', '+', 0, '+'},                    // 0x4E keypad +
    {0x4F00, '1', 0x7500, 0},              // 0x4F keypad 1 / End
    {0x5000, '2', 0x9100, 0},              // 0x50 keypad 2 / Down
    {0x5100, '3', 0x7600, 0},              // 0x51 keypad 3 / Page Down
    {0x5200, '0', 0x9200, 0},              // 0x52 keypad 0 / Insert
    {0x5300, '.', 0x9300, 0},              // 0x53 keypad . / Delete
    {0, 0, 0, 0},                          // 0x54 SysRq
    {0, 0, 0, 0},                          // 0x55 (none)
    {0, 0, 0, 0},                          // 0x56 (none)
    {0x8500, 0x8700, 0x8900, 0x8B00},      // 0x57 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},      // 0x58 F12
};
// clang-format on

// Keys reported with ENHANCED_KEY and no character; entries of 255 or less
// are key codes as they are.
struct enhanced_key_row {
    WORD scan;
    WORD entries[4];
};

// clang-format off
constexpr enhanced_key_row enhanced_key_table[] = {
    {0x1C, {13, 13, 10, 0xA600}},              // keypad Enter
    {0x35, {47, 63, 0x9500, 0xA400}},          // keypad slash
    {0x47, {0x4700, 0x4700, 0x7700, 0x9700}},  // Home
    {0x48, {0x4800, 0x4800, 0x8D00, 0x9800}},  // Up
    {0x49, {0x4900, 0x4900, 0x8400, 0x9900}},  // Page Up
    {0x4B, {0x4B00, 0x4B00, 0x7300, 0x9B00}},  // Left
    {0x4D, {0x4D00, 0x4D00, 0x7400, 0x9D00}},  // Right
    {0x4F, {0x4F00, 0x4F00, 0x7500, 0x9F00}},  // End
    {0x50, {0x5000, 0x5000, 0x9100, 0xA000}},  // Down
    {0x51, {0x5100, 0x5100, 0x7600, 0xA100}},  // Page Down
    {0x52, {0x5200, 0x5200, 0x9200, 0xA200}},  // Insert
    {0x53, {0x5300, 0x5300, 0x9300, 0xA300}},  // Delete
};
// clang-format on

// ---------------------------------------------------------------------------
// Process-wide state
// ---------------------------------------------------------------------------

// The key queue: written by the main thread (collecting) and by the control
// handler's thread (the close key), read by the main thread (taking). Holds at
// most key_queue_slots - 1 codes; queue_read == queue_write means empty.
SRWLOCK queue_lock = SRWLOCK_INIT;
int key_queue[key_queue_slots];
int queue_read = 0;
int queue_write = 0;

// Alt+keypad number being composed, 0 when none; main thread only. Wraps.
DWORD alt_number = 0;

// Set by the first collection, which registers the exit routine and installs
// the control handler; main thread only.
bool handler_installed = false;

// MapVirtualKeyA, as found in USER32 when a key first needed its own
// character; null before that and when USER32 or the function could not be
// had. Loading is tried once per process. Main thread only.
typedef UINT(WINAPI* map_virtual_key_call)(UINT code, UINT map_type);
map_virtual_key_call map_virtual_key = nullptr;
bool layout_tried = false;

constexpr DWORD alt_flags = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD ctrl_flags = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

// ---------------------------------------------------------------------------
// The queue
// ---------------------------------------------------------------------------

int next_slot(int index) { return index + 1 == key_queue_slots ? 0 : index + 1; }

// Stores a code; when the ring is full the oldest code is dropped.
void queue_key(int code) {
    AcquireSRWLockExclusive(&queue_lock);
    key_queue[queue_write] = code;
    queue_write = next_slot(queue_write);
    if (queue_write == queue_read) queue_read = next_slot(queue_read);
    ReleaseSRWLockExclusive(&queue_lock);
}

// Removes the oldest code into `code`; false when the queue is empty.
bool dequeue_key(int& code) {
    AcquireSRWLockExclusive(&queue_lock);
    bool any = queue_read != queue_write;
    if (any) {
        code = key_queue[queue_read];
        queue_read = next_slot(queue_read);
    }
    ReleaseSRWLockExclusive(&queue_lock);
    return any;
}

// ---------------------------------------------------------------------------
// Translation
// ---------------------------------------------------------------------------

// The highest modifier held: Alt over Ctrl over Shift (AltGr, which is Ctrl
// and Alt together, counts as Alt).
modifier_column ranking_modifier(DWORD state) {
    if (state & alt_flags) return column_alt;
    if (state & ctrl_flags) return column_ctrl;
    if (state & SHIFT_PRESSED) return column_shift;
    return column_none;
}

// An entry above 255 holds an extended code e * 256; its key code is e * 256 + 255.
int extended_code(WORD entry) { return (entry & 0xFF00) | 0xFF; }

int translate_enhanced_key(WORD scan, modifier_column column) {
    for (const enhanced_key_row& row : enhanced_key_table) {
        if (row.scan != scan) continue;
        WORD entry = row.entries[column];
        if (column != column_none && entry == 0) return no_key;
        return entry > 255 ? extended_code(entry) : entry;
    }
    return no_key;
}

// The character that a case change of `ch` gives in the default locale: the
// other case of a letter, else `ch` itself. Only byte values go to the C
// library's character classes, which are undefined for anything larger.
unsigned case_changed(unsigned ch) {
    if (ch > 255) return ch;
    int c = static_cast<int>(ch);
    if (isupper(c)) return static_cast<unsigned>(tolower(c));
    if (islower(c)) return static_cast<unsigned>(toupper(c));
    return ch;
}

// USER32 from the system directory only: never by a bare name, which the
// usual search looks for in the program's folder before the system directory
// (and in the current folder too), where a planted user32.dll would run in
// this process. A Windows without
// the update that brought LOAD_LIBRARY_SEARCH_SYSTEM32 refuses the flag; the
// file's full path in the system directory serves there (with the DLL's own
// folder first for what it loads in turn).
HMODULE load_user32() {
    HMODULE user32 = LoadLibraryExA("user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (user32 != nullptr) return user32;
    static const char file_name[] = "\\user32.dll";
    char path[MAX_PATH];
    // The length without the zero byte, or the size needed when too small.
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + sizeof file_name > MAX_PATH) return nullptr;
    memcpy(path + length, file_name, sizeof file_name);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The key's own character for a virtual key: MapVirtualKeyA with
// MAPVK_VK_TO_CHAR, low 16 bits. 0 when USER32 or the function cannot be had.
unsigned own_character(WORD vk) {
    if (!layout_tried) {
        layout_tried = true;
        const HMODULE user32 = load_user32();
        // FARPROC stands for a function of any type; the conversion goes
        // through void (*)(), which the compiler accepts as a generic one.
        if (user32 != nullptr)
            map_virtual_key = reinterpret_cast<map_virtual_key_call>(
                reinterpret_cast<void (*)()>(GetProcAddress(user32, "MapVirtualKeyA")));
    }
    if (map_virtual_key == nullptr) return 0;
    return map_virtual_key(vk, MAPVK_VK_TO_CHAR) & 0xFFFF;
}

// ---------------------------------------------------------------------------
// Alt composition
// ---------------------------------------------------------------------------

void complete_alt_composition() {
    if (alt_number != 0) queue_key(static_cast<int>(alt_number % 256));
    alt_number = 0;
}

// Queues what one key event gives: its own code (key-down only) and the
// number of an Alt+keypad composition that it appends to or completes.
void handle_key_event(const KEY_EVENT_RECORD& event) {
    DWORD state = event.dwControlKeyState;
    bool alt_alone = (state & alt_flags) && !(state & ctrl_flags) && !(state & SHIFT_PRESSED);
    if (!event.bKeyDown) {
        // Normally the key-up event of Alt itself ends a composition.
        if (!alt_alone) complete_alt_composition();
        return;
    }
    int code = translate_key_event(event);
    WORD vk = event.wVirtualKeyCode;
    if (alt_alone && vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        alt_number = alt_number * 10 + static_cast<DWORD>(vk - VK_NUMPAD0);
        if (code != no_key) queue_key(code);
        return;
    }
    if (code != no_key) {
        alt_number = 0;  // a real key ends the composition without its number
        queue_key(code);
        return;
    }
    if (!alt_alone) complete_alt_composition();
}

}  // namespace

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

// The key code of one key-down event, or no_key. Keys with no character come
// from the enhanced key table (grey keys) or the scan code table; a key that
// carries a character gives that character unless, with the ranking modifier,
// its table entry is an extended code and the character is the key's own (so
// Alt+A gives 0x1EFF while an AltGr character stays a character).
//
// The key's own character matters only against an extended code, so it is
// asked for (and USER32 loaded) only then. Without it, it counts as 0: keys
// that carry a character then give it even where the entry is an extended
// code (Alt+A gives 'a', Shift+Tab 9), and keys that carry none give the
// extended code.
int translate_key_event(const KEY_EVENT_RECORD& event) {
    const unsigned ch = static_cast<unsigned char>(event.uChar.AsciiChar);
    const WORD scan = event.wVirtualScanCode;
    const modifier_column column = ranking_modifier(event.dwControlKeyState);

    if (ch == 0 && (event.dwControlKeyState & ENHANCED_KEY)) return translate_enhanced_key(scan, column);
    if (scan > last_table_scan) return ch != 0 ? static_cast<int>(ch) : no_key;
    // With no modifier, a key that carries a character gives it: there the
    // candidate is the key's own character, never an extended code.
    if (column == column_none && ch != 0) return static_cast<int>(ch);

    const WORD candidate = scan_code_table[scan][column];
    if (candidate > 255) {
        const unsigned own = own_character(event.wVirtualKeyCode);
        // For a key that gives no character both are 0 and so equal.
        if (ch == own || ch == case_changed(own)) return extended_code(candidate);
    }
    return ch != 0 ? static_cast<int>(ch) : no_key;
}

// Moves every pending console input event into the key queue; never waits.
// A failed peek counts as nothing pending. A key-down event queues at most one
// code of its own whatever its repeat count, and none with a repeat count of 0.
void collect_key_events() {
    if (!handler_installed) {
        handler_installed = true;
        atexit(key_source_exit);
        SetConsoleCtrlHandler(console_control_handler, TRUE);
    }
    const HANDLE input = std_input_handle();
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!PeekConsoleInputA(input, &record, 1, &count) || count == 0) return;
        count = 0;
        if (!ReadConsoleInputA(input, &record, 1, &count) || count == 0) return;
        if (record.EventType != KEY_EVENT) continue;  // mouse, focus, menu, buffer size
        const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
        if (event.bKeyDown && event.wRepeatCount == 0) continue;
        handle_key_event(event);
    }
}

bool key_waiting() {
    collect_key_events();
    AcquireSRWLockExclusive(&queue_lock);
    bool any = queue_read != queue_write;
    ReleaseSRWLockExclusive(&queue_lock);
    return any;
}

// The oldest key as a key string: one byte for a code up to 255, else byte 255
// and the extended code; empty when no key is queued.
key_string take_key() {
    key_string key = {{0, 0}, 0};
    collect_key_events();
    int code = 0;
    if (!dequeue_key(code)) return key;
    collect_key_events();
    if (code <= 255) {
        key.bytes[0] = static_cast<unsigned char>(code);
        key.length = 1;
    } else {
        key.bytes[0] = 255;
        key.bytes[1] = static_cast<unsigned char>((code >> 8) & 0xFF);
        key.length = 2;
    }
    return key;
}

// Runs on a thread of the system's for each console notification. Close,
// log-off and shutdown become the close key, and the system then ends the
// process; Ctrl+C, Ctrl+Break and the rest go on to the default handling.
BOOL WINAPI console_control_handler(DWORD type) {
    switch (type) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        queue_key(close_key);
        return TRUE;
    default:
        return FALSE;
    }
}

void key_source_exit() {
    if (handler_installed) SetConsoleCtrlHandler(console_control_handler, FALSE);
}

void key_source_reset() {
    AcquireSRWLockExclusive(&queue_lock);
    queue_read = 0;
    queue_write = 0;
    ReleaseSRWLockExclusive(&queue_lock);
    alt_number = 0;
    handler_installed = false;
    map_virtual_key = nullptr;
    layout_tried = false;
    std_handles_reset();
}
