// Process services: USER32, beeps and sleeps, locks, short paths and
// program starts.
#include <algorithm>
#include <cstring>
#include <cstdarg>
#include <cstdio>

#include "sim_internal.h"

using namespace sim;

// ---------------------------------------------------------------------------
// Libraries: USER32 and its keyboard layout
// ---------------------------------------------------------------------------

namespace {

// MapVirtualKeyA as USER32 exports it: the unshifted character of a virtual
// key on a US keyboard; 0 for none.
UINT WINAPI map_virtual_key_a(UINT code, UINT type) {
    if (type != MAPVK_VK_TO_CHAR) return 0;
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return code;
    if (code >= VK_NUMPAD0 && code <= VK_NUMPAD9) return '0' + (code - VK_NUMPAD0);
    // clang-format off
    switch (code) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return ' ';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case 0xBA: return ';';
    case 0xBB: return '=';
    case 0xBC: return ',';
    case 0xBD: return '-';
    case 0xBE: return '.';
    case 0xBF: return '/';
    case 0xC0: return '`';
    case 0xDB: return '[';
    case 0xDC: return '\\';
    case 0xDD: return ']';
    case 0xDE: return '\'';
    default: return 0;
    }
    // clang-format on
}

bool is_user32(const std::string& file) {
    size_t slash = file.find_last_of("\\/");
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "user32.dll";
}

}  // namespace

// Refuses the search flag when told to, as a Windows without the update that
// added it does (with ERROR_INVALID_PARAMETER).
HMODULE LoadLibraryExA(LPCSTR file, HANDLE, DWORD flags) {
    library_requests.push_back(sim_library_request{file ? file : "", flags});
    if (file == nullptr || library_fault == sim_library_missing) return nullptr;
    if ((flags & LOAD_LIBRARY_SEARCH_SYSTEM32) && library_fault == sim_search_flag_refused) return nullptr;
    return is_user32(file) ? user32_module : nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    function_requests.push_back(name ? name : "");
    if (module != user32_module || name == nullptr || library_fault == sim_function_missing) return nullptr;
    if (std::strcmp(name, "MapVirtualKeyA") != 0) return nullptr;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&map_virtual_key_a));
}

// As on Windows: the length without the zero byte, or the size needed with it
// when the buffer is too small.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    const UINT length = sizeof system_directory - 1;
    if (size < length + 1) return length + 1;
    std::memcpy(buffer, system_directory, length + 1);
    return length;
}

// ---------------------------------------------------------------------------
// Sound, time, files
// ---------------------------------------------------------------------------

BOOL Beep(DWORD frequency, DWORD duration) {
    beeps.push_back(sim_beep{frequency, duration});
    return TRUE;
}

// Recorded, never slept. Without a hook, 100,000 sleeps in a row with no
// input queued (some 40 simulated minutes of polling) can only be a test that
// forgot its Enter key: end the process rather than hang the suite.
void Sleep(DWORD ms) {
    slept_ms += ms;
    sleep_calls++;
    if (sleep_hook) {
        sleep_hook();
        return;
    }
    if (sim_input_pending() > 0 || input_redirected) {
        idle_sleeps = 0;
        return;
    }
    if (++idle_sleeps >= 100000) {
        std::fprintf(stderr, "sim: polling for a key that will never come\n");
        std::_Exit(97);
    }
}

// The short form of a file of the fake file system. As on Windows: the length
// without the terminating zero on success, the size needed (with it) when the
// buffer is too small, 0 when the file does not exist.
DWORD GetShortPathNameA(LPCSTR long_path, LPSTR short_path, DWORD size) {
    auto it = files.find(long_path);
    if (it == files.end()) return 0;
    if (short_path_answer >= 0) return static_cast<DWORD>(short_path_answer);
    const std::string& s = it->second;
    if (s.size() + 1 > size) return static_cast<DWORD>(s.size() + 1);
    std::memcpy(short_path, s.c_str(), s.size() + 1);
    return static_cast<DWORD>(s.size());
}

namespace {

[[noreturn]] void lock_misuse(const char* what) {
    std::fprintf(stderr, "sim: %s\n", what);
    std::abort();
}

}  // namespace

// Windows deadlocks on a second exclusive acquire by the holder, and raises
// STATUS_RESOURCE_NOT_OWNED when a thread releases a lock it does not hold.
void AcquireSRWLockExclusive(SRWLOCK* lock) {
    if (lock->owner.load() == std::this_thread::get_id())
        lock_misuse("AcquireSRWLockExclusive by the thread that holds the lock would deadlock");
    lock->m.lock();
    lock->owner.store(std::this_thread::get_id());
}

void ReleaseSRWLockExclusive(SRWLOCK* lock) {
    if (lock->owner.load() != std::this_thread::get_id())
        lock_misuse(
            "ReleaseSRWLockExclusive by a thread that does not hold the lock (STATUS_RESOURCE_NOT_OWNED)");
    lock->owner.store(std::thread::id());
    lock->m.unlock();
}

// ---------------------------------------------------------------------------
// Process services
// ---------------------------------------------------------------------------

// Records the start; succeeds when the path names a file of the fake file
// system (by its name or its short form), as the real start needs the file.
intptr_t _spawnl(int mode, const char* cmdname, const char* arg0, ...) {
    sim_spawn s;
    s.mode = mode;
    s.path = cmdname;
    va_list ap;
    va_start(ap, arg0);
    for (const char* a = arg0; a; a = va_arg(ap, const char*)) s.args.push_back(a);
    va_end(ap);
    spawns.push_back(s);
    for (const auto& f : files)
        if (f.first == s.path || f.second == s.path) return 4242;
    return -1;
}

int sim_system(const char* command) {
    commands.push_back(command ? command : "");
    return system_result;
}
