// The differential check of a console: the same seeded random calls of every
// console function the program's platform layer declares, made against
// whatever console the standard handles lead to, with a transcript of each
// call's result and of the console's state after it. Built on the host against
// the simulated console (differential_host) and as a Windows program run in
// Wine's console (differential.exe, by scripts/checks/differential.sh);
// tests/differential/compare.py walks two transcripts and names the first
// call where they part.
//
//   differential <first seed> <seeds> <calls per seed> <transcript> [dump from call]
//
// The transcript goes to a file, never to the console under test.
//
// Each seed gives the console a random shape (buffer of 1..200 columns by
// 1..300 rows, a window inside it, cursor, cells, cursor info, both modes, an
// empty input queue, no control handler), then makes a fixed list of calls
// drawn from the seed alone: no argument depends on what a call returned, so
// a seed replays alike on both consoles and when run again on its own. The
// generator keeps a model of its own (the buffer and window sizes it asked
// for, bounds on the queued input records) to aim coordinates at the edges; a
// wrong guess only aims less well. ReadConsoleInputA, which waits on an empty
// queue, is drawn only while the model knows that a record it wrote is still
// queued (and not made should the console have none all the same).
//
// After each call the state is read: the buffer information always, the
// cursor information, the modes, the queued records and a hash of every cell
// (characters, then attributes) when the call may have changed them, and all
// of it every 16th call. From the call before the dump call on, the whole
// state is read after every call and the buffer follows, row by row.
//
// Where the consoles are known to differ, a call is marked with the cases of
// the table below that it falls in, recognised from the call and the state
// before it, and the program then brings both consoles back to one state
// (writing again the cells the case may have changed differently, setting the
// window, cursor, mode or queue again), so that the rest of the seed still
// compares. The comparer reads the table from the transcript: the fields a
// case may leave different, and nothing else. The calls of the avoided cases,
// which end Wine itself, are not made.
//
// Transcript lines:
//   differential <host>                 first line
//   <kind> <case> <fields> <reason>     the table below, one line a case
//   seed <n>                            a seed begins
//   <k> <cases|-> <call> => <result> || <state>
//   <k>+ <what was set again> || <state>
//   dump <y> <characters, hex> <attributes, hex>   one buffer row
//   end <n>                             the seed's last call was made
//   done                                every seed was made
// Call 0 is the shaping of the console; results and states are
// space-separated name=value fields.
#include "win32.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

int run_differential(int argc, char** argv, const char* host);

