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
// text[pos] (right after the text when pos = len), and the text from
// text[first] on lies cell after cell on the screen at the width W.
struct line_state {
    char* text;  // malloc'ed; room for capacity bytes and a terminator
    int capacity;
    int len;
    int pos;  // insertion index, 0..len
    // The first byte of the part of the line laid out at W: 0, unless the
    // console laid the line out again at another width (its text reflowed
    // when the player resized the window) and cut the start away; 0..pos.
    int first;
    int width, height;     // W and the text view's rows, taken again at each key
    int buffer_rows;       // the buffer's rows at the last key
    int saved_visibility;  // 1 when the cursor was visible as the line began
};

// Takes W and H, hides the cursor, echoes the initial text and shows the cursor.
void line_begin(line_state& line, const char* initial, int length);
// Follows the console's geometry (below), acts on one key code (a character,
// an editing key; others are ignored) and redraws what changed. Enter (13)
// and line feed (10) change nothing here.
//
// When the buffer's width has changed since the last key, or the console has
// moved the cursor (it laid its text out again for a window the player
// resized), the line is laid out again at the buffer's width from its first
// cell when the window shows it (Windows Terminal's own copy of the rows
// above the cursor may be laid out otherwise), else from the first cell of
// the cursor's row, with what the console's layout could still hold below
// blanked; nothing before that cell is written. A change of width that left
// the cursor where it was (a console that kept every cell where it was, the
// rows above holding the line at the old width) lays it out again from the
// first cell of the cursor's row too. The part of the line before
// it is then no longer counted in, nor is a part that the buffer no longer
// holds (above its first row; rows above the window that it still holds
// count): a key that needs it (Home, Escape, Up, Left or Backspace at the
// cut) first lays the whole line out again from the first cell of the
// laid-out part. When only the view's or the buffer's rows have changed
// they are taken again, and the line is written again in the same way (a
// console that had fewer rows on the way may have lost its end, and Windows
// Terminal's copy may stand lower in its window than the console's). A key
// that moves the cursor to a cell above or below the window moves the
// window there first.
void line_key(line_state& line, int key_code);
// Puts the cursor after the end of the text, restores the cursor's visibility
// and hands the text over.
console_line line_end(line_state& line);

#endif
