// Runs a piece of program code in a forked child process, where exit really
// ends the process, and hands back what the child did: how it ended, the bytes
// that reached the redirected standard output, the window at the end, and the
// program starts and shell commands that the simulated process services
// recorded.
//
// The child starts from a fresh simulated console (sim_reset) and fresh
// process-wide state of the console and launcher code. Before anything else it
// registers an exit routine that sends the report to the parent over a pipe;
// that routine runs last at exit, after the program's own exit routines. When
// the body returns instead of ending the process, the child notes its result
// and calls exit(0) itself.
//
// The child is killed when it has not finished after `timeout_ms`; that is a
// safety net against a hung test, not a measurement.
#ifndef BRINDLEX_TESTS_CHILD_H
#define BRINDLEX_TESTS_CHILD_H

#include <functional>
#include <string>
#include <vector>

#include "sim_console.h"

struct child_report {
    bool exited = false;            // ended through exit (or _exit) with `status`
    int status = -1;                // its exit status
    int signal = 0;                 // the signal that ended it, 0 when none
    bool timed_out = false;         // killed after the time-out
    bool reported = false;          // the exit routine sent its report
    bool returned = false;          // the body returned instead of ending the process
    int result = 0;                 // what the body returned
    std::string output;             // bytes written to the redirected standard output
    std::vector<std::string> rows;  // the window's rows at the end
    int cursor_column = 0;          // 1-based, in the buffer
    int cursor_row = 0;             // 1-based, within the window
    std::vector<sim_spawn> spawns;
    std::vector<std::string> commands;
    std::string extra;  // what the `extra` callback gave at exit
};

// Runs `body` in a child. `extra`, when given, is called in the child's exit
// routine, so it can report process-wide values that the body set before the
// process ended.
child_report run_in_child(const std::function<void()>& body,
                          const std::function<std::string()>& extra = nullptr, int timeout_ms = 60000);
// The same for a call with a result, which the report holds when the call
// returns instead of ending the process.
child_report call_in_child(const std::function<int()>& body,
                           const std::function<std::string()>& extra = nullptr, int timeout_ms = 60000);

// Starts `program` in a new process, with nothing of this process's state,
// and hands back its report. The program is given the report's descriptor as
// its first argument, then `args`; it calls report_at_exit with it first.
child_report run_new_process(const std::string& program, const std::vector<std::string>& args,
                             int timeout_ms = 60000);
// Registers the exit routine that sends the report to descriptor `fd`.
void report_at_exit(int fd, const std::function<std::string()>& extra = nullptr);

// A readable account of a report, for failure messages.
std::string describe(const child_report& report);

#endif
