// The host side: real keyboard and mouse events, pictures and window
// drags that the runner on the Linux side makes for the driver (the
// windowed tier), asked for through request files.
#include "driver.h"

#include <algorithm>

// In the windowed tier the keyboard, the mouse and the pictures belong to the
// Linux side: xdotool types real key events and clicks through the X server,
// ImageMagick takes pictures of the display. The driver never makes such
// events itself there; it asks for one with a request file next to the result
// file, host-<n>.req, holding one line, and waits for the runner's answer,
// host-<n>.done, whose first line is "ok" or "fail <why>". Enabled by the
// --host argument; without it every host action fails.
bool host_side;
std::string host_folder;
static int host_requests;
static const DWORD host_limit_ms = 30000;

// Typed keys are followed as far as they can be watched from here. Wine
// takes a key event from the X server and, before it hands it to the window
// with the keyboard focus, calls every low-level keyboard hook: this driver's
// hook counts the events, and notes the ones that arrived while another
// window than the console's was in front. A key action is complete once all
// of its events have been counted; a case then waits for the key's effect
// knowing that the key reached Wine and went to the console window. Further
// than that cannot be watched without touching the target's input: the next
// stop is the console's input buffer, which the target empties every 25 ms,
// and reading it would take the target's keys.
static volatile LONG keys_seen;       // key events counted by the hook
static volatile LONG keys_elsewhere;  // of those, the ones with another window in front

static HWND console_window;  // taken before the hook is set: asking the
                             // console from inside the hook would wait on
                             // the console, which waits on the hook

static LRESULT CALLBACK count_key(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HC_ACTION) {
        if (GetForegroundWindow() != console_window)
            InterlockedIncrement(&keys_elsewhere);
        InterlockedIncrement(&keys_seen);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// The hook's thread: a low-level hook is called on the thread that set it,
// through its message queue, so the thread does nothing but take messages.
static DWORD WINAPI hook_thread(void* ready)
{
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, count_key, GetModuleHandleA(nullptr), 0);
    *(volatile LONG*)ready = hook ? 1 : -1;
    MSG message;
    while (hook && GetMessageA(&message, nullptr, 0, 0) > 0) {
    }
    return 0;
}

bool start_key_hook(std::string& why)
{
    static volatile LONG ready;
    console_window = GetConsoleWindow();
    HANDLE thread = CreateThread(nullptr, 0, hook_thread, (void*)&ready, 0, nullptr);
    if (!thread) {
        why = "cannot start the key hook's thread";
        return false;
    }
    CloseHandle(thread);
    DWORD start = GetTickCount();
    while (ready == 0 && GetTickCount() - start < 5000)
        Sleep(5);
    if (ready != 1)
        why = "cannot set a low-level keyboard hook";
    return ready == 1;
}

// The key events that a key action makes xdotool send: a press and a
// release of every key named, modifiers included ("shift+End" is four),
// one for down:<key> and up:<key>; for typed text two per character and two
// more for Shift around the characters that need it.
static int key_events(const std::string& action)
{
    size_t blank = action.find(' ');
    std::string verb = action.substr(0, blank),
                rest = blank == std::string::npos ? "" : action.substr(blank + 1);
    int events = 0;
    if (verb == "type") {
        for (char c : rest)
            events += strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZ~!@#$%^&*()_+{}|:\"<>?", c) && c ? 4 : 2;
        return events;
    }
    if (verb != "key")
        return 0;
    size_t at = 0;
    while (at < rest.size()) {
        size_t end = rest.find(' ', at);
        if (end == std::string::npos)
            end = rest.size();
        std::string key = rest.substr(at, end - at);
        if (key.compare(0, 5, "down:") == 0 || key.compare(0, 3, "up:") == 0)
            events += 1;
        else if (!key.empty())
            events += 2 * (1 + (int)std::count(key.begin(), key.end(), '+'));
        at = end + 1;
    }
    return events;
}

// Waits until the hook has counted the key events of an action sent after
// it had counted `before`; fails naming how many arrived, and whether any
// went to another window than the console.
static bool keys_arrived(const std::string& action, LONG before, std::string& why)
{
    int events = key_events(action);
    LONG elsewhere = keys_elsewhere;
    DWORD start = GetTickCount();
    while (keys_seen - before < events) {
        if (GetTickCount() - start > 10000) {
            why = "only " + std::to_string(keys_seen - before) + " of " + std::to_string(events) +
                  " key events reached Wine within 10 s of xdotool's end";
            return false;
        }
        Sleep(2);
    }
    DWORD waited = GetTickCount() - start;
    if (waited > 1000)
        fprintf(result, "  the key events reached Wine %lu ms after xdotool had sent them\n",
                (unsigned long)waited);
    if (keys_elsewhere != elsewhere) {
        why = "a key event arrived while another window than the console's was in front";
        return false;
    }
    return true;
}

