// The terminal behind the pseudo console: Windows Terminal's own buffer, as
// the release Windows 11 players have (v1.24.11911.0), fed with what the
// console host passes on for each call and laid out again by the terminal's
// own rules when the player resizes its window. It is what the player sees
// under the pseudo console; the console's buffer (the rest of the simulation)
// is what the program reads back.
//
// Since the console host turns each API call straight into VT sequences
// (microsoft/terminal PR #17510, 2024), the two buffers are kept apart: the
// console writes its own cells and sends the terminal a sequence for each
// call, and the terminal applies the sequence to its buffer. They agree as
// long as both have the same size and the same rows; a resize lays each out
// again by its own rules, and they can then differ (the terminal's rows carry
// a wrap mark only where text it was sent wrapped by itself; the console's
// cell writes mark theirs). Nothing is read back from the terminal after a
// resize in that release (PR #19535 came later).
//
// Sources, in microsoft/terminal at tag v1.24.11911.0 (file and function):
// - what the console sends: src/host/VtIo.cpp (VtIo::Writer: WriteInfos,
//   WriteCUP, WriteDECTCEM, WriteDECAWM, FormatAttributes, BackupCursor and
//   _flushNow), directio.cpp WriteConsoleOutputWImplHelper and
//   WriteConsoleOutputAImpl, _output.cpp FillConsoleImpl, getset.cpp
//   SetConsoleCursorPositionImpl, SetConsoleCursorInfoImpl,
//   SetConsoleOutputModeImpl and ScrollConsoleScreenBufferWImpl, _stream.cpp
//   WriteCharsLegacy and WriteCharsVT; the sequences are those of
//   src/host/ut_host/VtIoTests.cpp.
// - what the terminal does with them: src/terminal/adapter/adaptDispatch.cpp
//   (_WriteToBuffer, _DoLineFeed, _CursorMovePosition, CursorSaveState,
//   CursorRestoreState, ForwardTab, CopyRectangularArea, FillRectangularArea,
//   _CalculateRectArea), src/terminal/parser/OutputStateMachineEngine.cpp
//   ActionExecute, src/buffer/out/cursor.cpp (SetPosition resets a delayed
//   wrap), src/buffer/out/Row.cpp MeasureRight.
// - the terminal's resize: src/cascadia/TerminalCore/Terminal.cpp UserResize
//   and src/buffer/out/textBuffer.cpp TextBuffer::Reflow and
//   GetLastNonSpaceCharacter.
//
// Modelled: characters (the console's single-byte characters, one a cell;
// the console sends a control character in a cell as its glyph, here the
// byte itself, and a NUL as a blank), wrap marks, the cursor with its delayed
// wrap, its visibility, autowrap, the scrollback (9001 rows, the terminal's
// default). Not modelled: colours (the attributes sent are only recorded),
// escape sequences in stream output (the launcher writes none), the player
// scrolling the terminal's scrollback, the alternate screen.
#include <algorithm>
#include <cstdio>

#include "sim_internal.h"

