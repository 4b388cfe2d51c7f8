// Console line entry: one line typed at the console keyboard, echoed at the
// cursor and edited in place, returned at Enter or line feed.
//
// Keys come from the key source (key_waiting, take_key), polled every 25 ms.
// The text lives in a buffer of its own with an insertion index; an edit
// rewrites only the text from the insertion index to its end (and, after a
// deletion, as many blanks as bytes were removed) through console_write, with
// the cursor hidden meanwhile. The line may run over several rows: the cursor
// follows the insertion index across row ends, and the window scrolls when the
// line grows past its bottom row. The console's geometry is taken again at
// every key, so that a window the player resized or scrolled while the line
// is typed is followed (see line_key in line_entry.h).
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

// A row counted from the window's first row before a write, counted from
// where that first row stands after it: a window the player made shorter
// than the text view follows the cursor when the write places it below.
int row_after_write(int row, int origin) { return row - (console_window_origin() - origin); }

// Puts the cursor on the cell `back` cells before the end of a write of
// `written` cells that began at (column, row), counted from `origin`, the
// window's first row before the write. When the write has scrolled the
// window under the text, that cell is counted back from where the write left
// the cursor; when the write's last byte filled the bottom-right cell, the
// cursor waits on that cell, one short of the end of the text.
void cursor_after_write(const line_state& line, int column, int row, int origin, int written, int back) {
    int after_column = 0, after_row = 0;
    cursor_position(after_column, after_row);
    int end_column = 0, end_row = 0;
    cell_after(column, row, written, line.width, end_column, end_row);
    bool scrolled = end_row > line.height + 1 || (end_row == line.height + 1 && end_column > 1);
    if (scrolled) {
        advance_cursor(after_column, after_row, -back + (line_break_pending() ? 1 : 0), line.width,
                       line.height);
    } else {
        row = row_after_write(row, origin);
        advance_cursor(column, row, written - back, line.width, line.height);
    }
}

// Writes the line from index `from` on at (column, row), blanks what an
// earlier layout could still hold within `blank_rows` rows below the write's
// end, and puts the cursor back on text[pos]. The cursor is hidden meanwhile.
void lay_out(const line_state& line, int from, int column, int row, int blank_rows) {
    place_cursor(0, 0, 0);
    place_cursor(row, column, -1);
    const int origin = console_window_origin();
    console_write(line.text + from, line.len - from, 0);
    if (blank_rows > 0) console_blank_below(blank_rows);
    cursor_after_write(line, column, row, origin, line.len - from, line.len - line.pos);
}

// The line written again at W from its first cell when the window shows
// that cell (from the first cell of the laid-out part after an earlier cut).
// A line that starts above the window, after a change of width
// (`relaid`): from the first cell of the cursor's row, as the rows above
// cannot all be reached (the part before counts as cut); after a change of
// height only: the text after the cursor. A change of width that left the
// cursor where it was (`cells_kept`: the console kept every cell where it
// was) also from the first cell of the cursor's row: the rows above hold
// the line at the old width. After a change of width the console's layout
// can hold old text for as many rows below as the line has bytes (every such
// row holds at least one), so those are blanked: nothing follows the line
// on the screen. (column, row) is the cursor, before and after.
void lay_out_shown(line_state& line, int& column, int& row, bool relaid, bool cells_kept) {
    int own = line.pos - line.first;
    const long long shown = static_cast<long long>(row - 1) * line.width + (column - 1);
    if (own > shown && !relaid) {
        if (line.pos < line.len) {
            lay_out(line, line.pos, column, row, 0);
            cursor_position(column, row);
        }
        return;
    }
    if ((own > shown || cells_kept) && own > column - 1) own = column - 1;
    if (own < 0) own = 0;
    const int from = line.pos - own;
    int start_column = 0, start_row = 0;
    cell_after(column, row, -own, line.width, start_column, start_row);
    if (line.text != nullptr) lay_out(line, from, start_column, start_row, relaid ? line.len - from : 0);
    line.first = from;
    cursor_position(column, row);
}

// Takes W and the view's rows again, and writes the line again when they
// changed. When the console has moved the cursor (it laid its text out
// again for a resized window, or dropped rows), the cursor still stands on
// text[pos], and the console's own layout holds the line whole before it at
// the new width (Windows' consoles join the rows a cell write ran through);
// after a change of height, positions still hold. What the player sees may
// differ: Windows Terminal lays its own copy out again, joining none of
// those rows, so its rows from the line's start show the line cut at the old
// row ends, and when that copy was taller than its window on the way, its
// window shows it from lower down than the console's positions count. So
// the line is written again where the window shows it. A change of width
// that left the cursor where it was is most likely a console that kept its
// cells where they were (Wine's buffer set wider or narrower in its
// properties, Windows' console window without wrap on resize made wider
// than its buffer): the rows above the cursor's then hold the line at the
// old width, and only the cells before the cursor on its row are the line's
// at the new width, as they are in a console that laid the line out again.
void follow_geometry(line_state& line, int& column, int& row) {
    int width = 0, rows = 0;
    console_view_size(width, rows);
    // The row of the line's last byte (the cursor's when it stands at the end).
    int last_column = 0, last_row = row;
    if (line.len > line.pos) cell_after(column, row, line.len - line.pos - 1, width, last_column, last_row);
    if (row > rows || last_row > rows) {
        // A window grown upwards leaves the cursor, or the line after it,
        // below the rows the view had from its top row: the view takes the
        // window's rows again.
        console_view_again();
        console_view_size(width, rows);
    }
    const bool moved = console_cursor_moved();
    const bool relaid = width != line.width || moved;
    if (relaid) {
        console_view_again();
        console_view_size(width, rows);
        line.width = width;
        line.height = rows;
    } else if (rows != line.height || console_buffer_rows() != line.buffer_rows) {
        // The window or the buffer got another height (the view's rows are
        // taken again as they are).
        line.height = rows;
    } else {
        return;
    }
    lay_out_shown(line, column, row, relaid, relaid && !moved);
    line.buffer_rows = console_buffer_rows();
    // What now lies before the buffer's first cell can no longer be reached
    // (it scrolled out of the buffer, or a pseudo console, whose buffer is
    // its window, dropped those rows): that part of the line counts as cut.
    // Rows above the window that the buffer still holds are not cut: a key
    // that moves the cursor there brings the window up to them.
    const long long above =
        static_cast<long long>(console_window_origin() + row - 1) * line.width + (column - 1);
    if (above >= 0 && line.pos - line.first > above) line.first = line.pos - static_cast<int>(above);
}

