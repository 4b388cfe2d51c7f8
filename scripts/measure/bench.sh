#!/usr/bin/env bash
# Measures the launcher and prints one table (markdown). Not a test: it
# asserts nothing and takes a few minutes.
#
#   scripts/measure/bench.sh [runs, default 21]
#   BENCH_BASELINE=path/to/another/BrindlexLauncher.exe scripts/measure/bench.sh
#       adds rows for that build (say, one of an earlier commit), measured in
#       the same rounds as the others
#
# - start to exit under Wine with an empty piped input, side by side with an
#   empty program that only returns 0 (the floor) and with a batch-file
#   launcher run by the command interpreter (set /p and start);
# - time from process start until the whole menu (all eleven lines) is on the
#   screen of a real (Wine) console inside tmux, side by side with a peer
#   program that writes the same eleven lines with one WriteFile each and then
#   waits; e2e_driver times it from just before CreateProcess;
# - CPU used by the launcher while it waits 5 s for a key, in a real (Wine)
#   console inside tmux, read from /proc;
# - time from an injected key to its echo on the screen (e2e_driver);
# - per keystroke on the host: time and cells written for edits at the start,
#   middle and end of long lines (Google Benchmark, Release build);
# - the executable's size and imported DLLs.
# The programs compared take turns, run by run (ABAB...), after one warm-up
# round, so that a slow spell of the machine falls on all of them alike. Each
# Wine figure is the median of the runs; ratios are of medians taken in the
# same run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-21}
baseline=${BENCH_BASELINE:-}
if [ -n "$baseline" ]; then
    baseline=$(cd "$(dirname "$baseline")" && pwd)/$(basename "$baseline")
    [ -f "$baseline" ] || { echo "bench: no $baseline" >&2; exit 1; }
fi
cd "$repo"

