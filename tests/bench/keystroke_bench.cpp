// The cost of one keystroke of the line entry on the simulated console:
// inserting or deleting one byte at the start, middle or end of a line of
// 100, 1,000 or 10,000 bytes. Besides the time, each case reports the cells
// written per key (WriteConsoleOutputA) and the cells the edit has to
// rewrite: the tail from the insertion point, plus the blanks after a
// deletion. The two must match; a redraw of the whole line would show here.
//
// The key is handed to the editing step directly (line_key), without the key
// source's polling. The line is put back to its length after every timed key,
// outside the measurement.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "console_output.h"
#include "line_entry.h"
#include "sim_console.h"

namespace {

// 200 columns by 100 rows: a line of 10,000 bytes takes 50 rows, so it
// never reaches the window's edges.
const int screen_width = 200;
const int screen_height = 100;

enum edit { insert_byte, delete_byte };
enum place { at_start, at_middle, at_end };

// Echoes a line of `length` bytes and moves the insertion index to `where`.
void set_up_line(line_state& line, int length, place where) {
    sim_reset(screen_width, screen_height, screen_height);
    console_output_reset();
    std::string text;
    for (int i = 0; i < length; i++) text += static_cast<char>('a' + i % 26);
    line_begin(line, text.data(), length);
    if (where == at_end) return;
    line_key(line, key_code_home);
    if (where == at_middle) {
        int target = length / 2;
        while (line.pos + screen_width <= target) line_key(line, key_code_down);
        while (line.pos < target) line_key(line, key_code_right);
    }
}

void keystroke(benchmark::State& state, edit what, place where) {
    const int length = static_cast<int>(state.range(0));
    line_state line;
    set_up_line(line, length, where);
    // Deleting at the end is Backspace; elsewhere Delete removes the byte
    // under the cursor.
    const int key = what == insert_byte ? 'x' : (where == at_end ? key_code_backspace : key_code_delete);
    unsigned long long cells = 0;
    long long tail_cells = 0;
    for (auto _ : state) {
        const int tail = line.len - line.pos;
        const unsigned long long before = sim_cells_written();
        line_key(line, key);
        state.PauseTiming();
        cells += sim_cells_written() - before;
        // Inserting rewrites the byte and the tail; deleting rewrites what
        // follows and blanks one cell.
        tail_cells += what == insert_byte ? tail + 1 : (where == at_end ? 1 : tail);
        if (what == insert_byte) {
            line_key(line, key_code_backspace);
        } else if (where == at_end) {
            line_key(line, 'x');
        } else {
            line_key(line, 'x');
            line_key(line, key_code_left);
        }
        state.ResumeTiming();
    }
    if (line.len != length) state.SkipWithError("the line did not keep its length");
    std::free(line_end(line).text);
    state.counters["cells_per_key"] =
        benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kAvgIterations);
    state.counters["tail_cells"] =
        benchmark::Counter(static_cast<double>(tail_cells), benchmark::Counter::kAvgIterations);
    state.counters["line"] = length;
}

}  // namespace

int main(int argc, char** argv) {
    const struct {
        const char* name;
        edit what;
        place where;
    } cases[] = {
        {"insert/start", insert_byte, at_start},   {"insert/middle", insert_byte, at_middle},
        {"insert/end", insert_byte, at_end},       {"delete/start", delete_byte, at_start},
        {"delete/middle", delete_byte, at_middle}, {"delete/end", delete_byte, at_end},
    };
    for (const auto& c : cases) {
        const edit what = c.what;
        const place where = c.where;
        benchmark::RegisterBenchmark(c.name,
                                     [what, where](benchmark::State& s) { keystroke(s, what, where); })
            ->Arg(100)
            ->Arg(1000)
            ->Arg(10000)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
