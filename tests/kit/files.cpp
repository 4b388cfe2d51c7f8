// Files of the kit's run and the report's zip. The zip is written here rather
// than by a tool of the system: cmd has none, tar.exe and PowerShell's
// Compress-Archive are not on every Windows 10, and neither is under Wine.
// Its members are stored as they are (no compression), which every unzip
// reads.
#include "kit.h"

#include <algorithm>

bool read_whole(const std::string& path, std::string& bytes)
{
    // Opened in binary mode, so CRLF pairs come back byte for byte. The result is true once the
    // file opens, and bytes holds whatever fread delivered.
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bytes.clear();
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, got);
    fclose(f);
    return true;
}

bool write_whole(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, so data that fails to flush on close also gives false.
    return fclose(f) == 0 && ok;
}

bool append_line(const std::string& path, const std::string& line)
{
    // Opening and closing for each line puts it on disk at once, so run_in_console, which polls
    // the status file from another process, sees whole lines.
    FILE* f = fopen(path.c_str(), "ab");
    if (!f)
        return false;
    fprintf(f, "%s\r\n", line.c_str());
    return fclose(f) == 0;
}

bool copy_whole(const std::string& from, const std::string& to)
{
    // FALSE lets the copy overwrite an existing target.
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool file_exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool make_folders(const std::string& path)
{
    // An empty path, or a path that already exists as a file or folder, counts as made.
    if (path.empty() || file_exists(path))
        return true;
    size_t slash = path.find_last_of('\\');
    // The slash > 2 test stops the recursion at a drive root. In "C:\x" the slash is at index 2,
    // so no attempt is made to create "C:".
    if (slash != std::string::npos && slash > 2 && !make_folders(path.substr(0, slash)))
        return false;
    // ERROR_ALREADY_EXISTS is accepted in case the folder appeared between the check and the
    // create.
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Deletes depth-first and ignores each failure. A file that cannot be deleted stays, and the
// folders above it stay with it.
void remove_tree(const std::string& path)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

void list_files(const std::string& folder, const std::string& prefix, std::vector<std::string>& out)
{
    std::vector<std::string> files, folders;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = entry.cFileName;
        if (name == "." || name == "..")
            continue;
        (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? folders : files).push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    // Names sort by byte value, so "B" comes before "a". Files come before subfolders at each
    // level, for example "a.txt", then "cases/x.txt".
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : files)
        out.push_back(prefix + name);
    for (const std::string& name : folders)
        list_files(folder + "\\" + name, prefix + name + "/", out);
}

// ---------------------------------------------------------------- the zip

static unsigned long crc32_of(const std::string& bytes)
{
    static unsigned long table[256];
    // The table is filled on the first call. Its entry 1 is nonzero once built, so it is filled
    // only once.
    if (!table[1]) {
        for (unsigned long n = 0; n < 256; n++) {
            unsigned long c = n;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320ul ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    // Starting from all ones and inverting at the end gives the CRC-32 that zip headers hold.
    unsigned long crc = 0xFFFFFFFFul;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFul;
}

static void put(std::string& out, unsigned long value, int bytes)
{
    // Writes little-endian, as zip requires: put(out, 0x1234, 2) appends 0x34 then 0x12.
    for (int i = 0; i < bytes; i++)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool write_zip(const std::string& zip_path, const std::string& folder,
               const std::vector<std::string>& names, std::string& why)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    // DOS time holds the hour in bits 11-15, the minute in bits 5-10 and the second halved in bits
    // 0-4, so 14:30:59 is stored as 14:30:58. The date holds the year from 1980 in bits 9-15, then
    // the month and the day.
    unsigned long dos_time = now.wHour << 11 | now.wMinute << 5 | now.wSecond / 2;
    unsigned long dos_date = (now.wYear - 1980) << 9 | now.wMonth << 5 | now.wDay;
    std::string body, directory;
    for (const std::string& name : names) {
        std::string path = folder + "\\" + name, bytes;
        std::replace(path.begin(), path.end(), '/', '\\');
        if (!read_whole(path, bytes)) {
            why = "cannot read " + path;
            return false;
        }
        // offset is where this member's local header starts, because body is written at the start
        // of the zip.
        unsigned long crc = crc32_of(bytes), offset = static_cast<unsigned long>(body.size());
        std::string common;  // from "version needed" to the name's length
        put(common, 10, 2);  // version 1.0: stored
        put(common, 0, 2);   // flags
        put(common, 0, 2);   // stored
        put(common, dos_time, 2);
        put(common, dos_date, 2);
        put(common, crc, 4);
        // The compressed and uncompressed sizes are equal because members are stored as they are.
        put(common, static_cast<unsigned long>(bytes.size()), 4);
        put(common, static_cast<unsigned long>(bytes.size()), 4);
        put(common, static_cast<unsigned long>(name.size()), 2);
        put(body, 0x04034b50ul, 4);
        body += common;
        put(body, 0, 2);  // no extra field
        body += name + bytes;
        put(directory, 0x02014b50ul, 4);
        put(directory, 20, 2);  // made by: MS-DOS, 2.0
        directory += common;
        put(directory, 0, 2);     // extra field
        put(directory, 0, 2);     // comment
        put(directory, 0, 2);     // disk
        put(directory, 0, 2);     // internal attributes
        put(directory, 0x20, 4);  // archive
        // The central directory entry points back to its local header through this offset.
        put(directory, offset, 4);
        directory += name;
    }
    std::string end;
    // The end record: disk numbers 0, the entry count twice (this disk and in total), the
    // directory's size, its offset (equal to body's size, since the directory follows body) and a
    // zero-length comment.
    put(end, 0x06054b50ul, 4);
    put(end, 0, 2);
    put(end, 0, 2);
    put(end, static_cast<unsigned long>(names.size()), 2);
    put(end, static_cast<unsigned long>(names.size()), 2);
    put(end, static_cast<unsigned long>(directory.size()), 4);
    put(end, static_cast<unsigned long>(body.size()), 4);
    put(end, 0, 2);
    // The whole zip is built in memory and written in one call. On failure, why names the path.
    if (!write_whole(zip_path, body + directory + end)) {
        why = "cannot write " + zip_path;
        return false;
    }
    return true;
}