bash scripts/setup.sh
cmake --preset win64 >/dev/null && cmake --build build/win64 >/dev/null
cmake --preset host -B build/bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench --target keystroke_bench >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/brindlex-bench.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
sock=brindlex-bench-$$
cleanup() {
    tmux -L "$sock" kill-server >/dev/null 2>&1 || true
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

echo "bench: fresh Wine prefix..." >&2
timeout 300 wineboot -i >/dev/null 2>&1
timeout 20 wineserver -w || true
wineserver -p

game=$work/game
mkdir -p "$game"
cp build/win64/BrindlexLauncher.exe build/win64/e2e_driver.exe "$game/"
[ -z "$baseline" ] || cp "$baseline" "$game/baseline.exe"
printf '%s\n' 'int main(void) { return 0; }' >"$work/empty.c"
x86_64-w64-mingw32-gcc-win32 -Os -s -o "$game/empty.exe" "$work/empty.c"

# The launcher's banner and menu, which the peers below print as well.
menu=("----------------------" " Brindlex Launcher..." "----------------------"
      "By [Quarbelnook] AKA Idro Banfrell" "https://www.brindlex.example/" " "
      "1. For 800x600 Windowed" "2. For 1280x1024 Windowed"
      "3. For Fullscreen at current desktop resolution" "4. To visit my site :)"
      "Any other key to exit")
last_line=${menu[10]}

# The floor for the menu on screen: the eleven lines, one WriteFile each, to
# the console; then it waits until the driver ends it.
{
    printf '%s\n' '#include <windows.h>' '#include <string.h>' 'static const char* const lines[] = {'
    for line in "${menu[@]}"; do printf '    "%s\\r\\n",\n' "$line"; done
    printf '%s\n' '};' 'int main(void) {' '    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);' \
        '    DWORD written;' \
        '    for (int i = 0; i < 11; i++) WriteFile(out, lines[i], (DWORD)strlen(lines[i]), &written, NULL);' \
        '    Sleep(INFINITE);' '    return 0;' '}'
} >"$work/menu_peer.c"
x86_64-w64-mingw32-gcc-win32 -Os -s -o "$game/menu_peer.exe" "$work/menu_peer.c"

# The usual alternative: a batch file that prints the same menu and reads the
# choice with set /p.
{
    echo '@echo off'
    for line in "${menu[@]}"; do
        if [ "$line" = " " ]; then echo 'echo.'; else echo "echo $line"; fi
    done
    printf '%s\n' 'set choice=' 'set /p choice=' \
        'if "%choice%"=="1" start BrindlexWS.exe' 'if "%choice%"=="2" start BrindlexWL.exe' \
        'if "%choice%"=="3" start BrindlexFS.exe' 'if "%choice%"=="4" start https://www.brindlex.example/'
} | sed 's/$/\r/' >"$game/launcher.bat"

# Median and largest in milliseconds of the microsecond times in a file, one
# a line.
median_ms() {
    sort -n "$1" | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'
}
largest_ms() { sort -n "$1" | tail -n 1 | awk '{ printf "%.1f", $1 / 1000 }'; }

# Processes of this prefix only: other Wine users of the machine have their own.
ours() {
    local p
    while read -r p; do
        { tr '\0' '\n' </proc/"$p"/environ; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
    done
    return 0
}

# Start to exit: every program once a round, in turn, with an empty pipe as
# standard input and output to a file. Round 0 warms up and is not counted.
declare -A exit_command=([launcher]="wine BrindlexLauncher.exe" [empty]="wine empty.exe"
                         [batch]="wine cmd /c launcher.bat" [baseline]="wine baseline.exe")
programs=(launcher empty batch)
[ -z "$baseline" ] || programs+=(baseline)
cd "$game"
echo "bench: start to exit..." >&2
for ((round = 0; round <= runs; round++)); do
    for name in "${programs[@]}"; do
        s=$(date +%s%N)
        printf '' | ${exit_command[$name]} >"$work/out" 2>&1 || true
        e=$(date +%s%N)
        [ "$round" -eq 0 ] || echo $(((e - s) / 1000)) >>"$work/exit-$name.us"
    done
done
t_launcher=$(median_ms "$work/exit-launcher.us")
t_empty=$(median_ms "$work/exit-empty.us")
t_batch=$(median_ms "$work/exit-batch.us")
t_baseline=n/a
[ -z "$baseline" ] || t_baseline=$(median_ms "$work/exit-baseline.us")

# CPU while waiting: the launcher in a console, idle for 5 s at its prompt.
echo "bench: CPU while waiting..." >&2
tmux -L "$sock" new-session -d -s idle -x 80 -y 25 "cd '$game' && wine BrindlexLauncher.exe; sleep 30"
pid=""
for _ in $(seq 1 100); do
    pid=$(pgrep -f 'BrindlexLauncher.exe' | ours | while read -r p; do
        [ "$(cat /proc/$p/comm 2>/dev/null)" = "BrindlexLauncher" ] && echo "$p"; done | head -n 1 || true)
    [ -z "$pid" ] && pid=$(pgrep -x 'BrindlexLaunche' | ours | head -n 1 || true)
    [ -n "$pid" ] && tmux -L "$sock" capture-pane -p -t idle | grep -q "$last_line" && break
    sleep 0.1
done
# CPU time of a process in nanoseconds, all its threads: the first field of
# each thread's schedstat (finer than the 10 ms ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'; }
percent() { awk -v a="$1" -v b="$2" -v ns="$3" 'BEGIN { printf "%.2f", 100 * (b - a) / ns }'; }
# The console's own processes under Wine: this prefix's wineserver and conhost.exe.
helpers=$( { pgrep -x wineserver; pgrep -f 'conhost.exe'; } | ours | sort -u | paste -sd ' ' || true)
helpers_ns() { local t=0 p; for p in $helpers; do t=$((t + $(cpu_ns "$p"))); done; echo $t; }
cpu_idle="n/a"
cpu_helpers="n/a"
if [ -n "$pid" ]; then
    sleep 1
    a=$(cpu_ns "$pid"); ha=$(helpers_ns)
    s=$(date +%s%N)
    sleep 5
    b=$(cpu_ns "$pid"); hb=$(helpers_ns)
    e=$(date +%s%N)
    cpu_idle=$(percent "$a" "$b" $((e - s)))
    cpu_helpers=$(percent "$ha" "$hb" $((e - s)))
fi
tmux -L "$sock" kill-session -t idle >/dev/null 2>&1 || true

# Runs a driver script in a console of its own (a detached 80x25 tmux
# session) and waits for it to end, at most $2 seconds.
run_driver() {
    local script=$1 limit=$2 session=driver$RANDOM
    rm -f "$game/done"
    tmux -L "$sock" new-session -d -s "$session" -x 80 -y 25 \
        "cd '$game' && wine e2e_driver.exe '$(printf 'Z:%s' "${script//\//\\}")' result.txt; touch done"
    for _ in $(seq 1 $((limit * 10))); do [ -f "$game/done" ] && break; sleep 0.1; done
    tmux -L "$sock" kill-session -t "$session" >/dev/null 2>&1 || true
}

# Key to echo: the driver types one key at a time and times its echo.
echo "bench: key to echo..." >&2
printf '%s\n' 'start BrindlexLauncher.exe .' "wait_text 10000 $last_line" "echo_latency $runs latency.out" \
    'keys <esc><enter>' 'wait_exit 5000 0' >"$work/latency.txt"
latency="n/a"
run_driver "$work/latency.txt" 60
[ -f "$game/latency.out" ] && latency=$(tr -d '\r\n' <"$game/latency.out")

# The menu on screen: the driver starts each program once a round, in turn,
# and appends that run's time to the program's file. Round 0 warms up.
echo "bench: menu on screen..." >&2
menu_programs=(BrindlexLauncher menu_peer)
[ -z "$baseline" ] || menu_programs+=(baseline)
for ((round = 0; round <= runs; round++)); do
    for name in "${menu_programs[@]}"; do
        out=menu-$name.out
        [ "$round" -eq 0 ] && out=warm-up.out
        echo "time_to_text 1 $name.exe $out $last_line"
    done
done >"$work/menu.txt"
run_driver "$work/menu.txt" 300
# "median ms (largest ms)" of a program's runs; each line of its file holds
# one run, as "ms (largest ms)".
menu_time() {
    [ -f "$game/menu-$1.out" ] || { echo "n/a"; return; }
    awk '{ printf "%d\n", $1 * 1000 }' "$game/menu-$1.out" >"$work/menu-$1.us"
    echo "$(median_ms "$work/menu-$1.us") ms (largest $(largest_ms "$work/menu-$1.us"))"
}
m_launcher=$(menu_time BrindlexLauncher)
m_peer=$(menu_time menu_peer)
m_baseline=n/a
[ -z "$baseline" ] || m_baseline=$(menu_time baseline)

cd "$repo"
echo "bench: keystrokes on the host..." >&2
build/bench/keystroke_bench --benchmark_format=csv 2>/dev/null >"$work/keys.csv" || true

size=$(stat -c %s build/win64/BrindlexLauncher.exe)
imports=$(x86_64-w64-mingw32-objdump -p build/win64/BrindlexLauncher.exe | awk '/DLL Name:/ { print $3 }' | paste -sd ' ')

ratio() { awk -v a="${1%% *}" -v b="${2%% *}" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else print "n/a" }'; }
each="median of $runs, taking turns"
echo
echo "| Measure | Launcher | Peer | Ratio |"
echo "|---|---|---|---|"
echo "| start to exit, empty piped input ($each) | ${t_launcher} ms | empty .exe: ${t_empty} ms | $(ratio "$t_launcher" "$t_empty") |"
echo "| start to exit, empty piped input ($each) | ${t_launcher} ms | batch file via cmd: ${t_batch} ms | $(ratio "$t_launcher" "$t_batch") |"
[ -z "$baseline" ] ||
    echo "| start to exit, empty piped input, BENCH_BASELINE ($each) | ${t_baseline} ms | empty .exe: ${t_empty} ms | $(ratio "$t_baseline" "$t_empty") |"
echo "| process start to the whole menu on screen ($each) | ${m_launcher} | eleven lines by WriteFile: ${m_peer} | $(ratio "$m_launcher" "$m_peer") |"
[ -z "$baseline" ] ||
    echo "| process start to the whole menu on screen, BENCH_BASELINE ($each) | ${m_baseline} | eleven lines by WriteFile: ${m_peer} | $(ratio "$m_baseline" "$m_peer") |"
echo "| CPU while waiting 5 s for a key | ${cpu_idle} % of one core | the console's own processes (wineserver, conhost) meanwhile: ${cpu_helpers} % | |"
echo "| injected key to its echo (median of $runs) | ${latency} ms | 25 ms poll bound | |"
echo "| executable size | ${size} bytes | limit 65536 | $(ratio "$size" 65536) |"
echo "| imported DLLs | ${imports} | | |"
echo
echo "Per keystroke on the host (Release build, simulated console):"
echo
echo "| Edit | Line bytes | time per key | cells written per key |"
echo "|---|---|---|---|"
awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { c = $i; gsub(/"/, "", c); col[c] = i }; next }
{
    name = $1; gsub(/"/, "", name)
    split(name, part, "/")
    printf "| %s at the %s | %s | %.2f %s | %s |\n", part[1], part[2], part[3], $col["cpu_time"], $col["time_unit"], $col["cells_per_key"]
}' "$work/keys.csv"
