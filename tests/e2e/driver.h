// e2e_driver's parts and what each offers to the others. The commands of a
// case script, and the interpreter that runs them, are in driver.cpp.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

// ---------------------------------------------------------------- results.cpp

extern FILE* result;     // the result file
extern int failures;     // failed commands so far
extern int script_line;  // the script's line being run (from 1), 0 after the script
// One line for a command: "ok <command>", or "FAIL line <n>: <command> : <why>".
void report(bool ok, const std::string& command, const std::string& why);

// ---------------------------------------------------------------- screen.cpp

extern HANDLE con_in;   // CONIN$, inheritable, handed to the target as stdin
extern HANDLE con_out;  // CONOUT$, inheritable, the target's stdout and stderr

// The console as one read of its screen-buffer information gives it.
struct window_view {
    int width, height;           // buffer columns, window rows
    int buffer_height;           // buffer rows
    int top;                     // buffer row of window row 1
    int window_width;            // window columns (less than width once the window is narrower)
    int cursor_col, cursor_row;  // 1-based, row relative to the window
    int cursor_y;                // buffer row of the cursor
    bool ok;
};

window_view read_view();
int buffer_row_of(const window_view& v, const std::string& word);
std::string read_buffer_row(const window_view& v, int y);
std::string read_row(const window_view& v, int row);
std::string row_text(const std::string& row);
void dump_screen();
bool window_has_text(const std::string& text);
void clear_screen();
bool view_shows(const window_view& v, const std::string& text);
int wait_row_below(int from, const std::string& text, int ms);
bool wait_until(int ms, bool (*test)(void*), void* arg);

// ---------------------------------------------------------------- input_records.cpp

void write_records(const std::vector<INPUT_RECORD>& records);
void type_char(std::vector<INPUT_RECORD>& out, char c);
bool modified_key(std::vector<INPUT_RECORD>& out, const std::string& notation);
bool parse_keys(const std::string& text, std::vector<INPUT_RECORD>& out);
void focus_events();
void mouse_events();

// ---------------------------------------------------------------- host_side.cpp

extern bool host_side;                  // the windowed tier: the runner makes real input
extern std::string host_folder;         // the result file's folder, ending with a backslash
bool start_key_hook(std::string& why);  // counts the key events that reach Wine
// Asks the runner for an action; a key action returns once its key events have reached Wine.
bool host_action(const std::string& action, std::string& why);
bool host_picture(const std::string& name, std::string& why);
bool resize_window(int dx, int dy, std::string& why);
bool close_window(std::string& why);

// ---------------------------------------------------------------- picture.cpp

extern std::string picture_folder;  // --pictures: pictures taken here, into this folder
extern std::string picture_title;   // the title of the window to take
bool local_picture(const std::string& name, std::string& why);

// ---------------------------------------------------------------- target.cpp

extern PROCESS_INFORMATION target;       // hProcess is 0 while no target was started
extern LARGE_INTEGER target_created_at;  // performance counter just before CreateProcessA
HANDLE open_inheritable(const char* path, DWORD access, DWORD creation);
bool start_target(const std::string& exe, const std::string& cwd, const std::string& stdout_file,
                  const std::string& stdin_spec, std::string& why);
void end_target();
bool exit_code_matches(DWORD code, const std::string& want);

// ---------------------------------------------------------------- files.cpp

bool read_file(const std::string& path, std::string& bytes);
bool file_has_line(const std::string& path, const std::string& text);
std::string unescape(const std::string& text);
std::string printable(const std::string& bytes);

// ---------------------------------------------------------------- trials.cpp

bool echo_latency(int n, const std::string& file, std::string& why);
bool time_to_text(int n, const std::string& exe, const std::string& file, const std::string& text,
                  std::string& why);
bool ctrl_c_trials(int n, const std::string& exe, const std::string& cwd, const std::string& file,
                   std::string& why);