namespace sim {

namespace {

// Windows Terminal's buffer: the scrollback and the viewport (its "mutable
// viewport", where VT coordinates count from), in rows of `width`
// characters. `rows` runs from the buffer's first row down to at least the
// viewport's last row; rows beyond it are blank.
struct terminal_state {
    bool on = false;
    int width = 0, height = 0;         // the viewport
    int capacity = 0;                  // the buffer's rows: the viewport and the scrollback
    std::vector<std::string> rows;     // from the buffer's first row
    std::vector<char> wrapped;         // per row: text ran past its end onto the next row
    int top = 0;                       // the viewport's first row
    int x = 0, y = 0;                  // the cursor, in buffer rows
    bool delayed = false;              // a character in the last column waits to wrap
    int delayed_x = 0, delayed_y = 0;  // where that character left the cursor
    bool visible = true;
    bool autowrap = true;
    // DECSC: the cursor's row in the viewport, its column, the delayed wrap.
    int saved_row = 0, saved_column = 0;
    bool saved_delayed = false;
    std::string received;  // every sequence the console sent since the reset
};

terminal_state term;

// Terminal.cpp (CreateFromSettings): DEFAULT_HISTORY_SIZE.
const int scrollback_rows = 9001;

void ensure_rows(int count) {
    while (static_cast<int>(term.rows.size()) < count) {
        term.rows.push_back(std::string(static_cast<size_t>(term.width), ' '));
        term.wrapped.push_back(0);
    }
}

void blank_row(int y) {
    ensure_rows(y + 1);
    term.rows[static_cast<size_t>(y)].assign(static_cast<size_t>(term.width), ' ');
    term.wrapped[static_cast<size_t>(y)] = 0;
}

// Cursor::SetPosition: any placement drops a delayed wrap.
void set_cursor(int x, int y) {
    term.x = x;
    term.y = y;
    term.delayed = false;
}

// A row's length as Row.cpp MeasureRight gives it: the whole row when it
// carries a wrap mark, else up to its last character that is not a blank.
int measure_right(const std::vector<std::string>& rows, const std::vector<char>& wrapped, int y) {
    if (y >= static_cast<int>(rows.size())) return 0;
    if (wrapped[static_cast<size_t>(y)]) return static_cast<int>(rows[static_cast<size_t>(y)].size());
    const std::string& row = rows[static_cast<size_t>(y)];
    const size_t last = row.find_last_not_of(' ');
    return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

// adaptDispatch.cpp _DoLineFeed, without margins: the row's wrap mark is set
// (a wrap) or cleared (an explicit line feed); from the viewport's last row
// the viewport moves down a row while the buffer has room (the top row goes
// into the scrollback), then the buffer's first row is dropped.
void line_feed(bool with_return, bool wrap_forced) {
    ensure_rows(term.top + term.height);
    term.wrapped[static_cast<size_t>(term.y)] = wrap_forced ? 1 : 0;
    const int x = with_return ? 0 : term.x;
    const int bottom = term.top + term.height - 1;
    if (term.y != bottom) {
        set_cursor(x, std::min(term.y + 1, bottom));
        return;
    }
    if (term.top + term.height < term.capacity) {
        term.top++;
        blank_row(term.top + term.height - 1);
        set_cursor(x, term.y + 1);
        return;
    }
    term.rows.erase(term.rows.begin());
    term.wrapped.erase(term.wrapped.begin());
    blank_row(term.top + term.height - 1);
    set_cursor(x, term.y);
}

// adaptDispatch.cpp _WriteToBuffer: characters from the cursor on. A
// character that fills the last column leaves the cursor there with a
// delayed wrap (with autowrap on); the next character wraps first, marking
// the row, unless the cursor was moved in between. Without autowrap the last
// column is written over.
void print(const char* bytes, size_t length) {
    ensure_rows(term.top + term.height);
    for (size_t i = 0; i < length; i++) {
        if (term.delayed && term.autowrap) {
            const bool here = term.delayed_x == term.x && term.delayed_y == term.y;
            term.delayed = false;
            if (here) line_feed(true, true);
        }
        const char ch = bytes[i] == '\0' ? ' ' : bytes[i];
        term.rows[static_cast<size_t>(term.y)][static_cast<size_t>(term.x)] = ch;
        if (term.x + 1 < term.width) {
            set_cursor(term.x + 1, term.y);
        } else {
            set_cursor(term.width - 1, term.y);
            if (term.autowrap) {
                term.delayed = true;
                term.delayed_x = term.x;
                term.delayed_y = term.y;
            }
        }
    }
}

// adaptDispatch.cpp CursorPosition (_CursorMovePosition): a cell of the
// viewport, clamped to it.
void cursor_position(int column, int row) {
    const int x = std::max(0, std::min(column, term.width - 1));
    const int y = term.top + std::max(0, std::min(row, term.height - 1));
    ensure_rows(term.top + term.height);
    set_cursor(x, y);
}

// OutputStateMachineEngine.cpp ActionExecute, for the control characters a
// stream can carry: BS back one column (not past the first), TAB to the
// next stop of eight (keeping a delayed wrap, ForwardTab), CR to the first
// column, LF, VT and FF a line feed without return (the terminal's line feed
// mode is off), BEL a sound; SUB shows a character; the rest do nothing.
void control(char ch) {
    switch (ch) {
    case '\b':
        set_cursor(std::max(0, term.x - 1), term.y);
        break;
    case '\t': {
        const bool delayed = term.delayed;
        int column = term.x;
        while (column < term.width - 1) {
            column++;
            if (column % 8 == 0) break;
        }
        set_cursor(column, term.y);
        if (delayed) {
            term.delayed = true;
            term.delayed_x = term.x;
            term.delayed_y = term.y;
        }
        break;
    }
    case '\r':
        set_cursor(0, term.y);
        break;
    case '\n':
    case '\v':
    case '\f':
        line_feed(false, false);
        break;
    case '\x1a':
        print("?", 1);
        break;
    default:
        break;
    }
}

// An inclusive rectangle in int coordinates (the console's SHORT ones plus a
// distance may leave the SHORT range).
struct rect {
    int left, top, right, bottom;
    bool valid() const { return left <= right && top <= bottom; }
};

rect intersect(const rect& a, const rect& b) {
    return rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// A rectangle of VT coordinates (0-based here) as the terminal takes it
// (adaptDispatch.cpp _CalculateRectArea, origin mode off): each edge cut at
// the viewport's last column or row.
rect in_viewport(const rect& r) {
    return rect{std::min(r.left, term.width - 1), std::min(r.top, term.height - 1),
                std::min(r.right, term.width - 1), std::min(r.bottom, term.height - 1)};
}

// ---------------------------------------------------------------------------
// The sequences, as the console sends them (VtIo::Writer) and the terminal
// takes them
// ---------------------------------------------------------------------------

void send(const std::string& bytes) { term.received += bytes; }

// CUP, with the console's buffer coordinates (WriteCUP: row and column + 1).
void vt_cup(int x, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", y + 1, x + 1);
    send(buf);
    cursor_position(x, y);
}

// DECSC (CursorSaveState): the cursor's row in the viewport, its column and
// its delayed wrap.
void vt_save_cursor() {
    send(
        "\x1b"
        "7");
    term.saved_row = term.y - term.top;
    term.saved_column = term.x;
    term.saved_delayed = term.delayed;
}

// DECRC (CursorRestoreState): a CUP to the saved cell, then the delayed wrap
// again if it was saved with one.
void vt_restore_cursor() {
    send(
        "\x1b"
        "8");
    cursor_position(term.saved_column, term.saved_row);
    if (term.saved_delayed) {
        term.delayed = true;
        term.delayed_x = term.x;
        term.delayed_y = term.y;
    }
}

// SGR as VtIo.cpp formatAttributes writes a console attribute: a reset,
// reverse video, then the foreground and background unless they are the
// default ones (7 and 0). Colours are not kept by the model.
void vt_attributes(WORD attribute) {
    static const int sgr[] = {30, 31, 32, 33, 34, 35, 36, 37, 90, 91, 92, 93, 94, 95, 96, 97};
    // The console's colour index (blue as bit 0) as ANSI's (red as bit 0).
    auto ansi = [](int legacy) {
        return (legacy & 0x8) | ((legacy & 1) << 2) | (legacy & 2) | ((legacy >> 2) & 1);
    };
    std::string out = "\x1b[0";
    if (attribute & 0x4000) out += ";7";  // COMMON_LVB_REVERSE_VIDEO
    const int foreground = attribute & 0xF;
    const int background = (attribute >> 4) & 0xF;
    if (foreground != 7) out += ";" + std::to_string(sgr[ansi(foreground)]);
    if (background != 0) out += ";" + std::to_string(sgr[ansi(background)] + 10);
    send(out + "m");
}

void vt_text(const char* bytes, size_t length) {
    send(std::string(bytes, length));
    print(bytes, length);
}

void vt_control(char ch) {
    send(std::string(1, ch));
    control(ch);
}

// WriteInfos: a CUP to the row piece's first cell, then its characters, an
// SGR before each change of attribute (the first cell's too).
void vt_cells(int x, int y, const CHAR_INFO* cells, int count) {
    vt_cup(x, y);
    int attributes = -1;
    for (int i = 0; i < count; i++) {
        if (cells[i].Attributes != attributes) {
            attributes = cells[i].Attributes;
            vt_attributes(cells[i].Attributes);
        }
        const char ch = cells[i].Char.AsciiChar == '\0' ? ' ' : cells[i].Char.AsciiChar;  // SanitizeUCS2
        vt_text(&ch, 1);
    }
}

// DECCRA (CopyRectangularArea): the source, as the terminal takes it, copied
// to the destination as far as the viewport holds it (the copy's size is the
// destination's); wrap marks stay with their rows.
void vt_copy_rect(const rect& from, int to_x, int to_y) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%d;%d;%d;;%d;%d$v", from.top + 1, from.left + 1, from.bottom + 1,
                  from.right + 1, to_y + 1, to_x + 1);
    send(buf);
    const rect src = in_viewport(from);
    if (!src.valid()) return;
    const rect dst = in_viewport(rect{to_x, to_y, to_x + src.right - src.left, to_y + src.bottom - src.top});
    if (!dst.valid() || (dst.left == src.left && dst.top == src.top)) return;
    ensure_rows(term.top + term.height);
    const size_t width = static_cast<size_t>(dst.right - dst.left + 1);
    std::vector<std::string> copy;
    for (int y = 0; y <= dst.bottom - dst.top; y++)
        copy.push_back(term.rows[static_cast<size_t>(term.top + src.top + y)].substr(
            static_cast<size_t>(src.left), width));
    for (int y = 0; y <= dst.bottom - dst.top; y++)
        term.rows[static_cast<size_t>(term.top + dst.top + y)].replace(static_cast<size_t>(dst.left), width,
                                                                       copy[static_cast<size_t>(y)]);
}

// DECFRA (FillRectangularArea): the rectangle, as the terminal takes it,
// filled with the character; wrap marks stay.
void vt_fill_rect(char ch, const rect& area) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%d;%d;%d;%d$x", static_cast<unsigned char>(ch), area.top + 1,
                  area.left + 1, area.bottom + 1, area.right + 1);
    send(buf);
    const rect r = in_viewport(area);
    if (!r.valid()) return;
    ensure_rows(term.top + term.height);
    const size_t width = static_cast<size_t>(r.right - r.left + 1);
    for (int y = r.top; y <= r.bottom; y++)
        term.rows[static_cast<size_t>(term.top + y)].replace(static_cast<size_t>(r.left), width, width, ch);
}

