// e2e_driver: runs one end-to-end case against a program in the console that
// this driver itself runs in (Wine's console inside a tmux pane, Wine's
// windowed console, or a real Windows console).
//
//   e2e_driver.exe <script file> <result file> [--host | --pictures <folder> <title>]
//
// With --host (the windowed tier) the keyboard, the mouse and pictures of
// the window come from the Linux side, asked for through request files (see
// "the host side" below); a picture of the window is taken at the first
// failure and at the end. With --pictures (the check kit on Windows) the
// driver takes those two pictures itself, of the window with that title
// (picture.cpp), into the folder (named "failure.bmp" and "final.bmp");
// every other host action fails.
//
// The script is a list of commands, one per line; blank lines and lines
// starting with '#' are skipped. A command's last argument may be "the rest
// of the line" (marked ... below): it starts after exactly one blank, so
// leading blanks of the text count. Other arguments are words separated by
// blanks; a word may be written in double quotes to hold blanks.
//
//   start <exe> <cwd> [stdout=<file>|stdout=closed|stdout=none]
//         [stdin=<file>|stdin=pipe|stdin=pipe:...|stdin=none]
//                              start the target in this console; stdin=pipe
//                              is a pipe that stays open and empty, pipe:...
//                              one that holds the bytes (escapes as in
//                              expect_bytes) and is then closed;
//                              stdout=closed is a pipe whose reading end is
//                              already closed, so every write fails; none
//                              hands the target no handle at all (NULL)
//   keys ...                   type keys, notation in parse_keys below
//   focus                      a focus-gained and a focus-lost event
//   mouse                      a mouse move and a left button click
//   ctrl_c                     Ctrl+C typed as key records
//   print_lines <n>            write n numbered lines to the console ourselves
//   sleep <ms>
//   wait_text <ms> ...         until the text is somewhere in the window
//   expect_row <row> ...       the row equals the text, trailing blanks
//                              ignored; a row is a window row (1-based), or
//                              b<n>, buffer row n (1-based)
//   wait_row <ms> <row> ...    until the row equals the text
//   expect_cursor <col> <row>  cursor cell, 1-based column, row as above
//   wait_cursor <ms> <col> <row>  until the cursor is on that cell
//   expect_window <cols> <rows> [<top>]  the window's size in cells, and
//                              the buffer row (1-based) of its top row
//   wait_window <ms> <cols> <rows> [<top>]  until the window is so
//   host ...                   ask the host side for an action: key <keys>,
//                              type <text>, click <x> <y>, drag <x> <y> <x2>
//                              <y2>, wheel <notches>, sleep <ms> (see
//                              scripts/e2e/window.sh)
//   picture <name>             a picture of the console window (host side)
//   close_window               click the window's close button (host side);
//                              the driver ends with the console
//   resize_window <dx> <dy>    drag the window's sizing corner by pixels
//   ctrl_c_trials <n> <exe> <cwd> <file>  start the target n times and end
//                              each with Ctrl+C typed on the keyboard; counts
//                              to the file
//   break_event                GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT);
//                              writes whether the console took it
//   title ...                  the console window's title
//   expect_cursor_visible <0|1>
//   capture_row <row>          remember the row's text as $ROW for later texts
//   save_row <row> <file>      write the row's text to a file
//   wait_exit <ms> <codes>     the target ends within ms with one of the exit
//                              codes, written a|b|c, hex with 0x, else
//                              decimal; "any" takes every code
//   expect_running <ms>        the target is still running after ms
//   expect_running_or_exit <ms> <code>  still running after ms, or ended
//                              with that code
//   kill                       terminate the target
//   wait_file <ms> <file> ...  until the file has a line containing the text
//   expect_file <file> ...     the file has a line containing the text now
//   expect_no_line <file> ...  the file has no line containing the text
//   expect_no_file <file>
//   expect_bytes <file> ...    the file holds exactly these bytes; the text
//                              takes \r \n \t \\ and \xHH escapes
//   write_file <file> ...      write the bytes (escapes as in expect_bytes)
//   append_file <file> <n> ... append the bytes n times
//   delete_file <file>
//   screen                     dump the window and cursor to the result file
//   echo_latency <n> <file>    type n characters one by one, timing each from
//                              its records to its echo; median and largest ms
//                              to the file
//   time_to_text <n> <exe> <file> ...  n times: clear the screen, start exe
//                              in the current folder on this console, time
//                              from just before its CreateProcess until the
//                              text is in the window, terminate it; median
//                              and largest ms appended to the file as a line
//
// The result file gets one line per command ("ok <command>", or "FAIL line
// <n>: <command> : <why>", n counting the script's lines from 1), a screen
// dump after each failure, and a last line "done failures=N". The
// exit status is the number of failures.
//
// The driver never reads console input itself: every record it writes with
// WriteConsoleInputA is left for the target. Ctrl+C reaches every process of
// the console, so the driver ignores it with its own control handler.
#include "driver.h"

