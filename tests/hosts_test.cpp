// The launcher in the three consoles it meets: Wine 8's console (where the
// end-to-end tests run it), Windows' console window (conhost) and Windows
// Terminal (a pseudo console), each as the simulation acts it (sim_use_host).
// Every test here runs once under each host of sim_all_hosts (hosts.h).
//
// The consoles are as players open them: 80 columns and a 25-row window over
// 300 rows of scrollback under Wine and conhost; under the pseudo console the
// buffer is the 25-row window. The line tests drive the line entry one key at
// a time through the key source (so that conhost sees each key pressed) with
// the player's window drags and wheel turns between keys, and check after
// every key the line entry's promise: the line lies cell after cell at the
// buffer's width from its laid-out start, the cursor on the insertion point
// and in the window, nothing written over the text above the line and
// nothing left after its end; and the player's screen (under the pseudo
// console Windows Terminal's own, which lays itself out again by its own
// rules) shows the line once, but where docs/consoles.md says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "child.h"
#include "hosts.h"
#include "console_output.h"
#include "key_records.h"
#include "key_source.h"
#include "launcher.h"
#include "line_entry.h"
#include "line_model.h"
#include "menu_text.h"
#include "player_line.h"
#include "sim_console.h"

namespace {

using rows = std::vector<std::string>;

class Hosts : public each_host {};

INSTANTIATE_TEST_SUITE_P(EachHost, Hosts, ::testing::ValuesIn(sim_all_hosts), host_test_name);

std::string trim_right(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

rows trimmed(const rows& all) {
    rows out;
    for (const std::string& row : all) out.push_back(trim_right(row));
    return out;
}

std::string picture(const rows& all) {
    std::string out;
    for (const std::string& row : all) out += "  |" + row + "|\n";
    return out;
}

// ---------------------------------------------------------------------------
// Consoles as players open them
// ---------------------------------------------------------------------------

constexpr int player_columns = 80;
constexpr int player_rows = 25;
constexpr int scrollback_rows = 300;

enum class start_at {
    top,             // a fresh console: the cursor on the top row
    bottom_of_full,  // earlier output fills every row above the cursor, which is on the buffer's last row
};

std::string earlier_row(int y) { return "C:\\Games> earlier output, row " + std::to_string(y); }

// A console of `columns` x `window` over `buffer` rows (the pseudo console
// keeps only the window's rows) and fresh console output, key source and
// launcher state.
void open_console(start_at start, int columns = player_columns, int window = player_rows,
                  int buffer = scrollback_rows) {
    sim_reset(columns, buffer, window);
    if (start == start_at::bottom_of_full) {
        const int height = sim_buffer_height();
        for (int y = 0; y < height - 1; y++) sim_put_text(0, y, earlier_row(y));
        sim_set_window(height - window, height - 1);
        sim_set_cursor(0, height - 1);
    }
    console_output_reset();
    key_source_reset();
    launcher_reset();
}

std::vector<std::string> banner_lines() {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = banner.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(banner.substr(at, end - at));
    return lines;
}

// The window a player should see: what was on the screen before (the earlier
// output of a full console), then `more` rows; the window shows the last
// player_rows of them once they no longer fit. `cursor_row` is the index in
// `more` of the cursor's row; the result's cursor_row is the window row.
struct seen {
    rows window;
    int cursor_row;
};

seen window_after(start_at start, const rows& more, int more_cursor_row) {
    rows content;
    if (start == start_at::bottom_of_full) {
        const int height = sim_current_host() == sim_host::pseudo_console ? player_rows : scrollback_rows;
        for (int y = 0; y < height - 1; y++) content.push_back(earlier_row(y));
    }
    const int cursor = static_cast<int>(content.size()) + more_cursor_row;
    content.insert(content.end(), more.begin(), more.end());
    const int top = std::max(0, static_cast<int>(content.size()) - player_rows);
    content.resize(static_cast<size_t>(std::max(static_cast<int>(content.size()), top + player_rows)));
    return {rows(content.begin() + top, content.begin() + top + player_rows), cursor - top + 1};
}

// The rows of a line laid out from a row's first column at the players'
// width, `cells` cells of it (the line, the cell after it, and cells it
// occupied when it was longer), trailing blanks trimmed.
rows line_rows(const std::string& line, size_t cells) {
    rows out;
    const size_t width = player_columns;
    for (size_t at = 0; at < std::max(cells, line.size() + 1); at += width)
        out.push_back(at < line.size() ? trim_right(line.substr(at, width)) : "");
    return out;
}

const char* const ws = "BrindlexWS.exe";
const char* const wl = "BrindlexWL.exe";
const char* const fs = "BrindlexFS.exe";
const std::string site_command = "START https://www.brindlex.example/";

// ---------------------------------------------------------------------------
// The banner and the menu, then a typed line
// ---------------------------------------------------------------------------

std::string digits(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; i++) out += static_cast<char>('0' + i % 10);
    return out;
}

std::string letters(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; i++) out += static_cast<char>('a' + i % 26);
    return out;
}

struct typed_case {
    const char* name;
    std::string keys;  // before Enter
    std::string line;  // what the line entry returns
    size_t widest;     // the most cells the line took while it was edited
    size_t beeps;
};

const typed_case typed_cases[] = {
    {"a menu number", "2", "2", 2, 0},
    {"Home and Delete", "x2<home><del>", "2", 3, 0},
    {"Left, a byte inserted, Right and End", "13<left>2<right><end>4", "1234", 5, 0},
    {"Backspace", "12x<bs>", "12", 4, 0},
    {"Delete inside the text", "1x2<left><left><del>", "12", 4, 0},
    {"Delete at the end beeps", "12<del>", "12", 3, 1},
    {"Tab", "<tab>3", "        3", 10, 0},
    {"Escape, then a new text", "abc<esc>4", "4", 4, 0},
    {"Up and Down", digits(90) + "<up>X<down>Y", digits(10) + "X" + digits(90).substr(10) + "Y", 93, 0},
    {"a line that wraps twice", letters(170), letters(170), 171, 0},
};

// The banner written line by line, then the line typed at the console and
// returned at Enter: the window shows the banner and the line, whether the
// console was fresh or full (its buffer, or the terminal, scrolling), with
// the cursor right after the line.
TEST_P(Hosts, BannerThenTypedAndEditedLine) {
    for (const start_at start : {start_at::top, start_at::bottom_of_full}) {
        for (const typed_case& c : typed_cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (start == start_at::top ? ", fresh console" : ", full console"));
            open_console(start);
            launcher_startup();
            for (const std::string& line : banner_lines()) print_line(line.c_str());
            push_keys(c.keys + "<enter>");
            console_line line = read_console_line("", 0);
            ASSERT_NE(line.text, nullptr);
            EXPECT_EQ(std::string(line.text, static_cast<size_t>(line.length)), c.line);
            std::free(line.text);

            rows more = banner_rows;
            const rows typed = line_rows(c.line, c.widest);
            more.insert(more.end(), typed.begin(), typed.end());
            const seen expected =
                window_after(start, more, 11 + static_cast<int>(c.line.size()) / player_columns);
            EXPECT_EQ(trimmed(sim_window_rows()), expected.window) << picture(sim_window_rows());
            EXPECT_EQ(sim_cursor().X, static_cast<int>(c.line.size()) % player_columns);
            EXPECT_EQ(sim_cursor().Y - sim_window().Top + 1, expected.cursor_row);
            // What the player sees (under the pseudo console, Windows
            // Terminal's own screen) is the same.
            EXPECT_EQ(trimmed(sim_player_screen()), expected.window) << picture(sim_player_screen());
            EXPECT_EQ(sim_player_cursor().X, static_cast<int>(c.line.size()) % player_columns);
            EXPECT_EQ(sim_player_cursor().Y + 1, expected.cursor_row);
            EXPECT_EQ(sim_beeps().size(), c.beeps);
        }
    }
}

// The whole launcher in a child process: the banner and menu from the
// launcher itself, the typed line, the line break after it, and the dispatch.
TEST_P(Hosts, WholeRunShowsTheMenuAndDispatches) {
    struct run_case {
        const char* name;
        start_at start;
        const char* keys;
        const char* shown;  // the line on the screen
        const char* game;   // nullptr: none started
        bool site;
    };
    const run_case cases[] = {
        {"2 starts the 1280x1024 build", start_at::top, "2<enter>", "2", wl, false},
        {"edited to 4 opens the site", start_at::top, "x4<home><del><enter>", "4", nullptr, true},
        {"Escape leaves nothing: ends", start_at::top, "9<esc><enter>", "", nullptr, false},
        {"from the bottom of a full console, 3 starts the full-screen build", start_at::bottom_of_full,
         "1<bs>3<enter>", "3", fs, false},
        {"from the bottom of a full console, 1 starts the 800x600 build", start_at::bottom_of_full,
         "1<enter>", "1", ws, false},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        open_console(c.start);  // here too, for the host and the buffer's height
        // The child reports the player's screen too: its rows, then the
        // cursor's cell.
        const child_report r = run_in_child(
            [&] {
                open_console(c.start);
                sim_add_file(ws);
                sim_add_file(wl);
                sim_add_file(fs);
                push_keys(c.keys);
                launcher_run();
            },
            [] {
                std::string out;
                for (const std::string& row : sim_player_screen()) out += trim_right(row) + "\n";
                const COORD cursor = sim_player_cursor();
                return out + std::to_string(cursor.X + 1) + "," + std::to_string(cursor.Y + 1);
            });
        EXPECT_TRUE(r.exited && r.status == 0 && r.reported && !r.returned) << describe(r);
        if (c.game != nullptr) {
            ASSERT_EQ(r.spawns.size(), 1u) << describe(r);
            EXPECT_EQ(r.spawns[0].path, c.game);
        } else {
            EXPECT_TRUE(r.spawns.empty()) << describe(r);
        }
        EXPECT_EQ(r.commands, c.site ? std::vector<std::string>{site_command} : std::vector<std::string>{});
        // The banner, the line and, after Enter, the cursor at the start of
        // the row below the line.
        rows more = banner_rows;
        more.push_back(c.shown);
        more.push_back("");
        const seen expected = window_after(c.start, more, static_cast<int>(more.size()) - 1);
        EXPECT_EQ(trimmed(r.rows), expected.window) << picture(r.rows);
        EXPECT_EQ(r.cursor_column, 1);
        EXPECT_EQ(r.cursor_row, expected.cursor_row);
        std::string seen;
        for (const std::string& row : expected.window) seen += row + "\n";
        EXPECT_EQ(r.extra, seen + "1," + std::to_string(expected.cursor_row)) << "the player's screen";
    }
}

