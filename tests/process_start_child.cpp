// The launcher in a process of its own, started afresh by a test
// (run_new_process in child.h), so that it runs from the state a process
// starts with: no reset of any kind, only the simulated console laid out.
//
// Arguments: the report's descriptor, the buffer's width and height, the
// window's height, the cursor's buffer row at start, and the keys to type
// (key_records notation; Enter is added). The extra report tells whether the
// key queue was empty at the start.
#include <cstdlib>
#include <string>

#include "child.h"
#include "key_records.h"
#include "key_source.h"
#include "launcher.h"
#include "sim_console.h"

int main(int argc, char** argv) {
    if (argc != 7) return 2;
    // The key queue starts empty; the report says so after the run.
    static bool queue_empty_at_start = false;
    report_at_exit(std::atoi(argv[1]),
                   [] { return std::string(queue_empty_at_start ? "empty" : "not empty"); });
    sim_reset(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    sim_set_cursor(0, std::atoi(argv[5]));
    sim_add_file("BrindlexWS.exe");
    sim_add_file("BrindlexWL.exe");
    sim_add_file("BrindlexFS.exe");
    queue_empty_at_start = !key_waiting();
    push_keys(std::string(argv[6]) + "<enter>");
    launcher_run();
}
