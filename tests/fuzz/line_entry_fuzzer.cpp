// libFuzzer target: arbitrary input records and control notifications through
// the key source, and key sequences through the line entry on a simulated
// console of arbitrary size, checked after every key against a plain model of
// the edits.
//
// Input layout: four bytes of geometry (buffer width, buffer height, window
// height, start cell), then operations of four bytes each. An operation is
// either a raw record for the key source alone (any type, any flags, any
// repeat count), a control notification, or a key for the line entry, whose
// key code the model knows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console_output.h"
#include "key_source.h"
#include "line_entry.h"
#include "sim_console.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "line entry fuzzer: %s\n", what);
    std::abort();
}

// A key for the line entry: the records that make it, and its key code.
struct fuzz_key {
    std::vector<INPUT_RECORD> records;
    int code;  // what the line entry receives; -1 for nothing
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

// Turns four bytes into a key whose code is known without the key source.
fuzz_key make_key(const uint8_t* op) {
    fuzz_key k;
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
    case 4:  // Backspace, Tab, Escape
        if (value % 3 == 0)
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
    default:  // a function key, ignored by the line entry
        press(k, static_cast<WORD>(VK_F1 + value % 10), static_cast<WORD>(0x3B + value % 10), 0, 0);
        k.code = 0x3BFF + 256 * (value % 10);
        break;
    }
    return k;
}

// The reference model: the line and the insertion index.
struct model {
    std::string text;
    int pos = 0;
    int width = 80;
};

void apply(model& m, int code) {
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
    case 0x48FF: if (m.pos >= m.width) m.pos -= m.width; break;
    case 0x4BFF: if (m.pos > 0) m.pos--; break;
    case 0x4DFF: if (m.pos < len) m.pos++; break;
    case 0x4FFF: m.pos = len; break;
    case 0x50FF: if (m.pos + m.width <= len) m.pos += m.width; break;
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
    int start = 0;      // linear cell of the line's start within the window
    int cells = 0;      // window cells
    size_t widest = 0;  // the longest the line has been
    bool checkable = false;
    bool ended = false;
};

run_state run;

void check_screen() {
    if (!run.checkable) return;
    run.widest = std::max(run.widest, run.m.text.size());
    // Once the line has reached the bottom-right cell the window may have
    // scrolled; from then on only the final line is compared.
    if (run.start + static_cast<int>(run.widest) >= run.cells) {
        run.checkable = false;
        return;
    }
    SMALL_RECT w = sim_window();
    int width = run.m.width;
    for (size_t i = 0; i < run.widest; i++) {
        int at = run.start + static_cast<int>(i);
        char want = i < run.m.text.size() ? run.m.text[i] : ' ';
        if (sim_char_at(at % width, w.Top + at / width) != want) fail("a cell does not show its byte");
    }
    int at = run.start + run.m.pos;
    COORD c = sim_cursor();
    if (c.X != at % width || c.Y != w.Top + at / width) fail("the cursor is not on the insertion index");
}

void on_sleep() {
    check_screen();
    if (run.next < run.keys.size()) {
        const fuzz_key& k = run.keys[run.next++];
        for (const INPUT_RECORD& r : k.records) sim_push_input(r);
        if (k.code >= 0 && k.code != 10 && k.code != 13) apply(run.m, k.code);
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

// Raw records and notifications through the key source alone.
void raw_stage(const uint8_t* data, size_t ops) {
    for (size_t i = 0; i < ops; i++) {
        const uint8_t* op = data + i * 4;
        INPUT_RECORD r;
        std::memset(&r, 0, sizeof r);
        switch (op[0] % 6) {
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
    // that it cannot leak into the keys of the line entry.
    sim_push_input(key_record(false, VK_MENU, 0x38, 0, 0));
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
    int width = 1 + data[0] % 100;
    int height = 1 + data[1] % 40;
    int window = 1 + data[2] % height;
    sim_reset(width, height, window);
    int top = height - window > 0 ? data[3] % (height - window + 1) : 0;
    sim_set_window(top, top + window - 1);
    int start = data[4] % (width * window);
    sim_set_cursor(start % width, top + start / width);
    console_output_reset();
    // The key source registers its exit routine once per process; a reset for
    // every input would register it again each time, so later inputs only
    // empty the queue (the raw stage ends any Alt composition).
    static bool first_input = true;
    if (first_input) key_source_reset();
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
    bool degenerate = width == 1 || window == 1;
    run.m.width = degenerate ? 80 : width;
    run.start = start;
    run.cells = width * window;
    run.checkable = !degenerate;
    sim_on_sleep(on_sleep);
    console_line line = read_console_line("", 0);
    if (line.length != static_cast<int>(run.m.text.size()) ||
        std::memcmp(line.text, run.m.text.data(), run.m.text.size()) != 0)
        fail("the returned line differs from the model");
    std::free(line.text);
    return 0;
}