// ---------------------------------------------------------------------------
// Pause and Ctrl+S
// ---------------------------------------------------------------------------

// The launcher leaves line input on as the player's console had it. With it
// on, Windows' consoles take Pause (today's also Ctrl+S) to suspend output,
// and take the next key that resumes it: neither reaches the launcher, so a
// Pause eats the key typed after it. Wine 8 passes every key on. (The
// launcher draws with cell writes, which a suspension does not hold.)
TEST_P(Hosts, PauseAndCtrlSAsTheLauncherSeesThem) {
    struct pause_case {
        const char* name;
        const char* before;  // keys, then a Pause or Ctrl+S
        bool ctrl_s;
        const char* after;    // keys after it, then Enter
        const char* line[4];  // the line returned, per host in sim_all_hosts order
    };
    const pause_case cases[] = {
        {"Pause between keys", "12", false, "34", {"1234", "124", "124", "124"}},
        {"Pause, then Backspace", "12", false, "<bs>3", {"13", "123", "123", "123"}},
        {"Ctrl+S between keys", "12", true, "34", {"1234", "1234", "124", "124"}},
        {"Pause, then Enter", "12", false, "<enter>5", {"12", "125", "125", "125"}},
    };
    for (const pause_case& c : cases) {
        SCOPED_TRACE(c.name);
        open_console(start_at::top);
        push_keys(c.before);
        if (c.ctrl_s) {
            push_keys("<ctrl+s>");
        } else {
            sim_push_input(key_down(0x13, 0x45, 0));  // VK_PAUSE
            sim_push_input(key_up(0x13, 0x45, 0));
        }
        push_keys(std::string(c.after) + "<enter>");
        console_line line = read_console_line("", 0);
        ASSERT_NE(line.text, nullptr);
        EXPECT_EQ(std::string(line.text, static_cast<size_t>(line.length)),
                  c.line[static_cast<int>(GetParam())]);
        std::free(line.text);
        EXPECT_FALSE(sim_output_suspended());
    }
}

// ---------------------------------------------------------------------------
// A line edited while the player scrolls and resizes the window
// ---------------------------------------------------------------------------

// What the player does between keys.
struct step {
    enum kind_t { keys, resize, scroll, sideways, buffer } kind;
    std::string script;  // keys: key_records notation
    // resize: the window's new size; scroll: rows (negative: up); sideways:
    // columns (negative: left); buffer: the buffer's new height, and its
    // new width (0: the width it has)
    int columns, rows;
};

step typed(const std::string& script) { return {step::keys, script, 0, 0}; }
step resized(int columns, int rows) { return {step::resize, "", columns, rows}; }
step scrolled(int rows) { return {step::scroll, "", 0, rows}; }
step scrolled_sideways(int columns) { return {step::sideways, "", columns, 0}; }
// The player sets the buffer's height (and width) in the console's
// properties, which resize it as SetConsoleScreenBufferSize does.
step buffer_made(int rows, int columns = 0) { return {step::buffer, "", columns, rows}; }

// The upper-case letters on the screen, in reading order: the text above the
// line (the line itself is typed in lower case and digits).
std::string text_above() {
    std::string out;
    for (const std::string& row : sim_buffer_rows())
        for (char ch : row)
            if (ch >= 'A' && ch <= 'Z') out += ch;
    return out;
}

// One line typed into a console with earlier output above it, the player's
// steps between keys, then Enter.
class edit_session {
public:
    // Rows of upper-case letters above a prompt on row `prompt_row`; the line
    // starts after the prompt.
    // A prompt row beyond the buffer (the pseudo console's is the window) is
    // its second last row; the window shows the prompt's row.
    // The prompt is "PQR>" unless given.
    edit_session(int columns, int window, int buffer, int prompt_row, const std::string& prompt = "PQR>") {
        open_console(start_at::top, columns, window, buffer);
        const int height = sim_buffer_height();
        prompt_row = std::min(prompt_row, height - 2);
        const int top = std::max(0, std::min(prompt_row - window + 2, height - window));
        sim_set_window(top, top + window - 1);
        for (int y = 0; y < prompt_row; y++)
            sim_put_text(0, y, std::string(static_cast<size_t>(columns), static_cast<char>('A' + y % 26)));
        sim_put_text(0, prompt_row, prompt);
        sim_set_cursor(static_cast<int>(prompt.size()), prompt_row);
        above_ = text_above();
        line_begin(line_, "", 0);
    }

    // A line not finished is dropped with its text.
    ~edit_session() { std::free(line_.text); }

    // The player turns "wrap text output on resize" off (Windows' console
    // window): the console then keeps its cells where they are, as Wine does.
    void wrap_text_off() {
        sim_set_wrap_text(false);
        cells_kept_ = true;
    }
    edit_session(const edit_session&) = delete;
    edit_session& operator=(const edit_session&) = delete;

    // Carries out the steps, checking the screen after every key (unless
    // told not to: a line that reaches above the window is not shown whole).
    void run(const std::vector<step>& steps, bool check = true) {
        for (const step& s : steps) {
            switch (s.kind) {
            case step::resize: {
                const int width = sim_buffer_width();
                const bool scrollback = sim_terminal_top() > 0;
                sim_player_resizes(s.columns, s.rows);
                note_limits_of_the_new_layout(width, scrollback);
                break;
            }
            case step::scroll:
                sim_player_scrolls(s.rows);
                break;
            case step::sideways:
                sim_player_scrolls_sideways(s.columns);
                break;
            case step::buffer: {
                const int width = sim_buffer_width();
                const bool scrollback = sim_terminal_top() > 0;
                SetConsoleScreenBufferSize(
                    GetStdHandle(STD_OUTPUT_HANDLE),
                    COORD{static_cast<SHORT>(s.columns > 0 ? s.columns : width), static_cast<SHORT>(s.rows)});
                // A narrower buffer that keeps its cells cuts the text above
                // the line at its new width: that is what must stay.
                if (sim_buffer_width() < width && cells_kept()) above_ = text_above();
                note_limits_of_the_new_layout(width, scrollback);
                break;
            }
            case step::keys:
                push_keys(s.script);
                while (key_waiting()) {
                    const key_string key = take_key();
                    const int code = code_of(key);
                    apply(model_, code, sim_buffer_width());
                    line_key(line_, code);
                    // Once part of the line has counted as cut, the console's
                    // own copy of it may show beside the line written whole
                    // again (docs/consoles.md).
                    if (line_.first > 0) repeats_allowed_ = true;
                    if (check)
                        ASSERT_TRUE(shows_the_line())
                            << "after the key " << code << " of \"" << s.script << "\"";
                }
                break;
            }
        }
    }

    // Enter: the line returned is the one typed and edited.
    void finish() {
        push_keys("<enter>");
        while (key_waiting()) line_key(line_, code_of(take_key()));
        const console_line result = line_end(line_);
        ASSERT_NE(result.text, nullptr);
        EXPECT_EQ(std::string(result.text, static_cast<size_t>(result.length)), model_.text);
        std::free(result.text);
        EXPECT_TRUE(cursor_in_window());
    }

    const line_state& line() const { return line_; }
    const line_model& model() const { return model_; }

