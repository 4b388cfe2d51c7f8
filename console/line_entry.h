// Console line entry: reads one line from the key source with echo and in-place
// editing, until Enter or line feed.
#ifndef BRINDLEX_CONSOLE_LINE_ENTRY_H
#define BRINDLEX_CONSOLE_LINE_ENTRY_H

struct console_line {
    char* text;  // malloc'ed, zero-terminated; the caller frees it
    int length;
};

console_line read_console_line(const char* initial, int length);

// The key codes the line entry acts on besides the characters 32 to 255.
constexpr int key_code_backspace = 8;
constexpr int key_code_tab = 9;
constexpr int key_code_line_feed = 10;
constexpr int key_code_enter = 13;
constexpr int key_code_escape = 27;
// Keys that yield no character: scan code * 256 + 255.
constexpr int key_code_home = 0x47FF;
constexpr int key_code_up = 0x48FF;
constexpr int key_code_left = 0x4BFF;
constexpr int key_code_right = 0x4DFF;
constexpr int key_code_end = 0x4FFF;
constexpr int key_code_down = 0x50FF;
constexpr int key_code_delete = 0x53FF;

// The steps of read_console_line, for tests and benchmarks that drive the
// editing without the key source.

// One call's line. Between keys the console cursor stands on the cell of
// text[pos] (right after the text when pos = len).
struct line_state {
    char* text;  // malloc'ed; room for capacity bytes and a terminator
    int capacity;
    int len;
    int pos;               // insertion index, 0..len
    int width, height;     // W and H, taken when the line begins
    int saved_visibility;  // 1 when the cursor was visible as the line began
};

// Takes W and H, hides the cursor, echoes the initial text and shows the cursor.
void line_begin(line_state& line, const char* initial, int length);
// Acts on one key code (a character, an editing key; others are ignored) and
// redraws what changed. Enter (13) and line feed (10) change nothing here.
void line_key(line_state& line, int key_code);
// Puts the cursor after the end of the text, restores the cursor's visibility
// and hands the text over.
console_line line_end(line_state& line);

#endif
