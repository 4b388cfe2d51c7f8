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
void console_size(int& width, int& height);
void cursor_position(int& column, int& row);
// Whether the last write filled the bottom-right cell and deferred its line break.
bool line_break_pending();

// Tests only: forgets the standard handles, the text area, the text view and
// the pending line break.
void console_output_reset();

#endif
