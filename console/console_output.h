// Console output: all text reaches standard output through console_write,
// straight into the screen buffer's cells, or unchanged to WriteFile when
// standard output is not a console. Positions given to and returned by the
// cursor operations are 1-based, column within the buffer and row within the
// window.
#ifndef BRINDLEX_CONSOLE_CONSOLE_OUTPUT_H
#define BRINDLEX_CONSOLE_CONSOLE_OUTPUT_H

#include <cstdint>

constexpr int console_flush = 8;  // flags: apply a pending line break

void console_write(const char* bytes, int length, int flags);
// Places the cursor (0 keeps the current row or column) and sets its visibility
// (-1 unchanged, 0 hidden, above 0 shown). Returns the packed state: column in
// bits 0-7, row in bits 8-15, bit 16 set when the cursor was visible before.
uint32_t place_cursor(int row, int column, int visibility);
// Moves the cursor by `cells` (may be negative) through a width x height
// screen, and stores the new column and row.
void advance_cursor(int& column, int& row, int cells, int width, int height);
// The cell that lies `cells` (may be negative) after (column, row) on a
// screen `width` (at least 1) columns wide, row after row, as advance_cursor
// moves the cursor: from column 1, -1 gives column `width` of the row above.
void cell_after(int column, int row, int cells, int width, int& to_column, int& to_row);
void console_size(int& width, int& height);
// The width W and the rows of the text view that output may use from the
// window's top row: the rows the view had when first taken, cut where the
// buffer ends.
void console_view_size(int& width, int& rows);
// Takes the text view's rows again from the window at their next use (the
// console laid its text out again, or the window grew upwards past them).
void console_view_again();
// The buffer's rows as last read (0 while output is redirected).
int console_buffer_rows();
// The buffer row that row 1 of the positions stands for (the window's first
// row as last read).
int console_window_origin();
// Moves the window down by `rows` rows (up when negative), as far as the
// buffer goes, and counts positions from there. Returns how many rows the
// window moved (negative: up): a position's row is that much smaller now.
int console_window_by(int rows);
// Blanks, in the current attribute, the cells from the one where the next
// character would go to the end of the buffer row `rows` rows below the
// cursor's row (cut at the buffer's end), without moving the cursor or
// scrolling. Nothing while output is redirected.
void console_blank_below(int rows);
void cursor_position(int& column, int& row);
// Whether the cursor, at the last reading of its position, stood elsewhere
// than where console output last put it: the console moved it with its text.
bool console_cursor_moved();
// Whether the last write filled the bottom-right cell and deferred its line break.
bool line_break_pending();

// Tests only: forgets the standard handles, the text area, the text view and
// the pending line break.
void console_output_reset();

#endif
