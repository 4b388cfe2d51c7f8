// What identifies the machine and its consoles, for the report: Windows'
// version and build (RtlGetVersion, which no manifest or compatibility
// setting bends, and the registry's CurrentVersion key, read only), Wine's
// version where Wine runs the kit, and of a console: which program hosts it,
// its window's class, its sizes, code pages, modes and font.
#include "kit.h"

#include <tlhelp32.h>

// Looks up wine_get_version among ntdll's exports. Windows' ntdll has no such export, so
// GetProcAddress yields null and the result is "". run_kit takes that empty text to mean the kit
// is not under Wine.
std::string wine_version()
{
    typedef const char*(CDECL * get_version)(void);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Casting through void* turns the FARPROC into the typed function pointer without a direct
    // cast from one function pointer type to another.
    get_version get = ntdll ? reinterpret_cast<get_version>(reinterpret_cast<void*>(
                                  GetProcAddress(ntdll, "wine_get_version")))
                            : nullptr;
    return get ? get() : "";
}

// A value of the registry (a text or a number), as text; "" when it is not there.
static std::string registry_value(HKEY root, const char* path, const char* name)
{
    HKEY key;
    // KEY_WOW64_64KEY makes a 32-bit build read the registry's 64-bit view, not its 32-bit view.
    // Only KEY_QUERY_VALUE is asked for, so nothing can be written.
    if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return "";
    char data[256] = "";
    // One byte is held back so the terminator placed below always fits. A value longer than 255
    // bytes makes the query fail, and the result is "".
    DWORD type = 0, size = sizeof data - 1;
    std::string text;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
        // A DWORD becomes decimal text, so a UBR stored as 4541 gives "4541". Any other type, such
        // as REG_EXPAND_SZ or REG_MULTI_SZ, leaves the text empty.
        if (type == REG_DWORD && size == 4) {
            DWORD value;
            memcpy(&value, data, 4);
            text = std::to_string(value);
        } else if (type == REG_SZ) {
            // A stored string need not end in a terminator, so one is written at the returned
            // size, clamped to the buffer's last byte.
            data[size < sizeof data ? size : sizeof data - 1] = 0;
            text = data;
        }
    }
    RegCloseKey(key);
    return text;
}

static std::string current_version_value(const char* name)
{
    return registry_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                          name);
}

