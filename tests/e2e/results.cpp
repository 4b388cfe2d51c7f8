// Results: one line per script command in the result file, "ok <command>"
// or "FAIL line <n>: <command> : <why>", and a picture of the window at the
// first failure when the host side is there, or pictures are asked for.
#include "driver.h"

FILE* result;
int failures;
int script_line;

void report(bool ok, const std::string& command, const std::string& why)
{
    if (ok)
        fprintf(result, "ok %s\n", command.c_str());
    else if (script_line > 0)
        fprintf(result, "FAIL line %d: %s : %s\n", script_line, command.c_str(), why.c_str());
    else
        fprintf(result, "FAIL %s : %s\n", command.c_str(), why.c_str());
    fflush(result);
    if (ok)
        return;
    // The window as it was at the first failure.
    static bool pictured;
    if (failures++ == 0 && (host_side || !picture_folder.empty()) && !pictured) {
        pictured = true;
        std::string why;
        if (!host_picture("failure", why) && !picture_folder.empty())
            fprintf(result, "  %s\n", why.c_str());
    }
}
