// Console line entry: one line typed at the console keyboard, echoed at the
// cursor and edited in place, returned at Enter or line feed.
//
// Keys come from the key source (key_waiting, take_key), polled every 25 ms.
// The text lives in a buffer of its own with an insertion index; an edit
// rewrites only the text from the insertion index to its end (and, after a
// deletion, as many blanks as bytes were removed) through console_write, with
// the cursor hidden meanwhile. The line may run over several rows: the cursor
// follows the insertion index across row ends, and the window scrolls when the
// line grows past its bottom row.
#include "line_entry.h"

#include <string.h>

#include "console_output.h"
#include "key_source.h"
#include "win32.h"

namespace {

const int poll_interval_ms = 25;
const int first_capacity = 64;

// One byte: its value; byte 255 and a second byte e: e * 256 + 255; empty: 0.
int key_code_of(const key_string& key) {
    if (key.length == 1) return key.bytes[0];
    if (key.length == 2) return key.bytes[1] * 256 + 255;
    return 0;
}

// Makes room for `more` bytes after len (and the terminator). False when the
// memory cannot be had; the line then stays as it is.
bool make_room(line_state& line, int more) {
    if (line.text != nullptr && line.capacity - line.len >= more) return true;
    const int most = 0x7FFFFFF0;
    if (line.len > most - more) return false;
    int needed = line.len + more;
    int capacity = line.capacity < first_capacity ? first_capacity : line.capacity;
    while (capacity < needed) capacity = capacity > most / 2 ? most : capacity * 2;
    char* text = static_cast<char*>(realloc(line.text, static_cast<size_t>(capacity) + 1));
    if (text == nullptr) return false;
    line.text = text;
    line.capacity = capacity;
    return true;
}

// The cell that lies `cells` after (column, row), worked out as advance_cursor
// does, without moving the cursor.
void cell_after(int column, int row, int cells, int width, int& to_column, int& to_row) {
    long long linear = static_cast<long long>(row - 1) * width + (column - 1) + cells;
    long long line = linear / width;
    long long rest = linear % width;
    if (rest < 0) {
        rest += width;
        line--;
    }
    to_column = static_cast<int>(rest) + 1;
    to_row = static_cast<int>(line) + 1;
}

// Removes `count` bytes at pos, rewrites the rest of the line from the cursor,
// blanks the cells the removed bytes leave free at its end, and puts the
// cursor back on (column, row), the insertion point.
void redraw_after_deletion(line_state& line, int count, int column, int row) {
    char* at = line.text + line.pos;
    memmove(at, at + count, static_cast<size_t>(line.len - line.pos - count));
    line.len -= count;
    console_write(at, line.len - line.pos, 0);
    // The buffer held the removed bytes, so it has room for the blanks.
    memset(line.text + line.len, ' ', static_cast<size_t>(count));
    console_write(line.text + line.len, count, 0);
    place_cursor(row, column, -1);
}

// Inserts `count` bytes at pos, rewrites the line from the cursor in one write
// and puts the cursor right after the inserted bytes. (column, row) is the
// cursor position of this key.
void redraw_after_insertion(line_state& line, const char* bytes, int count, int column, int row) {
    int tail = line.len - line.pos;
    char* at = line.text + line.pos;
    memmove(at + count, at, static_cast<size_t>(tail));
    memcpy(at, bytes, static_cast<size_t>(count));
    line.len += count;
    console_write(at, count + tail, 0);
    int after_column = 0, after_row = 0;
    cursor_position(after_column, after_row);
    int end_column = 0, end_row = 0;
    cell_after(column, row, count + tail, line.width, end_column, end_row);
    bool scrolled = end_row > line.height + 1 || (end_row == line.height + 1 && end_column > 1);
    if (scrolled) {
        // The window scrolled under the text: count back over the tail from
        // where the write left the cursor. When the last byte filled the
        // bottom-right cell, the cursor waits on that cell, one short of the
        // end of the text.
        int back = -tail + (line_break_pending() ? 1 : 0);
        advance_cursor(after_column, after_row, back, line.width, line.height);
    } else {
        advance_cursor(column, row, count, line.width, line.height);
    }
    line.pos += count;
}

}  // namespace

