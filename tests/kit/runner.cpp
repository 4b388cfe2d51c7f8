// check_runner: the check kit's program, started by check.cmd. It runs the
// project's checks in each console that the machine has and writes what it
// saw into one report zip, in the kit's folder, for the person to send back.
//
//   check_runner.exe [--consoles <name>,...] [--minutes <n>] [--no-wait]
//
// The consoles, each part of the run in a fresh console of that kind:
//   console_window  Windows' console window, opened through conhost.exe (as
//                   such on Windows 11 too, where Windows Terminal may be the
//                   default for new consoles)
//   terminal        Windows Terminal, opened through wt.exe in a window of
//                   its own of 80x25 cells, where it is installed
//   wine            Wine's console: under Wine neither of the above exists,
//                   and without a display Wine opens no new console, so every
//                   part runs in the console the kit was started in, made
//                   fresh before each part (cleared, its sizes, modes and
//                   colours set back, its input emptied)
// The parts, in each console: its facts (the program hosting it, sizes,
// code pages, modes, font); the console contract (console_contract.exe);
// the differential program over seeds 1 to 12 of 400 calls, CI's
// (differential.exe); then each end-to-end case of cases.txt (e2e_driver.exe,
// the console shaped to 80x25 first), except those that need what the
// machine lacks: a case that opens the web site runs only where a stub
// browser is registered as the program for https addresses (a test's Wine
// prefix; the kit changes no registry and opens no browser), a case that
// writes to Wine's Z:\dev\full only under Wine, and one that types Ctrl+C
// only in a console of its own (not in Wine's shared one, where Ctrl+C
// would end cmd.exe too). In Windows Terminal the
// driver takes a picture of the window at each case's end and at its first
// failure, where the machine allows it. No part begins in the last 45 s of
// --minutes (5): those left are reported as not run ("NOTRUN" in e2e.txt).
// Where a console does not open for its first part, nothing more runs in it.
//
//   check_runner.exe --part <status file> <seconds> <columns>x<rows>|- <folder>
//
// One part, run inside the fresh console: shapes the console (unless -),
// writes the console's facts to the status file, runs the command line
// written in <status file>.command (none when there is no such file) in the
// folder with this console for at most the seconds given, then writes its
// exit code and "done". It survives a Ctrl+C typed for the program. The
// command line travels in a file because conhost.exe and wt.exe each split
// and join again the command line they are given, and wt.exe takes "--" and
// ";" as words of its own.
//
// Nothing is written outside the kit's folder: work\ (the cases' folders,
// emptied at each start), reports\<report name>\ and <report name>.zip.
// The exit status is 0 when every check passed.
#include "kit.h"

#include <stdarg.h>
#include <stdlib.h>

namespace {

// ---------------------------------------------------------------- the run

std::string kit;          // the kit's folder, which holds check.cmd
std::string programs;     // its programs\ folder
std::string runner_path;  // this program
std::string report_name;  // BrindlexLauncher-<version>-check-report-<when>-<tag>
std::string report;       // reports\<report name>\, what goes into the zip
std::string work;         // work\: the cases' folders
std::string kit_version = "unknown";
std::string kit_commit = "unknown";
DWORD run_start;     // GetTickCount at the start
DWORD run_limit_ms;  // no part begins after this, from the start

const int contract_seconds = 60;
const int differential_seconds = 240;  // seconds under Wine on a busy machine; a few on Windows
const int case_seconds = 45;
const char* const differential_seeds = "1 12 400";  // first seed, seeds, calls: CI's

struct console_kind {
    const char* name;   // its folder in the report
    std::string title;  // for the person: what it is and how it was opened
    std::string host;   // conhost.exe, or wt.exe's path; "" for the shared console
};

// The console this runner itself runs in, as it was at the start: under
// Wine every part runs in it, and it is made as it was before each.
struct shared_console {
    HANDLE in, out;
    DWORD in_mode, out_mode;
    CONSOLE_SCREEN_BUFFER_INFO info;
    CONSOLE_CURSOR_INFO cursor;
} shared;

struct tally {
    int passed = 0, failed = 0, skipped = 0, not_run = 0;
    std::string contract = "not run", differential = "not run";
};

double seconds_since(DWORD start)
{
    return (GetTickCount() - start) / 1000.0;
}

std::string seconds_text(double seconds)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

bool time_is_up()
{
    return GetTickCount() - run_start > run_limit_ms;
}

// The folder holding a path's last name, without the trailing backslash.
std::string folder_of(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// ---------------------------------------------------------------- shaping a console

// Window first when it shrinks, the buffer first when it grows: a window
// never lies outside its buffer.
bool shape_console(HANDLE out, int columns, int rows)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info))
        return false;
    int window_columns = info.srWindow.Right - info.srWindow.Left + 1;
    int window_rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    SMALL_RECT smaller = {
        0, 0, static_cast<SHORT>((window_columns < columns ? window_columns : columns) - 1),
        static_cast<SHORT>((window_rows < rows ? window_rows : rows) - 1)};
    SetConsoleWindowInfo(out, TRUE, &smaller);
    COORD size = {static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
    SetConsoleScreenBufferSize(out, size);
    SMALL_RECT whole = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(out, TRUE, &whole);
    if (!GetConsoleScreenBufferInfo(out, &info))
        return false;
    return info.dwSize.X == columns && info.dwSize.Y == rows && info.srWindow.Left == 0 &&
           info.srWindow.Top == 0 && info.srWindow.Right == columns - 1 &&
           info.srWindow.Bottom == rows - 1;
}

