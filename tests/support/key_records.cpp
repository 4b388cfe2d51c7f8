// Console input records for tests, as a real console reports them on a US
// keyboard layout: every key is a key-down and a key-up record, the modifier
// keys are pressed before and released after the key they change, the control
// key state of each record shows the modifiers held at that moment, and the
// key-up record of Alt carries the character an Alt composition produced.
// The standard and test headers come first: the host win32.h renames system().
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "key_records.h"
#include "sim_console.h"

namespace {

// Every record's control key state starts from this value, so NUMLOCK_ON appears in all of them,
// even on key-ups after every modifier is released.
constexpr DWORD lock_state = NUMLOCK_ON;

// One key of the layout and the characters it gives with each modifier.
struct layout_key {
    // Null for character keys, which find_character looks up by character; find_named scans only
    // named_keys.
    const char* name;  // key name in the script notation, or nullptr
    WORD vk;
    WORD scan;
    // Adds ENHANCED_KEY to this key's own down and up records, not to the records of the modifiers
    // around it.
    bool enhanced;
    unsigned char plain;
    unsigned char shifted;
    // 0 where Ctrl with this key gives no character; e.g. 'a' gives 1 and '[' gives 27 with Ctrl.
    unsigned char ctrl;        // Ctrl alone
    unsigned char ctrl_shift;  // Ctrl and Shift
};

// The character keys, by their unshifted character.
constexpr layout_key character_keys[] = {
    {nullptr, 'A', 0x1E, false, 'a', 'A', 1, 1},
    {nullptr, 'B', 0x30, false, 'b', 'B', 2, 2},
    {nullptr, 'C', 0x2E, false, 'c', 'C', 3, 3},
    {nullptr, 'D', 0x20, false, 'd', 'D', 4, 4},
    {nullptr, 'E', 0x12, false, 'e', 'E', 5, 5},
    {nullptr, 'F', 0x21, false, 'f', 'F', 6, 6},
    {nullptr, 'G', 0x22, false, 'g', 'G', 7, 7},
    {nullptr, 'H', 0x23, false, 'h', 'H', 8, 8},
    {nullptr, 'I', 0x17, false, 'i', 'I', 9, 9},
    {nullptr, 'J', 0x24, false, 'j', 'J', 10, 10},
    {nullptr, 'K', 0x25, false, 'k', 'K', 11, 11},
    {nullptr, 'L', 0x26, false, 'l', 'L', 12, 12},
    {nullptr, 'M', 0x32, false, 'm', 'M', 13, 13},
    {nullptr, 'N', 0x31, false, 'n', 'N', 14, 14},
    {nullptr, 'O', 0x18, false, 'o', 'O', 15, 15},
    {nullptr, 'P', 0x19, false, 'p', 'P', 16, 16},
    {nullptr, 'Q', 0x10, false, 'q', 'Q', 17, 17},
    {nullptr, 'R', 0x13, false, 'r', 'R', 18, 18},
    {nullptr, 'S', 0x1F, false, 's', 'S', 19, 19},
    {nullptr, 'T', 0x14, false, 't', 'T', 20, 20},
    {nullptr, 'U', 0x16, false, 'u', 'U', 21, 21},
    {nullptr, 'V', 0x2F, false, 'v', 'V', 22, 22},
    {nullptr, 'W', 0x11, false, 'w', 'W', 23, 23},
    {nullptr, 'X', 0x2D, false, 'x', 'X', 24, 24},
    {nullptr, 'Y', 0x15, false, 'y', 'Y', 25, 25},
    {nullptr, 'Z', 0x2C, false, 'z', 'Z', 26, 26},
    {nullptr, '1', 0x02, false, '1', '!', 0, 0},
    {nullptr, '2', 0x03, false, '2', '@', 0, 0},
    {nullptr, '3', 0x04, false, '3', '#', 0, 0},
    {nullptr, '4', 0x05, false, '4', '$', 0, 0},
    {nullptr, '5', 0x06, false, '5', '%', 0, 0},
    {nullptr, '6', 0x07, false, '6', '^', 0, 30},
    {nullptr, '7', 0x08, false, '7', '&', 0, 0},
    {nullptr, '8', 0x09, false, '8', '*', 0, 0},
    {nullptr, '9', 0x0A, false, '9', '(', 0, 0},
    {nullptr, '0', 0x0B, false, '0', ')', 0, 0},
    {nullptr, vk_oem_minus, 0x0C, false, '-', '_', 0, 31},
    {nullptr, vk_oem_plus, 0x0D, false, '=', '+', 0, 0},
    {nullptr, vk_oem_4, 0x1A, false, '[', '{', 27, 27},
    {nullptr, vk_oem_6, 0x1B, false, ']', '}', 29, 29},
    {nullptr, vk_oem_1, 0x27, false, ';', ':', 0, 0},
    {nullptr, vk_oem_7, 0x28, false, '\'', '"', 0, 0},
    {nullptr, vk_oem_3, 0x29, false, '`', '~', 0, 0},
    {nullptr, vk_oem_5, 0x2B, false, '\\', '|', 28, 28},
    {nullptr, vk_oem_comma, 0x33, false, ',', '<', 0, 0},
    {nullptr, vk_oem_period, 0x34, false, '.', '>', 0, 0},
    {nullptr, vk_oem_2, 0x35, false, '/', '?', 0, 0},
    {nullptr, VK_SPACE, 0x39, false, ' ', ' ', ' ', ' '},
};

// The keys named in the notation.
constexpr layout_key named_keys[] = {
    {"enter", VK_RETURN, 0x1C, false, 13, 13, 10, 10},
    {"tab", VK_TAB, 0x0F, false, 9, 9, 9, 9},
    {"bs", VK_BACK, 0x0E, false, 8, 8, 127, 127},
    {"esc", VK_ESCAPE, 0x01, false, 27, 27, 27, 27},
    {"break", vk_cancel, 0x46, true, 0, 0, 3, 3},
    {"space", VK_SPACE, 0x39, false, ' ', ' ', ' ', ' '},
    {"home", VK_HOME, 0x47, true, 0, 0, 0, 0},
    {"end", VK_END, 0x4F, true, 0, 0, 0, 0},
    {"left", VK_LEFT, 0x4B, true, 0, 0, 0, 0},
    {"right", VK_RIGHT, 0x4D, true, 0, 0, 0, 0},
    {"up", VK_UP, 0x48, true, 0, 0, 0, 0},
    {"down", VK_DOWN, 0x50, true, 0, 0, 0, 0},
    {"del", VK_DELETE, 0x53, true, 0, 0, 0, 0},
    {"ins", VK_INSERT, 0x52, true, 0, 0, 0, 0},
    {"pgup", VK_PRIOR, 0x49, true, 0, 0, 0, 0},
    {"pgdn", VK_NEXT, 0x51, true, 0, 0, 0, 0},
    {"kpenter", VK_RETURN, 0x1C, true, 13, 13, 10, 10},
    {"kpslash", VK_DIVIDE, 0x35, true, '/', '/', 0, 0},
    {"kp0", VK_NUMPAD0 + 0, 0x52, false, '0', '0', 0, 0},
    {"kp1", VK_NUMPAD0 + 1, 0x4F, false, '1', '1', 0, 0},
    {"kp2", VK_NUMPAD0 + 2, 0x50, false, '2', '2', 0, 0},
    {"kp3", VK_NUMPAD0 + 3, 0x51, false, '3', '3', 0, 0},
    {"kp4", VK_NUMPAD0 + 4, 0x4B, false, '4', '4', 0, 0},
    {"kp5", VK_NUMPAD0 + 5, 0x4C, false, '5', '5', 0, 0},
    {"kp6", VK_NUMPAD0 + 6, 0x4D, false, '6', '6', 0, 0},
    {"kp7", VK_NUMPAD0 + 7, 0x47, false, '7', '7', 0, 0},
    {"kp8", VK_NUMPAD0 + 8, 0x48, false, '8', '8', 0, 0},
    {"kp9", VK_NUMPAD0 + 9, 0x49, false, '9', '9', 0, 0},
    {"f1", VK_F1 + 0, 0x3B, false, 0, 0, 0, 0},
    {"f2", VK_F1 + 1, 0x3C, false, 0, 0, 0, 0},
    {"f3", VK_F1 + 2, 0x3D, false, 0, 0, 0, 0},
    {"f4", VK_F1 + 3, 0x3E, false, 0, 0, 0, 0},
    {"f5", VK_F1 + 4, 0x3F, false, 0, 0, 0, 0},
    {"f6", VK_F1 + 5, 0x40, false, 0, 0, 0, 0},
    {"f7", VK_F1 + 6, 0x41, false, 0, 0, 0, 0},
    {"f8", VK_F1 + 7, 0x42, false, 0, 0, 0, 0},
    {"f9", VK_F1 + 8, 0x43, false, 0, 0, 0, 0},
    {"f10", VK_F1 + 9, 0x44, false, 0, 0, 0, 0},
    {"f11", VK_F1 + 10, 0x57, false, 0, 0, 0, 0},
    {"f12", VK_F1 + 11, 0x58, false, 0, 0, 0, 0},
};

// Keypad scan codes of the digits 0..9, for Alt composition.
constexpr WORD keypad_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

// Bits of a mask, so modifiers combine by OR, e.g. Ctrl and Shift give 3.
enum modifier : unsigned { mod_shift = 1, mod_ctrl = 2, mod_alt = 4 };

struct modifier_key {
    unsigned mod;
    WORD vk;
    WORD scan;
    // The control key state bit that records show while this modifier is held.
    DWORD flag;
};

// In the order they are pressed; released in the reverse order.
constexpr modifier_key modifier_keys[] = {
    {mod_ctrl, VK_CONTROL, 0x1D, LEFT_CTRL_PRESSED},
    {mod_alt, VK_MENU, 0x38, LEFT_ALT_PRESSED},
    {mod_shift, VK_SHIFT, 0x2A, SHIFT_PRESSED},
};

// Returns the first key in table order whose plain or shifted character matches, setting shifted
// to say which one; space matches its plain column first, so it is unshifted. Bytes no key types,
// such as control characters, give nullptr.
const layout_key* find_character(unsigned char ch, bool& shifted) {
    for (const layout_key& key : character_keys) {
        if (key.plain == ch) {
            shifted = false;
            return &key;
        }
        if (key.shifted == ch) {
            shifted = true;
            return &key;
        }
    }
    return nullptr;
}

// Exact, case-sensitive match of the whole name; nullptr when no named key has it.
const layout_key* find_named(const std::string& name) {
    for (const layout_key& key : named_keys)
        if (name == key.name) return &key;
    return nullptr;
}

// Adds the flag of each set modifier bit to lock_state; e.g. Ctrl with Shift gives NUMLOCK_ON,
// LEFT_CTRL_PRESSED and SHIFT_PRESSED.
DWORD modifier_state(unsigned mods) {
    DWORD state = lock_state;
    for (const modifier_key& m : modifier_keys)
        if (mods & m.mod) state |= m.flag;
    return state;
}

// Ctrl picks the ctrl columns before Alt is considered, and Alt alone leaves the plain or shifted
// character. The AltGr rule applies only to character keys, so a named key with Ctrl and Alt falls
// through to its ctrl column, e.g. Enter gives 10.
unsigned char character_with(const layout_key& key, unsigned mods) {
    bool shift = (mods & mod_shift) != 0;
    if ((mods & mod_ctrl) && (mods & mod_alt) && key.name == nullptr)
        return 0;  // Ctrl+Alt is AltGr, which gives nothing on this layout
    if (mods & mod_ctrl) return shift ? key.ctrl_shift : key.ctrl;
    return shift ? key.shifted : key.plain;
}

// Presses the modifiers, then the key, then releases them in reverse order.
void append_key(std::vector<INPUT_RECORD>& out, const layout_key& key, unsigned mods) {
    // held grows as each modifier goes down, so each modifier's key-down shows itself and those
    // pressed before it; with Ctrl and Shift, Ctrl's down shows LEFT_CTRL_PRESSED and Shift's down
    // shows both.
    unsigned held = 0;
    for (const modifier_key& m : modifier_keys) {
        if (!(mods & m.mod)) continue;
        held |= m.mod;
        out.push_back(key_down(m.vk, m.scan, 0, modifier_state(held)));
    }
    // The key's own down and up records both show every modifier in mods.
    DWORD state = modifier_state(mods) | (key.enhanced ? ENHANCED_KEY : 0);
    unsigned char ch = character_with(key, mods);
    out.push_back(key_down(key.vk, key.scan, ch, state));
    out.push_back(key_up(key.vk, key.scan, ch, state));
    // Releases in reverse order, each key-up showing the state after that release, so the last
    // key-up carries lock_state alone.
    for (int i = static_cast<int>(sizeof modifier_keys / sizeof modifier_keys[0]) - 1; i >= 0; --i) {
        const modifier_key& m = modifier_keys[i];
        if (!(mods & m.mod)) continue;
        held &= ~m.mod;
        out.push_back(key_up(m.vk, m.scan, 0, modifier_state(held)));
    }
}

// Alt held alone while the keypad digits of `digits` are typed; the console
// reports the composed character with the key-up record of Alt.
void append_alt_composition(std::vector<INPUT_RECORD>& out, const std::string& digits) {
    // Only the records from Alt's down to the last keypad digit carry LEFT_ALT_PRESSED.
    DWORD alt = lock_state | LEFT_ALT_PRESSED;
    unsigned number = 0;
    out.push_back(key_down(VK_MENU, 0x38, 0, alt));
    for (char c : digits) {
        int d = c - '0';
        // The digits build a decimal number and the composed character is that number modulo 256;
        // e.g. <alt+65> gives 65 and <alt+321> gives 321 % 256 = 65.
        number = number * 10 + static_cast<unsigned>(d);
        WORD vk = static_cast<WORD>(VK_NUMPAD0 + d);
        // The callers pass only strings that all_digits accepted, so d stays within 0..9 and
        // indexes keypad_scan.
        out.push_back(key_down(vk, keypad_scan[d], 0, alt));
        out.push_back(key_up(vk, keypad_scan[d], 0, alt));
    }
    // Alt is already released on its own key-up, so the state is lock_state alone; the record
    // carries the composed byte.
    out.push_back(key_up(VK_MENU, 0x38, static_cast<unsigned char>(number % 256), lock_state));
}

bool all_digits(const std::string& s) {
    // An empty string is not a number, so <byte:> falls through to the key name lookup and fails
    // as an unknown key.
    if (s.empty()) return false;
    for (char c : s)
        if (!isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// One <...> token, without its brackets.
void append_token(std::vector<INPUT_RECORD>& out, const std::string& token) {
    // '<' is the shifted comma key; Shift is passed directly, since the table holds '<' and
    // find_character cannot come back empty here.
    if (token == "lt") {
        bool shifted = false;
        const layout_key* key = find_character('<', shifted);
        append_key(out, *key, mod_shift);
        return;
    }
    if (token == "lf") {
        // Enter with Ctrl uses its ctrl column, giving character 10.
        append_key(out, *find_named("enter"), mod_ctrl);
        return;
    }
    if (token.compare(0, 5, "byte:") == 0 && all_digits(token.substr(5))) {
        // Only digits follow the prefix; a value above 255 fails the test instead of wrapping into
        // a byte.
        int value = atoi(token.c_str() + 5);
        if (value > 255) {
            ADD_FAILURE() << "key_script: byte out of range in <" << token << ">";
            return;
        }
        auto ch = static_cast<unsigned char>(value);
        // An injected byte is a VK_PACKET pair with scan code 0 and no modifier records.
        out.push_back(key_down(vk_packet, 0, ch, lock_state));
        out.push_back(key_up(vk_packet, 0, ch, lock_state));
        return;
    }
    unsigned mods = 0;
    std::string rest = token;
    // Prefixes are stripped in any order and may repeat, and each needs text after its '+', so
    // "ctrl+" alone stays whole and fails as unknown; "ctrl+shift+left" leaves Ctrl and Shift in
    // mods and "left" in rest.
    for (;;) {
        if (rest.compare(0, 6, "shift+") == 0 && rest.size() > 6) {
            mods |= mod_shift;
            rest.erase(0, 6);
        } else if (rest.compare(0, 5, "ctrl+") == 0 && rest.size() > 5) {
            mods |= mod_ctrl;
            rest.erase(0, 5);
        } else if (rest.compare(0, 4, "alt+") == 0 && rest.size() > 4) {
            mods |= mod_alt;
            rest.erase(0, 4);
        } else
            break;
    }
    // Composition needs Alt alone and digits only, and it is tried before single characters, so
    // <alt+6> composes character 6 instead of pressing Alt with the 6 key.
    if (mods == mod_alt && all_digits(rest)) {
        append_alt_composition(out, rest);
        return;
    }
    // A single character adds Shift when the layout needs it, so <ctrl+A> gives the same records
    // as <ctrl+shift+a>, with character 1.
    if (rest.size() == 1) {
        bool shifted = false;
        const layout_key* key = find_character(static_cast<unsigned char>(rest[0]), shifted);
        if (key) {
            append_key(out, *key, mods | (shifted ? mod_shift : 0u));
            return;
        }
    } else if (const layout_key* key = find_named(rest)) {
        append_key(out, *key, mods);
        return;
    }
    // Reached for unknown names and for single characters no key types; nothing is appended for
    // the token.
    ADD_FAILURE() << "key_script: unknown key <" << token << ">";
}

}  // namespace

INPUT_RECORD key_down(WORD vk, WORD scan, unsigned char ch, DWORD state, WORD repeat) {
    INPUT_RECORD record;
    // Zeroing the whole record first leaves every field and union byte not set below at zero.
    memset(&record, 0, sizeof record);
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = TRUE;
    key.wRepeatCount = repeat;
    key.wVirtualKeyCode = vk;
    key.wVirtualScanCode = scan;
    key.uChar.AsciiChar = static_cast<CHAR>(ch);
    key.dwControlKeyState = state;
    return record;
}

INPUT_RECORD key_up(WORD vk, WORD scan, unsigned char ch, DWORD state) {
    // A key-up is the key-down record with bKeyDown cleared and a repeat count of 1.
    INPUT_RECORD record = key_down(vk, scan, ch, state, 1);
    record.Event.KeyEvent.bKeyDown = FALSE;
    return record;
}

INPUT_RECORD mouse_record() {
    INPUT_RECORD record;
    memset(&record, 0, sizeof record);
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwMousePosition = COORD{3, 2};
    // Button state 1 is the leftmost button pressed, at column 3 and row 2.
    record.Event.MouseEvent.dwButtonState = 1;
    return record;
}

INPUT_RECORD focus_record(bool set_focus) {
    INPUT_RECORD record;
    memset(&record, 0, sizeof record);
    record.EventType = FOCUS_EVENT;
    record.Event.FocusEvent.bSetFocus = set_focus ? TRUE : FALSE;
    return record;
}

INPUT_RECORD menu_record() {
    INPUT_RECORD record;
    memset(&record, 0, sizeof record);
    record.EventType = MENU_EVENT;
    record.Event.MenuEvent.dwCommandId = 0x100;
    return record;
}

INPUT_RECORD buffer_size_record(SHORT width, SHORT height) {
    INPUT_RECORD record;
    memset(&record, 0, sizeof record);
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize = COORD{width, height};
    return record;
}

// Each byte outside angle brackets is typed as one key, with Shift when the layout needs it.
// Errors fail the current test through ADD_FAILURE while expansion goes on, except for an unclosed
// '<', which returns the records built so far.
std::vector<INPUT_RECORD> key_script(const std::string& script) {
    std::vector<INPUT_RECORD> out;
    for (size_t i = 0; i < script.size(); ++i) {
        auto ch = static_cast<unsigned char>(script[i]);
        if (ch == '<') {
            size_t close = script.find('>', i + 2);  // "<>>" names the key '>'
            if (close == std::string::npos) {
                ADD_FAILURE() << "key_script: unclosed < in \"" << script << "\"";
                return out;
            }
            // The token leaves out both brackets; i then moves to '>', and the loop's increment
            // steps past it.
            append_token(out, script.substr(i + 1, close - i - 1));
            i = close;
            continue;
        }
        bool shifted = false;
        const layout_key* key = find_character(ch, shifted);
        if (!key) {
            ADD_FAILURE() << "key_script: no key types byte " << int{ch} << "; use <byte:N>";
            // The byte is skipped, so the records built for the rest of the script still come
            // back.
            continue;
        }
        append_key(out, *key, shifted ? mod_shift : 0u);
    }
    return out;
}

void push_records(const std::vector<INPUT_RECORD>& records) {
    // Records are pushed one at a time in order, so the simulated console sees them in the same
    // order as the script.
    for (const INPUT_RECORD& record : records) sim_push_input(record);
}

void push_keys(const std::string& script) { push_records(key_script(script)); }
