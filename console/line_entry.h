// Console line entry: reads one line from the key source with echo and in-place
// editing, until Enter or line feed.
#ifndef BRINDLEX_CONSOLE_LINE_ENTRY_H
#define BRINDLEX_CONSOLE_LINE_ENTRY_H

struct console_line {
    char* text;  // malloc'ed, zero-terminated; the caller frees it
    int length;
};

console_line read_console_line(const char* initial, int length);

#endif