namespace {

// ---------------------------------------------------------------- the known differences

// Where the simulation and Wine 8's console differ, or would differ but for a
// choice the simulation made, each case with the fields of a call's line that
// may differ there. Four kinds:
// - known: where Windows and Wine 8 differ and the simulation does what
//   Windows does, as the notes on console hosts list them; the comparer lets
//   them pass.
// - follow: where Windows' rule is not in its public source or documentation,
//   or where the simulation acts Wine's console apart from Windows' (a rule of
//   its table), and the simulation does what Wine 8 does; any difference
//   fails (also when exploring). Marked so that the consoles are brought back together after
//   them as after a known case.
// - found: differences this check found that the notes do not list yet (Wine
//   or the simulation may be the one that is wrong); recognised, and the
//   consoles brought back together after them, so that a failure names them,
//   but they fail until the notes confirm them and they become known.
// - avoided: argument patterns that end Wine itself; never made.
enum case_kind { known, follow, found, avoided };

struct known_case {
    case_kind kind;
    const char* name;
    const char* fields;  // comma-separated; "-" for a case never made
    const char* reason;
};

enum {
    case_fill_beside_row,
    case_scroll_partly_off,
    case_scroll_clip_cuts,
    case_scroll_source_misses,
    case_cells_off_left_top,
    case_cells_wholly_off,
    case_shrink_moves_window,
    case_output_mode_unknown,
    case_input_mode_unknown,
    case_input_echo_without_line,
    case_fill_start_off_rows,
    case_write_cursor_hidden,
    case_write_no_wrap,
    case_write_vt_modes,
    case_write_tab_row_end,
    case_write_wrap_pending,
    case_write_newline_keeps_column,
    case_resize_same_size_event,
    case_cursor_same_position,
    case_cells_array_empty,
    case_cells_array_before,
    case_cells_region_inverted,
    case_cells_other_handle,
    case_cells_array_past_short,
    case_scroll_clip_misses,
    case_max_window_screen,
    case_read_huge_length,
    case_std_error_handle,
    case_fill_start_left,
    case_scroll_dest_past_end,
    case_cells_huge_copy,
    case_count
};

const known_case known_cases[case_count] = {
    {known, "fill_beside_row", "n,cells",
     "FillConsoleOutput* whose start lies left or right of the buffer (left: in the first row "
     "only, see fill_start_left). Wine: wraps to the next row and writes; Windows: success, "
     "count 0, nothing written; source: _output.cpp FillConsoleImpl"},
    {known, "scroll_partly_off", "r,cells",
     "ScrollConsoleScreenBufferA with the source or destination partly off the buffer. Wine: "
     "FALSE, nothing moved; Windows: clipped and done, TRUE; source: output.cpp ScrollRegion, "
     "ft ScrollLargeBufferPerformance"},
    {known, "scroll_clip_cuts", "cells",
     "Scroll whose clip rectangle cuts the destination. Wine: the uncovered source cells inside "
     "the clip are left as they were; Windows: they get the fill; source: output.cpp "
     "ScrollRegion"},
    {known, "scroll_source_misses", "r",
     "Scroll whose source rectangle misses the buffer. Wine: FALSE; Windows: TRUE, nothing "
     "done; source: output.cpp ScrollRegion"},
    {known, "cells_off_left_top", "region,cells",
     "WriteConsoleOutputA region off the left or top edge. Wine: nothing written, region "
     "unclipped; Windows: the part inside written from the matching offset, region clipped; "
     "source: directio.cpp WriteConsoleOutputWImplHelper, ft WriteConsoleOutputWNegativePositions"},
    {known, "cells_wholly_off", "region",
     "WriteConsoleOutputA region wholly off the buffer. Wine: region left as passed; Windows: "
     "TRUE, region returned as Right = Left-1, Bottom = Top-1; source: ft "
     "WriteConsoleOutputWOutsideBuffer"},
    {known, "shrink_moves_window", "win",
     "Buffer shrunk so that the window no longer fits. Wine: the window moves to the top left; "
     "Windows: it keeps its size and moves back inside just far enough; source: getset.cpp "
     "SetConsoleScreenBufferSizeImpl"},
    {known, "output_mode_unknown", "r,om",
     "Output mode with bits the console does not know. Wine: stores any; Windows: refused, mode "
     "unchanged; source: getset.cpp SetConsoleOutputModeImpl"},
    {known, "input_mode_unknown", "r,im",
     "Input mode with bits the console does not know. Wine: accepted; Windows: refused; source: "
     "getset.cpp SetConsoleInputModeImpl"},
    {known, "input_echo_without_line", "r",
     "Input mode with echo but without line input. Wine: accepted; Windows: refused, though the "
     "mode is set first; source: getset.cpp SetConsoleInputModeImpl"},
    {known, "fill_start_off_rows", "n,cells",
     "FillConsoleOutput* whose start lies above or below the buffer. Wine: success, count = the "
     "start's column, mostly nothing written (some cells at times, with a start far below); "
     "Windows: success, count 0, nothing written; source: _output.cpp FillConsoleImpl (the same "
     "check as for a start left or right of the buffer)"},
    {known, "write_cursor_hidden", "win",
     "WriteFile to the console while the cursor is outside the window. Wine: the window moves "
     "to show the cursor; Windows: the window follows only a cursor it showed as the write "
     "began; source: screenInfo.cpp SnapOnOutput"},
    {follow, "write_no_wrap", "cells,cur,win",
     "WriteFile without ENABLE_WRAP_AT_EOL_OUTPUT past the row's end. Wine: a character in the "
     "last column leaves the cursor on it; the next one goes to the leftmost column the write "
     "has written, and so does the cursor at the write's end; TAB from there goes to the next "
     "row; Windows: not in the public source (older _stream.cpp AdjustCursorPosition: the "
     "cursor left where it was)"},
    {follow, "write_vt_modes", "cells,cur,win",
     "WriteFile with ENABLE_VIRTUAL_TERMINAL_PROCESSING or DISABLE_NEWLINE_AUTO_RETURN (wrap "
     "on). Wine: a character written in the last column leaves the cursor there until the next "
     "printable character (the delayed wrap the documentation of DISABLE_NEWLINE_AUTO_RETURN "
     "describes): CR, LF and BS act on the row just written, TAB goes to the next row and "
     "writes 8 blanks from its start; the write's end wraps without virtual terminal "
     "processing, and keeps the wrap waiting with it until the cursor is set; Windows: the "
     "documentation, no more (LF: see write_newline_keeps_column)"},
    {follow, "write_tab_row_end", "cells,cur,win",
     "WriteFile of TAB whose next stop lies past the row's end. Wine: blanks up to the row's "
     "end, then the cursor wraps (with wrap on); Windows: not in the public source"},
    {known, "write_wrap_pending", "cells,cur,win",
     "WriteFile of a character (or of a TAB's last blank) into the last column followed by CR, "
     "LF, BS or TAB (processed output, wrap on, neither virtual terminal processing nor "
     "DISABLE_NEWLINE_AUTO_RETURN). Wine: the wrap waits for the next character and the "
     "control acts on the row just written (a full row and LF make one line break); Windows: "
     "the last column wraps at once, so LF after a full row leaves an empty row; source: "
     "_stream.cpp WriteCharsLegacy"},
    {known, "write_newline_keeps_column", "cells,cur,win",
     "WriteFile of LF with DISABLE_NEWLINE_AUTO_RETURN (processed output). Wine: LF returns to "
     "column 0 all the same; Windows: LF moves down one row and keeps the column; source: "
     "documentation of SetConsoleMode, _stream.cpp WriteCharsLegacy"},
    {known, "resize_same_size_event", "q,qr",
     "SetConsoleScreenBufferSize to the size the buffer has, with ENABLE_WINDOW_INPUT. Wine: "
     "queues a WINDOW_BUFFER_SIZE_EVENT all the same; Windows: nothing, as nothing is resized; "
     "source: getset.cpp SetConsoleScreenBufferSizeImpl"},
    {known, "cursor_same_position", "win",
     "SetConsoleCursorPosition to where the cursor already is, outside the window. Wine: the "
     "window stays; Windows: the window moves just far enough to show the cursor; source: "
     "getset.cpp SetConsoleCursorPositionImpl"},
    {follow, "cells_array_empty", "region",
     "WriteConsoleOutputA whose array holds nothing from dwBufferCoord on (coord at or past "
     "dwBufferSize, or a size of 0). Wine: TRUE, region returned as Right = Left + w - 1, "
     "Bottom = Top + h - 1 with w, h the region's size cut to the array (each kept in a "
     "SHORT); Windows: not in the public source (the client side)"},
    {follow, "cells_array_before", "region,cells",
     "WriteConsoleOutputA with a negative dwBufferCoord. Wine: the region cut to the array "
     "from the coord on, the cells read from before the array's start where the coord points; "
     "Windows: not in the public source (the client side)"},
    {follow, "cells_region_inverted", "r,region",
     "WriteConsoleOutputA with a region inverted one way. Wine: TRUE, region cut to the array "
     "as for cells_array_empty (left as passed unless the array is narrower); FALSE when the "
     "cut width or height wraps past the SHORT range; Windows: not in the public source"},
    {follow, "cells_other_handle", "r,region",
     "WriteConsoleOutputA on a handle that is not the console output. Wine: the region is cut "
     "to the array before the handle is looked at; with nothing to write the call succeeds "
     "without it, else FALSE with the cut region; Windows: not in the public source"},
    {follow, "cells_array_past_short", "region,cells",
     "WriteConsoleOutputA where region.Left + dwBufferSize.X - dwBufferCoord.X - 1 (or the same "
     "downwards) leaves the SHORT range (a tall or wide array, a coord far off). Wine: the "
     "region written as far as the array holds, counted in int; Windows: not in the public "
     "source"},
    {follow, "scroll_clip_misses", "r",
     "ScrollConsoleScreenBufferA whose clip rectangle misses the buffer (or is inverted). Wine, "
     "per axis: FALSE when the clip starts at or past the buffer's end, else TRUE with nothing "
     "done when it ends before the buffer's start (inverted or not), else FALSE when inverted; "
     "a FALSE on either axis wins; Windows: TRUE, nothing done (output.cpp ScrollRegion "
     "returns early); the simulation keeps Wine's rule for its Wine console only"},
    {known, "max_window_screen", "max",
     "dwMaximumWindowSize of a buffer larger than the terminal Wine's console runs in: a "
     "difference of the surroundings, not of a rule. Wine: the buffer's size cut to its "
     "terminal's; Windows: cut to what the monitor shows at the current font (documentation); "
     "the simulation has neither terminal nor monitor and reports the buffer's size"},
    {follow, "read_huge_length", "r,n,data",
     "ReadConsoleOutputCharacterA or ReadConsoleOutputAttribute of 0xFFFFFFFF cells. Wine: "
     "nothing read (characters: TRUE, count 0; attributes: FALSE), as it asks for room for the "
     "whole length; Windows: not in the public source"},
    {follow, "std_error_handle", "h",
     "GetStdHandle(STD_ERROR_HANDLE). Wine and Windows: the standard error handle, here the "
     "console's screen buffer (a handle other than standard output's)"},
    {avoided, "fill_start_left", "-",
     "FillConsoleOutput* whose start lies left of the buffer in a row below the first. Wine: "
     "writes on from the end of the row above and its console host ends at times (a 2x6 buffer, "
     "3 cells from (-1,4): every time; a Wine fault); Windows: success, count 0, nothing "
     "written"},
    {avoided, "scroll_dest_past_end", "-",
     "ScrollConsoleScreenBufferA of a source inside the buffer to a destination inside it "
     "whose rows run past the buffer's last row, or whose columns run past 32767 (with or "
     "without a clip rectangle). Wine: writes past the end of its buffer, into its other data "
     "(input records seen overwritten), and its console host ends, at once or later (a Wine "
     "fault; what the notes on console hosts saw after buffer resizes near 160x300); Windows: "
     "done, clipped"},
    {avoided, "cells_huge_copy", "-",
     "WriteConsoleOutputA whose region, cut to the array from dwBufferCoord on, is over a "
     "million cells, or negative both ways (what the notes saw as an inverted region at the "
     "edge of the SHORT range; a 0-column array with dwBufferCoord -32768 is enough). Wine: "
     "copies that many cells before anything else, allocating gigabytes, and crashes or hangs "
     "(a Wine fault); Windows: the part inside the buffer written, or nothing"},
};

// ---------------------------------------------------------------- random numbers

// splitmix64: the same numbers from the same seed on every platform.
struct rng {
    uint64_t state;
};

uint64_t next(rng& r)
{
    r.state += 0x9E3779B97F4A7C15ull;
    uint64_t z = r.state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 0 .. n-1; 0 when n < 1.
int below(rng& r, int n)
{
    if (n < 1)
        return 0;
    return static_cast<int>(next(r) % static_cast<uint64_t>(n));
}

int between(rng& r, int low, int high)
{
    return low + below(r, high - low + 1);
}

bool chance(rng& r, int percent)
{
    return below(r, 100) < percent;
}

// A hash of a few numbers, for contents that must not draw from a seed's
// stream (the cells written again after a known difference).
uint64_t mix(uint64_t a, uint64_t b)
{
    rng r = {a * 0x9E3779B97F4A7C15ull ^ b};
    return next(r);
}

int clamp_short(int v)
{
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

SHORT s16(int v)
{
    return static_cast<SHORT>(clamp_short(v));
}

COORD coord(int x, int y)
{
    COORD c;
    c.X = s16(x);
    c.Y = s16(y);
    return c;
}

SMALL_RECT rect(int left, int top, int right, int bottom)
{
    SMALL_RECT r;
    r.Left = s16(left);
    r.Top = s16(top);
    r.Right = s16(right);
    r.Bottom = s16(bottom);
    return r;
}

int min_int(int a, int b)
{
    return a < b ? a : b;
}

int max_int(int a, int b)
{
    return a > b ? a : b;
}

unsigned u32(DWORD v)
{
    return v;
}

// ---------------------------------------------------------------- the transcript

FILE* transcript;

// One transcript line, built up piece by piece.
char line[1 << 18];
size_t line_length;

void add(const char* format, ...) __attribute__((format(printf, 1, 2)));

void add(const char* format, ...)
{
    if (line_length >= sizeof line - 1)
        return;
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(line + line_length, sizeof line - line_length, format, ap);
    va_end(ap);
    if (n > 0)
        line_length += static_cast<size_t>(n);
    if (line_length > sizeof line - 1)
        line_length = sizeof line - 1;
}

void end_line()
{
    fwrite(line, 1, line_length, transcript);
    fputc('\n', transcript);
    fflush(transcript);  // what was made shows, should the next call end the process
    line_length = 0;
}

// 64-bit FNV-1a.
uint64_t hash_bytes(uint64_t h, const void* data, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

const uint64_t hash_start = 0xCBF29CE484222325ull;

void add_hash(const char* name, uint64_t h)
{
    add(" %s=%08x%08x", name, static_cast<unsigned>(h >> 32), static_cast<unsigned>(h));
}

void add_rect(const char* name, const SMALL_RECT& r)
{
    add(" %s=%d,%d,%d,%d", name, r.Left, r.Top, r.Right, r.Bottom);
}

void add_coord(const char* name, COORD c)
{
    add(" %s=%d,%d", name, c.X, c.Y);
}

// Bytes as a quoted string: printable ones as they are, others as \xNN.
void add_bytes(const unsigned char* bytes, int n)
{
    add(" \"");
    for (int i = 0; i < n; i++) {
        unsigned char b = bytes[i];
        if (b >= 0x21 && b <= 0x7E && b != '"' && b != '\\' && b != '=' && b != '|' && b != '>')
            add("%c", b);
        else
            add("\\x%02x", b);
    }
    add("\"");
}

// An input record by its kind, with the fields its kind uses.
void add_record(const INPUT_RECORD& r)
{
    switch (r.EventType) {
    case KEY_EVENT: {
        const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
        add("K(%d,%u,%u,%u,%u,%x)", k.bKeyDown, k.wRepeatCount, k.wVirtualKeyCode,
            k.wVirtualScanCode, static_cast<unsigned char>(k.uChar.AsciiChar),
            u32(k.dwControlKeyState));
        break;
    }
    case MOUSE_EVENT: {
        const MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
        add("M(%d,%d,%x,%x,%x)", m.dwMousePosition.X, m.dwMousePosition.Y, u32(m.dwButtonState),
            u32(m.dwControlKeyState), u32(m.dwEventFlags));
        break;
    }
    case WINDOW_BUFFER_SIZE_EVENT:
        add("S(%d,%d)", r.Event.WindowBufferSizeEvent.dwSize.X,
            r.Event.WindowBufferSizeEvent.dwSize.Y);
        break;
    case MENU_EVENT:
        add("U(%u)", r.Event.MenuEvent.dwCommandId);
        break;
    case FOCUS_EVENT:
        add("F(%d)", r.Event.FocusEvent.bSetFocus);
        break;
    default:
        add("?(%u)", r.EventType);
        break;
    }
}

void add_records(const char* name, const INPUT_RECORD* records, DWORD n)
{
    add(" %s=[", name);
    for (DWORD i = 0; i < n; i++) {
        if (i > 0)
            add(",");
        add_record(records[i]);
    }
    add("]");
}

// ---------------------------------------------------------------- the console's state

HANDLE in;
HANDLE out;

const DWORD sentinel = 0xA5A5A5A5;
const int queue_room = 256;  // records the state reads; the generator keeps far fewer

struct console_state {
    BOOL info_ok;
    CONSOLE_SCREEN_BUFFER_INFO info;
    int width;  // the buffer's size, 0 x 0 when the query failed
    int height;
    DWORD input_mode;
    DWORD output_mode;
    DWORD queued;  // input records, as far as the peek saw
};

std::vector<char> chars;
std::vector<WORD> attrs;

// The parts of the state read after a call besides the buffer information,
// which is always read: the ones the call may change, and all of them every
// few calls, after setting things again and when the buffer is dumped.
enum { part_cursor_info = 1, part_modes = 2, part_queue = 4, part_cells = 8, every_part = 15 };

// Reads the state after a call and adds it to the line: the buffer
// information, and of the given parts: the cursor information, both modes,
// the queued input records, a hash of every cell (characters, then
// attributes). The parts not read keep their values from `last`. With
// `dump`, the rows follow on lines of their own.
console_state read_state(const console_state& last, int parts, bool dump)
{
    console_state s = last;
    memset(&s.info, 0xA5, sizeof s.info);
    s.info_ok = GetConsoleScreenBufferInfo(out, &s.info);
    s.width = s.height = 0;
    if (s.info_ok) {
        s.width = max_int(0, s.info.dwSize.X);
        s.height = max_int(0, s.info.dwSize.Y);
        add(" buf=%dx%d", s.info.dwSize.X, s.info.dwSize.Y);
        add_coord("cur", s.info.dwCursorPosition);
        add(" attr=%x", s.info.wAttributes);
        add_rect("win", s.info.srWindow);
        add(" max=%dx%d", s.info.dwMaximumWindowSize.X, s.info.dwMaximumWindowSize.Y);
    } else {
        add(" buf=fail");
    }
    BOOL ok;
    if (parts & part_cursor_info) {
        CONSOLE_CURSOR_INFO ci;
        ci.dwSize = sentinel;
        ci.bVisible = 0x5A5A;
        ok = GetConsoleCursorInfo(out, &ci);
        add(" ci=%d:%u,%d", ok, u32(ci.dwSize), ci.bVisible);
    }
    if (parts & part_modes) {
        s.input_mode = sentinel;
        s.output_mode = sentinel;
        ok = GetConsoleMode(in, &s.input_mode);
        add(" im=%d:%x", ok, u32(s.input_mode));
        ok = GetConsoleMode(out, &s.output_mode);
        add(" om=%d:%x", ok, u32(s.output_mode));
    }
    if (parts & part_queue) {
        static INPUT_RECORD queued[queue_room];
        DWORD n = 0;
        ok = PeekConsoleInputA(in, queued, queue_room, &n);
        add(" q=%d:%u", ok, u32(n));
        s.queued = ok ? n : 0;
        add_records("qr", queued, ok && n <= queue_room ? n : 0);
    }
    if (!(parts & part_cells)) {
        end_line();
        return s;
    }
    size_t cells = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
    chars.assign(cells + 1, 0);
    attrs.assign(cells + 1, 0);
    DWORD got_chars = 0;
    DWORD got_attrs = 0;
    BOOL chars_ok = ReadConsoleOutputCharacterA(out, chars.data(), static_cast<DWORD>(cells),
                                                coord(0, 0), &got_chars);
    BOOL attrs_ok = ReadConsoleOutputAttribute(out, attrs.data(), static_cast<DWORD>(cells),
                                               coord(0, 0), &got_attrs);
    uint64_t h = hash_bytes(hash_start, chars.data(), cells);
    for (size_t i = 0; i < cells; i++) {
        unsigned char pair[2] = {static_cast<unsigned char>(attrs[i] & 0xFF),
                                 static_cast<unsigned char>(attrs[i] >> 8)};
        h = hash_bytes(h, pair, 2);
    }
    add(" read=%d,%d:%u,%u", chars_ok, attrs_ok, u32(got_chars), u32(got_attrs));
    add_hash("cells", h);
    end_line();
    if (dump) {
        for (int y = 0; y < s.height; y++) {
            add("dump %d ", y);
            for (int x = 0; x < s.width; x++)
                add("%02x",
                    static_cast<unsigned char>(chars[static_cast<size_t>(y) * s.width + x]));
            add(" ");
            for (int x = 0; x < s.width; x++)
                add("%04x", attrs[static_cast<size_t>(y) * s.width + x]);
            end_line();
        }
    }
    return s;
}

// ---------------------------------------------------------------- the generator's model

struct model {
    int width;  // the buffer's size as the calls asked for it
    int height;
    int window_width;  // the window's size, likewise
    int window_height;
    int queued_min;  // input records surely queued
    int queued_max;  // input records at most queued
};

const int queue_limit = 48;  // the generator flushes rather than queue more

// The largest buffer a seed's shape makes. Wine's console runs in a terminal
// at least this large (scripts/checks/differential.sh), so that its maximum window
// is the buffer's size up to it (case_max_window_screen).
const int largest_width = 200;
const int largest_height = 300;

// A coordinate along an axis of n cells: mostly inside, often at or just past
// an edge, sometimes far off or at the limits of a SHORT.
int coordinate(rng& r, int n)
{
    switch (below(r, 20)) {
    case 0:
        return -1;
    case 1:
        return 0;
    case 2:
        return n - 1;
    case 3:
        return n;
    case 4:
        return n + 1;
    case 5:
        return -between(r, 2, n + 2);
    case 6:
        return clamp_short(n + between(r, 2, n + 2));
    case 7:
        return chance(r, 50) ? -32768 : 32767;
    default:
        return below(r, n);
    }
}

// A rectangle for a buffer of w x h: inside it, with edges anywhere, inverted
// one way (never both: case_cells_huge_copy), or around the whole buffer.
SMALL_RECT random_rect(rng& r, int w, int h)
{
    int kind = below(r, 10);
    if (kind < 5) {
        int left = below(r, w);
        int top = below(r, h);
        return rect(left, top, between(r, left, w - 1), between(r, top, h - 1));
    }
    if (kind < 8) {
        int a = coordinate(r, w);
        int b = coordinate(r, w);
        int c = coordinate(r, h);
        int d = coordinate(r, h);
        return rect(min_int(a, b), min_int(c, d), max_int(a, b), max_int(c, d));
    }
    if (kind == 8) {
        int left = between(r, -w, 2 * w);
        int top = between(r, -h, 2 * h);
        int right = chance(r, 50) ? left - between(r, 1, 3) : between(r, left, left + w);
        int bottom = right >= left ? top - between(r, 1, 3) : between(r, top - 3, top + h);
        return rect(left, top, right, bottom);
    }
    int grow = between(r, 0, 2);
    return rect(-grow, -grow, w - 1 + grow, h - 1 + grow);
}

// ---------------------------------------------------------------- calls

enum call_kind {
    k_get_std_handle,
    k_get_mode,
    k_set_mode,
    k_get_info,
    k_set_size,
    k_set_window,
    k_set_cursor,
    k_get_cursor_info,
    k_set_cursor_info,
    k_write_cells,
    k_read_chars,
    k_read_attrs,
    k_fill_chars,
    k_fill_attrs,
    k_scroll,
    k_write_file,
    k_write_input,
    k_peek_input,
    k_read_input,
    k_flush_input,
    k_ctrl_handler,
    kind_count
};

// How often each kind is drawn, out of the sum, in the order of call_kind.
const int kind_weights[kind_count] = {
    2,   // GetStdHandle
    3,   // GetConsoleMode
    5,   // SetConsoleMode
    2,   // GetConsoleScreenBufferInfo
    5,   // SetConsoleScreenBufferSize
    6,   // SetConsoleWindowInfo
    6,   // SetConsoleCursorPosition
    2,   // GetConsoleCursorInfo
    4,   // SetConsoleCursorInfo
    10,  // WriteConsoleOutputA
    4,   // ReadConsoleOutputCharacterA
    4,   // ReadConsoleOutputAttribute
    6,   // FillConsoleOutputCharacterA
    6,   // FillConsoleOutputAttribute
    10,  // ScrollConsoleScreenBufferA
    12,  // WriteFile
    6,   // WriteConsoleInputA
    4,   // PeekConsoleInputA
    4,   // ReadConsoleInputA
    2,   // FlushConsoleInputBuffer
    3,   // SetConsoleCtrlHandler
};

enum which_handle { h_in, h_out, h_invalid, h_null };

const int max_bytes = 600;
const int max_records = 8;
const int pool_size = 1 << 16;

// One call with its arguments, all drawn before it is made.
struct call {
    call_kind kind;
    which_handle handle;
    DWORD number;   // GetStdHandle's argument, a mode, a length, a cursor size
    int flag;       // bAbsolute, bVisible, Add, whether a clip rectangle is passed
    COORD a;        // a position, a size, a destination
    COORD b;        // WriteConsoleOutputA's dwBufferCoord
    SMALL_RECT r1;  // a region, a window, the scroll rectangle
    SMALL_RECT r2;  // the clip rectangle
    CHAR_INFO fill;
    int offset;  // where WriteConsoleOutputA's array starts in the pool
    int count;   // bytes or records
    unsigned char bytes[max_bytes];
    INPUT_RECORD records[max_records];
};

CHAR_INFO pool[pool_size];  // the cells WriteConsoleOutputA's arrays are taken from

CHAR_INFO make_cell(unsigned char ch, WORD attr)
{
    CHAR_INFO c;
    memset(&c, 0, sizeof c);
    c.Char.AsciiChar = static_cast<CHAR>(ch);
    c.Attributes = attr;
    return c;
}

unsigned char random_char(rng& r)
{
    int kind = below(r, 10);
    if (kind < 8)
        return static_cast<unsigned char>(between(r, 0x20, 0x7E));
    if (kind == 8)
        return static_cast<unsigned char>(between(r, 0x80, 0xFF));
    return static_cast<unsigned char>(between(r, 0x00, 0x1F));
}

WORD random_attr(rng& r)
{
    return static_cast<WORD>(chance(r, 70) ? below(r, 0x100) : below(r, 0x10000));
}

which_handle random_handle(rng& r, which_handle right)
{
    int p = below(r, 20);
    if (p < 16)
        return right;
    if (p < 18)
        return right == h_in ? h_out : h_in;
    return p == 18 ? h_invalid : h_null;
}

HANDLE handle_of(which_handle h)
{
    switch (h) {
    case h_in:
        return in;
    case h_out:
        return out;
    case h_invalid:
        return INVALID_HANDLE_VALUE;
    default:
        return nullptr;
    }
}

const char* handle_name(which_handle h)
{
    static const char* const names[] = {"in", "out", "invalid", "null"};
    return names[h];
}

// A console mode for a handle: mostly known bits, sometimes others.
DWORD random_mode(rng& r, bool input)
{
    DWORD known = input ? 0x3FF : 0x1F;
    int kind = below(r, 10);
    if (kind < 7) {
        DWORD mode = static_cast<DWORD>(next(r)) & known;
        // Echo without line input is a case of its own, drawn below.
        if (input && (mode & ENABLE_ECHO_INPUT) && !(mode & ENABLE_LINE_INPUT))
            mode &= ~static_cast<DWORD>(ENABLE_ECHO_INPUT);
        return mode;
    }
    if (kind == 7 && input)
        return (static_cast<DWORD>(next(r)) & known & ~static_cast<DWORD>(ENABLE_LINE_INPUT)) |
               ENABLE_ECHO_INPUT;
    static const DWORD odd[] = {0x400, 0x800, 0x8000, 0x80000000u, 0xFFFFFFFFu, 0x20, 0x40};
    return (static_cast<DWORD>(next(r)) & known) | odd[below(r, 7)];
}

// A length of cells for a buffer of `cells` cells.
DWORD random_length(rng& r, int cells, int width)
{
    switch (below(r, 12)) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return static_cast<DWORD>(cells);
    case 3:
        return static_cast<DWORD>(cells + 1);
    case 4:
        return static_cast<DWORD>(width);
    case 5:
        return 0xFFFFFFFFu;
    case 6:
        return static_cast<DWORD>(between(r, 0, 2 * cells));
    default:
        return static_cast<DWORD>(between(r, 1, 2 * width));
    }
}

// The span of pool indices, relative to the array's start, that a console
// may read for WriteConsoleOutputA: rows coord.Y .. coord.Y+h-1 and columns
// coord.X .. coord.X+w-1 of an array size.X wide, where w and h are the
// region's size cut to what the array holds from coord on. False when it
// reads nothing.
bool array_span(COORD size, COORD at, const SMALL_RECT& region, long long& low, long long& high)
{
    long long w = min_int(region.Right - region.Left + 1, size.X - at.X);
    long long h = min_int(region.Bottom - region.Top + 1, size.Y - at.Y);
    low = high = 0;
    if (w <= 0 || h <= 0)
        return false;
    long long corners[4] = {
        static_cast<long long>(at.Y) * size.X + at.X,
        static_cast<long long>(at.Y) * size.X + at.X + w - 1,
        (at.Y + h - 1) * size.X + at.X,
        (at.Y + h - 1) * size.X + at.X + w - 1,
    };
    low = high = corners[0];
    for (long long c : corners) {
        low = c < low ? c : low;
        high = c > high ? c : high;
    }
    return true;
}

// One side of WriteConsoleOutputA's array (dwBufferSize): mostly small,
// sometimes 0, -1 or 32767.
int array_side(rng& r)
{
    int kind = below(r, 20);
    if (kind == 0)
        return 0;
    if (kind == 1)
        return 32767;
    if (kind == 2)
        return -1;
    if (kind < 8)
        return between(r, 1, 4);
    return between(r, 1, 64);
}

// WriteConsoleOutputA's arguments: the array's size and dwBufferCoord, and a
// region, often exactly what the array holds from the coord on. The array is
// placed in the pool so that every cell a console may read lies in it; a draw
// that needs more than half the pool is drawn again (after 16 draws, a one-cell
// write at 0,0).
void make_write_cells(rng& r, const model& m, call& c)
{
    for (int attempt = 0; attempt < 16; attempt++) {
        c.a = coord(array_side(r), array_side(r));
        int kind = below(r, 10);
        if (kind < 6)
            c.b = coord(below(r, c.a.X), below(r, c.a.Y));
        else if (kind < 9)
            c.b = coord(coordinate(r, c.a.X), coordinate(r, c.a.Y));
        else
            c.b = coord(0, 0);
        if (chance(r, 40)) {
            // A region the size of the array's part from coord on.
            int left = coordinate(r, m.width);
            int top = coordinate(r, m.height);
            c.r1 = rect(left, top, left + c.a.X - c.b.X - 1, top + c.a.Y - c.b.Y - 1);
        } else {
            c.r1 = random_rect(r, m.width, m.height);
        }
        long long low;
        long long high;
        if (!array_span(c.a, c.b, c.r1, low, high)) {
            c.offset = pool_size / 2;
            return;
        }
        if (high - low + 1 <= pool_size / 2) {
            c.offset = static_cast<int>((pool_size - (high - low + 1)) / 2 - low);
            return;
        }
    }
    c.a = coord(1, 1);
    c.b = coord(0, 0);
    c.r1 = rect(0, 0, 0, 0);
    c.offset = 0;
}

KEY_EVENT_RECORD random_key(rng& r)
{
    KEY_EVENT_RECORD k;
    memset(&k, 0, sizeof k);
    k.bKeyDown = chance(r, 60) ? TRUE : FALSE;
    k.wRepeatCount = static_cast<WORD>(chance(r, 80) ? 1 : below(r, 4));
    k.wVirtualKeyCode = static_cast<WORD>(below(r, 256));
    k.wVirtualScanCode = static_cast<WORD>(below(r, 128));
    // Never Ctrl+C (3): with processed input a console may take it as the
    // notification, whose default handling ends the program.
    static const unsigned char specials[] = {0, 8, 9, 13, 27};
    unsigned char ch =
        chance(r, 85) ? static_cast<unsigned char>(between(r, 0x20, 0x7E)) : specials[below(r, 5)];
    k.uChar.AsciiChar = static_cast<CHAR>(ch);
    k.dwControlKeyState = static_cast<DWORD>(below(r, 0x200));
    return k;
}

INPUT_RECORD random_record(rng& r)
{
    INPUT_RECORD rec;
    memset(&rec, 0, sizeof rec);
    int kind = below(r, 10);
    if (kind < 6) {
        rec.EventType = KEY_EVENT;
        rec.Event.KeyEvent = random_key(r);
    } else if (kind < 7) {
        rec.EventType = MOUSE_EVENT;
        rec.Event.MouseEvent.dwMousePosition = coord(below(r, 200), below(r, 300));
        rec.Event.MouseEvent.dwButtonState = static_cast<DWORD>(below(r, 32));
        rec.Event.MouseEvent.dwControlKeyState = static_cast<DWORD>(below(r, 0x200));
        rec.Event.MouseEvent.dwEventFlags = static_cast<DWORD>(below(r, 16));
    } else if (kind < 8) {
        rec.EventType = WINDOW_BUFFER_SIZE_EVENT;
        rec.Event.WindowBufferSizeEvent.dwSize = coord(below(r, 300), below(r, 300));
    } else if (kind < 9) {
        rec.EventType = MENU_EVENT;
        rec.Event.MenuEvent.dwCommandId = static_cast<UINT>(below(r, 1000));
    } else {
        rec.EventType = FOCUS_EVENT;
        rec.Event.FocusEvent.bSetFocus = chance(r, 50) ? TRUE : FALSE;
    }
    return rec;
}

int random_size(rng& r, int current, int window, int typical)
{
    switch (below(r, 16)) {
    case 0:
        return window - 1;
    case 1:
        return window;
    case 2:
        return window + 1;
    case 3:
        return current;
    case 4:
        return current - 1;
    case 5:
        return current + 1;
    case 6:
        return chance(r, 50) ? 0 : -1;
    case 7:
        return chance(r, 50) ? 1 : 2;
    case 8:
        if (chance(r, 20))
            return chance(r, 50) ? 32767 : 32766;
        return between(r, 1, typical);
    default:
        return between(r, 1, typical);
    }
}

// Draws the next call from the seed's stream and the model, and updates the
// model with what the call should do on a console that follows the
// documentation.
call make_call(rng& r, model& m)
{
    static call c;
    memset(&c, 0, sizeof c);
    int total = 0;
    for (int w : kind_weights)
        total += w;
    int pick = below(r, total);
    int kind = 0;
    while (pick >= kind_weights[kind])
        pick -= kind_weights[kind++];
    c.kind = static_cast<call_kind>(kind);
    if (c.kind == k_read_input && m.queued_min < 1)
        c.kind = k_peek_input;
    if (c.kind == k_write_input && m.queued_max + max_records > queue_limit)
        c.kind = k_flush_input;
    const int cells = m.width * m.height;
    switch (c.kind) {
    case k_get_std_handle: {
        static const DWORD values[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, static_cast<DWORD>(-12),
                                       0, 0x7FFFFFFF};
        c.number = values[below(r, 5)];
        break;
    }
    case k_get_mode:
        c.handle = random_handle(r, chance(r, 50) ? h_in : h_out);
        break;
    case k_set_mode:
        c.handle = random_handle(r, chance(r, 50) ? h_in : h_out);
        c.number = random_mode(r, c.handle == h_in);
        break;
    case k_get_info:
    case k_get_cursor_info:
        c.handle = random_handle(r, h_out);
        break;
    case k_set_size: {
        c.handle = random_handle(r, h_out);
        int x = random_size(r, m.width, m.window_width, 200);
        int y = random_size(r, m.height, m.window_height, 300);
        // A buffer of more than 200,000 cells would make every state slow to read.
        if (x > 0 && y > 0 && static_cast<long long>(x) * y > 200000) {
            if (x > y)
                y = between(r, 1, 6);
            else
                x = between(r, 1, 6);
        }
        c.a = coord(x, y);
        if (c.handle == h_out && x >= m.window_width && y >= m.window_height && x < 32767 &&
            y < 32767) {
            m.width = x;
            m.height = y;
            m.queued_max++;  // a WINDOW_BUFFER_SIZE_EVENT with window input on
        }
        break;
    }
    case k_set_window:
        c.handle = random_handle(r, h_out);
        c.flag = chance(r, 70) ? TRUE : FALSE;
        if (c.flag) {
            c.r1 = random_rect(r, m.width, m.height);
            if (c.handle == h_out && c.r1.Left >= 0 && c.r1.Top >= 0 && c.r1.Right < m.width &&
                c.r1.Bottom < m.height && c.r1.Left <= c.r1.Right && c.r1.Top <= c.r1.Bottom) {
                m.window_width = c.r1.Right - c.r1.Left + 1;
                m.window_height = c.r1.Bottom - c.r1.Top + 1;
            }
        } else {
            int d[4];
            for (int& v : d)
                v = chance(r, 80) ? between(r, -3, 3) : coordinate(r, m.width);
            c.r1 = rect(d[0], d[1], d[2], d[3]);
            int w = m.window_width + d[2] - d[0];
            int h = m.window_height + d[3] - d[1];
            if (c.handle == h_out && w >= 1 && h >= 1 && w <= m.width && h <= m.height) {
                m.window_width = w;
                m.window_height = h;
            }
        }
        break;
    case k_set_cursor:
        c.handle = random_handle(r, h_out);
        c.a = coord(coordinate(r, m.width), coordinate(r, m.height));
        break;
    case k_set_cursor_info: {
        c.handle = random_handle(r, h_out);
        static const DWORD sizes[] = {0, 1, 2, 25, 50, 99, 100, 101, 0xFFFFFFFFu, 0x80000000u};
        c.number = chance(r, 50) ? sizes[below(r, 10)] : static_cast<DWORD>(between(r, 1, 100));
        static const int visible[] = {FALSE, TRUE, 2, -1};
        c.flag = chance(r, 80) ? below(r, 2) : visible[below(r, 4)];
        break;
    }
    case k_write_cells:
        c.handle = random_handle(r, h_out);
        make_write_cells(r, m, c);
        break;
    case k_read_chars:
    case k_read_attrs:
    case k_fill_chars:
    case k_fill_attrs:
        c.handle = random_handle(r, h_out);
        c.number = random_length(r, cells, m.width);
        c.a = coord(coordinate(r, m.width), coordinate(r, m.height));
        c.fill = make_cell(random_char(r), random_attr(r));
        break;
    case k_scroll:
        c.handle = random_handle(r, h_out);
        c.r1 = random_rect(r, m.width, m.height);
        c.flag = chance(r, 50) ? TRUE : FALSE;
        if (c.flag)
            c.r2 = random_rect(r, m.width, m.height);
        if (chance(r, 50))
            c.a = coord(c.r1.Left + between(r, -3, 3), c.r1.Top + between(r, -3, 3));
        else
            c.a = coord(coordinate(r, m.width), coordinate(r, m.height));
        c.fill = make_cell(random_char(r), random_attr(r));
        break;
    case k_write_file: {
        c.handle = random_handle(r, h_out);
        int size = below(r, 20);
        c.count =
            size == 0
                ? 0
                : (size < 11 ? between(r, 1, 10)
                             : (size < 17 ? between(r, 11, 100) : between(r, 101, max_bytes)));
        for (int i = 0; i < c.count; i++) {
            int draw = below(r, 100);
            static const unsigned char controls[] = {'\r', '\n', '\n', '\b', '\t', '\a'};
            c.bytes[i] = draw < 75 ? static_cast<unsigned char>(between(r, 0x20, 0x7E))
                                   : controls[below(r, 6)];
        }
        break;
    }
    case k_write_input:
        c.handle = random_handle(r, h_in);
        c.count = below(r, max_records + 1);
        for (int i = 0; i < c.count; i++)
            c.records[i] = random_record(r);
        if (c.handle == h_in) {
            m.queued_min += c.count;
            m.queued_max += c.count;
        }
        break;
    case k_peek_input:
        c.handle = random_handle(r, h_in);
        c.number = static_cast<DWORD>(chance(r, 20) ? 0 : between(r, 1, 64));
        break;
    case k_read_input: {
        // Only the input handle: on another the call might wait too.
        c.handle = chance(r, 90) ? h_in : (chance(r, 50) ? h_invalid : h_null);
        c.number = static_cast<DWORD>(between(r, 1, max_records));
        int n = static_cast<int>(c.number);
        if (c.handle == h_in) {
            m.queued_max -= min_int(n, m.queued_min);
            m.queued_min = max_int(0, m.queued_min - n);
        }
        break;
    }
    case k_flush_input:
        c.handle = random_handle(r, h_in);
        if (c.handle == h_in)
            m.queued_min = m.queued_max = 0;
        break;
    case k_ctrl_handler:
        c.flag = chance(r, 70) ? 1 : 0;  // 1: the program's own handler, 0: NULL
        c.number = chance(r, 50) ? TRUE : FALSE;
        break;
    case kind_count:
        break;
    }
    return c;
}

BOOL WINAPI on_control(DWORD)
{
    return FALSE;
}

// Adds the call, its name and arguments, to the line.
void describe(const call& c)
{
    const char* h = handle_name(c.handle);
    switch (c.kind) {
    case k_get_std_handle:
        add("GetStdHandle(%d)", static_cast<int>(c.number));
        break;
    case k_get_mode:
        add("GetConsoleMode(%s)", h);
        break;
    case k_set_mode:
        add("SetConsoleMode(%s,%x)", h, u32(c.number));
        break;
    case k_get_info:
        add("GetConsoleScreenBufferInfo(%s)", h);
        break;
    case k_set_size:
        add("SetConsoleScreenBufferSize(%s,%dx%d)", h, c.a.X, c.a.Y);
        break;
    case k_set_window:
        add("SetConsoleWindowInfo(%s,%s,%d,%d,%d,%d)", h, c.flag ? "absolute" : "relative",
            c.r1.Left, c.r1.Top, c.r1.Right, c.r1.Bottom);
        break;
    case k_set_cursor:
        add("SetConsoleCursorPosition(%s,%d,%d)", h, c.a.X, c.a.Y);
        break;
    case k_get_cursor_info:
        add("GetConsoleCursorInfo(%s)", h);
        break;
    case k_set_cursor_info:
        add("SetConsoleCursorInfo(%s,%u,%d)", h, u32(c.number), c.flag);
        break;
    case k_write_cells:
        add("WriteConsoleOutputA(%s,pool+%d,size=%dx%d,coord=%d,%d,region=%d,%d,%d,%d)", h,
            c.offset, c.a.X, c.a.Y, c.b.X, c.b.Y, c.r1.Left, c.r1.Top, c.r1.Right, c.r1.Bottom);
        break;
    case k_read_chars:
        add("ReadConsoleOutputCharacterA(%s,%u,%d,%d)", h, u32(c.number), c.a.X, c.a.Y);
        break;
    case k_read_attrs:
        add("ReadConsoleOutputAttribute(%s,%u,%d,%d)", h, u32(c.number), c.a.X, c.a.Y);
        break;
    case k_fill_chars:
        add("FillConsoleOutputCharacterA(%s,%02x,%u,%d,%d)", h,
            static_cast<unsigned char>(c.fill.Char.AsciiChar), u32(c.number), c.a.X, c.a.Y);
        break;
    case k_fill_attrs:
        add("FillConsoleOutputAttribute(%s,%x,%u,%d,%d)", h, c.fill.Attributes, u32(c.number),
            c.a.X, c.a.Y);
        break;
    case k_scroll:
        add("ScrollConsoleScreenBufferA(%s,%d,%d,%d,%d,", h, c.r1.Left, c.r1.Top, c.r1.Right,
            c.r1.Bottom);
        if (c.flag)
            add("clip=%d,%d,%d,%d,", c.r2.Left, c.r2.Top, c.r2.Right, c.r2.Bottom);
        else
            add("clip=NULL,");
        add("dest=%d,%d,fill=%02x/%x)", c.a.X, c.a.Y,
            static_cast<unsigned char>(c.fill.Char.AsciiChar), c.fill.Attributes);
        break;
    case k_write_file:
        add("WriteFile(%s,%d,", h, c.count);
        add_bytes(c.bytes, c.count);
        add(")");
        break;
    case k_write_input:
        add("WriteConsoleInputA(%s,%d,", h, c.count);
        add_records("records", c.records, static_cast<DWORD>(c.count));
        add(")");
        break;
    case k_peek_input:
        add("PeekConsoleInputA(%s,%u)", h, u32(c.number));
        break;
    case k_read_input:
        add("ReadConsoleInputA(%s,%u)", h, u32(c.number));
        break;
    case k_flush_input:
        add("FlushConsoleInputBuffer(%s)", h);
        break;
    case k_ctrl_handler:
        add("SetConsoleCtrlHandler(%s,%s)", c.flag ? "handler" : "NULL",
            c.number ? "add" : "remove");
        break;
    case kind_count:
        break;
    }
}

// The data a read returned: as hex when short, else as a hash.
void add_read_data(const void* data, size_t size)
{
    if (size <= 32) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        add(" data=");
        for (size_t i = 0; i < size; i++)
            add("%02x", p[i]);
        if (size == 0)
            add("-");
    } else {
        add_hash("data", hash_bytes(hash_start, data, size));
    }
}

std::vector<char> read_chars;
std::vector<WORD> read_attrs;

// Makes the call and adds its result and out-parameters to the line. Every
// out-parameter starts as a sentinel, so that what a failed call leaves there
// shows too. `pre` is the state before the call, which sizes the buffers a
// read may fill.
void perform(const call& c, const console_state& pre)
{
    HANDLE h = handle_of(c.handle);
    BOOL ok = FALSE;
    DWORD n = sentinel;
    switch (c.kind) {
    case k_get_std_handle: {
        HANDLE got = GetStdHandle(c.number);
        const char* what = "other";
        if (got == in)
            what = "in";
        else if (got == out)
            what = "out";
        else if (got == INVALID_HANDLE_VALUE)
            what = "invalid";
        else if (got == nullptr)
            what = "null";
        add(" h=%s", what);
        return;
    }
    case k_get_mode:
        ok = GetConsoleMode(h, &n);
        add(" r=%d mode=%x", ok, u32(n));
        return;
    case k_set_mode:
        ok = SetConsoleMode(h, c.number);
        break;
    case k_get_info: {
        CONSOLE_SCREEN_BUFFER_INFO info;
        memset(&info, 0xA5, sizeof info);
        ok = GetConsoleScreenBufferInfo(h, &info);
        add(" r=%d size=%dx%d", ok, info.dwSize.X, info.dwSize.Y);
        add_coord("cursor", info.dwCursorPosition);
        add(" attr=%x", info.wAttributes);
        add_rect("window", info.srWindow);
        add(" max=%dx%d", info.dwMaximumWindowSize.X, info.dwMaximumWindowSize.Y);
        return;
    }
    case k_set_size:
        ok = SetConsoleScreenBufferSize(h, c.a);
        break;
    case k_set_window:
        ok = SetConsoleWindowInfo(h, c.flag, &c.r1);
        break;
    case k_set_cursor:
        ok = SetConsoleCursorPosition(h, c.a);
        break;
    case k_get_cursor_info: {
        CONSOLE_CURSOR_INFO ci;
        ci.dwSize = sentinel;
        ci.bVisible = 0x5A5A;
        ok = GetConsoleCursorInfo(h, &ci);
        add(" r=%d size=%u visible=%d", ok, u32(ci.dwSize), ci.bVisible);
        return;
    }
    case k_set_cursor_info: {
        CONSOLE_CURSOR_INFO ci;
        ci.dwSize = c.number;
        ci.bVisible = c.flag;
        ok = SetConsoleCursorInfo(h, &ci);
        break;
    }
    case k_write_cells: {
        SMALL_RECT region = c.r1;
        ok = WriteConsoleOutputA(h, pool + c.offset, c.a, c.b, &region);
        add(" r=%d", ok);
        add_rect("region", region);
        return;
    }
    case k_read_chars:
    case k_read_attrs: {
        // Room for what was asked, or for the whole buffer when more was asked.
        size_t cells = static_cast<size_t>(pre.width) * static_cast<size_t>(pre.height);
        size_t room = c.number <= 4 * cells + 64 ? c.number : cells;
        room += 16;
        if (c.kind == k_read_chars) {
            read_chars.assign(room, 0);
            ok = ReadConsoleOutputCharacterA(h, read_chars.data(), c.number, c.a, &n);
            add(" r=%d n=%u", ok, u32(n));
            if (ok)
                add_read_data(read_chars.data(), n < room ? n : room);
        } else {
            read_attrs.assign(room, 0);
            ok = ReadConsoleOutputAttribute(h, read_attrs.data(), c.number, c.a, &n);
            add(" r=%d n=%u", ok, u32(n));
            if (ok)
                add_read_data(read_attrs.data(), 2 * (n < room ? n : room));
        }
        return;
    }
    case k_fill_chars:
        ok = FillConsoleOutputCharacterA(h, c.fill.Char.AsciiChar, c.number, c.a, &n);
        add(" r=%d n=%u", ok, u32(n));
        return;
    case k_fill_attrs:
        ok = FillConsoleOutputAttribute(h, c.fill.Attributes, c.number, c.a, &n);
        add(" r=%d n=%u", ok, u32(n));
        return;
    case k_scroll:
        ok = ScrollConsoleScreenBufferA(h, &c.r1, c.flag ? &c.r2 : nullptr, c.a, &c.fill);
        break;
    case k_write_file:
        ok = WriteFile(h, c.bytes, static_cast<DWORD>(c.count), &n, nullptr);
        add(" r=%d n=%u", ok, u32(n));
        return;
    case k_write_input:
        ok = WriteConsoleInputA(h, c.records, static_cast<DWORD>(c.count), &n);
        add(" r=%d n=%u", ok, u32(n));
        return;
    case k_peek_input:
    case k_read_input: {
        static INPUT_RECORD got[64];
        memset(got, 0, sizeof got);
        if (c.kind == k_peek_input)
            ok = PeekConsoleInputA(h, got, c.number, &n);
        else
            ok = ReadConsoleInputA(h, got, c.number, &n);
        add(" r=%d n=%u", ok, u32(n));
        if (ok)
            add_records("recs", got, n <= c.number ? n : 0);
        return;
    }
    case k_flush_input:
        ok = FlushConsoleInputBuffer(h);
        break;
    case k_ctrl_handler:
        ok = SetConsoleCtrlHandler(c.flag ? on_control : nullptr, static_cast<BOOL>(c.number));
        break;
    case kind_count:
        break;
    }
    add(" r=%d", ok);
}

// ---------------------------------------------------------------- the known cases, recognised

bool inside(const SMALL_RECT& r, int w, int h)
{
    return r.Left >= 0 && r.Top >= 0 && r.Right < w && r.Bottom < h;
}

bool is_empty(const SMALL_RECT& r)
{
    return r.Right < r.Left || r.Bottom < r.Top;
}

SMALL_RECT intersect(const SMALL_RECT& a, const SMALL_RECT& b)
{
    return rect(max_int(a.Left, b.Left), max_int(a.Top, b.Top), min_int(a.Right, b.Right),
                min_int(a.Bottom, b.Bottom));
}

SMALL_RECT whole(const console_state& s)
{
    return rect(0, 0, s.width - 1, s.height - 1);
}

// The destination of a scroll as a rectangle the size of its whole source
// rectangle (ints: it may lie past the SHORT range).
void scroll_destination(const call& c, int& left, int& top, int& right, int& bottom)
{
    left = c.a.X;
    top = c.a.Y;
    right = c.a.X + (c.r1.Right - c.r1.Left);
    bottom = c.a.Y + (c.r1.Bottom - c.r1.Top);
}

// Whether a processed write with wrap on (and neither virtual terminal
// processing nor DISABLE_NEWLINE_AUTO_RETURN) puts a character, or a TAB's
// last blank, into the last column with CR, LF, BS or TAB next (BEL in
// between moves nothing), following the cursor's column from `x` as the
// simulation does: that column wraps at once.
bool wraps_before_control(const call& c, int x, int width)
{
    bool just_wrapped = false;
    for (int i = 0; i < c.count; i++) {
        unsigned char b = c.bytes[i];
        if (b == '\a')
            continue;
        bool control = b == '\r' || b == '\n' || b == '\b' || b == '\t';
        if (control && just_wrapped)
            return true;
        just_wrapped = false;
        if (b == '\r' || b == '\n') {
            x = 0;
        } else if (b == '\b') {
            x = max_int(0, x - 1);
        } else if (b == '\t') {
            int stop = (x / 8 + 1) * 8;
            just_wrapped = stop >= width;
            x = just_wrapped ? 0 : stop;
        } else {
            just_wrapped = x >= width - 1;
            x = just_wrapped ? 0 : x + 1;
        }
    }
    return false;
}

// The known cases the call falls in, as a set of bits, from the call and the
// state before it.
unsigned classify(const call& c, const console_state& pre)
{
    unsigned cases = 0;
    if (!pre.info_ok)
        return 0;
    const int w = pre.width;
    const int h = pre.height;
    if (w > largest_width || h > largest_height ||
        (c.kind == k_set_size && (c.a.X > largest_width || c.a.Y > largest_height)))
        cases |= 1u << case_max_window_screen;
    bool on_output = c.handle == h_out;
    switch (c.kind) {
    case k_set_cursor: {
        const SMALL_RECT& win = pre.info.srWindow;
        COORD at = c.a;
        if (on_output && at.X == pre.info.dwCursorPosition.X &&
            at.Y == pre.info.dwCursorPosition.Y && at.X >= 0 && at.Y >= 0 && at.X < w && at.Y < h &&
            (at.X < win.Left || at.X > win.Right || at.Y < win.Top || at.Y > win.Bottom))
            cases |= 1u << case_cursor_same_position;
        break;
    }
    case k_get_std_handle:
        if (c.number == static_cast<DWORD>(-12))
            cases |= 1u << case_std_error_handle;
        break;
    case k_read_chars:
    case k_read_attrs:
        if (on_output && c.number >= 0x40000000u)
            cases |= 1u << case_read_huge_length;
        break;
    case k_fill_chars:
    case k_fill_attrs:
        if (on_output && c.a.Y >= 1 && c.a.Y < h && c.a.X < 0) {
            cases |= 1u << case_fill_start_left;
            break;
        }
        if (on_output && c.a.Y >= 0 && c.a.Y < h && (c.a.X < 0 || c.a.X >= w))
            cases |= 1u << case_fill_beside_row;
        if (on_output && (c.a.Y < 0 || c.a.Y >= h))
            cases |= 1u << case_fill_start_off_rows;
        break;
    case k_write_file: {
        if (!on_output || c.count == 0)
            break;
        const SMALL_RECT& win = pre.info.srWindow;
        COORD at = pre.info.dwCursorPosition;
        if (at.X < win.Left || at.X > win.Right || at.Y < win.Top || at.Y > win.Bottom)
            cases |= 1u << case_write_cursor_hidden;
        DWORD mode = pre.output_mode;
        bool wrap = (mode & ENABLE_WRAP_AT_EOL_OUTPUT) != 0;
        bool processed = (mode & ENABLE_PROCESSED_OUTPUT) != 0;
        bool delayed =
            (mode & (ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN)) != 0;
        if (!wrap)
            cases |= 1u << case_write_no_wrap;
        if (delayed)
            cases |= 1u << case_write_vt_modes;
        if (processed && memchr(c.bytes, '\t', c.count))
            cases |= 1u << case_write_tab_row_end;
        if (processed && (mode & DISABLE_NEWLINE_AUTO_RETURN) && memchr(c.bytes, '\n', c.count))
            cases |= 1u << case_write_newline_keeps_column;
        if (processed && wrap && !delayed && wraps_before_control(c, at.X, w))
            cases |= 1u << case_write_wrap_pending;
        break;
    }
    case k_scroll: {
        if (!on_output)
            break;
        if (inside(c.r1, w, h) && !is_empty(c.r1) && c.a.X >= 0 && c.a.X < w && c.a.Y >= 0 &&
            c.a.Y < h &&
            (c.a.Y + (c.r1.Bottom - c.r1.Top) >= h || c.a.X + (c.r1.Right - c.r1.Left) > 32767)) {
            cases |= 1u << case_scroll_dest_past_end;
            break;
        }
        SMALL_RECT source = intersect(c.r1, whole(pre));
        if (is_empty(source)) {
            cases |= 1u << case_scroll_source_misses;
            break;
        }
        int left, top, right, bottom;
        scroll_destination(c, left, top, right, bottom);
        bool dest_inside = left >= 0 && top >= 0 && right < w && bottom < h;
        if (!inside(c.r1, w, h) || !dest_inside)
            cases |= 1u << case_scroll_partly_off;
        if (c.flag && is_empty(intersect(c.r2, whole(pre))))
            cases |= 1u << case_scroll_clip_misses;
        if (c.flag) {
            bool dest_in_clip = left >= c.r2.Left && top >= c.r2.Top && right <= c.r2.Right &&
                                bottom <= c.r2.Bottom;
            if (!dest_in_clip)
                cases |= 1u << case_scroll_clip_cuts;
        }
        break;
    }
    case k_write_cells: {
        // The cells Wine copies first, on any handle: the region's size cut
        // to the array.
        long long copy_w = min_int(c.r1.Right - c.r1.Left + 1, c.a.X - c.b.X);
        long long copy_h = min_int(c.r1.Bottom - c.r1.Top + 1, c.a.Y - c.b.Y);
        if ((copy_w < 0 && copy_h < 0) || (copy_w > 0 && copy_h > 0 && copy_w * copy_h > 1000000)) {
            cases |= 1u << case_cells_huge_copy;
            break;
        }
        if (!on_output) {
            cases |= 1u << case_cells_other_handle;
            break;
        }
        if (is_empty(c.r1)) {
            cases |= 1u << case_cells_region_inverted;
            break;
        }
        // The region cut to the array, each side kept in a SHORT, as the
        // simulation and Wine do first.
        int cut_w = static_cast<SHORT>(min_int(c.r1.Right - c.r1.Left + 1, c.a.X - c.b.X));
        int cut_h = static_cast<SHORT>(min_int(c.r1.Bottom - c.r1.Top + 1, c.a.Y - c.b.Y));
        if (cut_w <= 0 || cut_h <= 0) {
            cases |= 1u << case_cells_array_empty;
            break;
        }
        if (c.b.X < 0 || c.b.Y < 0)
            cases |= 1u << case_cells_array_before;
        SMALL_RECT cut;
        cut.Left = c.r1.Left;
        cut.Top = c.r1.Top;
        cut.Right = static_cast<SHORT>(c.r1.Left + cut_w - 1);
        cut.Bottom = static_cast<SHORT>(c.r1.Top + cut_h - 1);
        if (is_empty(cut)) {
            cases |= 1u << case_cells_region_inverted;
            break;
        }
        int supply_right = c.r1.Left + c.a.X - c.b.X - 1;
        int supply_bottom = c.r1.Top + c.a.Y - c.b.Y - 1;
        if (supply_right != clamp_short(supply_right) ||
            supply_bottom != clamp_short(supply_bottom))
            cases |= 1u << case_cells_array_past_short;
        if (is_empty(intersect(cut, whole(pre))))
            cases |= 1u << case_cells_wholly_off;
        else if (cut.Left < 0 || cut.Top < 0)
            cases |= 1u << case_cells_off_left_top;
        break;
    }
    case k_set_size: {
        if (!on_output)
            break;
        const SMALL_RECT& win = pre.info.srWindow;
        int ww = win.Right - win.Left + 1;
        int wh = win.Bottom - win.Top + 1;
        // Windows refuses 32767 too; the simulation and Wine take it.
        bool accepted = c.a.X >= ww && c.a.Y >= wh;
        if (accepted && (win.Right >= c.a.X || win.Bottom >= c.a.Y))
            cases |= 1u << case_shrink_moves_window;
        if (c.a.X == w && c.a.Y == h && (pre.input_mode & ENABLE_WINDOW_INPUT))
            cases |= 1u << case_resize_same_size_event;
        break;
    }
    case k_set_mode:
        if (c.handle == h_out && (c.number & ~0x1Fu))
            cases |= 1u << case_output_mode_unknown;
        if (c.handle == h_in && (c.number & ~0x3FFu))
            cases |= 1u << case_input_mode_unknown;
        else if (c.handle == h_in && (c.number & ENABLE_ECHO_INPUT) &&
                 !(c.number & ENABLE_LINE_INPUT))
            cases |= 1u << case_input_echo_without_line;
        break;
    default:
        break;
    }
    return cases;
}

// Writes rows top..bottom of the buffer again, every column, with cells drawn
// from `salt` alone.
void rewrite_rows(int top, int bottom, int width, uint64_t salt)
{
    if (top > bottom || width < 1)
        return;
    static std::vector<CHAR_INFO> cells;
    cells.clear();
    for (int y = top; y <= bottom; y++) {
        for (int x = 0; x < width; x++) {
            uint64_t v = mix(salt, static_cast<uint64_t>(y) << 20 | static_cast<uint64_t>(x));
            cells.push_back(make_cell(static_cast<unsigned char>(0x20 + v % 95),
                                      static_cast<WORD>((v >> 8) & 0xFF)));
        }
    }
    SMALL_RECT region = rect(0, top, width - 1, bottom);
    WriteConsoleOutputA(out, cells.data(), coord(width, bottom - top + 1), coord(0, 0), &region);
    add(" rows=%d..%d", top, bottom);
}

// Brings both consoles back to one state after a call of a known case: the
// cells the case may have changed differently are written again, the window
// or mode is set to what Windows leaves. Adds what it did to the line, and
// says whether it did anything.
bool rejoin(const call& c, unsigned cases, const console_state& pre, uint64_t salt)
{
    size_t mark = line_length;
    const int w = pre.width;
    const int h = pre.height;
    if (cases & (1u << case_fill_start_off_rows))
        rewrite_rows(0, h - 1, w, salt);
    if (cases & (1u << case_fill_beside_row)) {
        // Wine goes on from the cell the start would be in the buffer taken
        // as one long row: a column left of the buffer falls in a row above.
        long long start = static_cast<long long>(c.a.Y) * w + c.a.X;
        rewrite_rows(start < 0 ? 0 : static_cast<int>(start / w), h - 1, w, salt);
    }
    if (cases & ((1u << case_scroll_partly_off) | (1u << case_scroll_clip_cuts))) {
        SMALL_RECT source = intersect(c.r1, whole(pre));
        int left, top, right, bottom;
        scroll_destination(c, left, top, right, bottom);
        int first = min_int(source.Top, max_int(0, top));
        int last = max_int(source.Bottom, min_int(h - 1, bottom));
        rewrite_rows(max_int(0, first), min_int(h - 1, last), w, salt);
    }
    if (cases & ((1u << case_cells_off_left_top) | (1u << case_cells_array_past_short) |
                 (1u << case_cells_array_before))) {
        SMALL_RECT part = intersect(c.r1, whole(pre));
        rewrite_rows(part.Top, part.Bottom, w, salt);
    }
    if (cases & (1u << case_shrink_moves_window)) {
        // The window keeps its size and moves back inside just far enough.
        SMALL_RECT win = pre.info.srWindow;
        int ww = win.Right - win.Left + 1;
        int wh = win.Bottom - win.Top + 1;
        int left = min_int(win.Left, c.a.X - ww);
        int top = min_int(win.Top, c.a.Y - wh);
        SMALL_RECT moved = rect(left, top, left + ww - 1, top + wh - 1);
        BOOL ok = SetConsoleWindowInfo(out, TRUE, &moved);
        add(" window=%d,%d,%d,%d:%d", moved.Left, moved.Top, moved.Right, moved.Bottom, ok);
    }
    const unsigned writes = (1u << case_write_no_wrap) | (1u << case_write_vt_modes) |
                            (1u << case_write_tab_row_end) | (1u << case_write_wrap_pending) |
                            (1u << case_write_newline_keeps_column);
    if (cases & writes) {
        // The whole buffer (the write may have scrolled it), the cursor
        // where it was; the window is set again below.
        rewrite_rows(0, h - 1, w, salt);
        BOOL ok = SetConsoleCursorPosition(out, pre.info.dwCursorPosition);
        add(" cursor=%d,%d:%d", pre.info.dwCursorPosition.X, pre.info.dwCursorPosition.Y, ok);
    }
    if (cases & (writes | (1u << case_write_cursor_hidden))) {
        // The window stays where it was.
        SMALL_RECT win = pre.info.srWindow;
        BOOL ok = SetConsoleWindowInfo(out, TRUE, &win);
        add(" window=%d,%d,%d,%d:%d", win.Left, win.Top, win.Right, win.Bottom, ok);
    }
    if (cases & (1u << case_cursor_same_position)) {
        // The window moved just far enough to show the cursor.
        SMALL_RECT win = pre.info.srWindow;
        int rows = win.Bottom - win.Top;
        int columns = win.Right - win.Left;
        int top = c.a.Y < win.Top ? c.a.Y : (c.a.Y > win.Bottom ? c.a.Y - rows : win.Top);
        int left = c.a.X < win.Left ? c.a.X : (c.a.X > win.Right ? c.a.X - columns : win.Left);
        SMALL_RECT moved = rect(left, top, left + columns, top + rows);
        BOOL ok = SetConsoleWindowInfo(out, TRUE, &moved);
        add(" window=%d,%d,%d,%d:%d", moved.Left, moved.Top, moved.Right, moved.Bottom, ok);
    }
    if (cases & (1u << case_resize_same_size_event)) {
        // The queue emptied on both.
        add(" flush=%d", FlushConsoleInputBuffer(in));
    }
    if (cases & (1u << case_output_mode_unknown)) {
        SetConsoleMode(out, pre.output_mode);
        add(" om=%x", u32(pre.output_mode));
    }
    if (cases & (1u << case_input_mode_unknown)) {
        SetConsoleMode(in, pre.input_mode);
        add(" im=%x", u32(pre.input_mode));
    }
    return line_length != mark;
}

// The cases that end Wine: recognised before the call, which is then not made.
const unsigned avoided_cases =
    (1u << case_fill_start_left) | (1u << case_scroll_dest_past_end) | (1u << case_cells_huge_copy);

void add_cases(unsigned cases)
{
    if (cases == 0) {
        add(" -");
        return;
    }
    const char* separator = " ";
    for (int i = 0; i < case_count; i++) {
        if (cases & (1u << i)) {
            add("%s%s", separator, known_cases[i].name);
            separator = ",";
        }
    }
}

// ---------------------------------------------------------------- a seed

// Every this many calls the whole state is read, whatever the call.
const int full_state_every = 16;

// The parts of the state (besides the buffer information) that a call of the
// kind may change.
int parts_changed_by(call_kind kind)
{
    switch (kind) {
    case k_set_mode:
        return part_modes;
    case k_set_cursor_info:
        return part_cursor_info;
    case k_write_cells:
    case k_fill_chars:
    case k_fill_attrs:
    case k_scroll:
    case k_write_file:
        return part_cells;
    case k_set_size:
        return part_cells | part_queue;  // new cells, a WINDOW_BUFFER_SIZE_EVENT
    case k_write_input:
    case k_read_input:
    case k_flush_input:
        return part_queue;
    default:
        return 0;
    }
}

// Shapes the console for a seed and returns the model of it: a random
// buffer, window, cursor, cells, cursor information and modes, an empty
// input queue, no handler of the program's and Ctrl+C processed.
model shape(rng& r)
{
    model m;
    m.width = chance(r, 10) ? between(r, 1, 2) : between(r, 1, largest_width);
    m.height = chance(r, 10) ? between(r, 1, 2) : between(r, 1, largest_height);
    m.window_width = chance(r, 20) ? m.width : between(r, 1, m.width);
    m.window_height = chance(r, 20) ? m.height : between(r, 1, m.height);
    m.queued_min = m.queued_max = 0;
    int left = between(r, 0, m.width - m.window_width);
    int top = between(r, 0, m.height - m.window_height);
    COORD cursor = coord(below(r, m.width), below(r, m.height));
    CONSOLE_CURSOR_INFO ci;
    ci.dwSize = static_cast<DWORD>(between(r, 1, 100));
    ci.bVisible = chance(r, 50) ? TRUE : FALSE;
    DWORD input_mode = static_cast<DWORD>(next(r)) & 0x3FF;
    if ((input_mode & ENABLE_ECHO_INPUT) && !(input_mode & ENABLE_LINE_INPUT))
        input_mode |= ENABLE_LINE_INPUT;
    DWORD output_mode = static_cast<DWORD>(next(r)) & 0x1F;
    for (int i = 0; i < pool_size; i++)
        pool[i] = make_cell(random_char(r), random_attr(r));
    static std::vector<CHAR_INFO> cells;
    cells.clear();
    for (int i = 0; i < m.width * m.height; i++)
        cells.push_back(make_cell(random_char(r), random_attr(r)));

    add("0 - shape(buffer=%dx%d,window=%d,%d,%d,%d,cursor=%d,%d,ci=%u,%d,im=%x,om=%x) =>", m.width,
        m.height, left, top, left + m.window_width - 1, top + m.window_height - 1, cursor.X,
        cursor.Y, u32(ci.dwSize), ci.bVisible, u32(input_mode), u32(output_mode));
    // Ctrl+C processed, no handler of the program's (how many there were
    // depends on the seeds before, so it is not written down).
    BOOL ok = SetConsoleCtrlHandler(nullptr, FALSE);
    add(" ctrl=%d", ok);
    for (int i = 0; i < 10000 && SetConsoleCtrlHandler(on_control, FALSE); i++) {
    }
    add(" im=%d", SetConsoleMode(in, input_mode));
    add(" om=%d", SetConsoleMode(out, output_mode));
    // The window first becomes one cell, so that any buffer size fits it.
    SMALL_RECT window = rect(0, 0, 0, 0);
    add(" win1=%d", SetConsoleWindowInfo(out, TRUE, &window));
    add(" size=%d", SetConsoleScreenBufferSize(out, coord(m.width, m.height)));
    SMALL_RECT region = rect(0, 0, m.width - 1, m.height - 1);
    ok = WriteConsoleOutputA(out, cells.data(), coord(m.width, m.height), coord(0, 0), &region);
    add(" cells=%d", ok);
    add_rect("region", region);
    add(" cursor=%d", SetConsoleCursorPosition(out, cursor));
    window = rect(left, top, left + m.window_width - 1, top + m.window_height - 1);
    add(" win=%d", SetConsoleWindowInfo(out, TRUE, &window));
    add(" ci=%d", SetConsoleCursorInfo(out, &ci));
    add(" flush=%d", FlushConsoleInputBuffer(in));
    add(" ||");
    return m;
}

void run_seed(uint32_t seed, int calls, int dump_from)
{
    rng r = {static_cast<uint64_t>(seed) * 0xD1B54A32D192ED03ull + 1};
    fprintf(transcript, "seed %u\n", seed);
    model m = shape(r);
    console_state pre;
    memset(&pre, 0, sizeof pre);
    pre = read_state(pre, every_part, dump_from >= 0 && dump_from <= 1);
    for (int k = 1; k <= calls; k++) {
        call c = make_call(r, m);
        unsigned cases = classify(c, pre);
        add("%d", k);
        add_cases(cases);
        add(" ");
        describe(c);
        add(" =>");
        if (cases & avoided_cases) {
            add(" not-made");
        } else if (c.kind == k_read_input && c.handle == h_in && pre.queued == 0) {
            // The model says a record is queued, the console has none: the
            // call would wait for ever, so it is not made.
            add(" skipped=queue-empty");
        } else {
            perform(c, pre);
        }
        add(" ||");
        bool dump = dump_from >= 0 && k >= dump_from - 1;
        console_state before = pre;
        int parts = dump || k % full_state_every == 0 ? every_part : parts_changed_by(c.kind);
        pre = read_state(before, parts, dump);
        if (cases & ~avoided_cases) {
            size_t mark = line_length;
            add("%d+", k);
            if (rejoin(c, cases, before, mix(seed, static_cast<uint64_t>(k)))) {
                add(" ||");
                pre = read_state(pre, every_part, dump);
            } else {
                line_length = mark;
            }
        }
    }
    fprintf(transcript, "end %u\n", seed);
    fflush(transcript);
}

}  // namespace

int run_differential(int argc, char** argv, const char* host)
{
    if (argc < 5) {
        fprintf(stderr,
                "usage: differential <first seed> <seeds> <calls per seed> <transcript> "
                "[dump from call]\n");
        return 2;
    }
    uint32_t first = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
    int seeds = atoi(argv[2]);
    int calls = atoi(argv[3]);
    int dump_from = argc > 5 ? atoi(argv[5]) : -1;
    transcript = fopen(argv[4], "wb");
    if (!transcript)
        return 3;
    in = GetStdHandle(STD_INPUT_HANDLE);
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    fprintf(transcript, "differential %s\n", host);
    static const char* const kinds[] = {"tolerate", "follow", "found", "avoid"};
    for (const known_case& kc : known_cases)
        fprintf(transcript, "%s %s %s %s\n", kinds[kc.kind], kc.name, kc.fields, kc.reason);
    fflush(transcript);
    for (int i = 0; i < seeds; i++)
        run_seed(first + static_cast<uint32_t>(i), calls, dump_from);
    fprintf(transcript, "done\n");
    fclose(transcript);
    return 0;
}
