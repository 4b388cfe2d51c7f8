// Standard handles and console modes.
#include <algorithm>
#include <cstring>

#include "sim_internal.h"

using namespace sim;

// ---------------------------------------------------------------------------
// Standard handles and modes
// ---------------------------------------------------------------------------

HANDLE GetStdHandle(DWORD nStdHandle) {
    std_handle_requests++;
    if (std_handles_removed &&
        (nStdHandle == STD_INPUT_HANDLE || nStdHandle == STD_OUTPUT_HANDLE || nStdHandle == std_error))
        return nullptr;
    if (nStdHandle == STD_INPUT_HANDLE) return input_handle;
    if (nStdHandle == STD_OUTPUT_HANDLE) return output_handle;
    if (nStdHandle == std_error) return error_handle;
    return INVALID_HANDLE_VALUE;
}

BOOL GetConsoleMode(HANDLE h, LPDWORD mode) {
    if (h == input_handle && !input_redirected) {
        *mode = input_mode;
        return TRUE;
    }
    if (is_output(h)) {
        *mode = scr.output_mode;
        return TRUE;
    }
    return FALSE;
}

namespace {

const DWORD input_mode_bits = 0x3FF;  // processed .. virtual terminal input
const DWORD output_mode_bits = 0x1F;  // processed .. LVB grid

// The console-wide input settings: insert, quick edit, auto position, and
// the flag that says they are given.
const DWORD console_flags = 0x20 | 0x40 | 0x100;
const DWORD extended_flags = 0x80;

// The input mode as Windows' console reads it back after it was set to
// `mode`: the console-wide settings are taken all three from a mode that
// names any of them (or ENABLE_EXTENDED_FLAGS), and then read back with
// ENABLE_EXTENDED_FLAGS; a mode that names none reads back without them.
DWORD with_console_flags(DWORD mode) {
    const DWORD own = mode & ~(console_flags | extended_flags);
    if (!(mode & (console_flags | extended_flags))) return own;
    return own | extended_flags | (mode & console_flags);
}

}  // namespace

// A mode with bits the console does not know is refused. An input mode with
// echo but without line input is refused too, though the console has already
// taken it; Windows' console takes an input mode with unknown bits as well
// before refusing it, where Wine's changes nothing.
BOOL SetConsoleMode(HANDLE h, DWORD mode) {
    if (h == input_handle && !input_redirected) {
        if ((mode & ~input_mode_bits) && !rules().input_mode_kept_when_refused) return FALSE;
        input_mode = rules().extended_flags_read_back ? with_console_flags(mode) : mode;
        if (mode & ~input_mode_bits) return FALSE;
        if ((mode & ENABLE_ECHO_INPUT) && !(mode & ENABLE_LINE_INPUT)) return FALSE;
        return TRUE;
    }
    if (is_output(h)) {
        if (mode & ~output_mode_bits) return FALSE;
        terminal_output_mode(scr.output_mode, mode);
        scr.output_mode = mode;
        return TRUE;
    }
    return FALSE;
}
