// The console key source: translation of key events, Alt composition, the key
// queue and its limit, the control handler and its removal at exit, and the
// close key arriving from another thread while keys are collected and taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "key_records.h"
#include "key_source.h"
#include "sim_console.h"

namespace {

// Modifier masks for the tables below. altgr sets left Ctrl together with right Alt, and the case
// "Ctrl+Alt+grey End counts as Alt" expects that pair to rank as Alt.
constexpr DWORD ctrl = LEFT_CTRL_PRESSED;
constexpr DWORD alt = LEFT_ALT_PRESSED;
constexpr DWORD shift = SHIFT_PRESSED;
constexpr DWORD altgr = LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD enhanced = ENHANCED_KEY;

// Every test starts from a reset simulation and a reset key source. Later tests depend on this:
// one expects no control handler at its start, and another counts library load requests from zero.
class KeySourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim_reset();
        key_source_reset();
    }
};

// A one-byte key string gives its byte, and a two-byte string puts the second byte high and the
// first byte low. For example, bytes {255, 0x48} give 0x48 << 8 | 255 = 0x48FF, the form of every
// extended code in the tables.
int code_of(const key_string& key) {
    if (key.length == 1) return key.bytes[0];
    return key.bytes[1] << 8 | key.bytes[0];
}

// Takes every queued key, as codes.
std::vector<int> take_all() {
    std::vector<int> codes;
    // Only a zero-length key string ends the loop, so a queued code of 0, such as the one from
    // <alt+256>, is still collected as the value 0.
    for (key_string key = take_key(); key.length != 0; key = take_key()) codes.push_back(code_of(key));
    return codes;
}

// Builds a full key-down record with key_down and keeps only its KEY_EVENT_RECORD, which is what
// translate_key_event is given.
KEY_EVENT_RECORD key_event(WORD vk, WORD scan, unsigned char ch, DWORD state) {
    return key_down(vk, scan, ch, state).Event.KeyEvent;
}

// ---------------------------------------------------------------------------
// Translation of one key-down event
// ---------------------------------------------------------------------------

struct translation_case {
    // Used both as the trace label and as the lookup key in without_layout, so a renamed case must
    // be renamed there too.
    const char* name;
    WORD vk;
    WORD scan;
    unsigned char ch;
    DWORD state;
    // Either a character value, an extended code whose low byte is 0xFF, no_key for a key that
    // queues nothing, or close_key.
    int expected;
};

