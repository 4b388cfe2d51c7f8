// The console line entry on a tiny simulated console (20 x 5, sentinel '.'
// cells): what each key does to the text, the screen and the cursor. Most
// cases type a key script through the key source and read_console_line; the
// cases that look at the cursor between keys drive line_key directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console_output.h"
#include "key_records.h"
#include "line_entry.h"
#include "screen.h"
#include "sim_console.h"

// Pictures of screens, one string a row, are laid out by hand throughout.
// clang-format off

namespace {

using rows = std::vector<std::string>;

std::string take_text(console_line line) {
    EXPECT_NE(line.text, nullptr);
    if (line.text == nullptr) return "";
    EXPECT_EQ(line.text[line.length], '\0');
    std::string text(line.text, static_cast<size_t>(line.length));
    std::free(line.text);
    return text;
}

// Types `script` (key_records notation; it must end the line) and reads the line.
std::string read_line(const std::string& script, const std::string& initial = "") {
    push_keys(script);
    return take_text(read_console_line(initial.data(), static_cast<int>(initial.size())));
}

// Direct driving of the editing steps.
void begin(line_state& line, const std::string& initial = "") {
    line_begin(line, initial.data(), static_cast<int>(initial.size()));
}

void type(line_state& line, const std::string& bytes) {
    for (char ch : bytes) line_key(line, static_cast<unsigned char>(ch));
}

std::string finish(line_state& line) { return take_text(line_end(line)); }

void letter_rows() {
    for (int y = 0; y < sim_buffer_height(); y++)
        sim_put_text(0, y, std::string(static_cast<size_t>(sim_buffer_width()), static_cast<char>('A' + y)));
}

class LineEntry : public ::testing::Test {
protected:
    void SetUp() override { use_tiny_screen(); }
    void TearDown() override { sim_on_sleep(nullptr); }
};

// ---------------------------------------------------------------------------
// Keys, typed through the key source
// ---------------------------------------------------------------------------

struct key_case {
    const char* name;
    int x, y;  // where the cursor starts
    const char* script;
    std::string text;
    rows window;
    int column, row;  // the cursor after the call
    size_t beeps;
};

TEST_F(LineEntry, Keys) {
    const key_case cases[] = {
        {"typing echoes at the cursor", 2, 1, "abc<enter>", "abc", {
             "....................",
             "..abc...............",
             "....................",
             "....................",
             "...................."}, 6, 2, 0},
        {"Enter inside the text returns all of it and goes to its end", 0, 0,
         "abcd<left><left><enter>", "abcd", {
             "abcd................",
             "....................",
             "....................",
             "....................",
             "...................."}, 5, 1, 0},
        {"line feed ends the line like Enter", 0, 0, "ab<lf>", "ab", {
             "ab..................",
             "....................",
             "....................",
             "....................",
             "...................."}, 3, 1, 0},
        {"Enter on an empty line leaves everything as it was", 5, 2, "<enter>", "", {
             "....................",
             "....................",
             "....................",
             "....................",
             "...................."}, 6, 3, 0},
        {"Tab at index 0 inserts 8 spaces", 2, 0, "<tab>X<enter>", "        X", {
             "..        X.........",
             "....................",
             "....................",
             "....................",
             "...................."}, 12, 1, 0},
        {"Tab at index 5 inserts 3, counted from the start of the text", 2, 0,
         "abcde<tab>X<enter>", "abcde   X", {
             "..abcde   X.........",
             "....................",
             "....................",
             "....................",
             "...................."}, 12, 1, 0},
        {"Tab at index 8 inserts 8", 2, 0, "abcdefgh<tab>X<enter>", "abcdefgh        X", {
             "..abcdefgh        X.",
             "....................",
             "....................",
             "....................",
             "...................."}, 20, 1, 0},
        {"Tab inside the text pushes the rest right", 0, 0, "abcd<left><left><tab><enter>", "ab      cd", {
             "ab      cd..........",
             "....................",
             "....................",
             "....................",
             "...................."}, 11, 1, 0},
        {"Delete inside the text shifts the rest left and blanks the freed cell", 0, 0,
         "abcd<left><left><left><del><enter>", "acd", {
             "acd ................",
             "....................",
             "....................",
             "....................",
             "...................."}, 4, 1, 0},
        {"Delete at the end beeps and changes nothing", 0, 0, "abc<del><enter>", "abc", {
             "abc.................",
             "....................",
             "....................",
             "....................",
             "...................."}, 4, 1, 1},
        {"Backspace removes the byte before the cursor", 0, 0, "abcd<left><bs><enter>", "abd", {
             "abd ................",
             "....................",
             "....................",
             "....................",
             "...................."}, 4, 1, 0},
        {"Backspace at index 0 does nothing", 0, 0, "<bs>ab<home><bs><enter>", "ab", {
             "ab..................",
             "....................",
             "....................",
             "....................",
             "...................."}, 3, 1, 0},
        {"Escape blanks the text and empties it", 3, 1, "abcd<left><esc><enter>", "", {
             "....................",
             "...    .............",
             "....................",
             "....................",
             "...................."}, 4, 2, 0},
        {"Escape on an empty line changes nothing", 3, 1, "<esc><enter>", "", {
             "....................",
             "....................",
             "....................",
             "....................",
             "...................."}, 4, 2, 0},
        {"typing after Escape starts a new text", 0, 0, "abcd<esc>xy<enter>", "xy", {
             "xy  ................",
             "....................",
             "....................",
             "....................",
             "...................."}, 3, 1, 0},
        {"Home and End", 0, 0, "bc<home>a<end>d<enter>", "abcd", {
             "abcd................",
             "....................",
             "....................",
             "....................",
             "...................."}, 5, 1, 0},
        {"Left stops at the start and Right at the end", 0, 0,
         "ab<left><left><left>X<right><right><right>Y<enter>", "XabY", {
             "XabY................",
             "....................",
             "....................",
             "....................",
             "...................."}, 5, 1, 0},
        {"bytes 127 and 128 to 255 are inserted", 0, 0,
         "a<byte:127><byte:128><byte:233><byte:255><enter>", "a\x7f\x80\xe9\xff", {
             "a\x7f\x80\xe9\xff...............",
             "....................",
             "....................",
             "....................",
             "...................."}, 6, 1, 0},
        {"extended and control keys without a meaning are ignored", 0, 0,
         "a<ins><pgup><pgdn><f1><f12><ctrl+left><ctrl+a><ctrl+g>b<enter>", "ab", {
             "ab..................",
             "....................",
             "....................",
             "....................",
             "...................."}, 3, 1, 0},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen();
        sim_set_cursor(c.x, c.y);
        EXPECT_EQ(read_line(c.script), c.text);
        EXPECT_TRUE(screen_is(c.window, c.column, c.row));
        EXPECT_EQ(sim_beeps().size(), c.beeps);
        EXPECT_EQ(sim_input_pending(), 0u);
    }
}

TEST_F(LineEntry, DeleteAtTheEndBeepsAt1000HzFor250ms) {
    EXPECT_EQ(read_line("<del><enter>"), "");
    ASSERT_EQ(sim_beeps().size(), 1u);
    EXPECT_EQ(sim_beeps()[0].frequency, 1000u);
    EXPECT_EQ(sim_beeps()[0].duration, 250u);
}

TEST_F(LineEntry, InitialTextIsEchoedAndEditedFromItsEnd) {
    sim_set_cursor(0, 1);
    EXPECT_EQ(read_line("d<home>X<enter>", "abc"), "Xabcd");
    EXPECT_TRUE(screen_is({"....................",
                           "Xabcd...............",
                           "....................",
                           "....................",
                           "...................."},
                          6, 2));
}

TEST_F(LineEntry, InitialTextEndingInTheBottomRightCellLeavesTheCursorAfterIt) {
    letter_rows();
    sim_set_cursor(15, 4);
    EXPECT_EQ(read_line("f<enter>", "abcde"), "abcdef");
    EXPECT_TRUE(screen_is({"BBBBBBBBBBBBBBBBBBBB",
                           "CCCCCCCCCCCCCCCCCCCC",
                           "DDDDDDDDDDDDDDDDDDDD",
                           "EEEEEEEEEEEEEEEabcde",
                           "f                   "},
                          2, 5));
}

TEST_F(LineEntry, LongLineGrowsWithoutLimit) {
    use_tiny_screen(40, 10);
    std::string typed;
    for (int i = 0; i < 300; i++) typed += static_cast<char>('a' + i % 26);
    EXPECT_EQ(read_line(typed + "<enter>"), typed);
    EXPECT_EQ(sim_window_rows()[7], typed.substr(280) + std::string(20, '.'));
    EXPECT_TRUE(cursor_is(21, 8));
}

// The line state is a plain struct on the caller's stack: beginning a line
// sets every field, whatever that memory held before. Filled with 0xFE, as
// the sanitizer build fills every local, a field left unset reads as a
// negative number: a length or an insertion index gone wrong, while a
// capacity left unset would still give the usual first buffer. Filled with
// 0x01, a capacity left unset (16,843,009) would size the buffer in megabytes.
TEST_F(LineEntry, BeginningALineSetsEveryFieldOfItsState) {
    for (const int fill : {0x01, 0xFE}) {
        SCOPED_TRACE("state filled with " + std::to_string(fill));
        use_tiny_screen();
        line_state line;
        std::memset(&line, fill, sizeof line);
        begin(line, "ab");
        EXPECT_EQ(line.len, 2);
        EXPECT_EQ(line.pos, 2);
        EXPECT_GE(line.capacity, 2);
        EXPECT_LE(line.capacity, 1024);  // room for a short line, not for what the field held
        EXPECT_EQ(line.width, 20);
        EXPECT_EQ(line.height, 5);
        EXPECT_EQ(line.saved_visibility, 1);
        type(line, "c");
        EXPECT_EQ(finish(line), "abc");
        EXPECT_TRUE(screen_is({"abc.................",
                               "....................",
                               "....................",
                               "....................",
                               "...................."},
                              4, 1));
    }
}

// ---------------------------------------------------------------------------
// The cursor between keys
// ---------------------------------------------------------------------------

TEST_F(LineEntry, UpAndDownMoveOneRowWhenTheTextReaches) {
    line_state line;
    begin(line);
    type(line, "abcdefghijklmnopqrstuvwxy");  // 25 bytes: cursor on column 6 of row 2
    struct step { int key; int pos; int column, row; };
    const step steps[] = {
        {key_code_up, 5, 6, 1},     // pos 25 >= 20
        {key_code_up, 5, 6, 1},     // pos 5 < 20: nothing
        {key_code_down, 25, 6, 2},  // 5 + 20 <= 25
        {key_code_down, 25, 6, 2},  // 25 + 20 > 25: nothing
        {key_code_left, 24, 5, 2},
        {key_code_down, 24, 5, 2},
        {key_code_up, 4, 5, 1},
        {key_code_down, 24, 5, 2},
    };
    for (const step& s : steps) {
        line_key(line, s.key);
        EXPECT_EQ(line.pos, s.pos);
        EXPECT_TRUE(cursor_is(s.column, s.row));
    }
    line_key(line, key_code_up);
    type(line, "X");
    EXPECT_EQ(finish(line), "abcdXefghijklmnopqrstuvwxy");
}

TEST_F(LineEntry, BackspaceAcrossARowEnd) {
    sim_set_cursor(17, 0);
    line_state line;
    begin(line);
    type(line, "abcd");  // c in the last column, d on the next row
    line_key(line, key_code_left);
    ASSERT_TRUE(cursor_is(1, 2));
    line_key(line, 8);
    EXPECT_TRUE(screen_is({".................abd",
                           " ...................",
                           "....................",
                           "....................",
                           "...................."},
                          20, 1));
    line_key(line, 8);
    EXPECT_TRUE(screen_is({".................ad ",
                           " ...................",
                           "....................",
                           "....................",
                           "...................."},
                          19, 1));
    EXPECT_EQ(finish(line), "ad");
}

// Backspace that removes the text's first byte: the rest moves back onto the
// first byte's cell, the cell the last byte held is blanked, and the cursor
// stands on the first cell, also when that cell ends the row above.
TEST_F(LineEntry, BackspaceRemovesTheFirstByte) {
    struct first_byte_case {
        const char* name;
        int x, y;  // where the text starts
        rows window;
        int column, row;  // the cursor after Backspace
    };
    const first_byte_case cases[] = {
        {"inside a row", 3, 1, {
             "....................",
             "...bc ..............",
             "....................",
             "....................",
             "...................."}, 4, 2},
        {"the first byte in the last column", 19, 0, {
             "...................b",
             "c ..................",
             "....................",
             "....................",
             "...................."}, 20, 1},
    };
    for (const first_byte_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen();
        sim_set_cursor(c.x, c.y);
        line_state line;
        begin(line);
        type(line, "abc");
        line_key(line, key_code_home);
        line_key(line, key_code_right);
        line_key(line, key_code_backspace);
        EXPECT_EQ(line.pos, 0);
        EXPECT_TRUE(screen_is(c.window, c.column, c.row));
        EXPECT_EQ(finish(line), "bc");
    }
}

TEST_F(LineEntry, TypingIntoTheBottomRightCellScrollsOneRow) {
    letter_rows();
    sim_set_cursor(15, 4);
    line_state line;
    begin(line);
    type(line, "abcd");
    EXPECT_TRUE(cursor_is(20, 5));
    type(line, "e");
    EXPECT_TRUE(screen_is({"BBBBBBBBBBBBBBBBBBBB",
                           "CCCCCCCCCCCCCCCCCCCC",
                           "DDDDDDDDDDDDDDDDDDDD",
                           "EEEEEEEEEEEEEEEabcde",
                           "                    "},
                          1, 5));
    type(line, "f");
    EXPECT_TRUE(cursor_is(2, 5));
    EXPECT_EQ(finish(line), "abcdef");
}

TEST_F(LineEntry, InsertingInsideATextPushedPastTheBottomScrolls) {
    letter_rows();
    sim_set_cursor(0, 3);
    line_state line;
    begin(line);
    type(line, "abcdefghijklmnopqrstuvwxyz0123456789ABC");  // 39 bytes: rows 4 and 5
    line_key(line, key_code_home);
    type(line, "X");  // the text now ends in the bottom-right cell: no scroll
    EXPECT_TRUE(screen_is({"AAAAAAAAAAAAAAAAAAAA",
                           "BBBBBBBBBBBBBBBBBBBB",
                           "CCCCCCCCCCCCCCCCCCCC",
                           "Xabcdefghijklmnopqrs",
                           "tuvwxyz0123456789ABC"},
                          2, 4));
    type(line, "Y");  // pushes the end past the bottom
    EXPECT_TRUE(screen_is({"BBBBBBBBBBBBBBBBBBBB",
                           "CCCCCCCCCCCCCCCCCCCC",
                           "XYabcdefghijklmnopqr",
                           "stuvwxyz0123456789AB",
                           "C                   "},
                          3, 3));
    line_key(line, key_code_end);
    EXPECT_TRUE(cursor_is(2, 5));
    EXPECT_EQ(finish(line), "XYabcdefghijklmnopqrstuvwxyz0123456789ABC");
}

TEST_F(LineEntry, InsertionThatScrollsAndEndsInTheBottomRightCell) {
    // An 8-column window: a Tab of 8 at the start of a text that ends in the
    // bottom-right cell scrolls one row and ends in that cell again.
    use_tiny_screen(8, 5);
    letter_rows();
    sim_set_cursor(0, 3);
    line_state line;
    begin(line);
    type(line, "abcdefghijklmno");
    line_key(line, key_code_home);
    type(line, "X");
    line_key(line, key_code_home);
    line_key(line, 9);
    EXPECT_TRUE(screen_is({"BBBBBBBB",
                           "CCCCCCCC",
                           "        ",
                           "Xabcdefg",
                           "hijklmno"},
                          1, 4));
    type(line, "Z");
    EXPECT_TRUE(screen_is({"CCCCCCCC",
                           "        ",
                           "ZXabcdef",
                           "ghijklmn",
                           "o       "},
                          2, 3));
    EXPECT_EQ(finish(line), "        ZXabcdefghijklmno");
}

struct bottom_right_case {
    const char* name;
    std::vector<int> keys;  // after the 40-byte line that fills rows 4 and 5, the cursor on its second byte
    rows window;
    int column, row;
};

// `count` times Right, then `key`.
std::vector<int> right_then(int count, int key) {
    std::vector<int> keys(static_cast<size_t>(count), key_code_right);
    keys.push_back(key);
    return keys;
}

// An edit whose text, or the blanks after it, end on the bottom-right cell
// leaves the line break pending, as every other write does: nothing scrolls
// until a byte goes past that cell.
TEST_F(LineEntry, EditEndingOnTheBottomRightCellScrollsNothing) {
    const bottom_right_case cases[] = {
        {"Delete", {key_code_delete},
         {"AAAAAAAAAAAAAAAAAAAA",
          "BBBBBBBBBBBBBBBBBBBB",
          "CCCCCCCCCCCCCCCCCCCC",
          "Xbcdefghijklmnopqrst",
          "uvwxyz0123456789ABC "},
         2, 4},
        {"Backspace", {key_code_backspace},
         {"AAAAAAAAAAAAAAAAAAAA",
          "BBBBBBBBBBBBBBBBBBBB",
          "CCCCCCCCCCCCCCCCCCCC",
          "abcdefghijklmnopqrst",
          "uvwxyz0123456789ABC "},
         1, 4},
        {"Escape", {key_code_escape},
         {"AAAAAAAAAAAAAAAAAAAA",
          "BBBBBBBBBBBBBBBBBBBB",
          "CCCCCCCCCCCCCCCCCCCC",
          "                    ",
          "                    "},
         1, 4},
        {"Delete of the last byte, on the bottom-right cell", right_then(38, key_code_delete),
         {"AAAAAAAAAAAAAAAAAAAA",
          "BBBBBBBBBBBBBBBBBBBB",
          "CCCCCCCCCCCCCCCCCCCC",
          "Xabcdefghijklmnopqrs",
          "tuvwxyz0123456789AB "},
         20, 5},
    };
    for (const bottom_right_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen();
        letter_rows();
        sim_set_cursor(0, 3);
        line_state line;
        begin(line);
        type(line, "abcdefghijklmnopqrstuvwxyz0123456789ABC");
        line_key(line, key_code_home);
        type(line, "X");
        for (int key : c.keys) line_key(line, key);
        EXPECT_TRUE(screen_is(c.window, c.column, c.row));
        std::free(line.text);
    }
}

TEST_F(LineEntry, KeysWithoutAnEffectChangeNothing) {
    const int codes[] = {0, 1, 7, 11, 12, 31, 0x3BFF, 0x49FF, 0x51FF, 0x52FF, 0x6BFF, 0x73FF, 0x7FFF};
    for (int code : codes) {
        SCOPED_TRACE(code);
        use_tiny_screen();
        line_state line;
        begin(line);
        type(line, "ab");
        line_key(line, key_code_left);
        unsigned long long cells = sim_cells_written();
        line_key(line, code);
        EXPECT_EQ(line.len, 2);
        EXPECT_EQ(line.pos, 1);
        EXPECT_EQ(sim_cells_written(), cells);
        EXPECT_TRUE(sim_beeps().empty());
        EXPECT_TRUE(screen_is({"ab..................",
                               "....................",
                               "....................",
                               "....................",
                               "...................."},
                              2, 1));
        EXPECT_TRUE(sim_cursor_visible());
        EXPECT_EQ(finish(line), "ab");
    }
}

// Up and Down at exactly one row width: pos = W may go up to index 0, and
// pos + W = len may go down to the end.
TEST_F(LineEntry, UpAndDownAtExactlyOneRowWidth) {
    line_state line;
    begin(line);
    type(line, "abcdefghijklmnopqrst");  // 20 bytes, W = 20: the cursor on column 1 of row 2
    ASSERT_TRUE(cursor_is(1, 2));
    struct step { int key; int pos; int column, row; };
    const step steps[] = {
        {key_code_up, 0, 1, 1},
        {key_code_up, 0, 1, 1},
        {key_code_down, 20, 1, 2},
        {key_code_left, 19, 20, 1},
        {key_code_down, 19, 20, 1},  // 19 + 20 > 20
        {key_code_up, 19, 20, 1},    // 19 < 20
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.key);
        line_key(line, s.key);
        EXPECT_EQ(line.pos, s.pos);
        EXPECT_TRUE(cursor_is(s.column, s.row));
    }
    EXPECT_EQ(finish(line), "abcdefghijklmnopqrst");
}