#include <algorithm>

static std::string captured_row;  // $ROW

// How long an expectation about the console (expect_row, expect_cursor,
// expect_window, expect_cursor_visible) gives it to hold. The target draws
// asynchronously: a redraw writes the row first and places the cursor after
// it, and a scroll moves the window last, so a check made the moment another
// part of the screen is right can see the state in between. An expectation
// therefore waits until it holds; it fails only when the screen stays
// otherwise for this long, and its message shows the last state it read.
// Checks that something does NOT happen are made after a later key's effect
// has shown (the keys are handled in order), never after a guessed pause.
static const int settle_ms = 5000;

// ---------------------------------------------------------------- script

// Splits off the next word (or quoted word) of a line.
static std::string next_word(const std::string& line, size_t& at)
{
    while (at < line.size() && line[at] == ' ')
        at++;
    std::string word;
    if (at < line.size() && line[at] == '"') {
        size_t close = line.find('"', at + 1);
        if (close == std::string::npos)
            close = line.size();
        word = line.substr(at + 1, close - at - 1);
        at = close + 1;
        return word;
    }
    while (at < line.size() && line[at] != ' ')
        word += line[at++];
    return word;
}

// The rest of the line after one separating blank, with $ROW replaced.
static std::string rest_of_line(const std::string& line, size_t at)
{
    std::string rest = at + 1 <= line.size() ? line.substr(std::min(at + 1, line.size())) : "";
    size_t var;
    while ((var = rest.find("$ROW")) != std::string::npos)
        rest.replace(var, 4, captured_row);
    return rest;
}

