// The input-record queue and the control handlers.
#include <algorithm>
#include <cstring>

#include "sim_internal.h"

using namespace sim;

// ---------------------------------------------------------------------------
// Console input and notifications
// ---------------------------------------------------------------------------

namespace {

// A failed input call: Windows' console sets the count to 0, Wine's leaves
// it as it was.
BOOL input_call_failed(LPDWORD count) {
    if (rules().zeroes_failed_input_counts && count != nullptr) *count = 0;
    return FALSE;
}

// Windows' console refuses to read records into no array.
bool records_missing(const INPUT_RECORD* records, DWORD length) {
    return rules().refuses_missing_records && records == nullptr && length > 0;
}

}  // namespace

// An empty queue is success with 0 events; a redirected input is a failure.
BOOL PeekConsoleInputA(HANDLE h, INPUT_RECORD* out, DWORD length, LPDWORD read) {
    if (h != input_handle || input_redirected || records_missing(out, length)) return input_call_failed(read);
    std::lock_guard<std::mutex> g(input_lock);
    DWORD n = static_cast<DWORD>(std::min<size_t>(length, input_queue.size()));
    for (DWORD i = 0; i < n; i++) out[i] = input_queue[i];
    *read = n;
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE h, INPUT_RECORD* out, DWORD length, LPDWORD read) {
    if (h != input_handle || input_redirected || records_missing(out, length)) return input_call_failed(read);
    std::lock_guard<std::mutex> g(input_lock);
    // A real console blocks on an empty queue; nothing here ever reads then.
    if (input_queue.empty()) {
        std::fprintf(stderr, "sim: ReadConsoleInputA on an empty queue would block forever\n");
        std::abort();
    }
    DWORD n = static_cast<DWORD>(std::min<size_t>(length, input_queue.size()));
    for (DWORD i = 0; i < n; i++) {
        out[i] = input_queue.front();
        input_queue.pop_front();
    }
    *read = n;
    return TRUE;
}

BOOL WriteConsoleInputA(HANDLE h, const INPUT_RECORD* records, DWORD length, LPDWORD written) {
    if (h != input_handle || input_redirected) return input_call_failed(written);
    // The records that suspend or resume output are not queued, nor counted
    // as written (see taken_by_suspension; inputBuffer.cpp Write returns the
    // count directio.cpp reports); only a record written on its own can
    // merge (see merged_into_last), and it counts as written.
    // On Wine a Ctrl+C record ends the write (see written_key), which still
    // counts every record as written; its notification comes once the
    // records are in.
    DWORD n = 0;
    DWORD notification = no_notification;
    {
        std::lock_guard<std::mutex> g(input_lock);
        for (DWORD i = 0; i < length; i++) {
            const console_key key = written_key(records[i]);
            if (key.dropped) {
                notification = key.notification;
                n = length;
                break;
            }
            if (taken_by_suspension(records[i])) continue;
            n++;
            if (length == 1 && merged_into_last(records[i])) continue;
            input_queue.push_back(records[i]);
        }
    }
    *written = n;
    if (notification != no_notification) raise_from_console(notification);
    return TRUE;
}

BOOL FlushConsoleInputBuffer(HANDLE h) {
    if (h != input_handle || input_redirected) return FALSE;
    std::lock_guard<std::mutex> g(input_lock);
    input_queue.clear();
    return TRUE;
}

// NULL is no handler: adding it makes the process ignore Ctrl+C, removing it
// makes Ctrl+C processed again; both succeed, and NULL never joins the list.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    std::lock_guard<std::mutex> g(handler_lock);
    if (handler == nullptr) {
        ctrl_c_ignored = add != FALSE;
        return TRUE;
    }
    if (add) {
        handlers.push_back(handler);
        return TRUE;
    }
    auto it = std::find(handlers.rbegin(), handlers.rend(), handler);
    if (it == handlers.rend()) return FALSE;
    handlers.erase(std::next(it).base());
    return TRUE;
}