// This one table drives two tests: the direct translation test, and the test that repeats it under
// each way USER32 can or cannot be loaded.
const translation_case translation_cases[] = {
    // Grey keys: the enhanced key table.
    {"grey Home", VK_HOME, 0x47, 0, enhanced, 0x47FF},
    {"Shift+grey Home", VK_HOME, 0x47, 0, enhanced | shift, 0x47FF},
    {"Ctrl+grey Home", VK_HOME, 0x47, 0, enhanced | ctrl, 0x77FF},
    {"Alt+grey Home", VK_HOME, 0x47, 0, enhanced | alt, 0x97FF},
    {"Ctrl+Alt+grey End counts as Alt", VK_END, 0x4F, 0, enhanced | altgr, 0x9FFF},
    {"Ctrl+grey Up", VK_UP, 0x48, 0, enhanced | ctrl, 0x8DFF},
    {"Alt+grey Delete", VK_DELETE, 0x53, 0, enhanced | alt, 0xA3FF},
    {"grey Insert", VK_INSERT, 0x52, 0, enhanced, 0x52FF},
    {"Shift+grey Insert", VK_INSERT, 0x52, 0, enhanced | shift, 0x52FF},
    {"Shift+grey Left", VK_LEFT, 0x4B, 0, enhanced | shift, 0x4BFF},
    {"Shift+grey Right", VK_RIGHT, 0x4D, 0, enhanced | shift, 0x4DFF},
    {"Shift+grey Up", VK_UP, 0x48, 0, enhanced | shift, 0x48FF},
    {"Shift+grey Down", VK_DOWN, 0x50, 0, enhanced | shift, 0x50FF},
    {"Shift+grey End", VK_END, 0x4F, 0, enhanced | shift, 0x4FFF},
    {"Shift+grey Delete", VK_DELETE, 0x53, 0, enhanced | shift, 0x53FF},
    {"Shift+grey Page Up", VK_PRIOR, 0x49, 0, enhanced | shift, 0x49FF},
    {"grey Page Up", VK_PRIOR, 0x49, 0, enhanced, 0x49FF},
    {"grey Page Down", VK_NEXT, 0x51, 0, enhanced, 0x51FF},
    {"Shift+grey Page Down (not Down)", VK_NEXT, 0x51, 0, enhanced | shift, 0x51FF},
    {"Shift+keypad slash", VK_DIVIDE, 0x35, 0, enhanced | shift, 63},
    {"keypad slash without its character", VK_DIVIDE, 0x35, 0, enhanced, 47},
    {"Ctrl+grey Delete", VK_DELETE, 0x53, 0, enhanced | ctrl, 0x93FF},
    {"Alt+grey Page Down", VK_NEXT, 0x51, 0, enhanced | alt, 0xA1FF},
    {"Ctrl+keypad slash", VK_DIVIDE, 0x35, 0, enhanced | ctrl, 0x95FF},
    {"Alt+keypad Enter", VK_RETURN, 0x1C, 0, enhanced | alt, 0xA6FF},
    {"enhanced key without a row (Windows key)", 0x5B, 0x5B, 0, enhanced, no_key},
    {"right Ctrl alone", VK_CONTROL, 0x1D, 0, enhanced | ctrl, no_key},
    {"right Alt alone", VK_MENU, 0x38, 0, enhanced | alt, no_key},
    // Keypad with NumLock off and on.
    {"keypad 7 NumLock off", VK_HOME, 0x47, 0, 0, 0x47FF},
    {"keypad 7 NumLock on", VK_NUMPAD0 + 7, 0x47, '7', NUMLOCK_ON, 55},
    {"Ctrl+keypad 7 NumLock off", VK_HOME, 0x47, 0, ctrl, 0x77FF},
    {"Alt+keypad 7 NumLock off", VK_HOME, 0x47, 0, alt, no_key},
    {"keypad 5 NumLock off", 0x0C, 0x4C, 0, 0, 0x4CFF},
    {"keypad 8 NumLock off", VK_UP, 0x48, 0, 0, 0x48FF},
    {"keypad 4 NumLock off", VK_LEFT, 0x4B, 0, 0, 0x4BFF},
    {"keypad 6 NumLock off", VK_RIGHT, 0x4D, 0, 0, 0x4DFF},
    {"keypad 1 NumLock off", VK_END, 0x4F, 0, 0, 0x4FFF},
    {"keypad 2 NumLock off", VK_DOWN, 0x50, 0, 0, 0x50FF},
    {"keypad 9 NumLock off", VK_PRIOR, 0x49, 0, 0, 0x49FF},
    {"keypad 3 NumLock off", VK_NEXT, 0x51, 0, 0, 0x51FF},
    {"keypad point NumLock off", VK_DELETE, 0x53, 0, 0, 0x53FF},
    {"keypad 0 NumLock off", VK_INSERT, 0x52, 0, 0, 0x52FF},
    {"Ctrl+keypad 1 NumLock off", VK_END, 0x4F, 0, ctrl, 0x75FF},
    {"Ctrl+keypad point NumLock off", VK_DELETE, 0x53, 0, ctrl, 0x93FF},
    {"Ctrl+keypad 2 NumLock off", VK_DOWN, 0x50, 0, ctrl, 0x91FF},
    {"Alt+keypad 1 NumLock off", VK_END, 0x4F, 0, alt, no_key},
    {"Alt+keypad 9 NumLock off", VK_PRIOR, 0x49, 0, alt, no_key},
    {"Alt+keypad 9 NumLock on", VK_NUMPAD9, 0x49, 0, alt | NUMLOCK_ON, no_key},
    {"Shift+keypad 1 NumLock off gives its digit", VK_NUMPAD0 + 1, 0x4F, '1', shift, '1'},
    {"keypad 9 NumLock on", VK_NUMPAD9, 0x49, '9', NUMLOCK_ON, '9'},
    {"keypad point NumLock on", VK_DECIMAL, 0x53, '.', NUMLOCK_ON, '.'},
    {"keypad Enter", VK_RETURN, 0x1C, 13, enhanced, 13},
    {"Ctrl+keypad Enter", VK_RETURN, 0x1C, 10, enhanced | ctrl, 10},
    // Control characters.
    {"Tab", VK_TAB, 0x0F, 9, 0, 9},
    {"Shift+Tab", VK_TAB, 0x0F, 9, shift, 0x0FFF},
    {"Ctrl+Tab", VK_TAB, 0x0F, 9, ctrl, 0x94FF},
    {"Backspace", VK_BACK, 0x0E, 8, 0, 8},
    {"Shift+Backspace", VK_BACK, 0x0E, 8, shift, 8},
    {"Ctrl+Backspace", VK_BACK, 0x0E, 127, ctrl, 127},
    {"Alt+Backspace", VK_BACK, 0x0E, 8, alt, 0xE0FF},
    {"Enter", VK_RETURN, 0x1C, 13, 0, 13},
    {"Shift+Enter", VK_RETURN, 0x1C, 13, shift, 13},
    {"Ctrl+Enter", VK_RETURN, 0x1C, 10, ctrl, 10},
    {"Escape", VK_ESCAPE, 0x01, 27, 0, 27},
    {"Shift+Escape", VK_ESCAPE, 0x01, 27, shift, 27},
    {"Ctrl+H", 'H', 0x23, 8, ctrl, 8},
    {"Ctrl+I", 'I', 0x17, 9, ctrl, 9},
    {"Ctrl+J", 'J', 0x24, 10, ctrl, 10},
    {"Ctrl+M", 'M', 0x32, 13, ctrl, 13},
    {"Ctrl+[", 0xDB, 0x1A, 27, ctrl, 27},
    // Characters.
    {"a", 'A', 0x1E, 'a', 0, 'a'},
    {"Shift+A", 'A', 0x1E, 'A', shift, 'A'},
    {"space", VK_SPACE, 0x39, ' ', 0, ' '},
    {"non-ASCII byte from another layout", '2', 0x03, 0xE9, 0, 0xE9},
    {"AltGr+Q gives its character", 'Q', 0x10, '@', altgr, '@'},
    {"AltGr+E gives a byte above 127", 'E', 0x12, 0x80, altgr, 0x80},
    {"injected byte, scan code 0", vk_packet, 0, 200, 0, 200},
    {"scan code above 88 gives the character", 0xFF, 0x70, 'x', 0, 'x'},
    {"scan code above 88 without character", 0xFF, 0x70, 0, 0, no_key},
    // Alt with a key that gives its own character.
    {"Alt+A, character a", 'A', 0x1E, 'a', alt, 0x1EFF},
    {"Alt+Shift+A, character A", 'A', 0x1E, 'A', alt | shift, 0x1EFF},
    {"Alt+1", '1', 0x02, '1', alt, 0x78FF},
    {"Alt+=", 0xBB, 0x0D, '=', alt, 0x83FF},
    {"Alt+[", 0xDB, 0x1A, '[', alt, 0x1AFF},
    {"Alt+/", 0xBF, 0x35, '/', alt, 0x35FF},
    {"Alt+backslash", 0xDC, 0x2B, '\\', alt, '\\'},
    {"Alt+space", VK_SPACE, 0x39, ' ', alt, ' '},
    {"Alt+Escape", VK_ESCAPE, 0x01, 27, alt, 0x01FF},
    {"Alt+Enter", VK_RETURN, 0x1C, 13, alt, 0x1CFF},
    // An extended-code entry and no character, from a key that has a
    // character of its own: nothing.
    {"Ctrl+2 without a character", '2', 0x03, 0, ctrl, no_key},
    {"Ctrl+Alt+A without a character", 'A', 0x1E, 0, ctrl | alt, no_key},
    {"Alt+keypad 5 NumLock on", VK_NUMPAD0 + 5, 0x4C, 0, alt | NUMLOCK_ON, no_key},
    {"Ctrl+keypad 7 NumLock on", VK_NUMPAD0 + 7, 0x47, 0, ctrl | NUMLOCK_ON, no_key},
    // Function keys.
    {"F1", VK_F1, 0x3B, 0, 0, 0x3BFF},
    {"Shift+F1", VK_F1, 0x3B, 0, shift, 0x54FF},
    {"Ctrl+F1", VK_F1, 0x3B, 0, ctrl, 0x5EFF},
    {"Alt+F1", VK_F1, 0x3B, 0, alt, 0x68FF},
    {"Alt+F4 is the close key", VK_F1 + 3, 0x3E, 0, alt, close_key},
    {"F11", VK_F1 + 10, 0x57, 0, 0, 0x85FF},
    {"Alt+F12", VK_F12, 0x58, 0, alt, 0x8CFF},
    // Modifier and lock keys alone.
    {"Shift alone", VK_SHIFT, 0x2A, 0, shift, no_key},
    {"Ctrl alone", VK_CONTROL, 0x1D, 0, ctrl, no_key},
    {"Alt alone", VK_MENU, 0x38, 0, alt, no_key},
    {"Caps Lock", 0x14, 0x3A, 0, CAPSLOCK_ON, no_key},
};

