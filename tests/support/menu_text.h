// What the launcher prints before the entry, as the tests expect it: the bytes
// on a redirected standard output, and the window rows on a console (trailing
// blanks trimmed, so the line of one blank is empty).
#ifndef BRINDLEX_TESTS_MENU_TEXT_H
#define BRINDLEX_TESTS_MENU_TEXT_H

#include <string>
#include <vector>

const std::vector<std::string> banner_rows = {
    "----------------------",
    " Brindlex Launcher...",
    "----------------------",
    "By [Quarbelnook] AKA Idro Banfrell",
    "https://www.brindlex.example/",
    "",
    "1. For 800x600 Windowed",
    "2. For 1280x1024 Windowed",
    "3. For Fullscreen at current desktop resolution",
    "4. To visit my site :)",
    "Any other key to exit",
};

const std::string banner =
    "----------------------\r\n"
    " Brindlex Launcher...\r\n"
    "----------------------\r\n"
    "By [Quarbelnook] AKA Idro Banfrell\r\n"
    "https://www.brindlex.example/\r\n"
    " \r\n"
    "1. For 800x600 Windowed\r\n"
    "2. For 1280x1024 Windowed\r\n"
    "3. For Fullscreen at current desktop resolution\r\n"
    "4. To visit my site :)\r\n"
    "Any other key to exit\r\n";

#endif