// ---------------------------------------------------------------------------
// The player scrolls the window between keys
// ---------------------------------------------------------------------------

// With the scroll bar or the mouse wheel the window can move over a taller
// buffer while a line is edited, with no write of the line entry's own. A
// position read before an edit and one placed after it must still count from
// the same window row, and a cursor scrolled out of sight comes back into view
// at the next key. Buffer 20 x 12, window of 5 rows; the line starts at (0, 1).
struct scrolled_case {
    const char* name;
    int top;              // where the player leaves the window
    int expected_top;     // where it stands after the next key
};

TEST_F(LineEntry, EditsStayRightAfterThePlayerScrollsTheWindow) {
    const scrolled_case cases[] = {
        {"window one row down, the line still in view", 1, 1},
        {"window scrolled past the line: back where the line entry left it", 6, 0},
        {"window at the buffer's top again", 0, 0},
    };
    for (const scrolled_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(20, 5, 12);
        sim_set_cursor(0, 1);
        line_state line;
        begin(line);
        type(line, "abcdefghijklmnopqrstuvwxy");
        sim_set_window(c.top, c.top + 4);

        line_key(line, key_code_left);  // the cursor onto the y, in view
        EXPECT_EQ(sim_window().Top, c.expected_top);
        EXPECT_EQ(sim_cursor().X, 4);
        EXPECT_EQ(sim_cursor().Y, 2);
        type(line, "Z");  // an insertion inside the text
        EXPECT_EQ(sim_row(1), "abcdefghijklmnopqrst");
        EXPECT_EQ(sim_row(2), "uvwxZy..............");
        EXPECT_EQ(sim_cursor().X, 5);
        EXPECT_EQ(sim_cursor().Y, 2);

        line_key(line, key_code_home);
        line_key(line, key_code_delete);  // a deletion at the start
        EXPECT_EQ(sim_row(1), "bcdefghijklmnopqrstu");
        EXPECT_EQ(sim_row(2), "vwxZy ..............");
        EXPECT_EQ(sim_cursor().X, 0);
        EXPECT_EQ(sim_cursor().Y, 1);
        EXPECT_EQ(finish(line), "bcdefghijklmnopqrstuvwxZy");
        EXPECT_EQ(sim_cursor().X, 5);
        EXPECT_EQ(sim_cursor().Y, 2);
    }
}