// A call that saved the cursor (BackupCursor) and sent nothing else sends
// nothing at all (_flushNow); otherwise DECRC ends it.
void end_backed_up(size_t start) {
    if (term.received.size() == start + 2) {
        term.received.resize(start);
        return;
    }
    vt_restore_cursor();
}

}  // namespace

// ---------------------------------------------------------------------------
// What the console passes on
// ---------------------------------------------------------------------------

bool terminal_on() { return term.on; }

void terminal_reset(bool on, int columns, int rows) {
    term = terminal_state();
    term.on = on;
    if (!on) return;
    term.width = columns;
    term.height = rows;
    term.capacity = rows + scrollback_rows;
    ensure_rows(rows);
}

// WriteConsoleOutputAImpl: DECSC, then each row of the written rectangle
// (WriteInfos, from the console's cells just written), then DECRC.
void terminal_cells(const SMALL_RECT& written) {
    if (!term.on || empty(written)) return;
    vt_save_cursor();
    for (int y = written.Top; y <= written.Bottom; y++)
        vt_cells(written.Left, y, &cell(written.Left, y), written.Right - written.Left + 1);
    vt_restore_cursor();
}

// FillConsoleImpl: DECSC, each row the fill reached from its first cell on
// (WriteInfos of the console's cells after the fill, characters and
// attributes alike), then DECRC.
void terminal_fill(COORD at, DWORD cells) {
    if (!term.on || cells == 0) return;
    vt_save_cursor();
    long long left = cells;
    for (int y = at.Y, x = at.X; left > 0 && y < scr.height; y++, x = 0) {
        const int count = static_cast<int>(std::min<long long>(left, scr.width - x));
        vt_cells(x, y, &cell(x, y), count);
        left -= count;
    }
    vt_restore_cursor();
}