    // The line entry's promise after a key: the text and index as the model
    // has them; text[first..len) in the cells before and after the cursor at
    // the buffer's width, the cursor on text[pos] and in the window; blanks
    // after the line's end to the end of the buffer; the text above the line
    // all there, in order (rows may have gone off the top of the buffer).
    ::testing::AssertionResult shows_the_line() const {
        if (std::string(line_.text == nullptr ? "" : line_.text, static_cast<size_t>(line_.len)) !=
                model_.text ||
            line_.pos != model_.pos)
            return ::testing::AssertionFailure()
                   << "the line entry holds \"" << std::string(line_.text, static_cast<size_t>(line_.len))
                   << "\" at " << line_.pos << ", typed was \"" << model_.text << "\" at " << model_.pos;
        const int width = sim_buffer_width();
        const long long cursor = static_cast<long long>(sim_cursor().Y) * width + sim_cursor().X;
        const long long cells = static_cast<long long>(width) * sim_buffer_height();
        for (int i = line_.first; i < line_.len; i++) {
            const long long at = cursor + (i - line_.pos);
            const char shown = at >= 0 && at < cells
                                   ? sim_char_at(static_cast<int>(at % width), static_cast<int>(at / width))
                                   : '?';
            if (shown != line_.text[i])
                return ::testing::AssertionFailure()
                       << "byte " << i << " of \"" << model_.text << "\" (insertion index " << line_.pos
                       << ", laid out from " << line_.first << ") shows as '" << shown << "'\n"
                       << picture(sim_window_rows()) << "cursor at " << sim_cursor().X << ","
                       << sim_cursor().Y << ", window from row " << sim_window().Top;
        }
        for (long long at = cursor + (line_.len - line_.pos); at < cells; at++) {
            if (at < 0) continue;
            const char shown = sim_char_at(static_cast<int>(at % width), static_cast<int>(at / width));
            if (shown != ' ')
                return ::testing::AssertionFailure()
                       << "'" << shown << "' at " << at % width << "," << at / width
                       << ", after the end of \"" << model_.text << "\"\n"
                       << picture(sim_window_rows());
        }
        if (!cursor_in_window())
            return ::testing::AssertionFailure() << "the cursor " << sim_cursor().X << "," << sim_cursor().Y
                                                 << " is out of the window from row " << sim_window().Top;
        const std::string now = text_above();
        if (now.size() > above_.size() || above_.compare(above_.size() - now.size(), now.size(), now) != 0)
            return ::testing::AssertionFailure() << "the text above the line was written over\n"
                                                 << picture(sim_buffer_rows());
        // The player's screen, where it shows whole rows of the buffer: the
        // line once (its text is in lower case and digits).
        if (sim_player_screen().front().size() == static_cast<size_t>(width)) {
            const std::string problem = player_line_problem(
                model_.text, model_.pos, player_line_limits{line_.first, repeats_allowed_, false},
                [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); });
            if (!problem.empty())
                return ::testing::AssertionFailure() << "the player's screen: " << problem << "\n"
                                                     << picture(sim_player_screen());
        }
        return ::testing::AssertionSuccess();
    }

    static bool cursor_in_window() {
        const SMALL_RECT w = sim_window();
        const COORD c = sim_cursor();
        return c.X >= w.Left && c.X <= w.Right && c.Y >= w.Top && c.Y <= w.Bottom;
    }

private:
    bool cells_kept() const { return sim_current_host() == sim_host::wine8 || cells_kept_; }

    // After the console changed its buffer (the player's resize, or the
    // buffer's size set in the properties, which Windows' consoles lay out
    // again just the same), what the documented limits then allow
    // (docs/consoles.md); `width` and `scrollback` as they were before.
    void note_limits_of_the_new_layout(int width, bool scrollback) {
        // Windows Terminal laid its own copy out again at another width
        // while it was taller than the window: the launcher's rows may land
        // below the terminal's copy of the line's start.
        if (sim_current_host() == sim_host::pseudo_console && sim_buffer_width() != width &&
            (scrollback || sim_terminal_top() > 0))
            repeats_allowed_ = true;
        // Windows 10's console may leave the cursor off its character (where
        // the typing of its new layout reached it before scrolling), and a
        // console one row high puts it on the row's last cell: the line
        // entry, which takes the cursor for text[pos], writes the line beside
        // the console's own copy. (A console that kept its cells where they
        // were left the cursor on its character, whatever the new width.)
        const bool laid_out_again = !cells_kept();
        if (laid_out_again && console_holds_the_line(model_.text, model_.pos) != line_in_console::where_taken)
            repeats_allowed_ = true;
    }

    line_state line_;
    line_model model_;
    std::string above_;
    bool repeats_allowed_ = false;
    bool cells_kept_ = false;  // the console's resizes keep every cell where it was (see wrap_text_off)
};

// The window is set again only after the player moved it while it still
// showed the cursor (so that Windows 11's console, which places the cursor
// from where the program last had the window, does not move it back): once,
// at the next key; a window nobody moved is never set.
TEST_P(Hosts, WindowSetAgainOnlyWhenThePlayerMovedIt) {
    edit_session session(30, 8, 40, 5);
    const bool scrolls = GetParam() != sim_host::pseudo_console;  // it has nothing to scroll
    session.run({typed("12")});
    int sets = sim_window_sets();
    session.run({typed("345<left><bs><home><end>")});
    EXPECT_EQ(sim_window_sets() - sets, 0) << "keys with nothing moved";
    session.run({scrolled(2)});
    sets = sim_window_sets();
    session.run({typed("6")});
    EXPECT_EQ(sim_window_sets() - sets, scrolls ? 1 : 0) << "the key after the player scrolled the window";
    EXPECT_EQ(sim_window().Top, scrolls ? 2 : 0);
    sets = sim_window_sets();
    session.run({typed("7<left>")});
    EXPECT_EQ(sim_window_sets() - sets, 0) << "the keys after that";
    session.finish();
}

// Scrolled away, then a key: the key shows and the window shows the line
// again. No console here brings the window back when a key is pressed
// (today's Windows console does only for programs with virtual terminal
// output); the line entry brings back a window that hides the cursor, to
// where it last had it, and sets a window the player moved within sight of
// the cursor there again (Windows' consoles would otherwise move it when the
// cursor is placed); a pseudo console has nothing to scroll (the terminal
// scrolls its own scrollback).
TEST_P(Hosts, ScrolledAwayThenTypingShowsTheLineAgain) {
    struct scroll_case {
        const char* name;
        int prompt_row;
        int scroll;
        int top_after[4];  // the window's top row after the key, per host in sim_all_hosts order
    };
    // A 30 x 8 window over 40 rows (the pseudo console: 8 rows); the line on
    // row 5 from its fifth column.
    const scroll_case cases[] = {
        {"scrolled down past the line", 5, 20, {0, 0, 0, 0}},
        {"scrolled down, the line still in sight", 5, 3, {3, 3, 3, 0}},
    };
    for (const scroll_case& c : cases) {
        SCOPED_TRACE(c.name);
        edit_session session(30, 8, 40, c.prompt_row);
        session.run({typed("12"), scrolled(c.scroll), typed("3")});
        EXPECT_EQ(sim_row(c.prompt_row), "PQR>123                       ");
        EXPECT_EQ(sim_window().Top, c.top_after[static_cast<int>(GetParam())]);
        session.run({scrolled(c.scroll), typed("<left><left>x"), scrolled(-c.scroll), typed("<end>4")});
        EXPECT_EQ(sim_row(c.prompt_row), "PQR>1x234                     ");
        session.finish();
    }
}

// ---------------------------------------------------------------------------
// Ctrl+C and Ctrl+Break while a line is typed
// ---------------------------------------------------------------------------

// The notifications that a handler registered before the launcher's saw:
// it is called only when the launcher's handler has passed them on.
std::vector<DWORD> passed_on;
BOOL WINAPI handler_before_the_launchers(DWORD type) {
    passed_on.push_back(type);
    return FALSE;
}

// The notifications raised, each with what became of it: "C" and "BR" went
// to the system's default handling, which ends the process.
std::string notifications_seen() {
    std::string seen;
    for (const sim_notification& n : sim_notifications()) {
        seen += seen.empty() ? "" : " ";
        seen += n.type == CTRL_C_EVENT ? "C" : n.type == CTRL_BREAK_EVENT ? "BR" : std::to_string(n.type);
        if (n.outcome != sim_outcome::default_handling) seen += "(taken)";
    }
    return seen;
}

// Ctrl+C or Ctrl+Break typed while the line entry waits for keys, after the
// launcher's start-up added processed input to the console's input mode
// (also to a console that had it off). Every console makes Ctrl+C a
// notification; Windows' consoles make Ctrl+Break one too (Wine 8 delivers
// it as a key, which the launcher ignores) and empty the input queue first,
// dropping keys typed ahead that the launcher has not read. The notification
// reaches the launcher's control handler, which passes it on (a handler
// registered before the launcher's sees it), and then the system's default
// handling, which ends the process. Until then the line shows as typed: the
// key itself never reaches the line entry. Ctrl+Esc and Alt+Esc raise
// nothing.
TEST_P(Hosts, CtrlCAndCtrlBreakTypedMidLineGoToTheDefaultHandling) {
    struct ctrl_case {
        const char* name;
        DWORD mode;                    // the console's input mode before the launcher's start-up
        const char* keys;              // typed after "12<left>"
        const char* line[4];           // the line then, per host in sim_all_hosts order
        const char* notifications[4];  // per host
    };
    const ctrl_case cases[] = {
        {"Ctrl+C", 0x1F7, "<ctrl+c>", {"12", "12", "12", "12"}, {"C", "C", "C", "C"}},
        {"Ctrl+C, processed input off before the start-up",
         0x1F6,
         "<ctrl+c>",
         {"12", "12", "12", "12"},
         {"C", "C", "C", "C"}},
        {"Ctrl+Shift+C", 0x1F7, "<ctrl+shift+c>", {"12", "12", "12", "12"}, {"C", "C", "C", "C"}},
        {"Ctrl+Break", 0x1F7, "<ctrl+break>", {"12", "12", "12", "12"}, {"", "BR", "BR", "BR"}},
        {"a key typed ahead of Ctrl+Break",
         0x1F7,
         "3<ctrl+break>",
         {"132", "12", "12", "12"},
         {"", "BR", "BR", "BR"}},
        // Windows' consoles drop these (and the shell takes them first);
        // Wine delivers Escape with Ctrl, which empties the line.
        {"Ctrl+Esc", 0x1F7, "<ctrl+esc>", {"", "12", "12", "12"}, {"", "", "", ""}},
        {"Alt+Esc", 0x1F7, "<alt+esc>", {"12", "12", "12", "12"}, {"", "", "", ""}},
    };
    const int host = static_cast<int>(GetParam());
    for (const ctrl_case& c : cases) {
        SCOPED_TRACE(c.name);
        edit_session session(30, 8, 40, 5);
        sim_set_input_mode(c.mode);
        launcher_startup();
        ASSERT_TRUE(SetConsoleCtrlHandler(handler_before_the_launchers, TRUE));
        passed_on.clear();
        session.run({typed("12<left>")});
        ASSERT_EQ(sim_handler_count(), 2) << "the launcher's handler is in place once it polls for keys";
        session.run({typed(c.keys)});
        EXPECT_TRUE(session.shows_the_line());
        EXPECT_EQ(session.model().text, c.line[host]);
        EXPECT_EQ(notifications_seen(), c.notifications[host]);
        std::string seen_before;
        for (DWORD type : passed_on)
            seen_before += (seen_before.empty() ? "" : " ") + std::string(type == CTRL_C_EVENT ? "C" : "BR");
        EXPECT_EQ(seen_before, c.notifications[host]) << "passed on by the launcher's handler";
    }
}