// The player resizes or moves the window between keys, after the line entry
// left it on buffer rows 6 to 10 (buffer 20 x 12) with a 25-byte line on rows
// 7 and 8. At the next key a cursor out of sight comes back into view: to
// where the line entry left the window when that shows it, else just far
// enough, and never past the buffer's end; the window keeps its size and its
// columns. Every edit then lands on the line's own cells, whatever the window.
struct window_case {
    const char* name;
    SMALL_RECT window;  // as the player leaves it: left, top, right, bottom
    SMALL_RECT after;   // after the next key
};

TEST_F(LineEntry, EditsStayRightAfterThePlayerResizesTheWindow) {
    const window_case cases[] = {
        {"made shorter, the cursor below it", {0, 6, 19, 7}, {0, 7, 19, 8}},
        {"made shorter and scrolled below the line", {0, 9, 19, 11}, {0, 6, 19, 8}},
        {"made taller and scrolled to the top: stops at the buffer's end", {0, 0, 19, 6}, {0, 5, 19, 11}},
        {"one row taller and scrolled away", {0, 0, 19, 5}, {0, 6, 19, 11}},
        {"one row taller, the line in view", {0, 5, 19, 10}, {0, 5, 19, 10}},
        {"cut to one row", {0, 8, 19, 8}, {0, 8, 19, 8}},
        {"scrolled up past the line", {0, 0, 19, 4}, {0, 6, 19, 10}},
        {"scrolled a little, the line in view", {0, 7, 19, 11}, {0, 7, 19, 11}},
        {"narrowed by a column and scrolled away", {0, 0, 18, 4}, {0, 6, 18, 10}},
        {"shifted by a column and scrolled away", {1, 0, 19, 4}, {1, 6, 19, 10}},
    };
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    auto cursor_in_window = [] {
        const SMALL_RECT w = sim_window();
        const COORD c = sim_cursor();
        return c.X >= w.Left && c.X <= w.Right && c.Y >= w.Top && c.Y <= w.Bottom;
    };
    for (const window_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(20, 5, 12);
        sim_set_window(6, 10);
        sim_set_cursor(0, 7);
        line_state line;
        begin(line);
        type(line, "abcdefghijklmnopqrstuvwxy");
        ASSERT_TRUE(SetConsoleWindowInfo(out, TRUE, &c.window));

        line_key(line, key_code_left);
        const SMALL_RECT w = sim_window();
        EXPECT_EQ(w.Left, c.after.Left);
        EXPECT_EQ(w.Top, c.after.Top);
        EXPECT_EQ(w.Right, c.after.Right);
        EXPECT_EQ(w.Bottom, c.after.Bottom);
        EXPECT_EQ(sim_cursor().X, 4);
        EXPECT_EQ(sim_cursor().Y, 8);
        EXPECT_TRUE(cursor_in_window());

        type(line, "Z");
        EXPECT_EQ(sim_row(8), "uvwxZy..............");
        EXPECT_EQ(sim_cursor().X, 5);
        EXPECT_EQ(sim_cursor().Y, 8);
        line_key(line, key_code_home);
        line_key(line, key_code_delete);
        EXPECT_EQ(sim_row(7), "bcdefghijklmnopqrstu");
        EXPECT_EQ(sim_row(8), "vwxZy ..............");
        EXPECT_EQ(sim_cursor().X, 0);
        EXPECT_EQ(sim_cursor().Y, 7);
        EXPECT_TRUE(cursor_in_window());
        EXPECT_EQ(finish(line), "bcdefghijklmnopqrstuvwxZy");
        EXPECT_EQ(sim_cursor().X, 5);
        EXPECT_EQ(sim_cursor().Y, 8);
        EXPECT_EQ(sim_row(6), "....................");
        EXPECT_EQ(sim_row(9), "....................");
    }
}