bool host_action(const std::string& action, std::string& why)
{
    LONG keys_before = keys_seen;
    if (!host_side) {
        why = "no host side (the driver runs without --host)";
        return false;
    }
    std::string base = host_folder + "host-" + std::to_string(++host_requests);
    FILE* f = fopen((base + ".tmp").c_str(), "wb");
    if (!f) {
        why = "cannot write " + base + ".tmp";
        return false;
    }
    fprintf(f, "%s\n", action.c_str());
    fclose(f);
    // Renamed into place, so that the runner never reads half a request.
    if (!MoveFileA((base + ".tmp").c_str(), (base + ".req").c_str())) {
        why = "cannot write " + base + ".req";
        return false;
    }
    std::string answer;
    DWORD start = GetTickCount();
    while (!read_file(base + ".done", answer)) {
        if (GetTickCount() - start > host_limit_ms) {
            why = "no answer from the host side to [" + action + "]";
            return false;
        }
        Sleep(5);
    }
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    if (answer == "ok")
        return keys_arrived(action, keys_before, why);
    why = "host side: " + answer;
    return false;
}

// A picture of the console window, frame and all; its place on the display
// is the window's place on the desktop, which stands at the display's origin.
// With --pictures the driver takes it itself (picture.cpp).
bool host_picture(const std::string& name, std::string& why)
{
    if (!picture_folder.empty())
        return local_picture(name, why);
    HWND window = GetConsoleWindow();
    RECT r;
    if (!window || !GetWindowRect(window, &r)) {
        why = "no console window";
        return false;
    }
    char geometry[80];
    snprintf(geometry, sizeof geometry, " %ld %ld %ld %ld", (long)r.left, (long)r.top,
             (long)(r.right - r.left), (long)(r.bottom - r.top));
    return host_action("picture " + name + geometry, why);
}

// A point of one part of the console window's frame, found by asking the
// window what lies under each point near its edge, as the system asks it when
// the mouse moves there: for HTCLOSE (the close button) the centre of the
// points that answer so, for HTBOTTOMRIGHT (the sizing corner, an L along
// both edges, whose centre lies off it) the one nearest the corner.
static bool frame_point(LRESULT part, POINT& p)
{
    HWND window = GetConsoleWindow();
    RECT r;
    if (!window || !GetWindowRect(window, &r))
        return false;
    if (part == HTBOTTOMRIGHT) {
        for (int d = 1; d < 24; d++) {
            if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(r.right - d, r.bottom - d)) ==
                part) {
                p.x = r.right - d, p.y = r.bottom - d;
                return true;
            }
        }
        return false;
    }
    long sum_x = 0, sum_y = 0, count = 0;
    for (int y = r.top; y < r.top + 40; y++) {
        for (int x = r.right - 120; x < r.right; x++) {
            if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == part)
                sum_x += x, sum_y += y, count++;
        }
    }
    if (count == 0)
        return false;
    p.x = sum_x / count, p.y = sum_y / count;
    return true;
}

// Drags the window's sizing corner by dx, dy pixels with the mouse, then
// waits until the console has taken the new window size.
bool resize_window(int dx, int dy, std::string& why)
{
    window_view before = read_view();
    POINT corner;
    if (!frame_point(HTBOTTOMRIGHT, corner)) {
        why = "no sizing corner found";
        return false;
    }
    char action[96];
    snprintf(action, sizeof action, "drag %ld %ld %ld %ld", (long)corner.x, (long)corner.y,
             (long)(corner.x + dx), (long)(corner.y + dy));
    if (!host_action(action, why))
        return false;
    DWORD start = GetTickCount();
    window_view now = read_view();
    while (now.window_width == before.window_width && now.height == before.height) {
        if (GetTickCount() - start > 3000) {
            why = "the window kept its size";
            return false;
        }
        Sleep(20);
        now = read_view();
    }
    Sleep(200);  // the last steps of the drag
    now = read_view();
    fprintf(result, "  window now %d columns x %d rows, top row %d; buffer %d x %d\n",
            now.window_width, now.height, now.top + 1, now.width, now.buffer_height);
    return true;
}

// Clicks the window's close button, as a player does. The console then
// notifies every process attached to it, this driver included, and ends
// them: nothing after this command runs, so it writes its line first.
bool close_window(std::string& why)
{
    POINT button;
    if (!frame_point(HTCLOSE, button)) {
        why = "no close button found";
        return false;
    }
    fprintf(result, "ok close_window (clicking %ld,%ld)\n", (long)button.x, (long)button.y);
    fflush(result);
    char action[64];
    snprintf(action, sizeof action, "click %ld %ld", (long)button.x, (long)button.y);
    return host_action(action, why);
}
