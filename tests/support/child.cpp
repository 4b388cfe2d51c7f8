/*
 * Runs test code in a forked child and carries the child's end state back to the parent over a
 * pipe. fork_child makes the pipe and forks. The child either resets the simulated console and
 * process-wide state and runs a body (run_child), or execs a program that gets the pipe's write
 * descriptor as its first argument. report_at_exit keeps the descriptor and the extra callback in
 * file-scope state and registers send_report, which writes the simulated console's output, window
 * rows, cursor, spawns and commands as length-prefixed little-endian fields. collect_report reads
 * until the pipe closes or the time-out passes, reaps the child, and parse_report decodes the
 * fields in the order they were written.
 */
#include "child.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "console_output.h"
#include "key_source.h"
#include "launcher.h"

namespace {

// State of the child process, read by its exit routine.
int report_fd = -1;
// Set only after the body returns, so an exit from inside the body leaves it false and the
// report's returned field tells the two cases apart.
bool body_returned = false;
int body_result = 0;
std::function<std::string()> extra_report;

// Appends four bytes, least significant first, which is the order reader::u32 reads back; e.g. 258
// becomes 02 01 00 00.
void put_u32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A text is its byte count as a u32 followed by its raw bytes, so zero bytes inside it survive the
// trip.
void put_text(std::string& out, const std::string& text) {
    put_u32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// A list is its element count followed by each element as a text.
void put_texts(std::string& out, const std::vector<std::string>& texts) {
    put_u32(out, static_cast<uint32_t>(texts.size()));
    for (const auto& t : texts) put_text(out, t);
}

// Retries a write cut short by a signal and continues after partial writes; any other error or a
// zero-byte write stops silently, leaving the parent a short report that parse_report marks as not
// reported.
void write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Registered first in the child, so it runs after every other exit routine.
void send_report() {
    // The field order here must match parse_report's reads exactly, since the format carries no
    // field tags.
    std::string out;
    out.push_back(body_returned ? 1 : 0);
    put_u32(out, static_cast<uint32_t>(body_result));
    put_text(out, sim_output_bytes());
    put_texts(out, sim_window_rows());
    const COORD cursor = sim_cursor();
    // Converts the 0-based buffer column to 1-based; the next field makes the row 1-based within
    // the window, e.g. buffer row 30 with window Top 25 gives 6.
    put_u32(out, static_cast<uint32_t>(cursor.X + 1));
    put_u32(out, static_cast<uint32_t>(cursor.Y - sim_window().Top + 1));
    const auto spawns = sim_spawns();
    put_u32(out, static_cast<uint32_t>(spawns.size()));
    for (const auto& s : spawns) {
        put_u32(out, static_cast<uint32_t>(s.mode));
        put_text(out, s.path);
        put_texts(out, s.args);
    }
    put_texts(out, sim_commands());
    put_text(out, extra_report ? extra_report() : std::string());
    write_all(report_fd, out);
    // Closing the write end lets the parent's read see end of file once no other copy of that end
    // is open.
    close(report_fd);
}

// Decodes what the put_ functions write; a field that runs past the data clears ok and reads as 0
// or empty, and ok stays false, so the whole decode counts as failed whatever follows.
struct reader {
    const std::string& data;
    size_t at = 0;
    bool ok = true;

    uint32_t u32() {
        if (at + 4 > data.size()) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
        at += 4;
        return v;
    }
    std::string text() {
        const uint32_t n = u32();
        if (!ok || at + n > data.size()) {
            ok = false;
            return {};
        }
        std::string t = data.substr(at, n);
        at += n;
        return t;
    }
    std::vector<std::string> texts() {
        // The vector is sized from the count and then filled; a failed count read gives 0 and so
        // no entries.
        std::vector<std::string> v(u32());
        for (auto& t : v) t = text();
        return v;
    }
};

void parse_report(const std::string& data, child_report& report) {
    // Empty data, e.g. when the child died before its exit routine ran, leaves the report's
    // defaults with reported false.
    if (data.empty()) return;
    reader in{data};
    report.returned = data[0] != 0;
    // The flag byte is read directly; decoding continues from the byte after it.
    in.at = 1;
    report.result = static_cast<int>(in.u32());
    report.output = in.text();
    report.rows = in.texts();
    report.cursor_column = static_cast<int>(in.u32());
    report.cursor_row = static_cast<int>(in.u32());
    report.spawns.resize(in.u32());
    for (auto& s : report.spawns) {
        s.mode = static_cast<int>(in.u32());
        s.path = in.text();
        s.args = in.texts();
    }
    report.commands = in.texts();
    report.extra = in.text();
    // Reported only when every field decoded and the last one ended exactly at the end of the
    // data, so trailing bytes also count as a failure.
    report.reported = in.ok && in.at == data.size();
}

[[noreturn]] void run_child(int fd, const std::function<int()>& body,
                            const std::function<std::string()>& extra) {
    // Resets come before the registration, and the registration before the body, so exit routines
    // the body registers run before send_report, because atexit calls routines in reverse order.
    sim_reset();
    console_output_reset();
    key_source_reset();
    launcher_reset();
    report_at_exit(fd, extra);
    body_result = body();
    body_returned = true;
    // std::exit runs the exit routines, which sends the report; the child never returns into the
    // parent's test code.
    std::exit(0);
}

// Waits for the child `pid` to end (killing it after the time-out) and reads
// its report from `fd`.
child_report collect_report(pid_t pid, int fd, int timeout_ms) {
    child_report report;
    std::string data;
    // The deadline is fixed once, so time spent across repeated polls and reads counts against the
    // one time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        // Past the deadline the child is killed and reading stops; the data gathered so far is not
        // parsed later.
        if (left <= 0) {
            report.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // A poll that timed out loops back, where the deadline check then kills the child.
        if (ready <= 0) continue;
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child closed its end: report complete or child gone
        data.append(buffer, static_cast<size_t>(n));
    }
    close(fd);

    int wait_status = 0;
    // The report is sent last at exit; the child is at most a moment from its end.
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    // Only a normal exit sets exited; a child killed after the time-out shows up as signal
    // SIGKILL.
    if (WIFEXITED(wait_status)) {
        report.exited = true;
        report.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        report.signal = WTERMSIG(wait_status);
    }
    // A timed-out child's partial data is ignored, so reported stays false.
    if (!report.timed_out) parse_report(data, report);
    return report;
}

}  // namespace

// Stores the descriptor and callback where send_report reads them; because atexit runs routines in
// reverse, calling this before any other registration makes send_report run last.
void report_at_exit(int fd, const std::function<std::string()>& extra) {
    report_fd = fd;
    extra_report = extra;
    std::atexit(send_report);
}

namespace {

// Forks; the child runs `in_child` with the write end of the report's pipe
// (it must end the process), the parent collects the report.
child_report fork_child(const std::function<void(int)>& in_child, int timeout_ms) {
    int fds[2];
    // Without a pipe no child is started; the default report has exited and reported false.
    if (pipe(fds) != 0) return child_report();
    std::fflush(nullptr);  // nothing buffered may be written twice
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return child_report();
    }
    if (pid == 0) {
        close(fds[0]);
        in_child(fds[1]);
        // Reached only if in_child returns, e.g. when execv fails; _exit skips the exit routines
        // and stdio buffers inherited from the parent, and 127 shows up as report.status.
        _exit(127);
    }
    // The parent must drop its copy of the write end, or its read would never see end of file.
    close(fds[1]);
    return collect_report(pid, fds[0], timeout_ms);
}

}  // namespace