// True only when ntdll exports RtlGetVersion and it returns status 0. info is zeroed and its size
// set either way, so on false a caller that reads it sees zeros.
static bool rtl_version(RTL_OSVERSIONINFOW& info)
{
    typedef LONG(WINAPI * get_version)(RTL_OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    get_version get = ntdll ? reinterpret_cast<get_version>(
                                  reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                            : nullptr;
    memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    return get && get(&info) == 0;
}

DWORD windows_build()
{
    RTL_OSVERSIONINFOW info;
    // 0 means the version could not be read.
    return rtl_version(info) ? info.dwBuildNumber : 0;
}

// Builds "name: value" lines ending in CRLF. For example, 10.0.22631 with a UBR of 4541 gives
// "windows version: 10.0.22631.4541", then "windows: Windows 11" and "windows build: 22631". Build
// 19045 is classed as Windows 10, and a major version other than 10 as "other".
std::string windows_facts()
{
    std::string out;
    RTL_OSVERSIONINFOW info;
    if (rtl_version(info)) {
        char text[96];
        snprintf(text, sizeof text, "%lu.%lu.%lu", info.dwMajorVersion, info.dwMinorVersion,
                 info.dwBuildNumber);
        std::string ubr = current_version_value("UBR");
        out += std::string("windows version: ") + text + (ubr.empty() ? "" : "." + ubr) + "\r\n";
        out += std::string("windows: ") +
               (info.dwMajorVersion == 10 && info.dwBuildNumber >= 22000   ? "Windows 11"
                : info.dwMajorVersion == 10 && info.dwBuildNumber >= 10240 ? "Windows 10"
                                                                           : "other") +
               "\r\n";
        out += "windows build: " + std::to_string(info.dwBuildNumber) + "\r\n";
    } else {
        out += "windows version: unknown\r\n";
    }
    // ProductName says "Windows 10" on Windows 11 too; the build above decides.
    for (const char* name : {"ProductName", "EditionID", "DisplayVersion", "CurrentBuild"}) {
        std::string value = current_version_value(name);
        out += std::string("registry ") + name + ": " + (value.empty() ? "(none)" : value) + "\r\n";
    }
    // Which program opens a new console (Windows 11: Windows Terminal, the
    // console window, or "let Windows decide"), as the person's setting says.
    std::string terminal =
        registry_value(HKEY_CURRENT_USER, "Console\\%%Startup", "DelegationTerminal");
    // HKEY_CURRENT_USER is read, so this shows the setting of the user running the kit.
    out += "default terminal: " + (terminal.empty() ? std::string("(not set)") : terminal) + "\r\n";
    return out;
}

std::string process_image(DWORD pid)
{
    // Returns "" when the process cannot be opened, for example because it has ended or access is
    // refused.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return "";
    char path[MAX_PATH * 2] = "";
    // size goes in as the buffer's length and comes back as the path's length. A path that does
    // not fit makes the query fail, giving "".
    DWORD size = sizeof path;
    std::string image = QueryFullProcessImageNameA(process, 0, path, &size) ? path : "";
    CloseHandle(process);
    return image;
}

DWORD parent_process(DWORD pid)
{
    // Walks a snapshot of every process to find pid's entry. The parent id is the one recorded in
    // that entry. The result is 0 when the snapshot fails or pid is not in it.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32 entry;
    // Process32First fails unless dwSize is set first.
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == pid) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

std::string file_version(const std::string& path)
{
    DWORD ignored = 0, size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A size of 0 means the file has no version resource or cannot be read.
    if (size == 0)
        return "";
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return "";
    char text[64];
    // Each 32-bit half holds two 16-bit parts, high part first. For example, MS 0x000A0000 and LS
    // 0x585D11BD give "10.0.22621.4541".
    snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", fixed->dwFileVersionMS >> 16,
             fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
             fixed->dwFileVersionLS & 0xFFFF);
    return text;
}

std::string terminal_version_of(const std::string& image)
{
    const char* package = "WindowsTerminal";
    // Traced on "...\Microsoft.WindowsTerminal_1.24.11911.0_x64__...": the first '_' after the
    // package name opens the version and the next '_' closes it, giving "1.24.11911.0". If there
    // is no closing '_', the version runs to the end of the string.
    size_t at = image.find(package);
    if (at == std::string::npos)
        return "";
    at = image.find('_', at);
    if (at == std::string::npos)
        return "";
    size_t end = image.find('_', at + 1);
    std::string version = image.substr(at + 1, end == std::string::npos ? end : end - at - 1);
    // Text between the underscores made of anything other than digits and dots, or empty text, is
    // not taken as a version.
    return version.find_first_not_of("0123456789.") == std::string::npos && !version.empty()
               ? version
               : "";
}

std::string browser_command()
{
    HKEY key;
    // Reads the default value of the https open command, with query access only. REG_EXPAND_SZ
    // text is returned as stored, without expansion.
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "https\\shell\\open\\command", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return "";
    char data[1024] = "";
    // The zeroed byte held back at the end keeps the text terminated even when the stored value
    // has no terminator.
    DWORD type = 0, size = sizeof data - 1;
    std::string text;
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
        text = data;
    RegCloseKey(key);
    return text;
}

// ---------------------------------------------------------------- a console

static std::string line(const char* name, const std::string& value)
{
    return std::string(name) + ": " + value + "\r\n";
}

static std::string size_text(int columns, int rows)
{
    return std::to_string(columns) + "x" + std::to_string(rows);
}

std::string console_facts(bool all)
{
    std::string out;
    // CONOUT$ and CONIN$ name the attached console itself, whatever the standard handles point at.
    // With no console, the opens fail, and the calls below record their failures rather than stop.
    HANDLE con_out =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE con_in =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    HWND window = GetConsoleWindow();
    char name[128] = "";
    if (window)
        GetClassNameA(window, name, sizeof name);
    out += line("console window class", window ? (name[0] ? name : "(unknown)") : "(no window)");
    out += line("console window visible", window && IsWindowVisible(window) ? "yes" : "no");
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(con_out, &info)) {
        out += line("buffer", size_text(info.dwSize.X, info.dwSize.Y));
        // srWindow is inclusive at both ends, so Left 0 and Right 79 give 80 columns.
        out += line("window", size_text(info.srWindow.Right - info.srWindow.Left + 1,
                                        info.srWindow.Bottom - info.srWindow.Top + 1));
        out += line("window rectangle", std::to_string(info.srWindow.Left) + "," +
                                            std::to_string(info.srWindow.Top) + "-" +
                                            std::to_string(info.srWindow.Right) + "," +
                                            std::to_string(info.srWindow.Bottom));
        out += line("maximum window",
                    size_text(info.dwMaximumWindowSize.X, info.dwMaximumWindowSize.Y));
        out += line("cursor", std::to_string(info.dwCursorPosition.X) + "," +
                                  std::to_string(info.dwCursorPosition.Y));
        char attribute[16];
        snprintf(attribute, sizeof attribute, "0x%02x", info.wAttributes);
        out += line("attributes", attribute);
    } else {
        out += line("buffer",
                    "(no screen buffer information, error " + std::to_string(GetLastError()) + ")");
    }
    // When all is false, only the window class, visibility, sizes, cursor and attributes are
    // reported. Both handles are closed on this return as on the later one.
    if (!all) {
        CloseHandle(con_out);
        CloseHandle(con_in);
        return out;
    }
    COORD largest = GetLargestConsoleWindowSize(con_out);
    out += line("largest window", size_text(largest.X, largest.Y));
    out += line("input code page", std::to_string(GetConsoleCP()));
    out += line("output code page", std::to_string(GetConsoleOutputCP()));
    DWORD mode = 0;
    char text[32];
    // A failed GetConsoleMode prints 0x0, the same text as a mode that is really 0.
    snprintf(text, sizeof text, "0x%lx", GetConsoleMode(con_in, &mode) ? mode : 0ul);
    out += line("input mode", text);
    snprintf(text, sizeof text, "0x%lx", GetConsoleMode(con_out, &mode) ? mode : 0ul);
    out += line("output mode", text);
    CONSOLE_FONT_INFOEX font;
    memset(&font, 0, sizeof font);
    font.cbSize = sizeof font;
    // FALSE asks for the font of the current window size, not of the largest window.
    if (GetCurrentConsoleFontEx(con_out, FALSE, &font)) {
        char face[LF_FACESIZE * 2] = "";
        // The face name is converted to UTF-8. LF_FACESIZE*2 bytes leaves room for multi-byte
        // characters.
        WideCharToMultiByte(CP_UTF8, 0, font.FaceName, -1, face, sizeof face, nullptr, nullptr);
        out += line("font", std::string(face[0] ? face : "(unnamed)") + ", cell " +
                                size_text(font.dwFontSize.X, font.dwFontSize.Y));
    } else {
        out += line("font", "(unknown)");
    }
    DWORD processes[16];
    // Only 16 ids fit in the buffer, but the count returned is that of every attached process, so
    // it can be above 16.
    out += line("processes on the console", std::to_string(GetConsoleProcessList(processes, 16)));
    char title[256] = "";
    GetConsoleTitleA(title, sizeof title);
    out += line("title", title);
    // The host: the program that started this process (conhost.exe, or
    // Windows Terminal, which starts the program of a tab itself).
    DWORD parent = parent_process(GetCurrentProcessId());
    std::string image = parent ? process_image(parent) : "";
    out += line("started by", image.empty() ? "(unknown)" : image);
    if (!image.empty()) {
        std::string version = file_version(image);
        out += line("its file version", version.empty() ? "(none)" : version);
        // This line appears only when the host's path lies inside a Windows Terminal package
        // folder.
        std::string terminal = terminal_version_of(image);
        if (!terminal.empty())
            out += line("windows terminal version", terminal);
    }
    CloseHandle(con_out);
    CloseHandle(con_in);
    return out;
}
