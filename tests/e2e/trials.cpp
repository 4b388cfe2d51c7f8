// Trials and timings: commands that type into or start the target many
// times and count or time what happens.
#include "driver.h"

#include <algorithm>

// Writes the median and the largest of the times (ms) to the file as one
// line, "median (largest x)"; mode "w" replaces the file, "a" appends.
static bool write_times(std::vector<double> times, const std::string& file, const char* mode,
                        std::string& why)
{
    if (times.empty())
        return true;
    std::sort(times.begin(), times.end());
    double median = times.size() % 2 ? times[times.size() / 2]
                                     : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    FILE* f = fopen(file.c_str(), mode);
    if (!f) {
        why = "cannot write " + file;
        return false;
    }
    fprintf(f, "%.1f (largest %.1f)\n", median, times.back());
    fclose(f);
    return true;
}

// Types n characters one at a time and times each from its key records to
// its echo in the cell under the cursor; writes the median and the largest
// time in milliseconds to the file. The pauses between keys vary, so that the
// keys fall at different points of the target's polling.
bool echo_latency(int n, const std::string& file, std::string& why)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < n; i++) {
        window_view v = read_view();
        COORD at = {(SHORT)(v.cursor_col - 1), (SHORT)(v.top + v.cursor_row - 1)};
        char c = (char)('a' + i % 26);
        std::vector<INPUT_RECORD> records;
        type_char(records, c);
        LARGE_INTEGER start, now;
        QueryPerformanceCounter(&start);
        write_records(records);
        for (;;) {
            char cell = 0;
            DWORD got = 0;
            ReadConsoleOutputCharacterA(con_out, &cell, 1, at, &got);
            QueryPerformanceCounter(&now);
            if (got == 1 && cell == c)
                break;
            if (now.QuadPart - start.QuadPart > frequency.QuadPart) {
                why = "no echo within a second";
                return false;
            }
            Sleep(0);
        }
        times.push_back(1000.0 * (double)(now.QuadPart - start.QuadPart) /
                        (double)frequency.QuadPart);
        Sleep((DWORD)(3 + (i * 7) % 23));
    }
    return write_times(times, file, "w", why);
}

// Starts exe n times, each time on a cleared screen, and times from just
// before its CreateProcess until the text is in the window; then terminates
// it. The window is polled about every millisecond (Sleep(1)), which bounds
// the resolution. Median and largest ms are appended to the file.
bool time_to_text(int n, const std::string& exe, const std::string& file, const std::string& text,
                  std::string& why)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < n; i++) {
        clear_screen();
        window_view v = read_view();
        if (!start_target(exe, ".", "", "", why))
            return false;
        LARGE_INTEGER now;
        for (;;) {
            bool shown = view_shows(v, text);
            QueryPerformanceCounter(&now);
            if (shown)
                break;
            if (now.QuadPart - target_created_at.QuadPart > 10 * frequency.QuadPart) {
                end_target();
                why = "not on screen within 10 s";
                return false;
            }
            Sleep(1);
        }
        times.push_back(1000.0 * (double)(now.QuadPart - target_created_at.QuadPart) /
                        (double)frequency.QuadPart);
        end_target();
    }
    return write_times(times, file, "a", why);
}

// Starts the target n times in this console and ends each run with Ctrl+C
// typed on the keyboard, at a different moment each time: as soon as the
// menu is shown, after a pause of up to 400 ms (so that it falls at different
// points of the target's polling), or right after two typed keys. A run whose
// target does not end within 10 s is told apart by a typed "z": echoed, the
// target ignored Ctrl+C; not echoed within 5 s more, the target was being
// ended and got stuck there. Writes the counts to the file and to the result.
bool ctrl_c_trials(int n, const std::string& exe, const std::string& cwd, const std::string& file,
                   std::string& why)
{
    int ended = 0, stuck = 0, ignored = 0, other = 0;
    std::string codes, notes;
    for (int i = 0; i < n; i++) {
        char label[32];
        snprintf(label, sizeof label, "run %d: ", i + 1);
        window_view v = read_view();
        std::string step;
        if (!start_target(exe, cwd, "", "", step)) {
            other++, notes += label + step + "\n";
            continue;
        }
        if (wait_row_below(v.cursor_y, "Any other key to exit", 30000) < 0) {
            other++, notes += std::string(label) + "no menu\n";
        } else {
            int moment = i % 3;
            if (moment == 1)
                Sleep((DWORD)((i * 37) % 400));
            if (!host_action(moment == 2 ? "key 1 2 ctrl+c" : "key ctrl+c", step)) {
                other++, notes += label + step + "\n";
            } else if (WaitForSingleObject(target.hProcess, 10000) == WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(target.hProcess, &code);
                char text[16];
                snprintf(text, sizeof text, "0x%lx", (unsigned long)code);
                if (codes.find(text) == std::string::npos)
                    codes += codes.empty() ? text : std::string(" ") + text;
                ended++;
            } else {
                window_view at = read_view();
                COORD cell = {(SHORT)(at.cursor_col - 1), (SHORT)at.cursor_y};
                // The "z" is known to have reached the console when
                // host_action returns; a target still reading keys echoes
                // it within one poll.
                host_action("type z", step);
                char got = 0;
                DWORD read = 0, start = GetTickCount();
                while (got != 'z' && GetTickCount() - start < 5000 &&
                       WaitForSingleObject(target.hProcess, 20) == WAIT_TIMEOUT)
                    ReadConsoleOutputCharacterA(con_out, &got, 1, cell, &read);
                if (got == 'z')
                    ignored++, notes += std::string(label) + "Ctrl+C ignored: still reading keys\n";
                else if (WaitForSingleObject(target.hProcess, 0) == WAIT_OBJECT_0)
                    ended++, notes += std::string(label) + "ended more than 10 s after Ctrl+C\n";
                else
                    stuck++,
                        notes += std::string(label) + "stuck while ending: keys no longer read\n";
            }
        }
        if (WaitForSingleObject(target.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(target.hProcess, 1);
            WaitForSingleObject(target.hProcess, 5000);
        }
        CloseHandle(target.hProcess);
        CloseHandle(target.hThread);
        memset(&target, 0, sizeof target);
    }
    char summary[160];
    snprintf(summary, sizeof summary, "runs=%d ended=%d stuck=%d ignored=%d other=%d exit_codes=%s",
             n, ended, stuck, ignored, other, codes.empty() ? "none" : codes.c_str());
    fprintf(result, "  %s\n%s", summary, notes.c_str());
    FILE* f = fopen(file.c_str(), "w");
    if (f) {
        fprintf(f, "%s\n%s", summary, notes.c_str());
        fclose(f);
    }
    // Runs stuck in the platform's own exit are counted, not failed, up to
    // one in ten; a run whose target went on reading keys is a failure.
    if (ignored > 0 || other > 0 || stuck * 10 > n) {
        why = summary;
        return false;
    }
    return true;
}