// This test has no fixture, so it resets both layers itself. Each row is translated on its own,
// and SCOPED_TRACE names the failing row.
TEST(TranslateKeyEvent, GivesTheCodeOfEachKind) {
    sim_reset();
    key_source_reset();
    for (const translation_case& c : translation_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translate_key_event(key_event(c.vk, c.scan, c.ch, c.state)), c.expected);
    }
}

// ---------------------------------------------------------------------------
// The keyboard layout: USER32 loaded when first needed
// ---------------------------------------------------------------------------

const std::string system_user32 = "C:\\Windows\\system32\\user32.dll";

// Formats each recorded load request as "file flags N", so the whole request history can be
// compared with one vector equality.
std::vector<std::string> requests_made() {
    std::vector<std::string> made;
    for (const sim_library_request& r : sim_library_requests())
        made.push_back(r.file + " flags " + std::to_string(r.flags));
    return made;
}

// The first request the key source is expected to make: the bare name with
// LOAD_LIBRARY_SEARCH_SYSTEM32.
std::string bare_with_search_flag() {
    return "user32.dll flags " + std::to_string(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
// The second request, made only when the first fails: the full system path with
// LOAD_WITH_ALTERED_SEARCH_PATH.
std::string full_path_request() {
    return system_user32 + " flags " + std::to_string(LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Keys pressed in order. Only a key whose entry for its ranking modifier is
// an extended code needs its own character; the first such key loads USER32,
// and no later key loads it again.
TEST_F(KeySourceTest, User32IsLoadedFromTheSystemDirectoryAtTheFirstKeyThatNeedsIt) {
    // The steps add up. The request count is the total since SetUp, so it stays 0 until
    // <shift+tab>, the first key here that needs the layout, and stays 1 after that.
    const struct {
        const char* script;
        std::vector<int> expected;
        size_t requests;  // load requests made so far
    } steps[] = {
        {"aZ 1!", {'a', 'Z', ' ', '1', '!'}, 0},
        {"<enter><tab><bs><esc><lf><ctrl+h><ctrl+[><ctrl+bs>", {13, 9, 8, 27, 10, 8, 27, 127}, 0},
        {"<home><up><del><ctrl+left><alt+end><kpenter><kpslash><ctrl+kpslash>",
         {0x47FF, 0x48FF, 0x53FF, 0x73FF, 0x9FFF, 13, '/', 0x95FF},
         0},
        {"<kp7><byte:200><alt+space><alt+\\>", {'7', 200, ' ', '\\'}, 0},
        {"<alt+233>", {233}, 0},  // keypad 2 and 3: no extended Alt entry
        {"<shift+tab>", {0x0FFF}, 1},
        {"<alt+a><f1><ctrl+tab><alt+=><alt+65>", {0x1EFF, 0x3BFF, 0x94FF, 0x83FF, 65}, 1},
    };
    // Each step's keys are pushed and fully drained before the count is checked, so the count
    // covers exactly the keys translated so far.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.script);
        push_keys(step.script);
        EXPECT_EQ(take_all(), step.expected);
        EXPECT_EQ(sim_library_requests().size(), step.requests);
    }
    // A scan code above the table, with and without a character.
    push_records({key_down(0xFF, 0x70, 'x', alt), key_down(0xFF, 0x71, 0, ctrl)});
    // Under Alt, the key with scan code 0x70 and character 'x' still gives 'x'. Under Ctrl, scan
    // code 0x71 with no character gives nothing. Neither key adds a load request or a second
    // function lookup.
    EXPECT_EQ(take_all(), std::vector<int>{'x'});
    EXPECT_EQ(requests_made(), std::vector<std::string>{bare_with_search_flag()});
    EXPECT_EQ(sim_function_requests(), std::vector<std::string>{"MapVirtualKeyA"});
}

// Every translation case again, with USER32 had in each way and in none. The
// load is tried once, at the first key that needs it, whatever follows.
// Without MapVirtualKeyA a key's own character counts as 0: a key that
// carries a character then gives it where its entry is an extended code,
// and a key with a character of its own that carries none gives the
// extended code. Every other case keeps its code.
TEST(TranslateKeyEvent, OwnCharacterCountsAsZeroWhenUser32CannotBeHad) {
    // Only these rows change when MapVirtualKeyA is missing. For example, "Alt+1" gives 0x78FF
    // with the layout but '1' without it, and "Ctrl+2 without a character" changes from no_key to
    // 0x03FF.
    const struct {
        const char* name;
        int code;
    } without_layout[] = {
        {"Shift+Tab", 9},
        {"Ctrl+Tab", 9},
        {"Alt+Backspace", 8},
        {"Alt+Escape", 27},
        {"Alt+Enter", 13},
        {"Alt+A, character a", 'a'},
        {"Alt+Shift+A, character A", 'A'},
        {"Alt+1", '1'},
        {"Alt+=", '='},
        {"Alt+[", '['},
        {"Alt+/", '/'},
        {"Ctrl+2 without a character", 0x03FF},
        {"Ctrl+Alt+A without a character", 0x1EFF},
        {"Alt+keypad 5 NumLock on", 0x9CFF},
        {"Ctrl+keypad 7 NumLock on", 0x77FF},
    };
    // "no USER32" tries both request forms and never asks for a function. "no MapVirtualKeyA"
    // finds the library with the first request, and then the function lookup fails.
    const struct {
        const char* name;
        sim_library_fault fault;
        std::vector<std::string> requests;
        std::vector<std::string> functions;
        bool layout;  // MapVirtualKeyA was had
    } ways[] = {
        // clang-format off
        {"found with the search flag", sim_library_found, {bare_with_search_flag()}, {"MapVirtualKeyA"}, true},
        {"search flag refused, full path", sim_search_flag_refused,
         {bare_with_search_flag(), full_path_request()}, {"MapVirtualKeyA"}, true},
        {"no USER32", sim_library_missing, {bare_with_search_flag(), full_path_request()}, {}, false},
        {"no MapVirtualKeyA", sim_function_missing, {bare_with_search_flag()}, {"MapVirtualKeyA"}, false},
        // clang-format on
    };
    // Each way resets both layers so that the single load attempt happens afresh, and the fault is
    // set before the first translation can trigger the load.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        sim_reset();
        key_source_reset();
        sim_set_library_fault(way.fault);
        for (const translation_case& c : translation_cases) {
            SCOPED_TRACE(c.name);
            // Each row starts from its normal code and is overridden only when the layout was not
            // had and a without_layout row has the same name.
            int expected = c.expected;
            for (const auto& w : without_layout)
                if (!way.layout && std::string(w.name) == c.name) expected = w.code;
            EXPECT_EQ(translate_key_event(key_event(c.vk, c.scan, c.ch, c.state)), expected);
        }
        // This is checked only after every row has been translated, so a second load attempt by
        // any later key would show up here as an extra request.
        EXPECT_EQ(requests_made(), way.requests);
        EXPECT_EQ(sim_function_requests(), way.functions);
    }
}

// ---------------------------------------------------------------------------
// Collecting typed keys
// ---------------------------------------------------------------------------

struct script_case {
    const char* script;
    std::vector<int> expected;
};

// Script syntax as push_keys reads it: named keys in angle brackets, <alt+digits> for keypad
// composition, <byte:n> for an injected byte, and <lt> for a literal '<'. Composition results
// differ: <alt+256> gives one code 0, while <alt+0> and <alt+000> give none.
const script_case script_cases[] = {
    {"aB1!~ z", {'a', 'B', '1', '!', '~', ' ', 'z'}},
    {"<enter><lf><tab><bs><esc>", {13, 10, 9, 8, 27}},
    {"<home><end><left><right><up><down><del>", {0x47FF, 0x4FFF, 0x4BFF, 0x4DFF, 0x48FF, 0x50FF, 0x53FF}},
    {"<ctrl+home><ctrl+left><alt+del><shift+end>", {0x77FF, 0x73FF, 0xA3FF, 0x4FFF}},
    {"<ins><pgup><pgdn><f1><f10><f12>", {0x52FF, 0x49FF, 0x51FF, 0x3BFF, 0x44FF, 0x86FF}},
    {"<shift+tab><ctrl+tab><ctrl+bs><ctrl+h><ctrl+m><ctrl+[>", {0x0FFF, 0x94FF, 127, 8, 13, 27}},
    {"<kp7><kp0><kpenter><kpslash><ctrl+kpslash>", {'7', '0', 13, '/', 0x95FF}},
    {"<alt+a><alt+Z><alt+f4>", {0x1EFF, 0x2CFF, close_key}},
    {"<alt+-><alt+i><alt+h><alt+l><alt+b><alt+n>", {0x82FF, 0x17FF, 0x23FF, 0x26FF, 0x30FF, 0x31FF}},
    {"<alt+f2><f4><ctrl+f5><ctrl+pgdn><alt+ins>", {0x69FF, 0x3EFF, 0x62FF, 0x76FF, 0xA2FF}},
    {"<byte:128><byte:255><byte:127><byte:1>", {128, 255, 127, 1}},
    {"<lt>>", {'<', '>'}},
    {"<alt+65>", {65}},
    {"<alt+0233>", {233}},
    {"<alt+256>", {0}},
    {"<alt+0>", {}},
    {"<alt+000>", {}},
    {"x<alt+66>y", {'x', 66, 'y'}},
};

// A pending count of 0 after draining shows that every record the script pushed was read from the
// console, not only the ones that became codes.
TEST_F(KeySourceTest, TypedKeysArriveAsCodesInOrder) {
    for (const script_case& c : script_cases) {
        SCOPED_TRACE(c.script);
        push_keys(c.script);
        EXPECT_EQ(take_all(), c.expected);
        EXPECT_EQ(sim_input_pending(), 0u);
    }
}

// Alt composition sequences that key_script does not write: each row is the
// record list of one case.
std::vector<INPUT_RECORD> alt_sequence(std::initializer_list<INPUT_RECORD> records) { return records; }

TEST_F(KeySourceTest, AltCompositionEndsOnlyWhenAltIsNoLongerHeldAlone) {
    // held keeps Alt down with NumLock on. alt_up releases Alt but keeps NumLock, so the keypad
    // digits stay digits throughout.
    const DWORD held = alt | NUMLOCK_ON;
    const INPUT_RECORD alt_down = key_down(VK_MENU, 0x38, 0, held);
    const INPUT_RECORD alt_up = key_up(VK_MENU, 0x38, 0, NUMLOCK_ON);
    // Builds a keypad digit event from VK_NUMPAD0 plus the digit and that key's scan code. ch
    // defaults to 0, so a digit carries no character unless one is given.
    auto kp = [&](int digit, bool down, DWORD state, unsigned char ch = 0) {
        WORD vk = static_cast<WORD>(VK_NUMPAD0 + digit);
        // Indexed by digit: entry 0 is the scan code of keypad 0, entry 9 that of keypad 9.
        static const WORD keypad_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
        WORD scan = keypad_scan[digit];
        return down ? key_down(vk, scan, ch, state) : key_up(vk, scan, ch, state);
    };
    struct sequence_case {
        const char* name;
        std::vector<INPUT_RECORD> records;
        std::vector<int> expected;
    };
    // Worked results: digits 6 then 5 under Alt give 65, 9 then 7 give 97, and 0, 9, 8 give 98. In
    // the F1 case, Alt+F1 queues 0x68FF and drops the 6, so only the 5 that follows is composed,
    // giving 5.
    const sequence_case cases[] = {
        {"a key-up while Alt is held changes nothing; Alt's key-up completes",
         alt_sequence({alt_down, kp(6, true, held), kp(6, false, held), kp(5, true, held), kp(5, false, held),
                       alt_up}),
         {65}},
        {"Alt+A interrupts: its own code, the number dropped",
         alt_sequence({alt_down, kp(6, true, held), kp(6, false, held), key_down('A', 0x1E, 'a', held),
                       key_up('A', 0x1E, 'a', held), alt_up}),
         {0x1EFF}},
        {"Shift pressed during the composition completes it at once",
         alt_sequence(
             {alt_down, kp(6, true, held), kp(5, true, held), key_down(VK_SHIFT, 0x2A, 0, held | shift)}),
         {65}},
        {"keypad 9 and 7 compose",
         alt_sequence({alt_down, kp(9, true, held), kp(9, false, held), kp(7, true, held), kp(7, false, held),
                       alt_up}),
         {97}},
        {"keypad 0 first adds nothing",
         alt_sequence({alt_down, kp(0, true, held), kp(9, true, held), kp(8, true, held), alt_up}),
         {98}},
        {"Shift pressed during the composition completes it",
         alt_sequence({alt_down, kp(6, true, held), kp(5, true, held),
                       key_down(VK_SHIFT, 0x2A, 0, held | shift), kp(1, true, held | shift),
                       key_up(VK_SHIFT, 0x2A, 0, held), alt_up}),
         {65}},
        {"Alt's own auto-repeat and key-ups while Alt is held change nothing",
         alt_sequence({alt_down, kp(6, true, held), alt_down, key_down(VK_MENU, 0x38, 0, held, 3),
                       kp(6, false, held), kp(5, true, held), alt_up}),
         {65}},
        {"a key that translates in between drops the number",
         alt_sequence(
             {alt_down, kp(6, true, held), key_down(VK_F1, 0x3B, 0, held), kp(5, true, held), alt_up}),
         {0x68FF, 5}},
        {"a keypad digit that carries its character queues it as well",
         alt_sequence({alt_down, kp(6, true, held, '6'), kp(6, false, held, '6'), alt_up}),
         {'6', 6}},
        {"keypad digits with Ctrl+Alt do not compose",
         alt_sequence({key_down(VK_MENU, 0x38, 0, held | ctrl), kp(6, true, held | ctrl),
                       kp(5, true, held | ctrl), alt_up}),
         {}},
        {"a key-down with repeat count 0 neither drops nor completes the number",
         alt_sequence(
             {alt_down, kp(6, true, held), kp(5, true, held), key_down('A', 0x1E, 'a', held, 0), alt_up}),
         {65}},
    };
    // Each case's records are pushed as one batch and then drained, so any leftover composition
    // would show up in the next case's result.
    for (const sequence_case& c : cases) {
        SCOPED_TRACE(c.name);
        push_records(c.records);
        EXPECT_EQ(take_all(), c.expected);
    }
}

// A repeat count of 0 queues nothing. Counts of 1, 3 and 0xFFFF each queue exactly one code, and
// the matching key-up adds nothing.
TEST_F(KeySourceTest, KeyDownQueuesOneCodeWhateverItsRepeatCount) {
    const struct {
        WORD repeat;
        size_t codes;
    } cases[] = {{0, 0}, {1, 1}, {3, 1}, {0xFFFF, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeat);
        // No explicit collection happens here, so the codes reach take_all only because take_key
        // collects pending records itself.
        sim_push_input(key_down('X', 0x2D, 'x', 0, c.repeat));
        sim_push_input(key_up('X', 0x2D, 'x', 0));
        EXPECT_EQ(take_all(), std::vector<int>(c.codes, 'x'));
    }
}

TEST_F(KeySourceTest, NonKeyEventsKeyUpsAndLoneModifiersQueueNothing) {
    // The first batch holds every non-key record kind plus plain key-ups. The second presses and
    // releases modifiers and lock keys. None of these may queue a code, but all must be consumed.
    push_records({mouse_record(), focus_record(true), focus_record(false), menu_record(),
                  buffer_size_record(100, 40), key_up('A', 0x1E, 'a', 0), key_up(VK_RETURN, 0x1C, 13, 0)});
    push_records({key_down(VK_SHIFT, 0x2A, 0, shift), key_down(VK_CONTROL, 0x1D, 0, shift | ctrl),
                  key_down(VK_MENU, 0x38, 0, shift | ctrl | alt), key_down(0x14, 0x3A, 0, CAPSLOCK_ON),
                  key_down(0x90, 0x45, 0, NUMLOCK_ON | enhanced), key_up(VK_MENU, 0x38, 0, shift | ctrl),
                  key_up(VK_CONTROL, 0x1D, 0, shift), key_up(VK_SHIFT, 0x2A, 0, 0)});
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(sim_input_pending(), 0u);
    EXPECT_EQ(take_key().length, 0);
}

// ---------------------------------------------------------------------------
// The queue and key strings
// ---------------------------------------------------------------------------

TEST_F(KeySourceTest, QueueKeepsTheNewest511Codes) {
    // The counts sit below, at, just over and well over the queue's limit.
    const struct { int pushed; } cases[] = {{510}, {511}, {512}, {1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pushed);
        std::vector<int> pushed;
        for (int i = 0; i < c.pushed; ++i) {
            // No 3: Wine's console takes any key carrying it as Ctrl+C.
            auto ch = static_cast<unsigned char>(4 + i % 250);
            pushed.push_back(ch);
            sim_push_input(key_down(vk_packet, 0, ch, 0));
        }
        // All records go through one collection, so the overflow happens inside a single pass and
        // only the newest key_queue_slots - 1 codes survive. For example, with 1200 pushed, the
        // expected result is the last key_queue_slots - 1 of them.
        collect_key_events();
        size_t kept = std::min<size_t>(pushed.size(), key_queue_slots - 1);
        std::vector<int> expected(pushed.end() - static_cast<long>(kept), pushed.end());
        EXPECT_EQ(take_all(), expected);
    }
}

// key_waiting only looks. Two true answers in a row still leave exactly one 'a' to take.
TEST_F(KeySourceTest, KeyWaitingRemovesNothing) {
    EXPECT_FALSE(key_waiting());
    push_keys("a");
    EXPECT_TRUE(key_waiting());
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(take_all(), std::vector<int>{'a'});
    EXPECT_FALSE(key_waiting());
}

// An extended key gives two bytes, 255 then the code's high byte. An empty script gives an empty
// string. The second take_key returning nothing shows that each script queues exactly one key
// string.
TEST_F(KeySourceTest, TakeKeyGivesKeyStrings) {
    const struct {
        const char* script;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"<up>", {255, 0x48}}, {"A", {65}}, {"<alt+256>", {0}}, {"<byte:255>", {255}}, {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        push_keys(c.script);
        key_string key = take_key();
        EXPECT_EQ(std::vector<unsigned char>(key.bytes, key.bytes + key.length), c.bytes);
        EXPECT_EQ(take_key().length, 0);
    }
}

// With redirected input nothing is translated, yet the handler count is 1, so the handler is
// installed even when no key can arrive.
TEST_F(KeySourceTest, RedirectedInputGivesNoKeys) {
    sim_redirect_input(true, "2\r\n");
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(take_key().length, 0);
    EXPECT_EQ(sim_handler_count(), 1);
}

// ---------------------------------------------------------------------------
// The control handler
// ---------------------------------------------------------------------------

TEST_F(KeySourceTest, FirstCollectionInstallsTheHandlerOnce) {
    EXPECT_EQ(sim_handler_count(), 0);
    // Before any collection no handler is installed, so the close event gets default handling and
    // queues nothing. The empty take_all at the end confirms it.
    EXPECT_FALSE(sim_raise_control(CTRL_CLOSE_EVENT));  // default handling, nothing queued
    collect_key_events();
    EXPECT_EQ(sim_handler_count(), 1);
    // Later calls that collect keys do not install the handler a second time.
    key_waiting();
    take_key();
    EXPECT_EQ(sim_handler_count(), 1);
    EXPECT_EQ(take_all(), std::vector<int>{});
}

// Only close, logoff and shutdown are handled, and each queues close_key. Ctrl+C, Ctrl+Break and
// any other type return FALSE and queue nothing.
TEST_F(KeySourceTest, CloseLogoffAndShutdownQueueTheCloseKey) {
    const struct {
        DWORD type;
        BOOL handled;
        std::vector<int> queued;
    } cases[] = {
        {CTRL_CLOSE_EVENT, TRUE, {close_key}},
        {CTRL_LOGOFF_EVENT, TRUE, {close_key}},
        {CTRL_SHUTDOWN_EVENT, TRUE, {close_key}},
        {CTRL_C_EVENT, FALSE, {}},
        {CTRL_BREAK_EVENT, FALSE, {}},
        {3, FALSE, {}},
    };
    // The handler is installed only by the first collection, so it must exist before any event is
    // raised.
    collect_key_events();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(sim_raise_control(c.type), c.handled);
        EXPECT_EQ(take_all(), c.queued);
    }
}

TEST_F(KeySourceTest, CloseKeyTakesItsPlaceAmongTypedKeys) {
    push_keys("ab");
    // Collecting here moves a and b into the queue before the close event, so close_key lands
    // after them, and c, pushed later, lands after it.
    collect_key_events();
    sim_raise_control(CTRL_CLOSE_EVENT);
    push_keys("c");
    EXPECT_EQ(take_all(), (std::vector<int>{'a', 'b', close_key, 'c'}));
}

TEST_F(KeySourceTest, ExitRoutineRemovesOnlyAnInstalledHandler) {
    // A handler registered directly is not recorded as the key source's own, so key_source_exit
    // must leave it and the count stays 1.
    SetConsoleCtrlHandler(console_control_handler, TRUE);  // not installed by the key source
    key_source_exit();
    EXPECT_EQ(sim_handler_count(), 1);
}

// Registered with atexit in the death test below, so it reports how many handlers remain once the
// key source's exit routine has run.
void report_handlers_at_exit() { fprintf(stderr, "handlers at exit: %d\n", sim_handler_count()); }

// exit runs the atexit routines newest first: the reporter, registered before
// the first collection, runs after the key source's exit routine.
TEST(KeySourceDeathTest, ExitRemovesTheHandler) {
    // The threadsafe style runs the statement in a freshly started child process. The expected
    // stderr requires one handler after the first collection and none once exit has run its
    // routines.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sim_reset();
            key_source_reset();
            atexit(report_handlers_at_exit);
            collect_key_events();
            fprintf(stderr, "handlers: %d\n", sim_handler_count());
            exit(0);
        },
        ::testing::ExitedWithCode(0), "handlers: 1\nhandlers at exit: 0\n");
}

