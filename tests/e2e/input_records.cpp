// Input records: keys, focus and mouse events written into the console's
// input as a PC keyboard and mouse report them (the terminal tier).
#include "driver.h"

#include <ctype.h>

void write_records(const std::vector<INPUT_RECORD>& records)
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
void type_char(std::vector<INPUT_RECORD>& out, char c)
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
bool modified_key(std::vector<INPUT_RECORD>& out, const std::string& notation)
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
bool parse_keys(const std::string& text, std::vector<INPUT_RECORD>& out)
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

void focus_events()
{
    std::vector<INPUT_RECORD> records(2);
    memset(records.data(), 0, sizeof(INPUT_RECORD) * 2);
    records[0].EventType = FOCUS_EVENT;
    records[0].Event.FocusEvent.bSetFocus = TRUE;
    records[1].EventType = FOCUS_EVENT;
    records[1].Event.FocusEvent.bSetFocus = FALSE;
    write_records(records);
}

void mouse_events()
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