struct resize_case {
    const char* name;
    int prompt_row;  // where the line starts, after "PQR>"
    std::vector<step> steps;
};

// 40 bytes typed on a 30 x 8 window (over 40 rows; the pseudo console's
// buffer is the window) from the fifth column of row 3, below three rows of
// earlier output: the line ends on row 4.
const std::string forty = letters(26) + digits(14);

const resize_case resize_cases[] = {
    // The line cut at its old row ends by a reflow: Left across a row start
    // and one more key, then Backspace, Delete, End and a byte at the end.
    {"narrower",
     3,
     {typed(forty), resized(17, 8), typed("<left><left><left><left><left><left><left><left>x"),
      typed("<bs><del><end>y")}},
    {"wider", 3, {typed(forty), resized(45, 8), typed("<left><left><left>x<left><left><del><end>y")}},
    {"shorter", 3, {typed(forty), resized(30, 3), typed("<left><left><left>x<bs><del><end>y")}},
    {"taller", 3, {typed(forty), resized(30, 12), typed("<left><left><left>x<bs><del><end>y")}},
    // Keys that need the part of the line above the cut.
    {"narrower, then Home", 3, {typed(forty), resized(17, 8), typed("<home>x<end>y")}},
    {"narrower, then Up", 3, {typed(forty), resized(17, 8), typed("<up>x<up>y<down>z")}},
    {"narrower, then Escape", 3, {typed(forty), resized(17, 8), typed("<esc>new")}},
    {"narrower, then Left over the cut",
     3,
     {typed(forty), resized(11, 8), typed("<left><left><left><left><left><left>x")}},
    {"wider, then Home and Backspace at the cut",
     3,
     {typed(forty), resized(60, 8), typed("<home><right><bs>x")}},
    {"narrower with the cursor inside the line",
     3,
     {typed(forty + "<home><right><right><right><right><right>"), resized(13, 8), typed("x<end>y<home>z")}},
    {"narrower while the cursor is on the line's first row",
     3,
     {typed("abc<home><right>"), resized(17, 8), typed("x<end>y")}},
    {"one row and back",
     3,
     {typed(forty), resized(30, 1), typed("x"), resized(30, 8), typed("<left><left>y<home>z")}},
    {"one column and back",
     3,
     {typed(forty), resized(1, 8), typed("x"), resized(30, 8), typed("<left><left>y<home>z<end>w")}},
    {"one row and one column and back",
     3,
     {typed(forty), resized(1, 1), resized(30, 8), typed("<left>y<home>z")}},
    {"narrower step by step, typing between",
     3,
     {typed(forty), resized(25, 8), typed("a<left>b"), resized(20, 6), typed("c<left><left>d"),
      resized(10, 5), typed("e<home>f"), resized(50, 10), typed("<end>g<left><left><bs>")}},
    {"shorter with the cursor inside the line, a key, taller again",
     3,
     {typed(forty + "<home><right><right>"), resized(30, 2), typed("x"), resized(30, 8), typed("<end>y")}},
    {"one row and taller than before between two keys, the line on the top row",
     0,
     {typed(forty + "<home><right><right>"), resized(30, 1), resized(30, 12), typed("<end>y<home>z")}},
    {"Tab after a resize", 3, {typed("abc"), resized(20, 8), typed("<tab>d<left><left><tab>e")}},
    {"resized while scrolled away", 3, {typed(forty), scrolled(10), resized(20, 5), typed("x<left><left>y")}},
    // The line near the buffer's end (the pseudo console: at the bottom of
    // the terminal), the window scrolled between keys.
    {"scrolled up, the line's end below the window: End",
     36,
     {typed(forty + "<home><right><right>"), scrolled(-1), typed("<end>x")}},
    {"scrolled up, the line's end below the window: Down and Right",
     36,
     {typed(forty + "<home><right><right>"), scrolled(-1), typed("<down>x<right>y")}},
    {"scrolled up past the line, then Home and Delete",
     36,
     {typed(forty), scrolled(-20), typed("<home><del>"), scrolled(-20), typed("<end>z")}},
    {"scrolled down, then Left across a row start",
     36,
     {typed(forty + "<home><right><right>"), scrolled(5),
      typed("<down><left><left><left><left><left><left><left><left><left><left><left><left><left><left>w")}},
    {"scrolled up and narrowed", 36, {typed(forty), scrolled(-3), resized(20, 8), typed("<home>x<end>y")}},
    // The bottom edge dragged above the cursor's row: Windows' consoles keep
    // the window's bottom and slide its top down, past the line.
    {"bottom edge dragged above the cursor",
     3,
     {typed(forty), resized(30, 2), typed("<left>x<home>y<end>z")}},
    {"bottom edge dragged above the cursor, a key that moves nothing",
     3,
     {typed(forty), resized(30, 2), typed("<right>"), typed("<end>z")}},
    {"bottom edge dragged above the cursor, then wider",
     3,
     {typed(forty), resized(30, 2), resized(45, 2), typed("<left>x<home>y")}},
    {"bottom edge dragged above the cursor while scrolled up",
     36,
     {typed(forty), scrolled(-6), resized(30, 3), typed("<left>x"), scrolled(-2), typed("<home>y")}},
    {"bottom edge dragged above the cursor, then taller",
     3,
     {typed(forty), resized(30, 1), resized(30, 10), typed("<bs>x")}},
    // At the buffer's end a taller window grows upwards: the cursor's row,
    // the view's last one before, becomes its last one counted from the
    // new top, and the line goes on below it.
    {"taller at the buffer's end, the cursor then on the view's last row, the line below it",
     37,
     {typed(letters(26) + digits(34) + "<home><right>"), resized(30, 10), typed("x<end>y")}},
    // Keys that change nothing in the line, pressed with the window scrolled
    // away: the window comes back all the same.
    {"scrolled away, then Right at the end", 3, {typed("abc"), scrolled(20), typed("<right>"), typed("d")}},
    {"scrolled away, then Delete at the end", 3, {typed("abc"), scrolled(20), typed("<del>"), typed("d")}},
    {"scrolled away, then Left at the start",
     3,
     {typed("abc<home>"), scrolled(20), typed("<left>"), typed("d")}},
    {"scrolled away, then Up on the first row", 3, {typed("abc"), scrolled(20), typed("<up>")}},
    {"scrolled up away, then Down on the last row", 36, {typed("abc"), scrolled(-20), typed("<down>")}},
};

// A resize in the middle of a line, in any direction, or a window scrolled
// away: every later key shows at the buffer's width, in order, with the
// cursor at the insertion point and in the window; nothing is written over
// the text above the line, nothing is left after its end, and Enter returns
// the line as typed and edited.
TEST_P(Hosts, LineStaysRightAfterTheWindowIsResizedOrScrolled) {
    for (const resize_case& c : resize_cases) {
        SCOPED_TRACE(c.name);
        edit_session session(30, 8, 40, c.prompt_row);
        session.run(c.steps);
        if (::testing::Test::HasFatalFailure()) continue;
        session.finish();
    }
}

// The same with virtual terminal processing in the output mode, as a player's
// console may have it: today's Windows console then brings a window that
// hides the cursor back to it when a key is pressed, before the line entry
// reads the key.
TEST_P(Hosts, LineStaysRightWithTerminalOutputOn) {
    for (const resize_case& c : resize_cases) {
        SCOPED_TRACE(c.name);
        edit_session session(30, 8, 40, c.prompt_row);
        ASSERT_TRUE(SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), 0x7));
        session.run(c.steps);
        if (::testing::Test::HasFatalFailure()) continue;
        session.finish();
    }
}