void keep_shared_console()
{
    shared.in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    shared.out =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    GetConsoleMode(shared.in, &shared.in_mode);
    GetConsoleMode(shared.out, &shared.out_mode);
    GetConsoleScreenBufferInfo(shared.out, &shared.info);
    GetConsoleCursorInfo(shared.out, &shared.cursor);
}

// The shared console as it was at the start, blank, the cursor at the top
// and no input waiting: what a fresh console of that kind is.
void fresh_shared_console()
{
    SetConsoleActiveScreenBuffer(shared.out);
    SetConsoleMode(shared.in, shared.in_mode);
    SetConsoleMode(shared.out, shared.out_mode);
    shape_console(shared.out, shared.info.dwSize.X, shared.info.dwSize.Y);
    SetConsoleTextAttribute(shared.out, shared.info.wAttributes);
    SetConsoleCursorInfo(shared.out, &shared.cursor);
    DWORD cells = static_cast<DWORD>(shared.info.dwSize.X) * shared.info.dwSize.Y, done = 0;
    COORD origin = {0, 0};
    FillConsoleOutputCharacterA(shared.out, ' ', cells, origin, &done);
    FillConsoleOutputAttribute(shared.out, shared.info.wAttributes, cells, origin, &done);
    SetConsoleCursorPosition(shared.out, origin);
    FlushConsoleInputBuffer(shared.in);
}

// ---------------------------------------------------------------- one part, inside its console