// SetConsoleCursorPositionImpl, SetConsoleCursorInfoImpl: CUP, DECTCEM.
void terminal_cursor(COORD at) {
    if (term.on) vt_cup(at.X, at.Y);
}

void terminal_cursor_visible(bool visible) {
    if (!term.on) return;
    send(visible ? "\x1b[?25h" : "\x1b[?25l");
    term.visible = visible;
}

// SetConsoleOutputModeImpl: DECAWM when the wrap flag changed.
void terminal_output_mode(DWORD old_mode, DWORD new_mode) {
    if (!term.on || !((old_mode ^ new_mode) & ENABLE_WRAP_AT_EOL_OUTPUT)) return;
    const bool wrap = (new_mode & ENABLE_WRAP_AT_EOL_OUTPUT) != 0;
    send(wrap ? "\x1b[?7h" : "\x1b[?7l");
    term.autowrap = wrap;
}

// ScrollConsoleScreenBufferWImpl, for a terminal that can copy rectangles
// (Windows Terminal says so in its device attributes, adaptDispatch.cpp
// DeviceAttributes: 28): nothing for an empty source or one that moves
// nowhere; else DECSC, the fill attribute (SGR) when something is filled,
// DECCRA for the part of the source inside the buffer whose destination lies
// inside the clip rectangle (itself cut to the buffer), DECFRA for each part
// of the source inside the clip rectangle that the copy does not cover (top,
// bottom, left, right: Viewport::Subtract), DECRC. A NUL fill character in
// attribute 0 fills with blanks in the current attribute; any NUL is sent as
// a blank.
void terminal_scroll(const SMALL_RECT& scroll, const SMALL_RECT* clip, COORD dest, CHAR_INFO fill) {
    if (!term.on) return;
    const rect source{scroll.Left, scroll.Top, scroll.Right, scroll.Bottom};
    if ((source.left == dest.X && source.top == dest.Y) || !source.valid()) return;
    char fill_char = fill.Char.AsciiChar;
    WORD fill_attribute = fill.Attributes;
    if (fill_char == '\0' && fill_attribute == 0) fill_attribute = scr.attribute;
    if (fill_char == '\0') fill_char = ' ';
    const rect buffer{0, 0, scr.width - 1, scr.height - 1};
    const rect bounds =
        clip ? intersect(rect{clip->Left, clip->Top, clip->Right, clip->Bottom}, buffer) : buffer;
    const int dx = dest.X - source.left;
    const int dy = dest.Y - source.top;
    rect copy{0, 0, -1, -1};
    if (bounds.valid())
        copy = intersect(intersect(source, buffer),
                         rect{bounds.left - dx, bounds.top - dy, bounds.right - dx, bounds.bottom - dy});
    const rect target{copy.left + dx, copy.top + dy, copy.right + dx, copy.bottom + dy};
    std::vector<rect> fills;
    const rect area = bounds.valid() ? intersect(source, bounds) : rect{0, 0, -1, -1};
    if (area.valid()) {
        const rect cut = copy.valid() ? intersect(area, target) : rect{0, 0, -1, -1};
        if (!cut.valid()) {
            fills.push_back(area);
        } else {
            const rect parts[] = {
                {area.left, area.top, area.right, cut.top - 1},
                {area.left, cut.bottom + 1, area.right, area.bottom},
                {area.left, cut.top, cut.left - 1, cut.bottom},
                {cut.right + 1, cut.top, area.right, cut.bottom},
            };
            for (const rect& part : parts)
                if (part.valid()) fills.push_back(part);
        }
    }
    const size_t start = term.received.size();
    vt_save_cursor();
    if (!fills.empty()) vt_attributes(fill_attribute);
    if (copy.valid()) vt_copy_rect(copy, target.left, target.top);
    for (const rect& f : fills) vt_fill_rect(fill_char, f);
    end_backed_up(start);
}

