// The standard handles: asked of the system once (GetStdHandle) and kept, so
// that console output and the key source make no further call for them.
#include "std_handles.h"

namespace {

// Written by take_std_handles on the main thread, read by console output and
// the key source on the main thread.
HANDLE std_input = nullptr;
HANDLE std_output = nullptr;
bool std_handles_taken = false;

}  // namespace

void take_std_handles() {
    std_input = GetStdHandle(STD_INPUT_HANDLE);
    std_output = GetStdHandle(STD_OUTPUT_HANDLE);
    std_handles_taken = true;
}

HANDLE std_input_handle() {
    if (!std_handles_taken) take_std_handles();
    return std_input;
}

HANDLE std_output_handle() {
    if (!std_handles_taken) take_std_handles();
    return std_output;
}

void std_handles_reset() {
    std_input = nullptr;
    std_output = nullptr;
    std_handles_taken = false;
}
