// The standard input and output handles, kept for the whole run. The
// launcher's start-up takes them; console code that runs before it (as in the
// tests) takes them at its first use. A process started without standard
// handles keeps NULL, on which every console call fails.
#ifndef BRINDLEX_CONSOLE_STD_HANDLES_H
#define BRINDLEX_CONSOLE_STD_HANDLES_H

#include "win32.h"

// Takes both handles with GetStdHandle, once for the run.
void take_std_handles();
HANDLE std_input_handle();
HANDLE std_output_handle();

// Tests only: the next use takes the handles again.
void std_handles_reset();

#endif
