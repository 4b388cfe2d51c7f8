// The launcher in a process of its own, started afresh by a test
// (run_new_process in child.h), so that it runs from the state a process
// starts with: no reset of any kind, only the simulated console laid out.
//
// Arguments: the report's descriptor, the buffer's width and height, the
// window's height, the cursor's buffer row at start, and the keys to type
// (key_records notation; Enter is added). The extra report tells whether the
// key queue was empty at the start, how many control handlers were installed
// before the first poll of the key source, after it and after a second one,
// and how many times a library was asked for: before the keys were typed,
// and in the whole run.
#include <cstdlib>
#include <string>

#include "child.h"
#include "key_records.h"
#include "key_source.h"
#include "launcher.h"
#include "sim_console.h"

int main(int argc, char** argv) {
    if (argc != 7) return 2;
    // What the process starts with, reported after the run.
    static std::string start_state;
    report_at_exit(std::atoi(argv[1]), [] {
        return start_state + ", libraries " + std::to_string(sim_library_requests().size());
    });
    sim_reset(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    sim_set_cursor(0, std::atoi(argv[5]));
    sim_add_file("BrindlexWS.exe");
    sim_add_file("BrindlexWL.exe");
    sim_add_file("BrindlexFS.exe");
    const int handlers_before = sim_handler_count();
    const bool queue_empty_at_start = !key_waiting();
    const int handlers_after_first_poll = sim_handler_count();
    key_waiting();
    start_state = std::string(queue_empty_at_start ? "empty" : "not empty") + ", handlers " +
                  std::to_string(handlers_before) + " " + std::to_string(handlers_after_first_poll) + " " +
                  std::to_string(sim_handler_count()) + ", libraries before the keys " +
                  std::to_string(sim_library_requests().size());
    push_keys(std::string(argv[6]) + "<enter>");
    launcher_run();
}