BOOL WINAPI survive_ctrl(DWORD type)
{
    return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

// Starts a program (the one the command line names first, unless given) in
// the folder, with this process's console and no handle inherited.
bool start_process(const char* application, const std::string& command, const std::string& folder,
                   PROCESS_INFORMATION& pi)
{
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    return CreateProcessA(application, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &si, &pi) != 0;
}

// What a part does in its console: shapes it, writes its facts (all of
// them, or the sizes alone) to the status file, runs the command line there
// and writes how it ended, then "done".
void perform_part(const std::string& status, int limit, const std::string& size,
                  const std::string& folder, const std::string& command, bool all_facts)
{
    int columns = 0, rows = 0;
    if (sscanf(size.c_str(), "%dx%d", &columns, &rows) == 2) {
        HANDLE out =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO before;
        memset(&before, 0, sizeof before);
        GetConsoleScreenBufferInfo(out, &before);
        bool shaped = shape_console(out, columns, rows);
        append_line(status,
                    "shaped to " + size + ": " + (shaped ? "yes" : "no") + " (buffer was " +
                        std::to_string(before.dwSize.X) + "x" + std::to_string(before.dwSize.Y) +
                        ", window " +
                        std::to_string(before.srWindow.Right - before.srWindow.Left + 1) + "x" +
                        std::to_string(before.srWindow.Bottom - before.srWindow.Top + 1) + ")");
        CloseHandle(out);
    }
    std::string facts = console_facts(all_facts);
    FILE* f = fopen(status.c_str(), "ab");
    if (f) {
        fputs(facts.c_str(), f);
        fclose(f);
    }
    if (!command.empty()) {
        PROCESS_INFORMATION pi;
        DWORD start = GetTickCount();
        if (!start_process(nullptr, command, folder, pi)) {
            append_line(status, "exit not started, error " + std::to_string(GetLastError()));
        } else {
            append_line(status, "program pid=" + std::to_string(pi.dwProcessId));
            std::string how;
            if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(limit) * 1000) !=
                WAIT_OBJECT_0) {
                TerminateProcess(pi.hProcess, 0xDEAD);
                WaitForSingleObject(pi.hProcess, 5000);
                how = " (still running after " + std::to_string(limit) + " s: ended)";
            }
            DWORD code = 0;
            GetExitCodeProcess(pi.hProcess, &code);
            char text[96];
            snprintf(text, sizeof text, "exit code=0x%lx seconds=%.1f", code, seconds_since(start));
            append_line(status, text + how);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
    append_line(status, "done");
}

int run_part(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    std::string status = argv[2], command;
    read_whole(status + ".command", command);
    // The handler is this process's own: a process started below does not
    // inherit it, so the program meets Ctrl+C as it would alone.
    SetConsoleCtrlHandler(survive_ctrl, TRUE);
    append_line(status, "part pid=" + std::to_string(GetCurrentProcessId()));
    perform_part(status, atoi(argv[3]), argv[4], argv[5], command, command.empty());
    return 0;  // the console closes at once (Windows Terminal keeps a tab that failed)
}

// ---------------------------------------------------------------- starting a part

bool status_done(const std::string& status, std::string& text)
{
    return read_whole(status, text) &&
           (text.compare(0, 6, "done\r\n") == 0 || text.find("\r\ndone\r\n") != std::string::npos);
}

// The pid on a status line "<what> pid=<n>", 0 when there is none.
DWORD status_pid(const std::string& text, const char* what)
{
    size_t at = text.find(std::string(what) + " pid=");
    return at == std::string::npos ? 0 : strtoul(text.c_str() + at + strlen(what) + 5, nullptr, 10);
}

void end_process(DWORD pid)
{
    HANDLE process = pid ? OpenProcess(PROCESS_TERMINATE, FALSE, pid) : nullptr;
    if (process) {
        TerminateProcess(process, 0xDEAD);
        CloseHandle(process);
    }
}

// Runs one part in a fresh console of the kind and waits for it: its status
// file ends with "done". False, with why, when it did not start or end.
bool run_in_console(const console_kind& kind, const std::string& status, int seconds,
                    const std::string& size, const std::string& folder, const std::string& command,
                    const std::string& title, std::string& why)
{
    DeleteFileA(status.c_str());
    DeleteFileA((status + ".command").c_str());
    if (!command.empty() && !write_whole(status + ".command", command)) {
        why = "cannot write " + status + ".command";
        return false;
    }
    if (kind.host.empty()) {
        // The console is this runner's own: the part is done here, which
        // spares a process start (slow under Wine) per part.
        fresh_shared_console();
        perform_part(status, seconds, size, folder, command, command.empty());
        return true;
    }
    std::string part = quoted(runner_path) + " --part " + quoted(status) + " " +
                       std::to_string(seconds) + " " + size + " " + quoted(folder);
    std::string application, line;
    if (strcmp(kind.name, "console_window") == 0) {
        application = kind.host;
        line = "conhost.exe " + part;
    } else {
        // wt.exe takes ";" as the start of its next command.
        std::string escaped;
        for (char c : part) {
            if (c == ';')
                escaped += '\\';
            escaped += c;
        }
        application = kind.host;
        line = "wt.exe -w new --size 80,25 new-tab --title " + quoted(title) +
               " --suppressApplicationTitle " + escaped;
    }
    PROCESS_INFORMATION pi;
    if (!start_process(application.c_str(), line, kit, pi)) {
        why = "cannot start " + application + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    CloseHandle(pi.hThread);
    // wt.exe hands the tab to Windows Terminal and ends; conhost.exe ends
    // with the part.
    bool waits_for_part = strcmp(kind.name, "terminal") != 0;
    DWORD start = GetTickCount(), ended_at = 0;
    const DWORD limit_ms = static_cast<DWORD>(seconds + 30) * 1000;
    std::string content;
    bool done = false;
    while (!(done = status_done(status, content))) {
        if (waits_for_part && !ended_at && WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
            ended_at = GetTickCount();
        if (ended_at && GetTickCount() - ended_at > 3000) {
            why = "the console closed before the part ended";
            break;
        }
        if (GetTickCount() - start > limit_ms) {
            why = "no end within " + std::to_string(limit_ms / 1000) + " s; ended";
            end_process(status_pid(content, "program"));
            end_process(status_pid(content, "part"));
            break;
        }
        Sleep(100);
    }
    if (!done && waits_for_part)
        TerminateProcess(pi.hProcess, 0xDEAD);
    CloseHandle(pi.hProcess);
    return done;
}

// ---------------------------------------------------------------- the cases

struct e2e_case {
    std::string name, options;
    int line;                        // the table's line of "case ..."
    std::vector<std::string> lines;  // the lines after it, each as the table has it
};

std::vector<e2e_case> read_cases(const std::string& path)
{
    std::vector<e2e_case> cases;
    std::string text;
    if (!read_whole(path, text))
        return cases;
    size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        number++;
        if (line.compare(0, 5, "case ") == 0) {
            e2e_case c;
            std::string rest = line.substr(5);
            size_t blank = rest.find(' ');
            c.name = rest.substr(0, blank);
            c.options = blank == std::string::npos ? "" : " " + rest.substr(blank + 1) + " ";
            c.line = number;
            cases.push_back(c);
        } else if (!cases.empty()) {
            cases.back().lines.push_back(line);
        }
    }
    return cases;
}

bool has_option(const e2e_case& c, const char* option)
{
    return c.options.find(std::string(" ") + option + " ") != std::string::npos;
}

bool names(const e2e_case& c, const char* text)
{
    for (const std::string& line : c.lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// Why a case cannot run on this machine, "" when it can.
std::string case_needs(const e2e_case& c, bool under_wine, bool stub_browser)
{
    if (names(c, "Z:\\") && !under_wine)
        return "it writes to Wine's Z:\\dev\\full, which only Wine has";
    if (names(c, "ctrl_c") && under_wine)
        return "it types Ctrl+C, which reaches every process of the console; under Wine the checks "
               "share theirs with cmd.exe, which Ctrl+C would end (the end-to-end tier under Wine "
               "runs it)";
    if (names(c, "@BIN@\\browser.log") && !stub_browser)
        return "it opens the web site; no stub browser stands in for the browser here, and the kit "
               "changes no registry and opens no browser";
    return "";
}

// The case's folder with its script and its game folder, as the end-to-end
// tier makes them; returns the script's path.
std::string prepare_case(const e2e_case& c, const std::string& kind_work, std::string& result)
{
    std::string dir = kind_work + "\\" + c.name;
    remove_tree(dir);
    std::string game = dir + (has_option(c, "blankdir") ? "\\my games" : "\\game");
    make_folders(game);
    write_whole(dir + "\\empty.txt", "");
    if (!has_option(c, "nogames"))
        for (const char* stub : {"BrindlexWS.exe", "BrindlexWL.exe", "BrindlexFS.exe"})
            copy_whole(programs + "\\" + stub, game + "\\" + stub);
    std::string url;
    read_whole(kind_work + "\\url.txt", url);
    std::string script;
    for (std::string line : c.lines) {
        replace_all(line, "@LAUNCHER@", programs + "\\BrindlexLauncher.exe");
        replace_all(line, "@GAME@", game);
        replace_all(line, "@CASE@", dir);
        replace_all(line, "@BIN@", programs);
        replace_all(line, "@WORK@", kind_work);
        replace_all(line, "@URL@", url);
        script += line + "\n";
    }
    write_whole(dir + "\\script.txt", script);
    result = dir + "\\result.txt";
    return dir + "\\script.txt";
}

// The first failed command of a result, placed in the table:
// "cases.txt:<line>: <command> : <why>".
std::string first_failure(const e2e_case& c, const std::string& result_text)
{
    size_t at = result_text.find("FAIL");
    while (at != std::string::npos && at > 0 && result_text[at - 1] != '\n')
        at = result_text.find("FAIL", at + 1);
    if (at == std::string::npos)
        return "";
    std::string line = result_text.substr(at, result_text.find('\n', at) - at);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    int n = 0, used = 0;
    if (sscanf(line.c_str(), "FAIL line %d: %n", &n, &used) == 1 && used > 0)
        return "cases.txt:" + std::to_string(c.line + n) + ": " + line.substr(used);
    return line.substr(5);
}

// ---------------------------------------------------------------- one console

void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

// One part that runs a program and keeps its own report: the console
// contract or the differential program.
std::string program_part(const console_kind& kind, const std::string& kind_report, const char* part,
                         const std::string& command, int seconds, const std::string& report_file)
{
    std::string status = kind_report + "\\parts\\" + part + ".txt", why, text;
    std::string title = std::string("Brindlex check: ") + part;
    if (!run_in_console(kind, status, seconds, "-", work, command, title, why))
        return "did not end: " + why;
    read_whole(status, text);
    if (text.find("exit code=") == std::string::npos)
        return "not started";
    std::string transcript;
    if (!read_whole(report_file, transcript))
        return "no report written";
    size_t exit_at = text.find("exit code=");
    return text.substr(exit_at, text.find('\r', exit_at) - exit_at);
}

void run_console(const console_kind& kind, bool under_wine, bool stub_browser,
                 const std::vector<e2e_case>& cases, tally& t)
{
    std::string kind_report = report + "\\" + kind.name, kind_work = work + "\\" + kind.name;
    make_folders(kind_report + "\\parts");
    make_folders(kind_report + "\\cases");
    make_folders(kind_work);
    say("\n== %s\n", kind.title.c_str());

    // Its facts, from a part that runs nothing.
    std::string status = kind_report + "\\console.txt", why;
    if (!run_in_console(kind, status, 10, "-", work, "", "Brindlex check: console", why)) {
        say("  the console did not open: %s; nothing runs in it\n", why.c_str());
        t.contract = t.differential = "not run: the console did not open (" + why + ")";
        t.not_run = static_cast<int>(cases.size());
        append_line(kind_report + "\\e2e.txt",
                    "NOTRUN all cases: the console did not open (" + why + ")");
        return;
    }
    say("  console facts: %s\n", (kind_report + "\\console.txt").c_str());

    // The console contract: its report, "PASS"/"FAIL" lines and "done failures=N".
    std::string contract = kind_report + "\\contract.txt";
    std::string outcome =
        program_part(kind, kind_report, "contract",
                     quoted(programs + "\\console_contract.exe") + " " + quoted(contract),
                     contract_seconds, contract);
    std::string text;
    int checks = 0, failures = 0;
    if (read_whole(contract, text)) {
        for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
            checks += text.compare(at, 5, "PASS ") == 0 || text.compare(at, 5, "FAIL ") == 0;
            failures += text.compare(at, 5, "FAIL ") == 0;
            if (text.find('\n', at) == std::string::npos)
                break;
        }
        t.contract = std::to_string(checks) + " checks, " + std::to_string(failures) + " failed";
    } else {
        t.contract = "no report: " + outcome;
    }
    if (checks == 0 || text.find("done failures=") == std::string::npos)
        t.contract = "incomplete (" + outcome + "): " + t.contract;
    say("  console contract: %s\n", t.contract.c_str());

    // The differential program's transcript, compared with the simulation
    // where the report is read.
    std::string transcript = kind_report + "\\differential.txt";
    outcome = program_part(kind, kind_report, "differential",
                           quoted(programs + "\\differential.exe") + " " + differential_seeds +
                               " " + quoted(transcript),
                           differential_seconds, transcript);
    t.differential = read_whole(transcript, text) && text.find("\ndone") != std::string::npos
                         ? "seeds 1 to 12 of 400 calls made (compared where the report is read)"
                         : "incomplete: " + outcome;
    say("  differential program: %s\n", t.differential.c_str());

    // The end-to-end cases.
    std::string summary = kind_report + "\\e2e.txt";
    DeleteFileA(summary.c_str());
    bool pictures = strcmp(kind.name, "terminal") == 0;
    int index = 0;
    for (const e2e_case& c : cases) {
        index++;
        std::string skip = case_needs(c, under_wine, stub_browser);
        if (!skip.empty()) {
            append_line(summary, "SKIP " + c.name + ": " + skip);
            say("  [%2d/%d] %-40s skipped\n", index, static_cast<int>(cases.size()),
                c.name.c_str());
            t.skipped++;
            continue;
        }
        for (int attempt = 1; attempt <= 2; attempt++) {
            if (time_is_up()) {
                append_line(summary, "NOTRUN " + c.name + ": the kit's time was up");
                t.not_run++;
                break;
            }
            std::string result, script = prepare_case(c, kind_work, result);
            std::string picture_folder = kind_report + "\\pictures\\" + c.name;
            std::string title = "Brindlex check: " + c.name;
            std::string command =
                quoted(programs + "\\e2e_driver.exe") + " " + quoted(script) + " " + quoted(result);
            if (pictures) {
                make_folders(picture_folder);
                command += " --pictures " + quoted(picture_folder) + " " + quoted(title);
            }
            DWORD start = GetTickCount();
            bool ended = run_in_console(kind, kind_report + "\\parts\\" + c.name + ".txt",
                                        case_seconds, "80x25", work, command, title, why);
            double took = seconds_since(start);
            std::string result_text;
            bool have = read_whole(result, result_text);
            copy_whole(result, kind_report + "\\cases\\" + c.name + ".txt");
            bool ok = ended && have && result_text.find("done failures=0") != std::string::npos;
            std::string failure = ok ? "" : first_failure(c, result_text);
            if (!ended)
                failure = why + (failure.empty() ? "" : "; first failed: " + failure);
            else if (failure.empty() && !ok)
                failure = have ? "no end of the result" : "no result";
            if (!ok && attempt == 1 && has_option(c, "retry")) {
                // A case marked retry meets a known race of Wine's own (see
                // the table): its first failure is shown, the second run decides.
                copy_whole(result, kind_report + "\\cases\\" + c.name + "-first-try.txt");
                append_line(summary, "RETRY " + c.name + " (" + seconds_text(took) +
                                         "), first try: " + failure);
                continue;
            }
            std::string name = c.name + (attempt == 2 ? " (second try)" : "");
            append_line(summary, (ok ? "PASS " : "FAIL ") + name + " (" + seconds_text(took) + ")" +
                                     (ok ? "" : ": " + failure));
            say("  [%2d/%d] %-40s %s (%.1f s)%s%s\n", index, static_cast<int>(cases.size()),
                c.name.c_str(), ok ? "passed" : "FAILED", took, ok ? "" : ": ", failure.c_str());
            (ok ? t.passed : t.failed)++;
            break;
        }
    }
}

// ---------------------------------------------------------------- the machine

std::string buildinfo_value(const std::string& text, const char* name)
{
    std::string key = std::string(name) + ": ";
    size_t at = text.compare(0, key.size(), key) == 0 ? 0 : text.find("\n" + key);
    if (at == std::string::npos)
        return "";
    at += at == 0 ? key.size() : key.size() + 1;
    size_t end = text.find_first_of("\r\n", at);
    return text.substr(at, end == std::string::npos ? end : end - at);
}

std::string find_wt()
{
    char path[MAX_PATH] = "";
    if (SearchPathA(nullptr, "wt.exe", nullptr, MAX_PATH, path, nullptr))
        return path;
    const char* local = getenv("LOCALAPPDATA");
    std::string alias = std::string(local ? local : "") + "\\Microsoft\\WindowsApps\\wt.exe";
    return local && file_exists(alias) ? alias : "";
}

// A tag that two runs, on one machine or two, do not share: the clocks, the
// process and the machine's name mixed (the name itself stays out of the
// report's name).
std::string run_tag()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD size = sizeof computer;
    GetComputerNameA(computer, &size);
    unsigned long long h = 1469598103934665603ull;
    auto mix = [&h](unsigned long long v) {
        for (int i = 0; i < 8; i++, v >>= 8)
            h = (h ^ (v & 0xFF)) * 1099511628211ull;
    };
    mix(static_cast<unsigned long long>(counter.QuadPart));
    mix(GetTickCount());
    mix(GetCurrentProcessId());
    for (const char* p = computer; *p; p++)
        mix(static_cast<unsigned char>(*p));
    char text[16];
    snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(h ^ (h >> 32)));
    return text;
}

// The report's text names no folder of the person's: the kit's folder and
// the home folder (which holds the person's name) are written as <kit> and
// <home>.
void keep_names_out(const std::vector<std::string>& files)
{
    const char* home = getenv("USERPROFILE");
    for (const std::string& name : files) {
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".bmp") == 0)
            continue;
        std::string path = report + "\\" + name, text;
        for (char& c : path)
            if (c == '/')
                c = '\\';
        if (!read_whole(path, text))
            continue;
        std::string before = text;
        replace_all(text, kit, "<kit>");
        if (home && strlen(home) > 3)
            replace_all(text, home, "<home>");
        if (text != before)
            write_whole(path, text);
    }
}