// Stream output (WriteFile on the console), as the console passes it on
// before drawing it itself; `x` is the console cursor's column, `wrap_waits`
// its delayed wrap, as the write begins.
// - With virtual terminal processing and processed output (WriteCharsVT,
//   chosen in DoWriteConsole) the bytes go as they
//   are, a line feed not after a carriage return getting one before it
//   unless DISABLE_NEWLINE_AUTO_RETURN; the terminal acts on the control
//   characters itself.
// - Otherwise (WriteCharsLegacy) text goes as it is, and a CR LF after any
//   piece that the console wrote up to a row's end (its cursor wrapped at
//   once): the terminal, whose cursor waits there, does not mark that row.
//   NUL goes as a blank, BEL, BS, CR as themselves, TAB as itself (the
//   console writes blanks, the terminal only moves), LF as CR LF (as LF
//   after a CR, or with DISABLE_NEWLINE_AUTO_RETURN), other control
//   characters as glyphs. Without processed output every character is text.
void terminal_stream(const unsigned char* bytes, DWORD length, int x, bool wrap_waits) {
    if (!term.on || length == 0) return;
    const DWORD mode = scr.output_mode;
    const bool wrap = (mode & ENABLE_WRAP_AT_EOL_OUTPUT) != 0;
    const bool auto_return = (mode & DISABLE_NEWLINE_AUTO_RETURN) == 0;
    const int width = scr.width;
    const DWORD vt = ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT;
    if ((mode & vt) == vt) {
        for (DWORD i = 0; i < length; i++) {
            const char ch = static_cast<char>(bytes[i]);
            if (ch == '\n' && auto_return && (i == 0 || bytes[i - 1] != '\r')) vt_control('\r');
            if (bytes[i] < 0x20 || bytes[i] == 0x7F)
                vt_control(ch);
            else
                vt_text(&ch, 1);
        }
        return;
    }
    if (wrap_waits && wrap) {
        vt_control('\r');
        vt_control('\n');
        x = 0;
    }
    // Text written by the console from column x: the CR LF after it when
    // its last character filled a row.
    auto text = [&](const char* chars, int count) {
        vt_text(chars, static_cast<size_t>(count));
        if (!wrap) return;
        x = (x + count) % width;
        if (x == 0) {
            vt_control('\r');
            vt_control('\n');
        }
    };
    const bool processed = (mode & ENABLE_PROCESSED_OUTPUT) != 0;
    for (DWORD i = 0; i < length;) {
        DWORD end = i;
        while (end < length && (!processed || (bytes[end] >= 0x20 && bytes[end] != 0x7F))) end++;
        if (end > i) {
            text(reinterpret_cast<const char*>(bytes + i), static_cast<int>(end - i));
            i = end;
            continue;
        }
        const char ch = static_cast<char>(bytes[i]);
        switch (ch) {
        case '\0':
            text(" ", 1);
            break;
        case '\a':
            vt_control(ch);
            break;
        case '\b':
            vt_control(ch);
            x = std::max(0, x - 1);
            break;
        case '\t': {
            const int spaces = std::min(width - x, 8 - x % 8);
            vt_control(ch);
            if (wrap && x + spaces >= width) {
                x = 0;
                vt_control('\r');
                vt_control('\n');
            } else {
                x += spaces;
            }
            break;
        }
        case '\n':
            if (auto_return && (i == 0 || bytes[i - 1] != '\r')) {
                vt_control('\r');
                vt_control('\n');
            } else {
                vt_control('\n');
            }
            if (auto_return) x = 0;
            break;
        case '\r':
            vt_control(ch);
            x = 0;
            break;
        default:
            text(&ch, 1);
            break;
        }
        i++;
    }
}