// The player makes the window shorter than the five rows the text view took
// (buffer 20 x 12, the view on rows 6 to 10, the line from row 7 or 6) and
// the next key is an edit, with the cursor on the window's first or last row
// or one row off it. The window comes to the cursor: back to where the line
// entry left it when that shows the cursor, else just far enough; or it stays
// where it is when it shows the cursor. The edit counts its positions from
// there: a window followed one row off puts the cursor, and the next byte, on
// the wrong row. An edit whose write runs onto the row below the window
// brings the window after it, one row, and the text goes on there.
struct shorter_window_case {
    const char* name;
    int start;               // the buffer row the line starts on
    const char* before;      // typed before the window changes
    int back;                // Left presses after that
    SMALL_RECT window;       // as the player leaves it: left, top, right, bottom
    std::vector<int> keys;   // then
    rows lines;              // buffer rows 6 to 9 after the keys
    int x, y;                // the cursor, in the buffer
    SMALL_RECT after;        // the window after the keys
};

TEST_F(LineEntry, EditsStayRightInAWindowMadeShorterThanTheTextView) {
    const char* const line_25 = "abcdefghijklmnopqrstuvwxy";
    const char* const line_39 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLM";
    const shorter_window_case cases[] = {
        {"typing, the cursor one row below the window", 7, line_25, 0, {0, 6, 19, 7}, {'Z'}, {
             "....................",
             "abcdefghijklmnopqrst",
             "uvwxyZ..............",
             "...................."}, 6, 8, {0, 7, 19, 8}},
        {"typing, the cursor one row above the window", 7, line_25, 0, {0, 9, 19, 10}, {'Z'}, {
             "....................",
             "abcdefghijklmnopqrst",
             "uvwxyZ..............",
             "...................."}, 6, 8, {0, 8, 19, 9}},
        {"typing, the cursor on the window's first row", 7, line_25, 0, {0, 8, 19, 9}, {'Z'}, {
             "....................",
             "abcdefghijklmnopqrst",
             "uvwxyZ..............",
             "...................."}, 6, 8, {0, 8, 19, 9}},
        {"typing, the cursor on the window's last row", 7, line_25, 0, {0, 5, 19, 8}, {'Z'}, {
             "....................",
             "abcdefghijklmnopqrst",
             "uvwxyZ..............",
             "...................."}, 6, 8, {0, 5, 19, 8}},
        {"typing, the window scrolled up off the cursor on the view's first row", 6, "abcdefghij", 0,
         {0, 3, 19, 4}, {'Z'}, {
             "abcdefghijZ.........",
             "....................",
             "....................",
             "...................."}, 11, 6, {0, 6, 19, 7}},
        {"an insertion inside the text, the cursor one row below", 7, line_25, 3, {0, 6, 19, 7}, {'Z'}, {
             "....................",
             "abcdefghijklmnopqrst",
             "uvZwxy..............",
             "...................."}, 3, 8, {0, 7, 19, 8}},
        {"Backspace, the cursor one row below", 7, line_25, 0, {0, 6, 19, 7}, {key_code_backspace}, {
             "....................",
             "abcdefghijklmnopqrst",
             "uvwx ...............",
             "...................."}, 4, 8, {0, 7, 19, 8}},
        {"typing onto the row below the window", 7, line_39, 0, {0, 6, 19, 7}, {'+', '-'}, {
             "....................",
             "abcdefghijklmnopqrst",
             "uvwxyzABCDEFGHIJKLM+",
             "-..................."}, 1, 9, {0, 8, 19, 9}},
    };
    for (const shorter_window_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(20, 5, 12);
        sim_set_window(6, 10);
        sim_set_cursor(0, c.start);
        line_state line;
        begin(line);
        type(line, c.before);
        for (int i = 0; i < c.back; i++) line_key(line, key_code_left);
        ASSERT_TRUE(SetConsoleWindowInfo(GetStdHandle(STD_OUTPUT_HANDLE), TRUE, &c.window));

        for (int key : c.keys) line_key(line, key);
        rows buffer(12, "....................");
        for (size_t i = 0; i < c.lines.size(); i++) buffer[6 + i] = c.lines[i];
        EXPECT_TRUE(buffer_is(buffer));
        EXPECT_EQ(sim_cursor().X, c.x);
        EXPECT_EQ(sim_cursor().Y, c.y);
        const SMALL_RECT w = sim_window();
        EXPECT_EQ(w.Left, c.after.Left);
        EXPECT_EQ(w.Top, c.after.Top);
        EXPECT_EQ(w.Right, c.after.Right);
        EXPECT_EQ(w.Bottom, c.after.Bottom);
        free(line_end(line).text);
    }
}