// The picture after the first case above, narrowed from 30 to 17 columns
// with 40 bytes typed. The line is laid out again at 17 columns from its
// first cell, which the window shows, so none of it counts as cut. Windows'
// consoles mark a row that a cell write ran through as wrapped, so their own
// reflow had joined the line's two rows already, and the picture is theirs;
// Windows Terminal's copy, which joins no such rows, is written over (a
// console that kept no mark would have cut the line at its old row end).
// Windows 10's console ends a line only at an old row whose text stops short
// of its end, so the rows of earlier output, which fill theirs without a
// mark, run on into each other and into the prompt's row.
TEST_P(Hosts, NarrowedLineIsLaidOutAgainFromItsStart) {
    edit_session session(30, 8, 40, 3);
    session.run({typed(forty), resized(17, 8), typed("<left><left><left>x")});
    const rows window = trimmed(sim_window_rows());
    if (GetParam() == sim_host::wine8) {
        // Wine keeps the buffer 30 columns wide: nothing to lay out again.
        EXPECT_EQ(window, (rows{"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
                                "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCC", "PQR>abcdefghijklmnopqrstuvwxyz",
                                "01234567890x123", "", "", ""}))
            << picture(sim_window_rows());
        return;
    }
    // Today's console and the pseudo console: the rows of earlier output
    // split at 17 columns (they carry no wrap mark), the line as one. The
    // pseudo console, 8 rows tall, lost the top row.
    // clang-format off
    rows expected = {"AAAAAAAAAAAAAAAAA",
                     "AAAAAAAAAAAAA",
                     "BBBBBBBBBBBBBBBBB",
                     "BBBBBBBBBBBBB",
                     "CCCCCCCCCCCCCCCCC",
                     "CCCCCCCCCCCCC",
                     "PQR>abcdefghijklm",
                     "nopqrstuvwxyz0123",
                     "4567890x123"};
    // clang-format on
    if (GetParam() == sim_host::pseudo_console) expected.erase(expected.begin());
    if (GetParam() == sim_host::conhost_win10) {
        expected = {"AAAAAAAAAAAAAAAAA", "AAAAAAAAAAAAABBBB", "BBBBBBBBBBBBBBBBB", "BBBBBBBBBCCCCCCCC",
                    "CCCCCCCCCCCCCCCCC", "CCCCCPQR>abcdefgh", "ijklmnopqrstuvwxy", "z01234567890x123"};
    }
    const rows shown = trimmed(sim_buffer_rows());
    ASSERT_GE(shown.size(), expected.size()) << picture(sim_buffer_rows());
    EXPECT_EQ(rows(shown.begin(), shown.begin() + static_cast<long>(expected.size())), expected)
        << picture(sim_buffer_rows());
    EXPECT_EQ(session.line().first, 0);
}

}  // namespace

namespace {

std::string repeated(const std::string& key, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += key;
    return out;
}

// The window's first row that shows buffer row y after the least move from
// `top`, for a window of `height` rows.
int top_showing(int y, int top, int height) {
    if (y < top) return y;
    if (y > top + height - 1) return y - height + 1;
    return top;
}

struct moved_into_view_case {
    const char* name;
    int prompt_row;
    std::string setup;  // the line and the insertion index
    int cursor_row;     // the window row (1-based) the player scrolls the cursor's row to
    std::string key;
    bool fits = true;  // the line from the byte the cursor moves to, to its end, fits in the window
    std::string prompt = "PQR>";
};

// A prompt that leaves the prompt row's last column to the line's first byte.
const std::string long_prompt = "PQR>" + std::string(25, 'R');

// 30 x 8 windows over 40 rows; the line starts on the prompt row's fifth
// column, so its byte 26 begins the next row. `forty` ends on that row's
// fifteenth column; fifty-six fills it and ends on the next row's first.
const std::string fifty_six = letters(26) + digits(30);

const moved_into_view_case moved_into_view_cases[] = {
    {"Up at exactly one row's width, from the window's top row", 10,
     forty + "<home>" + repeated("<right>", 30), 1, "<up>"},
    {"Up one short of a row's width, from the window's top row", 10,
     forty + "<home>" + repeated("<right>", 29), 1, "<up>"},
    {"Left from byte 1 to byte 0, on the last column of the row above", 10, "ab<left>", 1, "<left>", true,
     long_prompt},
    {"Left across a row start, from the window's top row", 10, forty + "<home>" + repeated("<right>", 26), 1,
     "<left>"},
    {"Home, from the window's top row", 10, forty, 1, "<home>"},
    {"Escape, from the window's top row", 10, forty, 1, "<esc>"},
    {"Right across a row end, on the window's bottom row", 10, forty + "<home>" + repeated("<right>", 25), 8,
     "<right>"},
    {"Right at the line's end, on the window's bottom row", 10, forty, 8, "<right>"},
    {"End on the row below the window", 10, forty + "<home>", 8, "<end>"},
    {"End right after the window's last row, at its first column", 10, fifty_six + "<home>", 7, "<end>"},
    {"Down with exactly a row's width after the cursor", 10, forty + "<home>" + repeated("<right>", 10), 8,
     "<down>"},
    {"Down with one byte fewer than a row's width after the cursor", 10,
     forty + "<home>" + repeated("<right>", 11), 8, "<down>"},
    {"Down right after the window's last row, at its first column", 10,
     fifty_six + "<home>" + repeated("<right>", 26), 7, "<down>"},
    // The target in view: the window stays where the player left it, and
    // conhost (which brings the window back to where the program last put
    // it whenever the cursor is placed) has been told that place.
    {"Right on the window's top row", 10, forty + "<home>", 1, "<right>"},
    // Right's target is the byte after the cursor: from the first column of
    // the window's top row the byte before lies above the window.
    {"Right from the first column of the window's top row", 10, forty + "<home>" + repeated("<right>", 26), 1,
     "<right>"},
    {"Left on the window's bottom row", 10, forty, 8, "<left>"},
    // Lines of eight and of nine rows, typed down to the window's bottom row
    // (the second has its first row above the window), then Home or Up to
    // their first row: the window moves up only for the line that fits.
    {"Home in a line of exactly the window's rows", 10, letters(26 + 30 * 6 + 5), 7, "<home>"},
    {"Home in a line one row longer than the window", 10, letters(26 + 30 * 7 + 5), 8, "<home>", false},
    // From the line's first row, two rows above the window, to the row of
    // its end counts ten rows: the distance, not the sum of the rows.
    {"Home in a line two rows longer than the window", 10, letters(26 + 30 * 8 + 5), 8, "<home>", false},
    {"Up in a line of exactly the window's rows", 10, letters(26 + 30 * 6 + 5) + repeated("<up>", 6), 1,
     "<up>"},
    {"Up in a line one row longer than the window", 10, letters(26 + 30 * 7 + 5) + repeated("<up>", 7), 1,
     "<up>", false},
};

}  // namespace

// The player scrolled the window so that the cursor stands on its edge row,
// then a key moves the cursor: the window moves just far enough to show the
// cell of the byte the cursor moves to (not at all when it is in view), and
// the line stays whole. Upwards only when the line from that byte to its end
// fits in the window: a longer line is not shown whole, and the window
// stays.
TEST_P(Hosts, KeyMovingTheCursorOutOfTheScrolledWindowMovesItJustFarEnough) {
    for (const moved_into_view_case& c : moved_into_view_cases) {
        SCOPED_TRACE(c.name);
        edit_session session(30, 8, 40, c.prompt_row, c.prompt);
        session.run({typed(c.setup)}, c.fits);
        const int scroll = sim_cursor().Y - (c.cursor_row - 1) - sim_window().Top;
        session.run({scrolled(scroll)});
        const COORD cursor = sim_cursor();
        const int top = sim_window().Top;
        const int width = sim_buffer_width();
        line_model after = session.model();
        push_keys(c.key);
        apply(after, code_of(take_key()), width);
        const long long target =
            static_cast<long long>(cursor.Y) * width + cursor.X + after.pos - session.model().pos;
        const int expected_top = c.fits ? top_showing(static_cast<int>(target / width), top, 8) : top;
        session.run({typed(c.key)}, c.fits);
        if (::testing::Test::HasFatalFailure()) continue;
        EXPECT_EQ(sim_window().Top, expected_top)
            << "the window was on row " << top << ", the cursor at " << cursor.X << "," << cursor.Y;
        session.finish();
    }
}

