// Stand-in for one of the three game builds (built as BrindlexWS.exe,
// BrindlexWL.exe and BrindlexFS.exe). It records that it ran, then stays
// alive for a while, so a test can see that whoever started it did not wait.
//
// It appends to runs.log in its own folder:
//   start name=<own file name> argc=<n> argv0=[..] argv1=[..] cmdline=[..] cwd=[..]
//   end name=<own file name>
// and writes nothing to the console, which belongs to the test.
#include <windows.h>
#include <stdio.h>
#include <string.h>

// Long enough that a check made after the launcher has ended still finds it
// running on a machine busy with other work.
static const DWORD stay_alive_ms = 8000;

static void append(const char* log_path, const char* line)
{
    FILE* f = fopen(log_path, "ab");
    if (!f)
        return;
    fputs(line, f);
    fputs("\r\n", f);
    fclose(f);
}

int main(int argc, char** argv)
{
    char own_path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, own_path, MAX_PATH);
    char* slash = strrchr(own_path, '\\');
    const char* own_name = slash ? slash + 1 : own_path;

    char log_path[MAX_PATH + 16];
    snprintf(log_path, sizeof log_path, "%.*sruns.log", (int)(own_name - own_path), own_path);

    char cwd[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, cwd);

    char line[4096];
    snprintf(line, sizeof line, "start name=%s argc=%d argv0=[%s] argv1=[%s] cmdline=[%s] cwd=[%s]",
             own_name, argc, argc > 0 ? argv[0] : "", argc > 1 ? argv[1] : "", GetCommandLineA(),
             cwd);
    append(log_path, line);
    Sleep(stay_alive_ms);
    snprintf(line, sizeof line, "end name=%s", own_name);
    append(log_path, line);
    return 0;
}