// Typing down a buffer much taller than the window (20 x 40, a window of five
// rows): the window follows the text down row by row, keeps its five rows,
// and shows every column of the buffer, from column 0, from the first row it
// scrolls by on, also when the player had made it narrower.
TEST_F(LineEntry, WindowFollowsTheTextDownATallBufferWithAllItsColumns) {
    struct tall_case {
        const char* name;
        SMALL_RECT window;  // as the player leaves it before typing
    };
    const tall_case cases[] = {
        {"a window of all columns", {0, 0, 19, 4}},
        {"a window the player made narrower on both sides", {1, 0, 18, 4}},
    };
    std::string typed;
    for (int i = 0; i < 390; i++) typed += static_cast<char>('a' + i % 26);
    for (const tall_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(20, 5, 40);
        letter_rows();
        ASSERT_TRUE(SetConsoleWindowInfo(GetStdHandle(STD_OUTPUT_HANDLE), TRUE, &c.window));
        line_state line;
        begin(line);
        for (size_t i = 0; i < typed.size(); i++) {
            line_key(line, static_cast<unsigned char>(typed[i]));
            const int row = static_cast<int>(i + 1) / 20;  // the cursor's buffer row
            if (row <= 4 && c.window.Left != 0) continue;  // not scrolled yet: the player's columns
            const int bottom = row > 4 ? row : 4;
            const SMALL_RECT w = sim_window();
            if (w.Left != 0 || w.Right != 19 || w.Top != bottom - 4 || w.Bottom != bottom) {
                ADD_FAILURE() << "after byte " << i + 1 << ": window columns " << w.Left << " to " << w.Right
                              << ", rows " << w.Top << " to " << w.Bottom << "; expected columns 0 to 19, rows "
                              << bottom - 4 << " to " << bottom;
                break;
            }
        }
        EXPECT_TRUE(screen_is({typed.substr(300, 20), typed.substr(320, 20), typed.substr(340, 20),
                               typed.substr(360, 20), typed.substr(380, 10) + "TTTTTTTTTT"},
                              11, 5));
        EXPECT_EQ(sim_row(20), std::string(20, 'U'));
        EXPECT_EQ(finish(line), typed);
    }
}

