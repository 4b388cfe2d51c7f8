// The line as the keys make it, for the tests that drive the line entry key
// by key: the text and the insertion index, Up and Down by the buffer's
// width at the time of the key.
#ifndef BRINDLEX_TESTS_LINE_MODEL_H
#define BRINDLEX_TESTS_LINE_MODEL_H

#include <string>

#include "key_source.h"
#include "line_entry.h"

struct line_model {
    std::string text;
    int pos = 0;
};

inline void apply(line_model& m, int code, int width) {
    const int len = static_cast<int>(m.text.size());
    switch (code) {
    case key_code_backspace:
        if (m.pos > 0) m.text.erase(static_cast<size_t>(--m.pos), 1);
        break;
    case key_code_tab:
        m.text.insert(static_cast<size_t>(m.pos), static_cast<size_t>(8 - m.pos % 8), ' ');
        m.pos += 8 - m.pos % 8;
        break;
    case key_code_escape:
        m.text.clear();
        m.pos = 0;
        break;
    case key_code_home:
        m.pos = 0;
        break;
    case key_code_up:
        if (m.pos >= width) m.pos -= width;
        break;
    case key_code_left:
        if (m.pos > 0) m.pos--;
        break;
    case key_code_right:
        if (m.pos < len) m.pos++;
        break;
    case key_code_end:
        m.pos = len;
        break;
    case key_code_down:
        if (m.pos + width <= len) m.pos += width;
        break;
    case key_code_delete:
        if (m.pos < len) m.text.erase(static_cast<size_t>(m.pos), 1);
        break;
    default:
        if (code >= 32 && code <= 255)
            m.text.insert(static_cast<size_t>(m.pos++), 1, static_cast<char>(code));
        break;
    }
}

// A key string's code: one byte, its value; 255 and a second byte e,
// e * 256 + 255.
inline int code_of(const key_string& key) {
    if (key.length == 1) return key.bytes[0];
    if (key.length == 2) return key.bytes[1] * 256 + 255;
    return 0;
}

#endif
