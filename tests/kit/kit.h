// check_runner's parts and what each offers to the others: the run of the
// check kit (runner.cpp), the facts of the machine and of a console
// (facts.cpp), files and the report's zip (files.cpp).
#pragma once

#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

// ---------------------------------------------------------------- facts.cpp

// Wine's version ("8.0"), or "" on Windows.
std::string wine_version();
// Windows' version, build and edition, one "name: value" line each, read
// with RtlGetVersion and from the registry (read only).
std::string windows_facts();
// The build number alone (19045, 22631), 0 when unknown.
DWORD windows_build();
// The console this process is attached to: its window's class, buffer and
// window sizes, the largest window, code pages, modes, font, processes, and
// the program that hosts it (found from this process's parent), one "name:
// value" line each; or, not all, the sizes and the cursor alone.
std::string console_facts(bool all);
// The full path of a process's program, "" when it cannot be read.
std::string process_image(DWORD pid);
// The process that started the given one, 0 when unknown.
DWORD parent_process(DWORD pid);
// A program file's version from its version resource ("10.0.22621.4541"),
// "" when it has none.
std::string file_version(const std::string& path);
// The version in a Windows Terminal package's folder name
// (...\Microsoft.WindowsTerminal_1.24.11911.0_x64__8wekyb3d8bbwe\...), "" when
// the path holds none.
std::string terminal_version_of(const std::string& image);
// The program that opens https addresses, as the registry names it (read
// only); "" when none is registered.
std::string browser_command();

// ---------------------------------------------------------------- files.cpp

bool read_whole(const std::string& path, std::string& bytes);
bool write_whole(const std::string& path, const std::string& bytes);
bool append_line(const std::string& path, const std::string& line);
bool copy_whole(const std::string& from, const std::string& to);
bool file_exists(const std::string& path);
// Makes the folder and those above it.
bool make_folders(const std::string& path);
// Removes a folder and everything in it; files that are in use stay.
void remove_tree(const std::string& path);
// The files under a folder, as paths relative to it with "/" between the
// names, in the order of a depth-first walk with names sorted.
void list_files(const std::string& folder, const std::string& prefix,
                std::vector<std::string>& out);
// Writes a zip holding the files (relative names under folder), each stored
// as it is, so that the transcripts stay text; dated now.
bool write_zip(const std::string& zip_path, const std::string& folder,
               const std::vector<std::string>& names, std::string& why);