// The window made taller while a line is typed: the rows the cursor may use
// and that scroll stay the five the console had when output began; the rows
// the window gained and the window itself stay put.
TEST_F(LineEntry, WindowMadeTallerWhileTypingScrollsOnlyTheFirstRows) {
    use_tiny_screen(10, 5, 9);
    letter_rows();
    sim_set_cursor(0, 3);
    line_state line;
    begin(line);
    type(line, "abcde");
    sim_set_window(0, 6);
    type(line, "fghijklmnopqrstuvw");
    EXPECT_TRUE(buffer_is({"BBBBBBBBBB",
                           "CCCCCCCCCC",
                           "abcdefghij",
                           "klmnopqrst",
                           "uvw       ",
                           "FFFFFFFFFF",
                           "GGGGGGGGGG",
                           "HHHHHHHHHH",
                           "IIIIIIIIII"}));
    EXPECT_TRUE(screen_is({"BBBBBBBBBB",
                           "CCCCCCCCCC",
                           "abcdefghij",
                           "klmnopqrst",
                           "uvw       ",
                           "FFFFFFFFFF",
                           "GGGGGGGGGG"},
                          4, 5));
    line_key(line, key_code_home);
    type(line, "X");
    EXPECT_EQ(sim_row(2), "Xabcdefghi");
    EXPECT_EQ(sim_row(4), "tuvw      ");
    EXPECT_TRUE(cursor_is(2, 3));
    EXPECT_EQ(finish(line), "Xabcdefghijklmnopqrstuvw");
    EXPECT_TRUE(cursor_is(5, 5));
}