// The key queue's lock in the simulation is as strict as Windows: a release
// by a thread that does not hold it, or a second acquire by its holder, ends
// the process at once, so a fault in the key source's locking cannot pass.
TEST(SimulatedLockDeathTest, MisuseEndsTheProcessLoudly) {
    // Each misuse must kill its child with the matching message. The loop at the end shows that
    // correctly paired acquires and releases on one thread pass without dying.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SRWLOCK lock = SRWLOCK_INIT;
            ReleaseSRWLockExclusive(&lock);
        },
        "does not hold the lock");
    EXPECT_DEATH(
        {
            SRWLOCK lock = SRWLOCK_INIT;
            AcquireSRWLockExclusive(&lock);
            AcquireSRWLockExclusive(&lock);
        },
        "would deadlock");
    EXPECT_DEATH(
        {
            SRWLOCK lock = SRWLOCK_INIT;
            AcquireSRWLockExclusive(&lock);
            std::thread other([&lock] { ReleaseSRWLockExclusive(&lock); });
            other.join();
        },
        "does not hold the lock");
    SRWLOCK lock = SRWLOCK_INIT;
    for (int i = 0; i < 3; i++) {
        AcquireSRWLockExclusive(&lock);
        ReleaseSRWLockExclusive(&lock);
    }
}