namespace {

// Where the cursor goes, with Left or Right, before a key after a cut.
enum class cursor_to {
    stays,
    the_cut,              // onto the cut's first byte (Left and Backspace then need the part before)
    below_the_cut,        // one row below the cut's first byte, one column left (Up then lands before it)
    a_row_after_the_cut,  // one row below the cut's first byte (Up then lands on it)
    a_row_into_the_line,  // onto the byte a row's width from the line's start (Up then lands on byte 0)
};

// The line's byte the cursor is to stand on, for `to`.
int byte_for(cursor_to to, const line_state& line) {
    switch (to) {
    case cursor_to::the_cut:
        return line.first;
    case cursor_to::below_the_cut:
        return line.first + line.width - 1;
    case cursor_to::a_row_after_the_cut:
        return line.first + line.width;
    case cursor_to::a_row_into_the_line:
        return line.width;
    default:
        return line.pos;
    }
}

// Left or Right to the byte `to` asks for.
std::string keys_to(cursor_to to, const line_state& line) {
    const int at = byte_for(to, line);
    return at < line.pos ? repeated("<left>", line.pos - at) : repeated("<right>", at - line.pos);
}

struct relaid_case {
    const char* name;
    int prompt_row;
    std::vector<step> steps;  // the line, the resizes and the keys before the last key
    cursor_to to;
    std::string key;
    bool cut_kept;  // the part counted as cut stays as it was; else nothing of the line counts as cut
    int first[4];   // the part counted as cut before the key, per host in sim_all_hosts order
};

// The cuts: the window scrolled so that the cursor's row, the line's second,
// is its first, then narrowed to 17 columns, which Windows' consoles lay out
// again keeping the cursor on the window's first row: the line is written
// again from there, its first 30 bytes (Windows 10's console: 25, the rows
// of earlier output running on into the prompt's row) cut. Or narrowed to
// 20 columns and two rows, a key, then 17 columns and 8 rows: the cut at
// byte 36, or 26 (Windows 10's), or 36 (the pseudo console's, which has
// nothing to scroll). With the cursor on byte 10 of the prompt's row at the
// window's top and narrowed to 13 columns, the cut is at byte 9 (Windows
// 10's: 10), less than a row's width into the line. Wine keeps its buffer's
// width: nothing is cut there.
const relaid_case relaid_cases[] = {
    {"a byte typed after the cut keeps it",
     3,
     {typed(forty), scrolled(4), resized(17, 8), typed("<left>")},
     cursor_to::stays,
     "b",
     true,
     {0, 25, 30, 0}},
    {"a byte typed after a cut made in a window two rows high keeps it",
     3,
     {typed(forty), resized(20, 2), typed("<left>"), resized(17, 8), typed("<left>")},
     cursor_to::stays,
     "b",
     true,
     {0, 26, 36, 36}},
    {"narrowed with the line on the window's last rows: the new layout scrolls the window",
     5,
     {typed(forty + "<home>" + repeated("<right>", 5)), resized(11, 8), typed("<left>")},
     cursor_to::stays,
     "x",
     true,
     {0, 0, 0, 0}},
    {"narrowed at the buffer's end: the new layout scrolls the buffer",
     37,
     {typed(forty + "<home>" + repeated("<right>", 5)), resized(11, 8), typed("<left>")},
     cursor_to::stays,
     "x",
     true,
     {0, 0, 0, 0}},
    {"Up at exactly one row's width from the cut",
     3,
     {typed(forty), scrolled(4), resized(17, 8), typed("<end>" + letters(20))},
     cursor_to::a_row_after_the_cut,
     "<up>",
     true,
     {0, 25, 30, 0}},
    {"Up at exactly one row's width from a cut made in a window two rows high",
     3,
     {typed(forty), resized(20, 2), typed("<left>"), resized(17, 8), typed("<end>" + letters(20))},
     cursor_to::a_row_after_the_cut,
     "<up>",
     true,
     {0, 26, 36, 36}},
    {"Up at one more than a row's width from the cut",
     3,
     {typed(forty), scrolled(4), resized(17, 8), typed("<end>" + letters(20))},
     cursor_to::below_the_cut,
     "<up>",
     false,
     {0, 25, 30, 0}},
    {"Up from exactly one row's width into the line, after a cut",
     3,
     {typed(forty + "<home>" + repeated("<right>", 10)), scrolled(3), resized(13, 8), typed("<right>")},
     cursor_to::a_row_into_the_line,
     "<up>",
     false,
     {0, 10, 9, 0}},
    {"Up with less than a row's width before the cursor, after a cut, moves nothing",
     3,
     {typed(forty + "<home>" + repeated("<right>", 10)), scrolled(3), resized(13, 8), typed("<right>")},
     cursor_to::stays,
     "<up>",
     true,
     {0, 10, 9, 0}},
    // At 5 columns the console puts byte 0 last on the prompt's row and byte
    // 2 in the next row's second column: one byte more before the cursor
    // than its row holds.
    {"narrowed so that the line before the cursor is one byte longer than its row",
     3,
     {typed(forty + "<home><right><right>"), resized(5, 8), typed("x")},
     cursor_to::stays,
     "<left>",
     true,
     {0, 0, 0, 1}},
    {"Home after the cut",
     3,
     {typed(forty), scrolled(4), resized(17, 8), typed("<left>")},
     cursor_to::stays,
     "<home>",
     false,
     {0, 25, 30, 0}},
    {"Escape after the cut",
     3,
     {typed(forty), scrolled(4), resized(17, 8), typed("<left>")},
     cursor_to::stays,
     "<esc>",
     false,
     {0, 25, 30, 0}},
    {"Left at the cut",
     3,
     {typed(forty), scrolled(4), resized(17, 8), typed("<left>")},
     cursor_to::the_cut,
     "<left>",
     false,
     {0, 25, 30, 0}},
    {"Home after the cut, then a new cut and Home again",
     3,
     {typed(forty), scrolled(4), resized(17, 8), typed("<home><end>"), scrolled(2), resized(13, 8),
      typed("<left>")},
     cursor_to::stays,
     "<home>",
     false,
     {0, 37, 31, 0}},
};

}  // namespace

// The line laid out again at a new width, from its first cell when the
// window shows it (then nothing counts as cut), else from the cursor's row:
// the part before that row counts as cut (the console's own reflow of it
// stays above), exactly as the case says before its last key.
// Every later key shows the line whole, with the positions the console gives
// after the new layout, which may have scrolled the window or the buffer; a
// key that needs the cut part (Home, Escape, Left at the cut, Up to before
// it) lays out the whole line, after which nothing of it counts as cut; any
// other key (a byte, Up to the cut's first byte or with less than a row's
// width before the cursor) leaves the cut where it was.
TEST_P(Hosts, LineLaidOutAgainAtANewWidthKeepsItsCutExactly) {
    for (const relaid_case& c : relaid_cases) {
        SCOPED_TRACE(c.name);
        edit_session session(30, 8, 40, c.prompt_row);
        session.run(c.steps);
        if (::testing::Test::HasFatalFailure()) continue;
        session.run({typed(keys_to(c.to, session.line()))});
        if (::testing::Test::HasFatalFailure()) continue;
        const int first = session.line().first;
        ASSERT_EQ(first, c.first[static_cast<int>(GetParam())]) << "the cut before the key";
        session.run({typed(c.key)});
        if (::testing::Test::HasFatalFailure()) continue;
        EXPECT_EQ(session.line().first, c.cut_kept ? first : 0)
            << "cut at " << first << " before the key, the cursor now on byte " << session.line().pos;
        session.finish();
    }
}

namespace {

struct tail_case {
    const char* name;
    int prompt_row;
    std::vector<step> steps;  // rows lost under the line's tail, the cursor inside the line
    int column;               // the cursor's column after Left
    int row[4];               // its window row, per host in sim_all_hosts order; -1: not run there
};

// The cursor on byte 2 of the line's first row. A buffer made one row
// shorter loses the line's second row under Wine (it keeps the cells, the
// window moving up into the buffer) and under the pseudo console; a pseudo
// console made four rows tall keeps its top rows and loses the line's second
// row too. Windows 11's console lays its text out again and drops the top
// row instead, moving the cursor with it. Windows 10's drops the top row
// too, but leaves the cursor where its new layout passed it before that
// scroll: one row below its character, on the line's second row (a limit of
// that console, docs/consoles.md); the line entry, taking that row for the
// line's first, writes the line from there beside the console's own copy,
// and that write scrolls the buffer one row just the same. A window of
// Windows' consoles or Wine's made shorter loses nothing: the same keys then
// show the line as well.
const tail_case tail_cases[] = {
    {"the buffer made one row shorter than the line's end",
     36,
     {typed(forty + "<home><right><right>"), buffer_made(37)},
     6,
     {7, 7, 7, 7}},
    {"the window made shorter than the line's end",
     3,
     {typed(forty + "<home><right><right>"), resized(30, 4)},
     6,
     {4, 4, 4, 3}},
    // The line's first row above a window two rows high, the cursor on byte
    // 60 in the fifth column of the line's third row, the window's last; the
    // buffer made 38 rows, one short of the line's fourth row. Wine keeps the
    // rest where it was: the text after the cursor is written again (the
    // line's start is not in view), which scrolls the buffer one row. Windows
    // 11's console drops the top row, the line's rows moving up one with the
    // cursor: the line is written again from the cursor's row. (Windows 10's
    // leaves the cursor a row below its character there, and the line's
    // start is not in view for the line entry to write it whole beside the
    // console's copy; the pseudo console has no properties to set its buffer
    // in.)
    {"the line's start above a window two rows high, the buffer made one row shorter than the line's end",
     35,
     {typed(letters(96) + "<home>" + repeated("<right>", 60)), resized(30, 2), buffer_made(38)},
     4,
     {1, -1, 1, -1}},
};

}  // namespace

// Rows lost below the cursor (a shorter buffer, or a pseudo console made
// shorter) take the end of the line with them: the next key writes the line
// again from its first cell when the window shows it (else the text after
// the cursor), and that write scrolls the buffer one row at its end; the key
// then acts from where the write left the cursor, read back from the
// console: Left lands one column left on the row the write left the cursor
// on, not on the row it stood on before.
TEST_P(Hosts, TailWrittenAgainAfterRowsWereLostActsFromTheCursorItLeft) {
    for (const tail_case& c : tail_cases) {
        SCOPED_TRACE(c.name);
        if (c.row[static_cast<int>(GetParam())] < 0) continue;
        edit_session session(30, 8, 40, c.prompt_row);
        session.run(c.steps);
        session.run({typed("<left>")});
        if (::testing::Test::HasFatalFailure()) continue;
        EXPECT_EQ(sim_cursor().X + 1, c.column);
        EXPECT_EQ(sim_cursor().Y - sim_window().Top + 1, c.row[static_cast<int>(GetParam())]);
        session.finish();
    }
}