// The player changed the buffer's size in the console's properties (Wine
// keeps every cell where it was; the new cells are blank) between keys, with
// the line typed from (0, 1) of a buffer 20 x 12 whose cells hold the
// sentinel. At the next key the line entry writes the line again from the
// cursor's row (another width, the cells kept where they were), or from its
// first cell (another height only), and blanks after it exactly the rows an
// earlier layout could still hold: one row below for each byte it wrote from
// the row's first column, and none after a change of height only: the cells
// after the line's end keep what they held.
struct relaid_blank_case {
    const char* name;
    const char* typed;  // then Left this many times:
    int back;
    COORD buffer;       // the buffer's new size
    int key;            // a key that moves nothing
    rows lines;         // buffer rows 1 to 5 after it
};

TEST_F(LineEntry, LayingTheLineOutAgainBlanksOnlyTheRowsItsBytesCouldHold) {
    const relaid_blank_case cases[] = {
        // 20 columns to 30: the cursor's row holds byte 40 alone, in its
        // first column, so one row below it is blanked, not two.
        {"one byte from the row's first column: the rest of its row and one row more",
         "abcdefghijklmnopqrstuvwxyzabcdefghijklmno", 0, {30, 12}, key_code_end, {
             "abcdefghijklmnopqrst          ",
             "uvwxyzabcdefghijklmn          ",
             "o                             ",
             "                              ",
             "....................          "}},
        // 12 rows to 14: the line is written again from its first cell,
        // which the window shows, and nothing is blanked, not even the rest
        // of its last row.
        {"another height only: nothing blanked", "abcdefghijklmnopqrstuvwxy", 3, {20, 14},
         key_code_right, {
             "abcdefghijklmnopqrst",
             "uvwxy...............",
             "....................",
             "....................",
             "...................."}},
    };
    for (const relaid_blank_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen(20, 5, 12);
        sim_set_cursor(0, 1);
        line_state line;
        begin(line);
        type(line, c.typed);
        for (int i = 0; i < c.back; i++) line_key(line, key_code_left);
        ASSERT_TRUE(SetConsoleScreenBufferSize(GetStdHandle(STD_OUTPUT_HANDLE), c.buffer));
        line_key(line, c.key);
        for (size_t i = 0; i < c.lines.size(); i++)
            EXPECT_EQ(sim_row(static_cast<int>(i) + 1), c.lines[i]) << "buffer row " << i + 1;
        EXPECT_EQ(finish(line), c.typed);
    }
}

// ---------------------------------------------------------------------------
// Redraws write only the tail
// ---------------------------------------------------------------------------