// ---------------------------------------------------------------------------
// The player resizes the terminal
// ---------------------------------------------------------------------------

// Terminal.cpp UserResize with TextBuffer::Reflow. The rows from the
// buffer's first down to the lower of the cursor's row and the viewport's
// last row with text are laid out again at the new width: a row with a wrap
// mark is joined to the next, trailing blanks are dropped (but not before
// the cursor), and a row longer than the new width is split, each part but
// the last marked. The cursor stays on its character. The viewport then
// takes the new size and is placed so that its top row is where the old top
// row's text now starts, moved down just far enough to show the last text
// and the cursor (one row up when the terminal got narrower and the row
// above that top carries a wrap mark, as long as the last text stays in
// view), never below the cursor's row. The delayed wrap is lost; the saved
// cursor (DECSC) stays as it was.
void terminal_resize(int columns, int rows) {
    if (!term.on || (columns == term.width && rows == term.height)) return;
    const int old_width = term.width;
    const int cursor_x = std::max(0, std::min(term.x, old_width - 1));
    const int cursor_y = term.y;
    ensure_rows(term.top + term.height);
    int last_text = term.top + term.height - 1;  // GetLastNonSpaceCharacter within the viewport
    while (last_text > term.top && measure_right(term.rows, term.wrapped, last_text) == 0) last_text--;
    const int old_rows = std::max(last_text, cursor_y) + 1;

    std::vector<std::string> rows_out;
    std::vector<char> wrapped_out;
    auto row_at = [&](int y) -> std::string& {
        while (static_cast<int>(rows_out.size()) <= y) {
            rows_out.push_back(std::string(static_cast<size_t>(columns), ' '));
            wrapped_out.push_back(0);
        }
        return rows_out[static_cast<size_t>(y)];
    };
    int new_x = 0, new_y = 0;
    int new_cursor_x = 0, new_cursor_y = 0;
    int new_top = -1;
    for (int old_y = 0; old_y < old_rows; old_y++) {
        int limit = measure_right(term.rows, term.wrapped, old_y);
        if (old_y == cursor_y) limit = std::max(limit, cursor_x + 1);
        const std::string& old_row = term.rows[static_cast<size_t>(old_y)];
        int old_x = 0;
        do {
            if (new_x >= columns) {
                row_at(new_y);
                wrapped_out[static_cast<size_t>(new_y)] = 1;
                new_x = 0;
                new_y++;
            }
            const int count = std::min(limit - old_x, columns - new_x);
            row_at(new_y).replace(static_cast<size_t>(new_x), static_cast<size_t>(count), old_row,
                                  static_cast<size_t>(old_x), static_cast<size_t>(count));
            if (old_y == cursor_y && cursor_x >= old_x) {
                new_cursor_x = cursor_x - old_x + new_x;
                new_cursor_y = new_y;
            }
            if (old_y >= term.top && new_top < 0) new_top = new_y;
            old_x += count;
            new_x += count;
        } while (old_x < limit);
        if (!term.wrapped[static_cast<size_t>(old_y)]) {
            new_x = 0;
            new_y++;
        }
    }
    const int capacity = rows + scrollback_rows;
    // More rows than the buffer holds: its oldest ones are lost (the new
    // buffer is a ring).
    const int excess = static_cast<int>(rows_out.size()) - capacity;
    if (excess > 0) {
        rows_out.erase(rows_out.begin(), rows_out.begin() + excess);
        wrapped_out.erase(wrapped_out.begin(), wrapped_out.begin() + excess);
        new_cursor_y = std::max(0, new_cursor_y - excess);
        new_top = std::max(0, new_top - excess);
    }

    term.width = columns;
    term.height = rows;
    term.capacity = capacity;
    term.rows.swap(rows_out);
    term.wrapped.swap(wrapped_out);
    int last_char = static_cast<int>(term.rows.size()) - 1;  // GetLastNonSpaceCharacter, the whole buffer
    while (last_char > 0 && measure_right(term.rows, term.wrapped, last_char) == 0) last_char--;
    const int max_row = std::max(std::max(last_char, 0), new_cursor_y);
    int top = std::max(max_row - rows + 1, new_top);
    if (top == new_top && max_row < new_top + rows - 1 && columns < old_width && top > 0 &&
        term.wrapped[static_cast<size_t>(top - 1)])
        top--;
    top = std::max(0, top);
    if (top + rows > capacity) top -= top + rows - capacity;
    top = std::min(top, new_cursor_y);
    term.top = top;
    ensure_rows(term.top + term.height);
    set_cursor(new_cursor_x, new_cursor_y);
}