// The window made taller than the text view (which keeps the rows it had),
// the line's end on the view's last row, its last column, the cursor at the
// line's start: End moves the cursor onto the cell after the view's last row,
// and does there what typing does: the view's rows scroll up one row within
// themselves, its top row going, and the window stays where it is, its rows
// below the view as they were. The cursor ends on the view's last row, in
// its first column. (The pseudo console's view ends at its buffer's end,
// where the line's end lies above the view's last row: End stays in view.)
TEST_P(Hosts, EndOntoTheCellAfterTheViewScrollsTheViewAsTypingDoes) {
    edit_session session(30, 8, 40, 10);
    session.run({typed(fifty_six + "<home>"), scrolled(-1), resized(30, 10)});
    const int top = sim_window().Top;
    const rows before = sim_buffer_rows();
    session.run({typed("<end>")}, false);  // the view's top row goes: not the text above as it was
    EXPECT_EQ(sim_window().Top, top);
    EXPECT_EQ(sim_cursor().X, 0);
    EXPECT_EQ(sim_cursor().Y - top + 1, 8);
    if (GetParam() != sim_host::pseudo_console) {
        const rows after = sim_buffer_rows();
        for (int y = top; y < top + 7; y++) EXPECT_EQ(after[y], before[y + 1]) << "buffer row " << y;
        for (int y = top + 8; y < top + 10; y++) EXPECT_EQ(after[y], before[y]) << "buffer row " << y;
    }
    session.finish();
}

namespace {

struct whole_line_case {
    const char* name;
    std::vector<step> steps;  // the line typed after the prompt of row 3, the cut made, keys that keep it
    cursor_to to;
    std::string key;  // a key that needs the part of the line before the cut
    // The cut's first cell's column, per host in sim_all_hosts order; 0:
    // nothing cut; -1: the case is not run there.
    int cut_column[4];
    bool above = false;       // that cell lies above the window
    bool cells_kept = false;  // "wrap text output on resize" off (Windows' console windows)
};

// A cut arises where the line is written again from the cursor's row: after
// a change of width while the line started above the window (the window
// scrolled down past the line's first row, or made narrower and two rows
// high, which slides its top down onto the cursor's row), or one after
// which the cursor stood on its cell (a console that kept its cells).
// Narrowed to 17 columns, Windows 11's console puts byte 30 first on the
// cursor's row, Windows 10's byte 25 (the rows of earlier output, which fill
// theirs without a mark, run on into the prompt's row there): the cut in
// column 1. Narrowed to 20 columns, then to 17 with 8 rows, the consoles
// join the line's rows again, and the cut's first byte lies in column 7
// (Windows 11's: byte 36, after its own layout of bytes 30 to 35), 4 (the
// pseudo console's, whose rows start with byte 16) or 2 (Windows 10's, byte
// 26); to 17 then 16, in column 3 (byte 30), 2 or 1. Wine keeps its
// buffer's width as the window changes: nothing is cut there, and these
// keys only move the cursor; nor is anything in the pseudo console, which
// has nothing to scroll. With the buffer set to 20 columns in Wine, or in
// Windows' console windows without wrap on resize, the cursor's row starts
// with byte 26, in column 1. (The pseudo console always lays its text out
// again.)
const whole_line_case whole_line_cases[] = {
    {"narrowed once, cut in column 1: Home",
     {typed(forty), scrolled(4), resized(17, 8), typed("<right>")},
     cursor_to::stays,
     "<home>",
     {0, 1, 1, 0}},
    {"narrowed once, cut in column 1: Escape",
     {typed(forty), scrolled(4), resized(17, 8), typed("<right>")},
     cursor_to::stays,
     "<esc>",
     {0, 1, 1, 0}},
    {"narrowed once, cut in column 1: Left at the cut",
     {typed(forty), scrolled(4), resized(17, 8), typed("<right>")},
     cursor_to::the_cut,
     "<left>",
     {0, 1, 1, 0}},
    {"narrowed twice, cut in column 7: Home",
     {typed(forty), resized(20, 2), typed("<left>"), resized(17, 8), typed("<right>")},
     cursor_to::stays,
     "<home>",
     {0, 2, 7, 4}},
    {"narrowed twice, cut in column 7: Backspace at the cut",
     {typed(forty), resized(20, 2), typed("<left>"), resized(17, 8), typed("<right>")},
     cursor_to::the_cut,
     "<bs>",
     {0, 2, 7, 4}},
    {"narrowed twice, cut in column 7: Up",
     {typed(forty), resized(20, 2), typed("<left>"), resized(17, 8), typed("<end>" + letters(20))},
     cursor_to::below_the_cut,
     "<up>",
     {0, 2, 7, 4}},
    {"narrowed twice, cut in column 3: Up",
     {typed(forty), resized(17, 2), typed("<left>"), resized(16, 8), typed("<end>" + letters(20))},
     cursor_to::below_the_cut,
     "<up>",
     {0, 1, 3, 2}},
    {"narrowed twice, cut in column 3: Escape",
     {typed(forty), resized(17, 2), typed("<left>"), resized(16, 8), typed("<right>")},
     cursor_to::stays,
     "<esc>",
     {0, 1, 3, 2}},
    // The cut's first cell in column 7 of the row above the window, the line
    // typed on to the window's last row, the cursor on the window's first
    // row one column left of the cut's: the part from the cut to the line's
    // end does not fit in the window, so the window stays; the whole line is
    // written from the window's first row and column, and scrolls two rows,
    // its last byte in the bottom-right cell; byte 36 then lies left of
    // column 7, and Up lands on the window's first row. (Home or Escape
    // would take the cursor to byte 0, above the window, where it is never
    // placed; so would this Up under Windows 10's console, whose cut lies in
    // column 2 at byte 26; the pseudo console keeps no rows above.)
    {"narrowed twice, cut in column 7 of the row above the window: Up",
     {typed(forty), resized(20, 2), typed("<left>"), resized(17, 8), typed("<end>" + letters(130))},
     cursor_to::below_the_cut,
     "<up>",
     {0, -1, 7, -1},
     true},
    {"the buffer set narrower with its cells kept, cut in column 1: Home",
     {typed(forty), resized(12, 8), buffer_made(40, 20), typed("<left>"), resized(20, 8), typed("<right>")},
     cursor_to::stays,
     "<home>",
     {1, 1, 1, -1},
     false,
     true},
    {"the buffer set wider with its cells kept, cut in column 1: Left at the cut",
     {typed(forty), buffer_made(40, 45), resized(45, 8), typed("<left>")},
     cursor_to::the_cut,
     "<left>",
     {1, 1, 1, -1},
     false,
     true},
};

}  // namespace

// A key that needs the part of the line before the cut writes the whole line
// again, from the first cell of the laid-out part as the key found it: byte 0
// takes the column of the byte the cut left first (column 1 of the window's
// first row when that cell lies above the window), and its row unless the
// whole line, longer than the part, runs past the view's last row: then as
// many rows higher as the view scrolled. Where nothing is cut, the key only
// moves the cursor.
TEST_P(Hosts, WholeLineLaidOutAgainFromTheFirstCellOfTheCut) {
    const int host = static_cast<int>(GetParam());
    for (const whole_line_case& c : whole_line_cases) {
        SCOPED_TRACE(c.name);
        if (c.cut_column[host] < 0) continue;
        edit_session session(30, 8, 40, 3);
        if (c.cells_kept) session.wrap_text_off();
        session.run(c.steps);
        if (::testing::Test::HasFatalFailure()) continue;
        const line_state& line = session.line();
        const int width = line.width;
        if (c.to != cursor_to::stays) {
            ASSERT_LE(byte_for(c.to, line), line.len);
            session.run({typed(keys_to(c.to, line))});
            if (::testing::Test::HasFatalFailure()) continue;
        }
        const int first = line.first;
        const long long cut = static_cast<long long>(sim_cursor().Y - sim_window().Top) * width +
                              sim_cursor().X - (line.pos - line.first);
        const long long cut_column = (cut % width + width) % width + 1;
        // The set-up reaches the cut it is named after.
        ASSERT_EQ(first > 0 ? cut_column : 0, c.cut_column[host])
            << "the cut's column; the cut at byte " << first;
        ASSERT_EQ(first > 0 && cut < 0, c.above && c.cut_column[host] > 0)
            << "the cut's first cell above the window";
        if (first == 0) {
            // Nothing cut (Wine): the key only moves the cursor.
            session.run({typed(c.key)});
            if (::testing::Test::HasFatalFailure()) continue;
            session.finish();
            continue;
        }
        // The cell the whole line starts from, 0-based in the window, and
        // the cell after its end.
        const long long start = cut < 0 ? 0 : cut;
        const long long end = start + line.len;
        // The write scrolls the view by the rows it runs past its last one
        // (its last byte filling a row's last cell leaves the line break
        // waiting).
        const long long rows_written = (end + width - 1) / width;
        const int scrolled = static_cast<int>(std::max(0LL, rows_written - line.height));
        session.run({typed(c.key)});
        if (::testing::Test::HasFatalFailure()) continue;
        const long long byte0 =
            static_cast<long long>(sim_cursor().Y - sim_window().Top) * width + sim_cursor().X - line.pos;
        const long long byte0_column = (byte0 % width + width) % width;  // byte 0 may lie above the window
        EXPECT_EQ(byte0_column + 1, start % width + 1)
            << "byte 0's column; the cut was at byte " << first << (cut < 0 ? ", above the window" : "");
        EXPECT_EQ((byte0 - byte0_column) / width + 1, start / width + 1 - scrolled) << "byte 0's window row";
        session.finish();
    }
}

