// Whether the player's screen (sim_player_screen: the console window, or
// Windows Terminal's own screen under the pseudo console) shows the line
// being typed once, as typed, with the cursor on the cell of the insertion
// index. Header only, so that the fuzz targets can use it too.
#ifndef BRINDLEX_TESTS_PLAYER_LINE_H
#define BRINDLEX_TESTS_PLAYER_LINE_H

#include <string>
#include <vector>

#include "sim_console.h"

// What the player's screen may show besides the line once, where a
// documented limit allows it (docs/consoles.md).
struct player_line_limits {
    // The first byte the line entry laid out: the part before it counts as
    // cut, and the cells before it show the console's own copy of that part,
    // whatever it is.
    int from = 0;
    // Line material before the line: the console's copy of its first rows
    // beside the line written whole (Windows Terminal's, after a change of
    // width while it was taller than its window).
    bool repeats = false;
    // Anything after the line's end: Windows Terminal's copy of a part of the
    // line the console lost, shown again where the console has nothing.
    bool after_end = false;
};

// `material(ch)`: whether a cell's character could belong to the typed line
// (the tests write what is above the line in characters the line never
// holds). From the player's cursor on, the screen shows text[pos..] and then
// only blanks to its end (or the screen ends first); before the cursor it
// shows text[from..pos) (or the screen starts first): the part the line
// entry laid out. Before that, with `from` 0, the screen's first cell holds
// the line's first shown byte or nothing of the line precedes it: no cell
// before holds line material. The limits allow more. Returns what is wrong,
// or an empty string when nothing is.
template <typename Material>
std::string player_line_problem(const std::string& text, int pos, const player_line_limits& limits,
                                Material material) {
    const int from = limits.from;
    const std::vector<std::string> screen = sim_player_screen();
    const COORD cursor = sim_player_cursor();
    if (screen.empty()) return "no screen";
    const long long width = static_cast<long long>(screen[0].size());
    const long long cells = width * static_cast<long long>(screen.size());
    if (cursor.X < 0 || cursor.Y < 0 || cursor.X >= width ||
        cursor.Y >= static_cast<long long>(screen.size()))
        return "the cursor " + std::to_string(cursor.X) + "," + std::to_string(cursor.Y) +
               " is off the screen";
    auto at = [&](long long i) {
        return screen[static_cast<size_t>(i / width)][static_cast<size_t>(i % width)];
    };
    auto shown = [&](long long i) { return "'" + std::string(1, at(i)) + "'"; };
    const long long here = cursor.Y * width + cursor.X;
    const long long len = static_cast<long long>(text.size());
    long long i = here;
    for (long long j = pos; j < len && i < cells; j++, i++)
        if (at(i) != text[static_cast<size_t>(j)])
            return "byte " + std::to_string(j) + " shows as " + shown(i);
    for (; i < cells && !limits.after_end; i++)
        if (at(i) != ' ') return shown(i) + " after the line's end";
    long long k = pos;
    i = here;
    while (k > 0 && i > 0 && at(i - 1) == text[static_cast<size_t>(k - 1)]) {
        k--;
        i--;
    }
    if (k > from && i > 0) return "byte " + std::to_string(k - 1) + " shows as " + shown(i - 1);
    if (from > 0 || limits.repeats) return "";
    for (long long b = 0; b < i; b++)
        if (material(at(b)))
            return shown(b) + " of the line at row " + std::to_string(b / width) + " column " +
                   std::to_string(b % width) + ", before the line";
    return "";
}

// Where the console's own buffer holds the line, against where the line
// entry takes it to be: text[pos..] from the cursor's cell on, then a blank
// (as far as the buffer goes), and the bytes before it back from the cursor
// to the window's first cell or the line's start. Windows 10's console,
// laying out again text that no longer fits its buffer, may leave the cursor
// elsewhere, and a console one row high puts it on the row's last cell
// whatever that holds.
enum class line_in_console { where_taken, before_differs, after_differs };

inline line_in_console console_holds_the_line(const std::string& text, int pos) {
    const int width = sim_buffer_width();
    const COORD c = sim_cursor();
    const long long here = static_cast<long long>(c.Y) * width + c.X;
    const long long cells = static_cast<long long>(width) * sim_buffer_height();
    auto shows = [&](long long i, char ch) {
        return sim_char_at(static_cast<int>(i % width), static_cast<int>(i / width)) == ch;
    };
    long long at = here;
    for (size_t i = static_cast<size_t>(pos); i < text.size() && at < cells; i++, at++)
        if (!shows(at, text[i])) return line_in_console::after_differs;
    if (at < cells && !shows(at, ' ')) return line_in_console::after_differs;
    at = here;
    const long long window_first = static_cast<long long>(sim_window().Top) * width;
    for (int i = pos - 1; i >= 0 && at > window_first; i--)
        if (!shows(--at, text[static_cast<size_t>(i)])) return line_in_console::before_differs;
    return line_in_console::where_taken;
}

#endif