// ---------------------------------------------------------------------------
// The tests' set-up: earlier output as the terminal shows it
// ---------------------------------------------------------------------------

void terminal_put_text(int x, int y, const std::string& text) {
    if (!term.on || y < 0 || y >= term.height) return;
    std::string& row = term.rows[static_cast<size_t>(term.top + y)];
    for (char ch : text) {
        if (x < 0 || x >= term.width) break;
        row[static_cast<size_t>(x++)] = ch == '\0' ? ' ' : ch;
    }
}

void terminal_fill_all(char ch) {
    if (!term.on) return;
    for (int y = 0; y < term.height; y++)
        term.rows[static_cast<size_t>(term.top + y)].assign(static_cast<size_t>(term.width),
                                                            ch == '\0' ? ' ' : ch);
}

void terminal_set_cursor(int x, int y) {
    if (term.on) cursor_position(x, y);
}

void terminal_set_cursor_visible(bool visible) {
    if (term.on) term.visible = visible;
}

}  // namespace sim

using namespace sim;

// ---------------------------------------------------------------------------
// Test controls: what the player sees
// ---------------------------------------------------------------------------

std::vector<std::string> sim_player_screen() {
    std::vector<std::string> out;
    if (term.on) {
        for (int y = 0; y < term.height; y++) out.push_back(term.rows[static_cast<size_t>(term.top + y)]);
        return out;
    }
    const SMALL_RECT w = scr.window;
    for (int y = w.Top; y <= w.Bottom; y++)
        out.push_back(
            sim_row(y).substr(static_cast<size_t>(w.Left), static_cast<size_t>(w.Right - w.Left + 1)));
    return out;
}

COORD sim_player_cursor() {
    if (term.on) return COORD{static_cast<SHORT>(term.x), static_cast<SHORT>(term.y - term.top)};
    return COORD{static_cast<SHORT>(scr.cursor.X - scr.window.Left),
                 static_cast<SHORT>(scr.cursor.Y - scr.window.Top)};
}

bool sim_player_cursor_visible() { return term.on ? term.visible : scr.cursor_visible; }

std::vector<std::string> sim_terminal_rows() {
    std::vector<std::string> out;
    for (int y = 0; y < term.top + term.height && y < static_cast<int>(term.rows.size()); y++)
        out.push_back(term.rows[static_cast<size_t>(y)]);
    return out;
}

int sim_terminal_top() { return term.top; }

bool sim_terminal_row_wrapped(int y) {
    return y >= 0 && y < static_cast<int>(term.wrapped.size()) && term.wrapped[static_cast<size_t>(y)] != 0;
}

std::string sim_terminal_received() { return term.received; }