// ---------------------------------------------------------------------------
// The close key from other threads
// ---------------------------------------------------------------------------

// Two threads raise close notifications while the main thread pushes, collects
// and takes keys. The total stays below the queue's limit, so every code must
// arrive: all the close keys, and the typed keys in their order.
TEST_F(KeySourceTest, CloseKeysFromOtherThreadsAreKeptBesideTypedKeys) {
    // 2 × 150 close keys plus 200 typed keys gives 500 codes in total.
    constexpr int closes_per_thread = 150;
    constexpr int typed = 200;
    collect_key_events();
    // Both raising threads spin on this flag, so their notifications overlap with the main
    // thread's pushing and taking instead of finishing before it starts.
    std::atomic<bool> start{false};
    auto raise = [&] {
        while (!start.load()) std::this_thread::yield();
        // Each raise must be handled, which holds only because the collection above installed the
        // handler.
        for (int i = 0; i < closes_per_thread; ++i) EXPECT_TRUE(sim_raise_control(CTRL_CLOSE_EVENT));
    };
    std::thread first(raise);
    std::thread second(raise);
    start = true;

    std::vector<int> codes;
    std::vector<int> expected_typed;
    // The main thread calls key_waiting on every second key and take_key on every third, so the
    // queue is read while the other threads are writing close keys into it.
    for (int i = 0; i < typed; ++i) {
        auto ch = static_cast<unsigned char>('a' + i % 26);
        expected_typed.push_back(ch);
        sim_push_input(key_down(vk_packet, 0, ch, 0));
        if (i % 2 == 0) key_waiting();
        if (i % 3 == 0) {
            key_string key = take_key();
            if (key.length != 0) codes.push_back(code_of(key));
        }
    }
    first.join();
    second.join();
    // Once both threads are joined, no more close keys can arrive, and draining collects whatever
    // remains.
    for (int code : take_all()) codes.push_back(code);

    std::vector<int> got_typed;
    int got_closes = 0;
    // Close keys are only counted, since their position depends on timing. The typed keys are
    // collected separately and must keep their pushed order.
    for (int code : codes) {
        if (code == close_key)
            ++got_closes;
        else
            got_typed.push_back(code);
    }
    EXPECT_EQ(got_closes, 2 * closes_per_thread);
    EXPECT_EQ(got_typed, expected_typed);
}

}  // namespace
