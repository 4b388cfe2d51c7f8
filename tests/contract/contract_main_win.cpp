// console_contract.exe: the console contract checks against a real console.
//
//   console_contract.exe [report file]
//
// With a report file, the PASS/FAIL lines go there and not onto the console
// under test, where they would move the cursor and scroll the very cells
// being checked. The last line is "done failures=N"; the exit status is N.
#include "win32.h"

#include <stdio.h>

int run_console_contract(void);

int main(int argc, char** argv)
{
    if (argc > 1) {
        // freopen closes the console handle behind stdout and makes the
        // file the process's standard output handle; the checks need the
        // console there, so a new handle to it takes the place.
        if (!freopen(argv[1], "w", stdout))
            return 100;
        HANDLE console =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        SetStdHandle(STD_OUTPUT_HANDLE, console);
    }
    int failures = run_console_contract();
    printf("done failures=%d\n", failures);
    fflush(stdout);
    return failures;
}
