// libFuzzer target: arbitrary bytes as the launcher's piped standard input,
// through the line reader, the token reader and the decimal conversion,
// checked against a plain model written from the launcher's rules:
// - the line is the bytes up to the first CR or LF, or to the end;
// - a token: blanks, tabs, CRs and LFs before it are skipped; a blank or tab
//   is dropped while the token is empty, kept inside quotes, and ends it
//   otherwise; a comma is kept inside quotes and ends it otherwise; LF ends
//   it; CR ends it and takes a following LF with it; a quote opens a quote
//   when the token is empty and none is open (dropped), closes an open one
//   (dropped), and is kept otherwise; at 11 characters it ends at once;
// - the choice: white space (blank, tab, LF, VT, FF, CR) skipped, an optional
//   sign, decimal digits up to the first other byte, 0 without digits; a value
//   beyond the signed 32-bit range stops at its limit.
// Where every byte of the line can be typed (32 to 255) and the key queue
// holds them all, the same line is also typed through the line entry on a
// console, and must give the same line, tokens and choice.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console_output.h"
#include "key_source.h"
#include "launcher.h"
#include "sim_console.h"

namespace {

void fail(const char* what, const std::string& line) {
    std::fprintf(stderr, "piped line fuzzer: %s (line of %zu bytes)\n", what, line.size());
    std::abort();
}

// ---------------------------------------------------------------------------
// The model
// ---------------------------------------------------------------------------

std::string model_line(const std::string& input) {
    size_t end = input.find_first_of("\r\n");
    return end == std::string::npos ? input : input.substr(0, end);
}

// What a byte is to the token reader.
enum byte_kind { ordinary, blank, comma, line_feed, carriage_return, quote };

byte_kind kind_of(char c) {
    switch (c) {
    case ' ':
    case '\t':
        return blank;
    case ',':
        return comma;
    case '\n':
        return line_feed;
    case '\r':
        return carriage_return;
    case '"':
        return quote;
    default:
        return ordinary;
    }
}

// Reads one token of at most `limit` characters from `text` at `at`.
std::string model_token(const std::string& text, size_t& at, size_t limit) {
    for (; at < text.size(); at++) {
        const byte_kind k = kind_of(text[at]);
        if (k != blank && k != line_feed && k != carriage_return) break;
    }
    std::string token;
    bool in_quote = false;
    while (token.size() < limit && at < text.size()) {
        const char c = text[at++];
        const byte_kind k = kind_of(c);
        if (k == line_feed) return token;
        if (k == carriage_return) {
            if (at < text.size() && text[at] == '\n') at++;
            return token;
        }
        if (k == blank && token.empty()) continue;
        if ((k == blank || k == comma) && !in_quote) return token;
        if (k == quote && in_quote) {
            in_quote = false;
            continue;
        }
        if (k == quote && token.empty()) {
            in_quote = true;
            continue;
        }
        token += c;
    }
    return token;
}

int model_choice(const std::string& token) {
    size_t at = 0;
    while (at < token.size() && std::strchr(" \t\n\v\f\r", token[at]) != nullptr && token[at] != '\0') at++;
    bool negative = false;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) negative = token[at++] == '-';
    long long value = 0;
    for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; at++) {
        value = value * 10 + (token[at] - '0');
        if (value > 1LL << 32) value = 1LL << 32;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// ---------------------------------------------------------------------------
// The launcher
// ---------------------------------------------------------------------------

void fresh_state() {
    sim_reset();
    console_output_reset();
    // The key source registers its exit routine once per process; later
    // inputs only empty its queue (every input here ends with Enter).
    static bool first = true;
    if (first) key_source_reset();
    first = false;
    while (take_key().length != 0) {
    }
    launcher_reset();
}

// Reads the line as the launcher does and compares every token with the
// model's, then the choice from a second reading of the same line.
void check_tokens(const std::string& line, void (*provide)(const std::string&), const std::string& input) {
    provide(input);
    launcher_startup();
    input_line();
    size_t at = 0;
    for (int n = 0; n < 64; n++) {
        const std::string want = model_token(line, at, 11);
        const char* got = next_token(11);
        // A zero byte inside the token ends the returned text there.
        if (std::strcmp(got, want.c_str()) != 0) fail("a token differs from the model", line);
        if (want.empty() && at >= line.size()) break;
    }
    provide(input);
    launcher_startup();
    input_line();
    int choice_read = 12345;
    input_integer(choice_read);
    size_t first = 0;
    if (choice_read != model_choice(model_token(line, first, 11)))
        fail("the choice differs from the model", line);
}

void pipe_bytes(const std::string& input) {
    fresh_state();
    sim_redirect_output(true);
    sim_redirect_input(true, input);
}

// Each byte typed as a key carrying that character (a scan code beyond the
// key tables, as an injected character is), then Enter.
void type_bytes(const std::string& line) {
    fresh_state();
    for (char c : line) {
        INPUT_RECORD r;
        std::memset(&r, 0, sizeof r);
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = TRUE;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualScanCode = 0x60;
        r.Event.KeyEvent.uChar.AsciiChar = c;
        sim_push_input(r);
    }
    INPUT_RECORD enter;
    std::memset(&enter, 0, sizeof enter);
    enter.EventType = KEY_EVENT;
    enter.Event.KeyEvent.bKeyDown = TRUE;
    enter.Event.KeyEvent.wRepeatCount = 1;
    enter.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    enter.Event.KeyEvent.wVirtualScanCode = 0x1C;
    enter.Event.KeyEvent.uChar.AsciiChar = 13;
    sim_push_input(enter);
}

bool typeable(const std::string& line) {
    if (line.size() >= static_cast<size_t>(key_queue_slots - 1)) return false;
    for (char c : line)
        if (static_cast<unsigned char>(c) < 32) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string line = model_line(input);
    check_tokens(line, pipe_bytes, input);
    if (typeable(line)) check_tokens(line, type_bytes, line);
    return 0;
}