// Started by a double-click: cmd.exe was started by Explorer, and its window
// closes when the kit ends. The summary then stays until a key is pressed.
bool started_from_explorer()
{
    DWORD cmd = parent_process(GetCurrentProcessId());
    DWORD above = cmd ? parent_process(cmd) : 0;
    std::string image = above ? process_image(above) : "";
    for (char& c : image)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return image.size() >= 12 && image.compare(image.size() - 12, 12, "explorer.exe") == 0;
}

void wait_for_key()
{
    say("\nPress a key to close this window.\n");
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(in);
    INPUT_RECORD record;
    DWORD got;
    while (ReadConsoleInputA(in, &record, 1, &got) && got == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            break;
}

int run_kit(int argc, char** argv)
{
    run_start = GetTickCount();
    int minutes = 5;
    std::string only;
    bool no_wait = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--minutes") == 0 && i + 1 < argc)
            minutes = atoi(argv[++i]);
        else if (strcmp(argv[i], "--consoles") == 0 && i + 1 < argc)
            only = "," + std::string(argv[++i]) + ",";
        else if (strcmp(argv[i], "--no-wait") == 0)
            no_wait = true;
    }
    // No part begins in the last 45 s: a case's limit and the writing of the
    // report fit in them.
    run_limit_ms = static_cast<DWORD>(minutes > 0 ? minutes : 5) * 60000 - 45000;

    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    runner_path = path;
    programs = folder_of(runner_path);
    kit = folder_of(programs);
    std::string buildinfo;
    if (read_whole(programs + "\\BUILDINFO.txt", buildinfo)) {
        kit_version = buildinfo_value(buildinfo, "version");
        kit_commit = buildinfo_value(buildinfo, "source commit");
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    char when[32];
    snprintf(when, sizeof when, "%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay,
             now.wHour, now.wMinute, now.wSecond);
    report_name = "BrindlexLauncher-" + kit_version + "-check-report-" + when + "-" + run_tag();
    report = kit + "\\reports\\" + report_name;
    work = kit + "\\work";
    remove_tree(work);
    make_folders(work);
    if (!make_folders(report)) {
        say("check: cannot make %s: the kit's folder must be one that can be written to\n",
            report.c_str());
        return 2;
    }

    std::string wine = wine_version();
    std::string browser = browser_command();
    std::string lower_browser = browser;
    for (char& c : lower_browser)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    bool stub_browser = lower_browser.find("stub_browser.exe") != std::string::npos;

    say("Brindlex Launcher %s: the project's checks on this machine\n", kit_version.c_str());
    std::string machine = "kit version: " + kit_version + "\r\nkit commit: " + kit_commit + "\r\n";
    machine += "report: " + report_name + "\r\n";
    machine += std::string("started: ") + when + " (local time)\r\n";
    machine += "wine: " + (wine.empty() ? std::string("no") : wine) + "\r\n";
    machine += windows_facts();
    machine +=
        "browser for https: " + (browser.empty() ? std::string("(none registered)") : browser) +
        (stub_browser ? " (the stub browser: the site cases run)" : "") + "\r\n";

    std::vector<console_kind> kinds;
    if (!wine.empty()) {
        kinds.push_back({"wine",
                         "Wine's console (the one the kit runs in: under Wine there is neither "
                         "Windows' console window nor Windows Terminal, and without a display Wine "
                         "opens no new console)",
                         ""});
        machine +=
            "consoles: Wine " + wine +
            "'s console in place of Windows' console window and Windows "
            "Terminal, which Wine does not have; every part in the console check.cmd runs in, made "
            "fresh before each\r\n";
        keep_shared_console();
        SetConsoleCtrlHandler(survive_ctrl, TRUE);
    } else {
        char system[MAX_PATH] = "";
        GetSystemDirectoryA(system, MAX_PATH);
        std::string conhost = std::string(system) + "\\conhost.exe";
        if (file_exists(conhost))
            kinds.push_back(
                {"console_window", "Windows' console window (through " + conhost + ")", conhost});
        else
            machine += "console window: no " + conhost + "\r\n";
        std::string wt = find_wt();
        if (!wt.empty())
            kinds.push_back({"terminal", "Windows Terminal (through " + wt + ")", wt});
        else
            machine += "windows terminal: not installed (no wt.exe), not checked\r\n";
    }
    if (!only.empty()) {
        std::vector<console_kind> chosen;
        for (const console_kind& k : kinds)
            if (only.find(std::string(",") + k.name + ",") != std::string::npos)
                chosen.push_back(k);
        kinds = chosen;
    }
    for (const console_kind& k : kinds)
        machine += std::string("checked in: ") + k.name + ", " + k.title + "\r\n";
    say("%s", machine.c_str());

    std::vector<e2e_case> cases = read_cases(programs + "\\cases.txt");
    std::vector<tally> tallies(kinds.size());
    for (size_t i = 0; i < kinds.size(); i++)
        run_console(kinds[i], !wine.empty(), stub_browser, cases, tallies[i]);
    if (!wine.empty())
        fresh_shared_console();

    // The summary, on screen and in the report.
    bool all_passed = !kinds.empty();
    std::string summary =
        "Brindlex Launcher " + kit_version + " check report " + report_name + "\r\n";
    for (size_t i = 0; i < kinds.size(); i++) {
        const tally& t = tallies[i];
        bool contract_ok = t.contract.find(" 0 failed") != std::string::npos &&
                           t.contract.compare(0, 10, "incomplete") != 0;
        bool differential_ok = t.differential.compare(0, 5, "seeds") == 0;
        all_passed =
            all_passed && t.failed == 0 && t.not_run == 0 && contract_ok && differential_ok;
        summary += std::string(kinds[i].name) + ": end to end " + std::to_string(t.passed) +
                   " passed, " + std::to_string(t.failed) + " failed, " +
                   std::to_string(t.not_run) + " not run, " + std::to_string(t.skipped) +
                   " skipped; console contract " + t.contract + "; differential program " +
                   t.differential + "\r\n";
    }
    char took[64];
    snprintf(took, sizeof took, "took: %.0f s\r\n", seconds_since(run_start));
    machine += took;
    write_whole(report + "\\machine.txt", machine);
    write_whole(report + "\\summary.txt", summary);

    std::vector<std::string> files;
    list_files(report, "", files);
    keep_names_out(files);
    std::string zip = kit + "\\" + report_name + ".zip", why;
    bool zipped = write_zip(zip, report, files, why);
    say("\n== summary (%.0f s)\n", seconds_since(run_start));
    if (kinds.empty())
        say("  no console to check\n");
    for (size_t i = 0; i < kinds.size(); i++) {
        const tally& t = tallies[i];
        say("  %s: end to end %d passed, %d failed, %d not run, %d skipped; console contract %s\n",
            kinds[i].name, t.passed, t.failed, t.not_run, t.skipped, t.contract.c_str());
    }
    if (zipped)
        say("\nThe report: %s\nPlease send this file back. It holds what the checks saw and what "
            "identifies "
            "this machine's Windows and consoles, nothing else.\n",
            zip.c_str());
    else
        say("\nThe report could not be written: %s\nIts files are in %s\n", why.c_str(),
            report.c_str());
    if (!no_wait && started_from_explorer())
        wait_for_key();
    return all_passed && zipped ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--part") == 0)
        return run_part(argc, argv);
    return run_kit(argc, argv);
}
