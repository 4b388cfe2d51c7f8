// The launcher's banner, menu and typed line as the player sees them while
// resizing the window, under each console (each_host): the console window's
// rows, or under the pseudo console Windows Terminal's own screen, which the
// terminal lays out again by its own rules (sim_player_screen).
//
// The expected screen is worked out here from what each console keeps of the
// banner: Wine keeps its buffer (the banner as written at the first width);
// Windows' console windows join the rows a cell write ran through, so each
// banner line is laid out whole at the window's width; Windows Terminal
// joins only what it wrapped by itself, never a cell write, so each row the
// banner was first written in is laid out on its own at the window's width.
// Below the banner comes the typed line, whole, from the first column of the
// next row at the current width, then blank rows; the screen shows a part of
// that picture, and the cursor stands on the cell of the insertion index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console_output.h"
#include "hosts.h"
#include "key_records.h"
#include "key_source.h"
#include "launcher.h"
#include "line_entry.h"
#include "line_model.h"
#include "menu_text.h"
#include "sim_console.h"

namespace {

using rows = std::vector<std::string>;

class PlayerScreen : public each_host {};

INSTANTIATE_TEST_SUITE_P(EachHost, PlayerScreen, ::testing::ValuesIn(sim_all_hosts), host_test_name);

std::string trim_right(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string picture(const rows& all, COORD cursor) {
    std::string out;
    for (size_t y = 0; y < all.size(); y++) {
        std::string row = all[y];
        if (static_cast<int>(y) == cursor.Y && cursor.X >= 0 && cursor.X < static_cast<int>(row.size()))
            row[static_cast<size_t>(cursor.X)] = '_';
        out += "  |" + row + "|\n";
    }
    return out;
}

// `text` cut into rows of `width` (one empty row for an empty text).
rows split(const std::string& text, int width) {
    rows out;
    for (size_t at = 0; at < text.size() || out.empty(); at += static_cast<size_t>(width))
        out.push_back(text.substr(at, static_cast<size_t>(width)));
    return out;
}

// A line of `count` characters in which no stretch of a row repeats nearby:
// letters and digits in turn.
std::string typed_text(size_t count) {
    const std::string set = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string out;
    for (size_t i = 0; i < count; i++) out += set[i % set.size()];
    return out;
}

std::string repeated(const std::string& key, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += key;
    return out;
}

// ---------------------------------------------------------------------------
// The player's steps and the line as typed
// ---------------------------------------------------------------------------

struct step {
    std::string keys;  // key_records notation; empty for a resize
    int columns = 0, rows = 0;
};

step typed(const std::string& keys) { return {keys, 0, 0}; }
step resized(int columns, int rows) { return {"", columns, rows}; }

// ---------------------------------------------------------------------------
// What the player should see
// ---------------------------------------------------------------------------

// The banner's lines (without their line breaks).
rows banner_lines() {
    rows lines;
    for (size_t at = 0, end; (end = banner.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(banner.substr(at, end - at));
    return lines;
}

// The banner's rows at `width`, as the console keeps them after it was
// written at `first_width` (see the top of this file).
rows banner_at(sim_host host, int first_width, int width) {
    rows out;
    for (const std::string& line : banner_lines()) {
        const std::string text = trim_right(line);
        if (host == sim_host::wine8) {
            for (const std::string& row : split(text, first_width)) out.push_back(row);
        } else if (host == sim_host::pseudo_console) {
            for (const std::string& piece : split(text, first_width))
                for (const std::string& row : split(piece, width)) out.push_back(row);
        } else {
            for (const std::string& row : split(text, width)) out.push_back(row);
        }
    }
    return out;
}

std::string earlier_row(int y);

// The whole picture: earlier output, the banner, the line from the next row at the width
// the line entry wraps at, and where the cursor stands in it.
struct expected_picture {
    rows content;
    COORD cursor;
};

expected_picture expected_after(sim_host host, int first_width, int earlier, const line_model& m) {
    const int width = sim_buffer_width();
    expected_picture out{rows(), COORD{0, 0}};
    for (int y = 0; y < earlier; y++)
        for (const std::string& row : split(earlier_row(y), host == sim_host::wine8 ? first_width : width))
            out.content.push_back(row);
    for (const std::string& row : banner_at(host, first_width, width)) out.content.push_back(row);
    const int line_row = static_cast<int>(out.content.size());
    for (const std::string& row : split(m.text, width)) out.content.push_back(row);
    if (!m.text.empty() && m.text.size() % static_cast<size_t>(width) == 0) out.content.push_back("");
    out.cursor = COORD{static_cast<SHORT>(m.pos % width), static_cast<SHORT>(line_row + m.pos / width)};
    return out;
}

// The screen shows the picture from the row and column that put the
// picture's cursor cell under the player's cursor: the banner rows it shows
// as expected, the line once, whole, nothing after it.
::testing::AssertionResult shows(const expected_picture& expected) {
    const rows screen = sim_player_screen();
    const COORD cursor = sim_player_cursor();
    const int top = expected.cursor.Y - cursor.Y;
    const int left = expected.cursor.X - cursor.X;
    bool same = top >= 0 && left >= 0 && cursor.Y >= 0 && cursor.Y < static_cast<int>(screen.size());
    for (size_t y = 0; same && y < screen.size(); y++) {
        const size_t at = static_cast<size_t>(top) + y;
        std::string row = at < expected.content.size() ? expected.content[at] : "";
        row = row.size() > static_cast<size_t>(left) ? row.substr(static_cast<size_t>(left)) : "";
        same = trim_right(screen[y]) == trim_right(row.substr(0, screen[y].size()));
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the player sees (cursor " << cursor.X << "," << cursor.Y << "):\n"
           << picture(screen, cursor) << "expected, from the row that puts the cursor on "
           << expected.cursor.X << "," << expected.cursor.Y << ":\n"
           << picture(expected.content, expected.cursor);
}

// ---------------------------------------------------------------------------
// A session: the banner and menu, then one line typed with the player's
// resizes between keys
// ---------------------------------------------------------------------------

// Earlier output above the launcher's (a console it was started from after
// other programs): rows of a shell's output, each shorter than a row.
std::string earlier_row(int y) { return "C:\\Games> earlier output, row " + std::to_string(y); }

class session {
public:
    // A console of `columns` x `window` over 300 rows (the pseudo console's
    // buffer is the window); with `earlier` rows of earlier output, the
    // cursor on the row below them.
    session(int columns, int window, int earlier = 0) : first_width_(columns), earlier_(earlier) {
        sim_reset(columns, 300, window);
        const int height = sim_buffer_height();
        earlier_ = std::min(earlier_, height - 1);
        for (int y = 0; y < earlier_; y++) sim_put_text(0, y, earlier_row(y));
        const int top = std::max(0, earlier_ - window + 1);
        sim_set_window(top, top + window - 1);
        sim_set_cursor(0, earlier_);
        console_output_reset();
        key_source_reset();
        launcher_reset();
        for (const std::string& line : banner_lines()) print_line(line.c_str());
        line_begin(line_, "", 0);
    }
    ~session() { std::free(line_.text); }
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Carries out the steps; after every key the player's screen is checked
    // (unless told not to).
    void run(const std::vector<step>& steps, bool check = true) {
        for (const step& s : steps) {
            if (s.keys.empty()) {
                sim_player_resizes(s.columns, s.rows);
                continue;
            }
            push_keys(s.keys);
            while (key_waiting()) {
                const int code = code_of(take_key());
                apply(model_, code, sim_buffer_width());
                line_key(line_, code);
                if (!check) continue;
                ASSERT_TRUE(shows(expected())) << "after the key " << code << " of \"" << s.keys
                                               << "\", the line \"" << model_.text << "\" at " << model_.pos;
            }
        }
    }

    // Enter: the line returned is the one typed, the cursor after its end
    // (checked on the screen unless told not to).
    void finish(bool check = true) {
        push_keys("<enter>");
        while (key_waiting()) line_key(line_, code_of(take_key()));
        const console_line result = line_end(line_);
        ASSERT_NE(result.text, nullptr);
        EXPECT_EQ(std::string(result.text, static_cast<size_t>(result.length)), model_.text);
        std::free(result.text);
        line_model at_end = model_;
        at_end.pos = static_cast<int>(at_end.text.size());
        if (check)
            EXPECT_TRUE(shows(expected_after(sim_current_host(), first_width_, earlier_, at_end)))
                << "after Enter";
    }

    expected_picture expected() const {
        return expected_after(sim_current_host(), first_width_, earlier_, model_);
    }
    const line_model& model() const { return model_; }

private:
    int first_width_;
    int earlier_;
    line_state line_;
    line_model model_;
};

struct screen_case {
    const char* name;
    std::vector<step> steps;
    int earlier = 0;  // rows of earlier output above the banner
};

const std::string hundred = typed_text(100);

// 80 x 25, as players open the console: the banner takes 11 rows and the
// line of 100 characters two more.
const screen_case screen_cases[] = {
    {"narrower, the cursor at the end",
     {typed(hundred), resized(30, 25), typed("x"), typed("<left><left>y<bs><del><end>z")}},
    {"narrower by a width that lays the line's rows out unevenly",
     {typed(hundred), resized(70, 25), typed("x<left><left>y<home>z<end>w")}},
    {"wider, the cursor at the end", {typed(hundred), resized(120, 25), typed("x<left><left>y<bs><end>z")}},
    {"narrower, the cursor in the middle of its row, which the resize splits",
     {typed(hundred + "<home>" + repeated("<right>", 50)), resized(30, 25), typed("x<right>y<home>z<end>w")}},
    {"wider, the cursor on the line's second row, which the resize joins to the first",
     {typed(hundred + repeated("<left>", 10)), resized(120, 25), typed("x<left>y<home>z<end>w")}},
    {"wider, the cursor on the line's first row",
     {typed(hundred + "<home><right>"), resized(100, 25), typed("x<end>y")}},
    {"shorter, the text no longer fits",
     {typed(hundred), resized(80, 6), typed("x<left><left>y<home>z<end>w")}},
    {"shorter, the cursor in the middle",
     {typed(hundred + repeated("<left>", 30)), resized(80, 8), typed("x<right>y<end>w")}},
    {"taller", {typed(hundred + "<left>"), resized(80, 40), typed("x<end>y")}},
    {"narrower, then back",
     {typed(hundred), resized(30, 25), typed("x"), resized(80, 25), typed("y<left>z")}},
    {"narrower step by step, typing between",
     {typed(hundred), resized(60, 25), typed("a"), resized(45, 25), typed("<left>b"), resized(33, 25),
      typed("c")}},
    {"narrower, then Up and Down", {typed(hundred), resized(30, 25), typed("<up>x<up>y<down>z<end>w")}},
    {"wider, then Escape and a new line", {typed(hundred), resized(90, 25), typed("<esc>2")}},
    // Between two keys, one row and narrower, then back to the width the
    // line entry had and taller: it sees only another height.
    {"one row and narrower, then back wider and taller, between two keys",
     {typed(hundred + "<left>"), resized(40, 1), resized(80, 30), typed("x<end>y")}},
    {"a menu choice, one row and narrower, then back wider and taller",
     {typed("2"), resized(10, 1), resized(80, 30), typed("<bs>3")}},
    // Started from a shell whose output fills the window: a menu choice
    // typed, then the window made narrower and shorter, or wider.
    {"a menu choice under earlier output, narrower and shorter",
     {typed("2"), resized(40, 10), typed("<bs>3"), resized(30, 6), typed("<left>4")},
     24},
    {"a menu choice under earlier output, wider",
     {typed("12<left>"), resized(100, 25), typed("3<end>4")},
     24},
};

}  // namespace

// After the player's resizes while a line is typed, with the cursor at the
// line's end, in its middle, on a row the resize splits or joins, and after
// further keys: the player's screen shows the banner as the console left it
// and the typed line once, as typed, with the cursor on the cell of the
// insertion index; Enter returns the line.
TEST_P(PlayerScreen, ResizedWhileTypingShowsTheLineOnce) {
    for (const screen_case& c : screen_cases) {
        SCOPED_TRACE(c.name);
        session s(80, 25, c.earlier);
        s.run(c.steps);
        if (::testing::Test::HasFatalFailure()) continue;
        s.finish();
    }
}

rows trimmed_screen() {
    rows out;
    for (const std::string& row : sim_player_screen()) out.push_back(trim_right(row));
    return out;
}

// The limit of the launcher under Windows Terminal: a line longer than a
// row, and a change of width while the text is taller than the window. The
// terminal lays its own copy out again without joining the line's rows (the
// launcher writes them cell by cell), so its copy takes more rows than the
// console's, and it keeps its last rows at the bottom of the window: the
// rows the launcher writes, counted from the console's, land a row lower on
// the screen than the terminal's copy of the line's start, which stays above
// them (the banner a row higher than in the console). Keys show as ever
// below it; Enter returns the line typed. The console windows show the line
// once.
struct limit_case {
    const char* name;
    std::vector<step> steps;  // the last key is the one after which the screen is pinned
    rows screen;              // the player's screen then, its last rows
    COORD cursor;
};

// clang-format off
const limit_case limit_cases[] = {
    {"narrower and shorter",
     {typed(hundred), resized(70, 10), typed("x")},
     {"https://www.brindlex.example/",
      "",
      "1. For 800x600 Windowed",
      "2. For 1280x1024 Windowed",
      "3. For Fullscreen at current desktop resolution",
      "4. To visit my site :)",
      "Any other key to exit",
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh",
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh",
      "ijklmnopqrstuvwxyz0123456789ABx"},
     {31, 9}},
    // At 100 columns the console joins the line into one row, which fits
    // the window; the terminal's copy takes two rows, which do not. Back at
    // the line entry's width, only the height looks changed.
    {"wider and shorter, then back narrower and taller, between two keys",
     {typed(hundred + "<left>"), resized(100, 12), resized(80, 30), typed("x")},
     {"Any other key to exit",
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqr",
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqr",
      "stuvwxyz0123456789AxB"},
     {20, 12}},
};
// clang-format on

TEST_P(PlayerScreen, ResizedWhileTheTextFillsTheWindowShowsTheLinesFirstRowTwiceInWindowsTerminal) {
    for (const limit_case& c : limit_cases) {
        SCOPED_TRACE(c.name);
        session s(80, 25);
        const bool terminal = GetParam() == sim_host::pseudo_console;
        s.run(c.steps, !terminal);
        if (!terminal) {
            s.finish();
            continue;
        }
        const rows shown = trimmed_screen();
        const size_t first = c.cursor.Y + 1 - c.screen.size();
        ASSERT_GE(shown.size(), c.cursor.Y + 1u) << picture(sim_player_screen(), sim_player_cursor());
        EXPECT_EQ(rows(shown.begin() + static_cast<long>(first), shown.begin() + c.cursor.Y + 1), c.screen)
            << picture(sim_player_screen(), sim_player_cursor());
        EXPECT_EQ(sim_player_cursor().X, c.cursor.X);
        EXPECT_EQ(sim_player_cursor().Y, c.cursor.Y);
        // Further keys show in the line written whole below the copy.
        s.run({typed("<home>y")}, false);
        const rows after_home = trimmed_screen();
        EXPECT_EQ(after_home[first + c.screen.size() - 2].substr(0, 1), "y")
            << picture(sim_player_screen(), sim_player_cursor());
        EXPECT_EQ(after_home[first + c.screen.size() - 3], c.screen[c.screen.size() - 3]);
        s.finish(false);
    }
}