TEST_F(LineEntry, EditsRedrawOnlyTheTail) {
    line_state line;
    begin(line);
    type(line, "abcdefgh");
    line_key(line, key_code_home);
    for (int i = 0; i < 4; i++) line_key(line, key_code_right);
    sim_put_text(0, 0, "####");  // what lies left of the edit point must stay

    unsigned long long before = sim_cells_written();
    type(line, "X");
    EXPECT_EQ(sim_cells_written() - before, 5u);  // X and the 4-byte tail
    EXPECT_TRUE(screen_is({"####Xefgh...........",
                           "....................",
                           "....................",
                           "....................",
                           "...................."},
                          6, 1));

    before = sim_cells_written();
    line_key(line, key_code_delete);
    EXPECT_EQ(sim_cells_written() - before, 4u);  // the 3-byte tail and one blank
    before = sim_cells_written();
    line_key(line, 8);
    EXPECT_EQ(sim_cells_written() - before, 4u);
    EXPECT_TRUE(screen_is({"####fgh  ...........",
                           "....................",
                           "....................",
                           "....................",
                           "...................."},
                          5, 1));
    EXPECT_EQ(finish(line), "abcdfgh");
}

// ---------------------------------------------------------------------------
// Waiting and the cursor's visibility
// ---------------------------------------------------------------------------

TEST_F(LineEntry, CursorVisibilityIsRestored) {
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible before" : "hidden before");
        use_tiny_screen();
        sim_set_cursor_visible(visible);
        EXPECT_EQ(read_line("ab<bs><tab><enter>"), "a       ");
        EXPECT_EQ(sim_cursor_visible(), visible);
        EXPECT_EQ(sim_cursor_size(), 25u);
    }
}

// The Sleep hook hands over one key per poll and notes whether the cursor
// was visible while the line entry waited.
std::vector<std::vector<INPUT_RECORD>> pending_keys;
size_t next_key = 0;
std::vector<bool> visible_while_waiting;

void hand_over_one_key() {
    visible_while_waiting.push_back(sim_cursor_visible());
    if (next_key < pending_keys.size()) push_records(pending_keys[next_key++]);
}

TEST_F(LineEntry, WaitsByPollingEvery25msWithTheCursorShown) {
    sim_set_cursor_visible(false);
    pending_keys = {key_script("a"), key_script("<left>"), key_script("b"), key_script("<enter>")};
    next_key = 0;
    visible_while_waiting.clear();
    sim_on_sleep(hand_over_one_key);
    EXPECT_EQ(take_text(read_console_line("", 0)), "ba");
    EXPECT_EQ(sim_sleep_calls(), 4);
    EXPECT_EQ(sim_slept_ms(), 100);
    EXPECT_EQ(visible_while_waiting, std::vector<bool>(4, true));
    EXPECT_FALSE(sim_cursor_visible());
}


// The cursor is hidden while a redraw is written, so that a console does not
// show it running along the text and back, and shown again for the wait. A key
// that changes no text does not hide it at all: it would blink.
TEST_F(LineEntry, CursorIsHiddenExactlyWhileARedrawIsWritten) {
    struct visibility_case {
        const char* name;
        const char* initial;  // typed first, then Home and Right x 3
        int key;
        bool redraws;
    };
    const visibility_case cases[] = {
        {"a character", "abcdef", 'x', true},
        {"Tab", "abcdef", key_code_tab, true},
        {"Backspace", "abcdef", key_code_backspace, true},
        {"Delete", "abcdef", key_code_delete, true},
        {"Escape", "abcdef", key_code_escape, true},
        {"Escape on an empty line", "", key_code_escape, false},
        {"Backspace at the start", "", key_code_backspace, false},
        {"Delete at the end", "", key_code_delete, false},
        {"Home", "abcdef", key_code_home, false},
        {"End", "abcdef", key_code_end, false},
        {"Left", "abcdef", key_code_left, false},
        {"Right", "abcdef", key_code_right, false},
        {"Up", "abcdef", key_code_up, false},
        {"Down", "abcdef", key_code_down, false},
        {"Enter", "abcdef", key_code_enter, false},
        {"F1", "abcdef", 0x3BFF, false},
        {"a control code", "abcdef", 1, false},
    };
    for (const visibility_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_tiny_screen();
        line_state line;
        begin(line);
        type(line, c.initial);
        line_key(line, key_code_home);
        for (int i = 0; i < 3; i++) line_key(line, key_code_right);
        const unsigned long long written = sim_cells_written();
        const int hides = sim_cursor_hides();
        line_key(line, c.key);
        EXPECT_EQ(sim_cells_written() > written, c.redraws);
        EXPECT_EQ(sim_cells_written_visible(), 0u);
        EXPECT_EQ(sim_cursor_hides() - hides, c.redraws ? 1 : 0);
        EXPECT_TRUE(sim_cursor_visible());
        free(line_end(line).text);
    }
}

// The initial text, a typed line that scrolls the window and the move to its
// end at Enter are written with the cursor hidden too.
TEST_F(LineEntry, NoCellIsWrittenWithTheCursorShown) {
    use_tiny_screen(10, 3);
    push_keys("abcdefghijklmnopqrstuvwxyz<home><right>XY<del><bs><tab><esc>0123456789abcde<left><left><enter>");
    console_line line = read_console_line("init", 4);
    EXPECT_EQ(take_text(line), "0123456789abcde");
    EXPECT_GT(sim_cells_written(), 40u);
    EXPECT_EQ(sim_cells_written_visible(), 0u);
    EXPECT_TRUE(sim_cursor_visible());
}

}  // namespace