void line_begin(line_state& line, const char* initial, int length) {
    line.text = nullptr;
    line.capacity = 0;
    line.len = 0;
    line.pos = 0;
    console_size(line.width, line.height);
    line.saved_visibility = ((place_cursor(0, 0, -1) >> 16) & 1u) != 0 ? 1 : 0;
    place_cursor(0, 0, 0);
    if (initial == nullptr || length < 0) length = 0;
    // Without memory for the initial text the line starts empty.
    if (make_room(line, length) && length > 0) {
        memcpy(line.text, initial, static_cast<size_t>(length));
        line.len = length;
        line.pos = length;
        console_write(line.text, line.len, 0);
        // A text that ends in the bottom-right cell leaves its line break
        // pending, which showing the cursor would cancel: apply it, so that
        // the cursor stands after the text.
        if (line_break_pending()) console_write("", 0, console_flush);
    }
    place_cursor(0, 0, 1);
}

void line_key(line_state& line, int key_code) {
    int column = 0, row = 0;
    cursor_position(column, row);
    int delete_count = 0;
    char insert_bytes[8];
    int insert_count = 0;
    bool insert = false;
    switch (key_code) {
    case key_code_backspace:
        if (line.pos > 0) {
            advance_cursor(column, row, -1, line.width, line.height);
            line.pos--;
            delete_count = 1;
        }
        break;
    case key_code_tab:  // to the next multiple of 8, counted from the start of the text
        insert_count = 8 - line.pos % 8;
        memset(insert_bytes, ' ', sizeof insert_bytes);
        insert = true;
        break;
    case key_code_line_feed:
    case key_code_enter:
        break;
    case key_code_escape:
        advance_cursor(column, row, -line.pos, line.width, line.height);
        line.pos = 0;
        delete_count = line.len;
        break;
    case key_code_home:
        advance_cursor(column, row, -line.pos, line.width, line.height);
        line.pos = 0;
        break;
    case key_code_up:
        if (line.pos >= line.width) {
            advance_cursor(column, row, -line.width, line.width, line.height);
            line.pos -= line.width;
        }
        break;
    case key_code_left:
        if (line.pos > 0) {
            advance_cursor(column, row, -1, line.width, line.height);
            line.pos--;
        }
        break;
    case key_code_right:
        if (line.pos < line.len) {
            advance_cursor(column, row, 1, line.width, line.height);
            line.pos++;
        }
        break;
    case key_code_end:
        advance_cursor(column, row, line.len - line.pos, line.width, line.height);
        line.pos = line.len;
        break;
    case key_code_down:
        if (line.pos <= line.len - line.width) {
            advance_cursor(column, row, line.width, line.width, line.height);
            line.pos += line.width;
        }
        break;
    case key_code_delete:
        if (line.pos < line.len)
            delete_count = 1;
        else
            Beep(1000, 250);
        break;
    default:
        if (key_code >= 32 && key_code <= 255) {
            insert_bytes[0] = static_cast<char>(key_code);
            insert_count = 1;
            insert = true;
        }
        break;
    }
    // Without memory for a longer line the key is dropped; the line stays.
    if (insert && !make_room(line, insert_count)) insert = false;
    if (delete_count > 0 || insert) place_cursor(0, 0, 0);
    if (delete_count > 0) redraw_after_deletion(line, delete_count, column, row);
    if (insert) redraw_after_insertion(line, insert_bytes, insert_count, column, row);
    place_cursor(0, 0, 1);
}

console_line line_end(line_state& line) {
    int column = 0, row = 0;
    cursor_position(column, row);
    advance_cursor(column, row, line.len - line.pos, line.width, line.height);
    place_cursor(0, 0, line.saved_visibility);
    if (line.text == nullptr) {
        line.text = static_cast<char*>(malloc(1));
        line.len = 0;
    }
    if (line.text != nullptr) line.text[line.len] = '\0';
    console_line result = {line.text, line.len};
    line.text = nullptr;
    return result;
}

console_line read_console_line(const char* initial, int length) {
    line_state line;
    line_begin(line, initial, length);
    for (;;) {
        while (!key_waiting()) Sleep(poll_interval_ms);
        key_string key = take_key();
        if (key.length == 0) continue;  // nothing to act on; not the end either
        int code = key_code_of(key);
        line_key(line, code);
        if (code == key_code_enter || code == key_code_line_feed) break;
    }
    return line_end(line);
}