child_report run_new_process(const std::string& program, const std::vector<std::string>& args,
                             int timeout_ms) {
    return fork_child(
        [&](int fd) {
            // argv is the program path, then the descriptor number as text, then args; the
            // pointers into texts stay valid because texts is not changed after they are taken.
            std::vector<std::string> texts = {program, std::to_string(fd)};
            texts.insert(texts.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& t : texts) argv.push_back(&t[0]);
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
        },
        timeout_ms);
}

child_report run_in_child(const std::function<void()>& body, const std::function<std::string()>& extra,
                          int timeout_ms) {
    return call_in_child(
        [&] {
            // A body without a result reports 0 as its result when it returns.
            body();
            return 0;
        },
        extra, timeout_ms);
}

child_report call_in_child(const std::function<int()>& body, const std::function<std::string()>& extra,
                           int timeout_ms) {
    return fork_child([&](int fd) { run_child(fd, body, extra); }, timeout_ms);
}

// Output is given only by its size, since its bytes may not be printable.
std::string describe(const child_report& report) {
    std::ostringstream s;
    s << "exited=" << report.exited << " status=" << report.status << " signal=" << report.signal
      << " timed_out=" << report.timed_out << " reported=" << report.reported
      << " returned=" << report.returned << " result=" << report.result << "\nspawns:";
    for (const auto& sp : report.spawns) {
        s << " [mode " << sp.mode << " path '" << sp.path << "' args";
        for (const auto& a : sp.args) s << " '" << a << "'";
        s << "]";
    }
    s << "\ncommands:";
    for (const auto& c : report.commands) s << " '" << c << "'";
    s << "\noutput: " << report.output.size() << " bytes\nextra: " << report.extra << "\n";
    return s.str();
}