static void run_command(const std::string& line)
{
    size_t at = 0;
    std::string cmd = next_word(line, at);
    std::string why;
    bool ok = true;

    if (cmd == "start") {
        std::string exe = next_word(line, at), cwd = next_word(line, at);
        std::string stdout_file, stdin_spec, option;
        while (!(option = next_word(line, at)).empty()) {
            if (option.compare(0, 7, "stdout=") == 0)
                stdout_file = option.substr(7);
            else if (option.compare(0, 6, "stdin=") == 0)
                stdin_spec = option.substr(6);
        }
        ok = start_target(exe, cwd, stdout_file, stdin_spec, why);
    } else if (cmd == "keys") {
        std::vector<INPUT_RECORD> records;
        ok = parse_keys(rest_of_line(line, at), records);
        if (ok)
            write_records(records);
        else
            why = "bad key notation";
    } else if (cmd == "focus") {
        focus_events();
    } else if (cmd == "mouse") {
        mouse_events();
    } else if (cmd == "ctrl_c") {
        std::vector<INPUT_RECORD> records;
        modified_key(records, "ctrl+c");
        write_records(records);
    } else if (cmd == "host") {
        ok = host_action(rest_of_line(line, at), why);
    } else if (cmd == "picture") {
        ok = host_picture(next_word(line, at), why);
    } else if (cmd == "close_window") {
        if (close_window(why))
            return;  // its line is written; the console is closing
        ok = false;
    } else if (cmd == "resize_window") {
        int dx = atoi(next_word(line, at).c_str()), dy = atoi(next_word(line, at).c_str());
        ok = resize_window(dx, dy, why);
    } else if (cmd == "ctrl_c_trials") {
        int n = atoi(next_word(line, at).c_str());
        std::string exe = next_word(line, at), cwd = next_word(line, at),
                    file = next_word(line, at);
        ok = ctrl_c_trials(n, exe, cwd, file, why);
    } else if (cmd == "break_event") {
        BOOL sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
        fprintf(result, "  GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0): %s, error %lu\n",
                sent ? "sent" : "refused", sent ? 0ul : (unsigned long)GetLastError());
    } else if (cmd == "title") {
        SetConsoleTitleA(rest_of_line(line, at).c_str());
    } else if (cmd == "expect_window" || cmd == "wait_window") {
        int ms = cmd == "wait_window" ? atoi(next_word(line, at).c_str()) : settle_ms;
        static int cols, rows, top;
        static window_view v;
        cols = atoi(next_word(line, at).c_str()), rows = atoi(next_word(line, at).c_str());
        top = atoi(next_word(line, at).c_str());  // 0: any
        ok = wait_until(
            ms,
            [](void*) {
                v = read_view();
                return v.ok && v.window_width == cols && v.height == rows &&
                       (top == 0 || v.top + 1 == top);
            },
            nullptr);
        if (!ok)
            why = "window " + std::to_string(v.window_width) + " x " + std::to_string(v.height) +
                  ", top row " + std::to_string(v.top + 1) + " for " + std::to_string(ms) + " ms";
    } else if (cmd == "print_lines") {
        int n = atoi(next_word(line, at).c_str());
        for (int i = 1; i <= n; i++) {
            char text[32];
            int len = snprintf(text, sizeof text, "filler line %02d\r\n", i);
            DWORD written;
            WriteConsoleA(con_out, text, len, &written, nullptr);
        }
    } else if (cmd == "sleep") {
        Sleep(atoi(next_word(line, at).c_str()));
    } else if (cmd == "echo_latency") {
        int n = atoi(next_word(line, at).c_str());
        std::string file = next_word(line, at);
        ok = echo_latency(n, file, why);
    } else if (cmd == "time_to_text") {
        int n = atoi(next_word(line, at).c_str());
        std::string exe = next_word(line, at), file = next_word(line, at);
        ok = time_to_text(n, exe, file, rest_of_line(line, at), why);
    } else if (cmd == "wait_text") {
        int ms = atoi(next_word(line, at).c_str());
        static std::string text;
        text = rest_of_line(line, at);
        ok = wait_until(
            ms, [](void*) { return window_has_text(text); }, nullptr);
        if (!ok)
            why = "not on screen within " + std::to_string(ms) + " ms";
    } else if (cmd == "expect_row" || cmd == "wait_row") {
        int ms = cmd == "wait_row" ? atoi(next_word(line, at).c_str()) : settle_ms;
        static std::string row, want, seen;
        row = next_word(line, at);
        want = rest_of_line(line, at);
        while (!want.empty() && want.back() == ' ')
            want.pop_back();
        ok = wait_until(
            ms, [](void*) { return (seen = row_text(row)) == want; }, nullptr);
        if (!ok)
            why = "row " + row + " was [" + seen + "] for " + std::to_string(ms) + " ms";
    } else if (cmd == "expect_cursor" || cmd == "wait_cursor") {
        int ms = cmd == "wait_cursor" ? atoi(next_word(line, at).c_str()) : settle_ms;
        static int col;
        static std::string row;
        static window_view v;
        col = atoi(next_word(line, at).c_str());
        row = next_word(line, at);
        ok = wait_until(
            ms,
            [](void*) {
                v = read_view();
                return v.ok && v.cursor_col == col && v.cursor_y == buffer_row_of(v, row);
            },
            nullptr);
        if (!ok)
            why = "cursor at " + std::to_string(v.cursor_col) + " " + std::to_string(v.cursor_row) +
                  " (buffer row " + std::to_string(v.cursor_y + 1) + ") for " + std::to_string(ms) +
                  " ms";
    } else if (cmd == "expect_cursor_visible") {
        static int want;
        want = atoi(next_word(line, at).c_str());
        ok = wait_until(
            settle_ms,
            [](void*) {
                CONSOLE_CURSOR_INFO info;
                return GetConsoleCursorInfo(con_out, &info) && (info.bVisible != 0) == (want != 0);
            },
            nullptr);
        if (!ok)
            why = std::string("cursor ") + (want ? "hidden" : "visible") + " for " +
                  std::to_string(settle_ms) + " ms";
    } else if (cmd == "capture_row") {
        captured_row = read_row(read_view(), atoi(next_word(line, at).c_str()));
        ok = !captured_row.empty();
        if (!ok)
            why = "row is empty";
    } else if (cmd == "save_row") {
        int row = atoi(next_word(line, at).c_str());
        std::string path = next_word(line, at), text = read_row(read_view(), row);
        FILE* f = fopen(path.c_str(), "wb");
        ok = f && fputs(text.c_str(), f) >= 0;
        if (f)
            fclose(f);
        if (!ok)
            why = "cannot write " + path;
    } else if (cmd == "wait_exit") {
        int ms = atoi(next_word(line, at).c_str());
        std::string want = next_word(line, at);
        DWORD code = 0;
        if (!target.hProcess) {
            ok = false, why = "no target";
        } else if (WaitForSingleObject(target.hProcess, ms) != WAIT_OBJECT_0) {
            ok = false, why = "still running after " + std::to_string(ms) + " ms";
        } else {
            GetExitCodeProcess(target.hProcess, &code);
            ok = exit_code_matches(code, want);
            char text[64];
            snprintf(text, sizeof text, "exit code 0x%lx", (unsigned long)code);
            why = text;
            if (ok)
                fprintf(result, "  %s\n", text);
        }
    } else if (cmd == "expect_running") {
        int ms = atoi(next_word(line, at).c_str());
        ok = target.hProcess && WaitForSingleObject(target.hProcess, ms) == WAIT_TIMEOUT;
        if (!ok)
            why = "target has ended";
    } else if (cmd == "expect_running_or_exit") {
        // For behaviour left open: still waiting after ms, or ended with the code.
        int ms = atoi(next_word(line, at).c_str());
        DWORD want = (DWORD)strtoul(next_word(line, at).c_str(), nullptr, 0), code = 0;
        ok = target.hProcess != nullptr;
        if (ok && WaitForSingleObject(target.hProcess, ms) == WAIT_OBJECT_0) {
            GetExitCodeProcess(target.hProcess, &code);
            ok = code == want;
            fprintf(result, "  ended, exit code 0x%lx\n", (unsigned long)code);
            why = "wrong exit code";
        } else if (ok) {
            fprintf(result, "  still running\n");
        }
    } else if (cmd == "kill") {
        end_target();
    } else if (cmd == "wait_file" || cmd == "expect_file" || cmd == "expect_no_line") {
        int ms = cmd == "wait_file" ? atoi(next_word(line, at).c_str()) : 0;
        static std::string path, text;
        path = next_word(line, at);
        text = rest_of_line(line, at);
        bool found = wait_until(
            ms, [](void*) { return file_has_line(path, text); }, nullptr);
        ok = cmd == "expect_no_line" ? !found : found;
        if (!ok) {
            std::string bytes;
            why = read_file(path, bytes) ? "file holds [" + printable(bytes) + "]" : "no file";
        }
    } else if (cmd == "expect_no_file") {
        std::string path = next_word(line, at);
        ok = GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
        if (!ok)
            why = "file exists";
    } else if (cmd == "expect_bytes") {
        std::string path = next_word(line, at), bytes;
        std::string want = unescape(rest_of_line(line, at));
        ok = read_file(path, bytes) && bytes == want;
        if (!ok)
            why = "file holds [" + printable(bytes) + "]";
    } else if (cmd == "write_file") {
        std::string path = next_word(line, at), bytes = unescape(rest_of_line(line, at));
        FILE* f = fopen(path.c_str(), "wb");
        ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f)
            fclose(f);
        if (!ok)
            why = "cannot write " + path;
    } else if (cmd == "append_file") {
        std::string path = next_word(line, at);
        long count = atol(next_word(line, at).c_str());
        std::string bytes = unescape(rest_of_line(line, at));
        FILE* f = fopen(path.c_str(), "ab");
        ok = f != nullptr;
        for (long n = 0; ok && n < count; n++)
            ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f)
            fclose(f);
        if (!ok)
            why = "cannot write " + path;
    } else if (cmd == "delete_file") {
        DeleteFileA(next_word(line, at).c_str());
    } else if (cmd == "screen") {
        fprintf(result, "ok screen\n");
        dump_screen();
        return;
    } else {
        ok = false, why = "unknown command";
    }
    report(ok, line, why);
    if (!ok)
        dump_screen();
}