// Home in a line longer than the window whose cut lies above it: byte
// 0 cannot be shown (the cursor is never placed above the window, a limit
// in docs/consoles.md), but the whole line is still written from the
// window's first cell, over the old layout, not from the cursor's row:
// the digits typed amid the line show once.
TEST_P(Hosts, HomeInALineLongerThanTheWindowWritesItFromTheWindowsFirstCell) {
    // The pseudo console keeps no rows above its window: after this set-up
    // the line's start is gone there (a limit in docs/consoles.md).
    if (GetParam() == sim_host::pseudo_console) return;
    const std::string mark = "0918273645";
    edit_session session(30, 8, 40, 3);
    session.run({typed(forty), resized(20, 2), typed("<left>"), resized(17, 8),
                 typed("<end>" + letters(60) + mark + letters(60))});
    if (::testing::Test::HasFatalFailure()) return;
    const line_state& line = session.line();
    const long long cut = static_cast<long long>(sim_cursor().Y - sim_window().Top) * line.width +
                          sim_cursor().X - (line.pos - line.first);
    if (line.first == 0) return;  // nothing cut (Wine)
    ASSERT_LT(cut, 0) << "the cut's first cell above the window";
    ASSERT_GT(sim_cursor().Y, sim_window().Top) << "the cursor below the window's first row";
    session.run({typed("<home>")}, false);
    std::string cells;
    for (const std::string& row : sim_buffer_rows()) cells += row;
    size_t count = 0;
    for (size_t at = cells.find(mark); at != std::string::npos; at = cells.find(mark, at + 1)) count++;
    EXPECT_EQ(count, 1u) << "the digits amid the line on the screen\n"
                         << ::testing::PrintToString(sim_window_rows());
    session.finish();
}

namespace {

// Consoles whose window can be narrower than its buffer, the player having
// turned "wrap text output on resize" off in Windows' console window.
class NarrowWindow : public each_host {};

INSTANTIATE_TEST_SUITE_P(NarrowerThanItsBuffer, NarrowWindow,
                         ::testing::Values(sim_host::wine8, sim_host::conhost_win10, sim_host::conhost),
                         host_test_name);

struct sideways_case {
    const char* name;
    int prompt_row;
    std::vector<step> steps;
    int left, columns;  // the window's first column (0-based) and width after the last key
};

// The line typed after the prompt of row 3 or 36, then a window of 12 of
// the 30 columns: Wine shows the part of the buffer that holds the cursor,
// Windows' console the first 12 columns; then the player scrolls.
const sideways_case sideways_cases[] = {
    {"scrolled right past the cursor",
     3,
     {typed(forty), resized(12, 8), scrolled_sideways(10), typed("<left>x<home>y<end>z<bs>")},
     6,
     12},
    {"scrolled left of the cursor",
     3,
     {typed(forty), resized(12, 8), scrolled_sideways(-30), typed("x<up>y<down><end>z")},
     6,
     12},
    {"typing past the window's bottom row",
     36,
     {typed("abc"), resized(12, 8), scrolled_sideways(10), typed(forty + forty)},
     0,
     30},
    {"scrolled down past the line and sideways, then Home",
     3,
     {typed(forty), resized(12, 8), scrolled(20), scrolled_sideways(15), typed("<home>x")},
     4,
     12},
};

}  // namespace

// The window narrower than the buffer and scrolled sideways by the player
// (the horizontal scroll bar) between keys. Every key shows the line as
// ever: positions count from the buffer's first column whatever the window's
// first column, the console moves the window sideways just far enough to show
// the cursor it is given, and the line entry leaves the window's columns as
// they are (the rows only, when the cursor is out of sight), except that a
// write that moves the window down over the buffer shows all its columns.
TEST_P(NarrowWindow, LineStaysRightInAWindowScrolledSideways) {
    for (const sideways_case& c : sideways_cases) {
        SCOPED_TRACE(c.name);
        edit_session session(30, 8, 40, c.prompt_row);
        session.wrap_text_off();
        session.run(c.steps);
        if (::testing::Test::HasFatalFailure()) continue;
        const SMALL_RECT w = sim_window();
        EXPECT_EQ(w.Left, c.left);
        EXPECT_EQ(w.Right - w.Left + 1, c.columns);
        int column = 0, row = 0;
        cursor_position(column, row);
        EXPECT_EQ(column, sim_cursor().X + 1) << "the window from column " << w.Left;
        EXPECT_EQ(row, sim_cursor().Y - w.Top + 1);
        session.finish();
    }
}

namespace {

struct kept_cells_case {
    const char* name;
    std::vector<step> steps;  // the line, the buffer's new width, a key
    int first[3];             // the bytes then counted as cut, per host in NarrowWindow's order
    std::string keys;         // keys after that
};

// The line typed after the prompt of row 3 (bytes 0 to 25 on that row, 26
// to 39 on the next, the cursor on its fifteenth column), then the buffer
// set to 45 columns, and the window with it, or to 20 columns, the window
// first narrowed to 12, or the window dragged to 45 columns (Windows' console
// window widens its buffer with it; Wine's shows its 30 columns): every cell
// stays where it was.
const kept_cells_case kept_cells_cases[] = {
    {"the buffer made wider",
     {typed(forty), buffer_made(40, 45), resized(45, 8), typed("x")},
     {26, 26, 26},
     "<left><left>y<end>z<home>w<end>v"},
    {"the buffer made narrower",
     {typed(forty), resized(12, 8), buffer_made(40, 20), typed("x")},
     {26, 26, 26},
     "<left><left>y<end>z<home>w<end>v"},
    {"the window dragged wider than the buffer",
     {typed(forty), resized(45, 8), typed("x")},
     {0, 26, 26},
     "<left><left>y<end>z<home>w<end>v"},
    {"the buffer made wider, the cursor inside the line",
     {typed(forty + "<home><right><right>"), buffer_made(40, 45), resized(45, 8), typed("x")},
     {0, 0, 0},
     "<end>y<home>z"},
};

}  // namespace

// The buffer made wider or narrower with every cell kept where it was: the
// player set the buffer's width in the console's properties (Wine, and
// Windows' console window with "wrap text output on resize" off, which
// widens its buffer the same way for a window dragged wider). Nothing moved:
// the line stays laid out at the old width, the cursor on its cell. Only the
// cursor's row holds the line as the new width counts it, from the row's
// first cell (or the line's start on that row): the next key writes the line
// again from there, the part before counting as cut; Home writes the whole
// line again below it. Written from where the new width would put the
// line's first cell, the line would have gone over its own start, or, in a
// narrower buffer, over the text above it.
TEST_P(NarrowWindow, WidthChangedWithTheCellsKeptWritesTheLineFromTheCursorsRow) {
    for (const kept_cells_case& c : kept_cells_cases) {
        SCOPED_TRACE(c.name);
        edit_session session(30, 8, 40, 3);
        session.wrap_text_off();
        session.run(c.steps);
        if (::testing::Test::HasFatalFailure()) continue;
        EXPECT_EQ(session.line().first, c.first[static_cast<int>(GetParam())]);
        session.run({typed(c.keys)});
        if (::testing::Test::HasFatalFailure()) continue;
        session.finish();
    }
}

namespace {

struct cut_case {
    const char* name;
    int prompt_row;
    std::vector<step> steps;  // then Left, at which the line entry takes the console's rows again
    int first[4];             // the part of the line then counted as cut, per host in sim_all_hosts order
    bool fits = true;         // the line fits in the window (else the screen is not checked after each key)
};

const cut_case cut_cases[] = {
    // A two-row window near the buffer's end (its rows counted to the end
    // of the buffer), scrolled one row down past the line's first row: Wine
    // and Windows' consoles keep that row in their buffer, and Home brings
    // the window back up to it. A pseudo console two rows tall keeps the
    // line's two rows, all its buffer (it has nothing to scroll): the line,
    // written again from its first cell, which its window shows, has
    // nothing cut either.
    {"a short window at the buffer's end scrolled past the line's first row",
     36,
     {typed(forty), resized(30, 2), scrolled(1)},
     {0, 0, 0, 0}},
    // A line longer than the window: the pseudo console, whose buffer is
    // its window, lost its first row and a half; made two rows taller it
    // keeps the rest where it was, and the byte in its first cell, byte 56
    // of the line, starts what is left of it. The other consoles keep it all.
    {"a line longer than the window, the window made taller",
     3,
     {typed(digits(26 + 30 * 8 + 5)), resized(30, 10)},
     {0, 0, 0, 56},
     false},
};

// How many times `text` stands in the buffer, its rows read one after another.
int times_in_buffer(const std::string& text) {
    std::string all;
    for (const std::string& row : sim_buffer_rows()) all += row;
    int count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) count++;
    return count;
}

}  // namespace

// When the console's rows change under the line, the part of the line that
// lies before the buffer's first cell can no longer be reached and counts as
// cut; the part that lies above the window but still in the buffer does not.
// Home then shows the line once: the window comes back up to its start, or,
// where its start is gone, it is written again from the window's first cell.
TEST_P(Hosts, PartOfTheLineCountsAsCutOnlyOnceTheBufferHasLostIt) {
    for (const cut_case& c : cut_cases) {
        SCOPED_TRACE(c.name);
        edit_session session(30, 8, 40, c.prompt_row);
        session.run(c.steps, c.fits);
        session.run({typed("<left>")}, c.fits);
        if (::testing::Test::HasFatalFailure()) continue;
        EXPECT_EQ(session.line().first, c.first[static_cast<int>(GetParam())])
            << "the bytes counted as cut, the cursor on byte " << session.line().pos;
        session.run({typed("<home>")}, c.fits);
        EXPECT_LE(times_in_buffer(letters(26)), 1) << "the line's first 26 bytes\n"
                                                   << picture(sim_buffer_rows());
        session.finish();
    }
}
