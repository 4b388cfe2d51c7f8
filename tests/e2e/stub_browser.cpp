// Stand-in web browser, registered in the test's Wine prefix as the program
// that opens http and https addresses ("stub_browser.exe" "%1"). It appends
//   open url=[<first argument>] cmdline=[<whole command line>]
// to browser.log in its own folder and ends.
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    char log_path[MAX_PATH + 16] = "";
    GetModuleFileNameA(nullptr, log_path, MAX_PATH);
    char* slash = strrchr(log_path, '\\');
    strcpy(slash ? slash + 1 : log_path, "browser.log");
    FILE* f = fopen(log_path, "ab");
    if (!f)
        return 1;
    fprintf(f, "open url=[%s] cmdline=[%s]\r\n", argc > 1 ? argv[1] : "", GetCommandLineA());
    fclose(f);
    return 0;
}
