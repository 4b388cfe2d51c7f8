// The target: the program under test, started in this console with the
// standard handles a case asks for, and ended.
#include "driver.h"

PROCESS_INFORMATION target;
LARGE_INTEGER target_created_at;

HANDLE open_inheritable(const char* path, DWORD access, DWORD creation)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, creation,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the target with the given standard handles; the console is ours,
// so the target shares it.
bool start_target(const std::string& exe, const std::string& cwd, const std::string& stdout_file,
                  const std::string& stdin_spec, std::string& why)
{
    HANDLE child_in = con_in, child_out = con_out;
    HANDLE pipe_write = nullptr;
    if (stdout_file == "none") {
        child_out = nullptr;
    } else if (stdout_file == "closed") {
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        HANDLE pipe_read = nullptr;
        if (!CreatePipe(&pipe_read, &child_out, &sa, 0)) {
            why = "cannot create a pipe";
            return false;
        }
        CloseHandle(pipe_read);
    } else if (!stdout_file.empty()) {
        child_out = open_inheritable(stdout_file.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
        if (child_out == INVALID_HANDLE_VALUE) {
            why = "cannot create " + stdout_file;
            return false;
        }
    }
    if (stdin_spec == "none") {
        child_in = nullptr;
    } else if (stdin_spec.compare(0, 4, "pipe") == 0) {
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        if (!CreatePipe(&child_in, &pipe_write, &sa, 0)) {
            why = "cannot create a pipe";
            return false;
        }
        SetHandleInformation(pipe_write, HANDLE_FLAG_INHERIT, 0);
        // "pipe:<bytes>": the bytes are in the pipe and its write end is
        // closed, so the target reads them and then the end of the input.
        // Plain "pipe": the write end stays open and silent for good.
        if (stdin_spec.size() > 4) {
            std::string bytes = unescape(stdin_spec.substr(5));
            DWORD written = 0;
            WriteFile(pipe_write, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
            CloseHandle(pipe_write);
            pipe_write = nullptr;
        }
    } else if (!stdin_spec.empty()) {
        child_in = open_inheritable(stdin_spec.c_str(), GENERIC_READ, OPEN_EXISTING);
        if (child_in == INVALID_HANDLE_VALUE) {
            why = "cannot open " + stdin_spec;
            return false;
        }
    }
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in;
    si.hStdOutput = child_out;
    si.hStdError = con_out;
    std::string command = "\"" + exe + "\"";
    std::vector<char> command_line(command.begin(), command.end());
    command_line.push_back(0);
    QueryPerformanceCounter(&target_created_at);
    BOOL ok = CreateProcessA(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             cwd.c_str(), &si, &target);
    DWORD error = GetLastError();
    if (child_out != con_out && child_out)
        CloseHandle(child_out);
    if (child_in != con_in && child_in)
        CloseHandle(child_in);
    (void)pipe_write;  // a silent pipe stays open until the driver ends
    if (!ok) {
        why = "CreateProcess failed, error " + std::to_string(error);
        memset(&target, 0, sizeof target);
        return false;
    }
    return true;
}

// Terminates the target, waits for its end and forgets it.
void end_target()
{
    if (!target.hProcess)
        return;
    TerminateProcess(target.hProcess, 1);
    WaitForSingleObject(target.hProcess, 5000);
    CloseHandle(target.hProcess);
    CloseHandle(target.hThread);
    memset(&target, 0, sizeof target);
}

// "any", or one or more codes separated by '|' (hex with 0x, else decimal).
bool exit_code_matches(DWORD code, const std::string& want)
{
    if (want == "any")
        return true;
    size_t start = 0;
    while (start <= want.size()) {
        size_t bar = want.find('|', start);
        if (bar == std::string::npos)
            bar = want.size();
        if (code == (DWORD)strtoul(want.substr(start, bar - start).c_str(), nullptr, 0))
            return true;
        start = bar + 1;
    }
    return false;
}