// The driver survives the Ctrl+C that it types for the target.
static BOOL WINAPI ignore_ctrl(DWORD type)
{
    return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr,
                "usage: e2e_driver <script> <result> [--host | --pictures <folder> <title>]\n");
        return 100;
    }
    if (argc > 3 && strcmp(argv[3], "--host") == 0) {
        host_side = true;
        host_folder = argv[2];
        size_t slash = host_folder.find_last_of("\\/");
        host_folder = slash == std::string::npos ? "" : host_folder.substr(0, slash + 1);
    }
    if (argc > 5 && strcmp(argv[3], "--pictures") == 0) {
        picture_folder = argv[4];
        if (!picture_folder.empty() && picture_folder.back() != '\\')
            picture_folder += '\\';
        picture_title = argv[5];
    }
    result = fopen(argv[2], "w");
    FILE* script = fopen(argv[1], "r");
    if (!result || !script)
        return 101;
    SetConsoleCtrlHandler(ignore_ctrl, TRUE);
    std::string why;
    if (host_side && !start_key_hook(why))
        report(false, "(start)", why);
    con_in = open_inheritable("CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    con_out = open_inheritable("CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (con_in == INVALID_HANDLE_VALUE || con_out == INVALID_HANDLE_VALUE) {
        fprintf(result, "FAIL no console\ndone failures=1\n");
        fclose(result);
        return 1;
    }
    char buffer[8192];
    while (fgets(buffer, sizeof buffer, script)) {
        script_line++;
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#')
            continue;
        run_command(line.substr(first));
    }
    fclose(script);
    script_line = 0;
    // Never leave a target behind: the case ends with the driver.
    if (target.hProcess && WaitForSingleObject(target.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(target.hProcess, 1);
        report(false, "(end of script)", "target still running, terminated");
    }
    if (host_side && !host_picture("final", why))
        report(false, "(picture at the end)", why);
    // Where the machine allows no picture, the report says so; the case stands.
    if (!picture_folder.empty() && !local_picture("final", why))
        fprintf(result, "  %s\n", why.c_str());
    fprintf(result, "done failures=%d\n", failures);
    fclose(result);
    return failures;
}
