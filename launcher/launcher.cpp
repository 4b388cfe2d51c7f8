// The launcher: start-up, the banner and menu, one typed line, its conversion
// into a menu number, one dispatch, and the end of the process with status 0.
//
// Platform calls: GetStdHandle (through take_std_handles), GetConsoleMode and
// SetConsoleMode at start-up; ReadFile for a standard input that is not a
// console; GetShortPathNameA, _spawnl (no wait), system and exit for the ways
// out of the process. Everything the launcher prints goes through
// console_write.
#include "launcher.h"

#include <stdint.h>
#include <string.h>

#include "console_output.h"
#include "line_entry.h"
#include "site_url.h"
#include "std_handles.h"

// The author's web site: banner line 5, and the address that choice 4 opens.
// A build setting; the build accepts only characters that the command
// interpreter takes literally, and at most 79 of them (one banner line).
const char author_site[] = BRINDLEX_SITE_URL;

int choice = 0;  // written once by the conversion, read by the dispatch

namespace {

// Whether standard input is a console (its mode could be read at start-up).
// When it is not, the line is read from the redirected input instead.
bool input_is_console = false;

// The input text: the line delivered by input_line (malloc'ed, owned here)
// and the read position of next_token within it.
char* input_text = nullptr;
int input_length = 0;
int input_position = 0;

// The longest token the reader returns, and its buffer with the zero byte.
constexpr int token_limit = 11;
char token[token_limit + 1];

// The path handed to _spawnl: the name itself or its short form.
char path[MAX_PATH];

const char* const menu_lines[] = {
    "----------------------",
    " Brindlex Launcher...",
    "----------------------",
    "By [Quarbelnook] AKA Idro Banfrell",
    author_site,
    " ",
    "1. For 800x600 Windowed",
    "2. For 1280x1024 Windowed",
    "3. For Fullscreen at current desktop resolution",
    "4. To visit my site :)",
    "Any other key to exit",
};

// Menu numbers 1 to 3 and the game each one starts (no directory: the
// current directory is searched).
const char* const game_files[] = {"BrindlexWS.exe", "BrindlexWL.exe", "BrindlexFS.exe"};
constexpr int site_choice = 4;

const char shell_start[] = "START ";

bool is_conversion_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decimal conversion by atoi's rules (leading white space, an optional sign,
// digits up to the first non-digit, 0 without digits), except that a value
// outside the signed 32-bit range stops at INT32_MIN or INT32_MAX. atoi's own
// result there is undefined and in practice wraps, which would turn
// "4294967297" into menu entry 1.
int decimal_value(const char* text) {
    while (is_conversion_space(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // The magnitude never grows past INT32_MAX + 1, the largest one that fits.
    const int64_t most = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    while (*text >= '0' && *text <= '9') {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude > most) {
            magnitude = most;
        }
        ++text;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// One line from a standard input that is not a console: the bytes up to the
// first CR or LF, or to the end of the input, taken as they are and not
// echoed. The key source would never see a key there and the line entry
// would wait for ever. A failed read counts as the end of the input. Bytes
// are read one at a time so that nothing after the line is consumed.
console_line read_redirected_line() {
    console_line line = {nullptr, 0};
    int capacity = 64;
    line.text = static_cast<char*>(malloc(static_cast<size_t>(capacity)));
    if (line.text == nullptr) {
        return line;
    }
    for (;;) {
        char byte = 0;
        DWORD got = 0;
        if (!ReadFile(std_input_handle(), &byte, 1, &got, nullptr) || got == 0) {
            break;
        }
        if (byte == '\r' || byte == '\n') {
            break;
        }
        if (line.length + 1 >= capacity) {
            if (capacity > INT32_MAX / 2) {
                break;
            }
            char* grown = static_cast<char*>(realloc(line.text, static_cast<size_t>(capacity) * 2));
            if (grown == nullptr) {
                break;  // out of memory: the line is what was read so far
            }
            line.text = grown;
            capacity *= 2;
        }
        line.text[line.length++] = byte;
    }
    line.text[line.length] = '\0';
    return line;
}

}  // namespace

void launcher_startup() {
    // The standard handles are taken here for the whole run; console output
    // and the key source use them from now on.
    take_std_handles();
    // Processed input makes Ctrl+C (on Windows Ctrl+Break in any mode) a
    // notification that ends the process, not a key. Left so at exit.
    const HANDLE input = std_input_handle();
    DWORD mode = 0;
    input_is_console = GetConsoleMode(input, &mode) != FALSE;
    if (input_is_console) {
        SetConsoleMode(input, mode | ENABLE_PROCESSED_INPUT);
    }
}

void print_line(const char* text) {
    const size_t length = text == nullptr ? 0 : strlen(text);
    if (length > 0) {
        console_write(text, static_cast<int>(length), 0);
    }
    console_write("\r\n", 2, 0);
}

void input_line() {
    input_position = 0;
    console_write("", 0, console_flush);
    const console_line line = input_is_console ? read_console_line("", 0) : read_redirected_line();
    console_write("\r\n", 2, 0);
    free(input_text);
    input_text = line.text;
    input_length = line.text == nullptr ? 0 : line.length;
}

// The next token of the input text. Before it, blanks, tabs, CRs and LFs are
// skipped. A comma, LF or CR ends it, and so do a blank or tab outside quotes
// once it holds something (CR takes a following LF with it). A quote at its
// start opens a quote and is dropped; a quote while one is open closes it and
// is dropped; any other quote is kept. Blanks and tabs are dropped while the
// token is still empty. It ends as soon as it holds `limit` characters,
// without reading further.
const char* next_token(int limit) {
    if (limit > token_limit) {
        limit = token_limit;
    }
    while (input_position < input_length) {
        const char c = input_text[input_position];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            break;
        }
        ++input_position;
    }
    int count = 0;
    bool quote_open = false;
    while (count < limit && input_position < input_length) {
        const char c = input_text[input_position++];
        if (c == ' ' || c == '\t') {
            if (count == 0) {
                continue;
            }
            if (!quote_open) {
                break;
            }
        } else if (c == ',') {
            if (!quote_open) {
                break;
            }
        } else if (c == '\n') {
            break;
        } else if (c == '\r') {
            if (input_position < input_length && input_text[input_position] == '\n') {
                ++input_position;
            }
            break;
        } else if (c == '"') {
            if (quote_open) {
                quote_open = false;
                continue;
            }
            if (count == 0) {
                quote_open = true;
                continue;
            }
        }
        token[count++] = c;
    }
    token[count] = '\0';
    return token;
}

void input_integer(int& value) { value = decimal_value(next_token(token_limit)); }

int run_program(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    // The path must fit the buffer whole; a cut-off path could start some
    // other program, so a name that does not fit starts nothing.
    const size_t length = strlen(name);
    if (length >= MAX_PATH) {
        return -1;
    }
    if (memchr(name, ' ', length) != nullptr) {
        // GetShortPathNameA gives 0 when the file cannot be found, and the
        // size it would need when the buffer is too small.
        const DWORD got = GetShortPathNameA(name, path, MAX_PATH);
        if (got == 0 || got >= MAX_PATH) {
            return -1;
        }
    } else {
        memcpy(path, name, length + 1);
    }
    // Leave the cursor at the start of a fresh row before the game takes over.
    if (line_break_pending()) {
        console_write("", 0, console_flush);
    }
    if (_spawnl(_P_NOWAIT, path, path, "", static_cast<const char*>(nullptr)) == -1) {
        return -1;
    }
    end_program(0);
}

int shell_command(const char* command) {
    if (command == nullptr || command[0] == '\0') {
        return -1;
    }
    return system(command);
}

void end_program(int status) { exit(status); }

void launcher_run() {
    launcher_startup();
    for (const char* line : menu_lines) {
        print_line(line);
    }
    input_line();
    input_integer(choice);
    if (choice >= 1 && choice <= 3) {
        run_program(game_files[choice - 1]);
    } else if (choice == site_choice) {
        char command[sizeof shell_start - 1 + sizeof author_site];
        memcpy(command, shell_start, sizeof shell_start - 1);
        memcpy(command + sizeof shell_start - 1, author_site, sizeof author_site);
        shell_command(command);
    }
    end_program(0);
}

void launcher_reset() {
    choice = 0;
    std_handles_reset();
    input_is_console = false;
    free(input_text);
    input_text = nullptr;
    input_length = 0;
    input_position = 0;
    token[0] = '\0';
    path[0] = '\0';
}