// A key that needs the part of the line before the cut: the whole line is
// laid out again from the first cell of the laid-out part (usually the first
// column of the row where the cut left it; row 1 when that row has scrolled
// above the window). Nothing before that cell is written, and the new layout
// is longer than the old one, so nothing of the old one is left after it.
void lay_out_whole_line(line_state& line, int& column, int& row) {
    int start_column = 0, start_row = 0;
    cell_after(column, row, line.first - line.pos, line.width, start_column, start_row);
    if (start_row < 1) {
        start_column = 1;
        start_row = 1;
    }
    lay_out(line, 0, start_column, start_row, 0);
    line.first = 0;
    cursor_position(column, row);
}

// The index a key moves the cursor to (not before the laid-out part).
int index_moved_to(const line_state& line, int key_code) {
    int to = line.pos;
    switch (key_code) {
    case key_code_home:
    case key_code_escape:
        to = 0;
        break;
    case key_code_up:
        if (line.pos >= line.width) to = line.pos - line.width;
        break;
    case key_code_left:
    case key_code_backspace:
        if (line.pos > 0) to = line.pos - 1;
        break;
    case key_code_right:
        if (line.pos < line.len) to = line.pos + 1;
        break;
    case key_code_end:
        to = line.len;
        break;
    case key_code_down:
        if (line.pos <= line.len - line.width) to = line.pos + line.width;
        break;
    default:
        break;
    }
    return to < line.first ? line.first : to;
}

// A key that moves the cursor to a byte whose cell lies above the window's
// top row or below the view, after the player scrolled or resized the
// window: the window moves to show it, as far as the buffer goes; upwards
// only when the line from there to its end fits in the view. (column, row)
// follow.
void bring_into_view(const line_state& line, int key_code, int& column, int& row) {
    int to_column = 0, to_row = 0;
    cell_after(column, row, index_moved_to(line, key_code) - line.pos, line.width, to_column, to_row);
    int by = 0;
    if (to_row < 1) {
        int end_column = 0, end_row = 0;
        cell_after(column, row, line.len - line.pos, line.width, end_column, end_row);
        if (end_row - to_row < line.height) by = to_row - 1;
    } else if (to_row > line.height && !(to_row == line.height + 1 && to_column == 1)) {
        by = to_row - line.height;
    }
    if (by != 0) row -= console_window_by(by);
}

bool needs_the_cut_part(const line_state& line, int key_code) {
    if (line.first == 0) return false;
    switch (key_code) {
    case key_code_home:
    case key_code_escape:
        return true;
    case key_code_left:
    case key_code_backspace:
        return line.pos == line.first;
    case key_code_up:
        return line.pos >= line.width && line.pos - line.width < line.first;
    default:
        return false;
    }
}

// Removes `count` bytes at pos, rewrites the rest of the line from the cursor,
// blanks the cells the removed bytes leave free at its end, and puts the
// cursor back on (column, row), the insertion point.
void redraw_after_deletion(line_state& line, int count, int column, int row) {
    char* at = line.text + line.pos;
    memmove(at, at + count, static_cast<size_t>(line.len - line.pos - count));
    line.len -= count;
    const int origin = console_window_origin();
    console_write(at, line.len - line.pos, 0);
    // The buffer held the removed bytes, so it has room for the blanks.
    memset(line.text + line.len, ' ', static_cast<size_t>(count));
    console_write(line.text + line.len, count, 0);
    place_cursor(row_after_write(row, origin), column, -1);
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
    const int origin = console_window_origin();
    console_write(at, count + tail, 0);
    cursor_after_write(line, column, row, origin, count + tail, tail);
    line.pos += count;
}

}  // namespace

void line_begin(line_state& line, const char* initial, int length) {
    line.text = nullptr;
    line.capacity = 0;
    line.len = 0;
    line.pos = 0;
    line.first = 0;
    console_view_size(line.width, line.height);
    line.buffer_rows = console_buffer_rows();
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
    follow_geometry(line, column, row);
    bring_into_view(line, key_code, column, row);
    if (needs_the_cut_part(line, key_code)) lay_out_whole_line(line, column, row);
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
    follow_geometry(line, column, row);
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
