// The launcher: banner and menu, one typed choice, one dispatch, exit 0.
#ifndef BRINDLEX_LAUNCHER_LAUNCHER_H
#define BRINDLEX_LAUNCHER_LAUNCHER_H

#include "win32.h"

extern const char author_site[];  // banner line 5, and after "START "
extern int choice;                // set once by the conversion, read by the dispatch

// Takes the standard handles for the whole run (std_handles.h) and adds
// processed input to a console input's mode.
void launcher_startup();
void print_line(const char* text);
void input_line();
const char* next_token(int limit);
void input_integer(int& value);
int run_program(const char* name);
int shell_command(const char* command);
[[noreturn]] void end_program(int status);
[[noreturn]] void launcher_run();

// Tests only: back to the state at process start.
void launcher_reset();

#endif
