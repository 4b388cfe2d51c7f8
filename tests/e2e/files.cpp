// Files: reading, searching and writing the files a case checks, and the
// escapes of byte strings in scripts.
#include "driver.h"

bool read_file(const std::string& path, std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char chunk[4096];
    size_t n;
    // The string is cleared only after the open succeeds, so a failed open leaves the caller's
    // bytes untouched; a read error simply ends the loop and still returns true.
    bytes.clear();
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    fclose(f);
    return true;
}

bool file_has_line(const std::string& path, const std::string& text)
{
    std::string bytes;
    if (!read_file(path, bytes))
        return false;
    size_t start = 0;
    // Lines end at '\n' only, so a '\r' stays in its line; a final newline adds no empty line, and
    // an empty file matches nothing, even an empty text.
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        if (bytes.substr(start, end - start).find(text) != std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // A backslash at the very end is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < text.size()) {
            out += (char)strtol(text.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        } else
            out += c;
    }
    return out;
}

std::string printable(const std::string& bytes)
{
    std::string out;
    char hex[8];
    // Taken as unsigned so bytes above 127 land in the \x branch; unescape reverses every form
    // written here.
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 32 || c > 126) {
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += (char)c;
    }
    return out;
}
