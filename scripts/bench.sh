#!/usr/bin/env bash
# Measures the launcher and prints one table (markdown). Not a test: it
# asserts nothing and takes a few minutes.
#
#   scripts/bench.sh [runs, default 15]
#
# - start to exit under Wine with an empty piped input, side by side with an
#   empty program that only returns 0 (the floor) and with a batch-file
#   launcher run by the command interpreter (set /p and start);
# - CPU used by the launcher while it waits 5 s for a key, in a real (Wine)
#   console inside tmux, read from /proc;
# - time from an injected key to its echo on the screen (e2e_driver);
# - per keystroke on the host: time and cells written for edits at the start,
#   middle and end of long lines (Google Benchmark, Release build);
# - the executable's size and imported DLLs.
# Each Wine figure is the median of the runs; ratios are of medians taken in
# the same run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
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
cat >"$work/empty.c" <<'EOF'
int main(void) { return 0; }
EOF
x86_64-w64-mingw32-gcc-win32 -Os -s -o "$game/empty.exe" "$work/empty.c"
# The usual alternative: a batch file that prints the same menu and reads the
# choice with set /p.
printf '%s\r\n' '@echo off' 'echo ----------------------' 'echo  Brindlex Launcher...' \
    'echo ----------------------' 'echo By [Quarbelnook] AKA Idro Banfrell' \
    'echo https://www.brindlex.example/' 'echo.' 'echo 1. For 800x600 Windowed' \
    'echo 2. For 1280x1024 Windowed' 'echo 3. For Fullscreen at current desktop resolution' \
    'echo 4. To visit my site :)' 'echo Any other key to exit' 'set choice=' 'set /p choice=' \
    'if "%choice%"=="1" start BrindlexWS.exe' 'if "%choice%"=="2" start BrindlexWL.exe' \
    'if "%choice%"=="3" start BrindlexFS.exe' 'if "%choice%"=="4" start https://www.brindlex.example/' \
    >"$game/launcher.bat"

# Median wall time in milliseconds of a command run `runs` times (after one
# warm-up), with an empty pipe as standard input and output to a file.
median_ms() {
    local times=() i s e
    "$@" </dev/null >/dev/null 2>&1 || true
    for ((i = 0; i < runs; i++)); do
        s=$(date +%s%N)
        printf '' | "$@" >"$work/out" 2>&1 || true
        e=$(date +%s%N)
        times+=($(((e - s) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'
}

cd "$game"
echo "bench: start to exit..." >&2
t_launcher=$(median_ms wine BrindlexLauncher.exe)
t_empty=$(median_ms wine empty.exe)
t_batch=$(median_ms wine cmd /c launcher.bat)

# CPU while waiting: the launcher in a console, idle for 5 s at its prompt.
echo "bench: CPU while waiting..." >&2
tmux -L "$sock" new-session -d -s idle -x 80 -y 25 "cd '$game' && wine BrindlexLauncher.exe; sleep 30"
pid=""
for _ in $(seq 1 100); do
    pid=$(pgrep -f 'BrindlexLauncher.exe' | while read -r p; do
        [ "$(cat /proc/$p/comm 2>/dev/null)" = "BrindlexLauncher" ] && echo "$p"; done | head -n 1 || true)
    [ -z "$pid" ] && pid=$(pgrep -x 'BrindlexLaunche' | head -n 1 || true)
    [ -n "$pid" ] && tmux -L "$sock" capture-pane -p -t idle | grep -q 'Any other key' && break
    sleep 0.1
done
# CPU time of a process in nanoseconds, all its threads: the first field of
# each thread's schedstat (finer than the 10 ms ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'; }
percent() { awk -v a="$1" -v b="$2" -v ns="$3" 'BEGIN { printf "%.2f", 100 * (b - a) / ns }'; }
# The console's own processes under Wine: the wineserver and conhost.exe.
helpers=$( { pgrep -x wineserver; pgrep -f 'conhost.exe'; } | sort -u | paste -sd ' ')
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

# Key to echo: the driver types one key at a time and times its echo.
echo "bench: key to echo..." >&2
cat >"$work/latency.txt" <<EOF
start BrindlexLauncher.exe .
wait_text 10000 Any other key to exit
echo_latency $runs latency.out
keys <esc><enter>
wait_exit 5000 0
EOF
latency="n/a"
tmux -L "$sock" new-session -d -s lat -x 80 -y 25 "cd '$game' && wine e2e_driver.exe '$(printf 'Z:%s' "${work//\//\\}")\\latency.txt' result.txt; touch done"
for _ in $(seq 1 600); do [ -f "$game/done" ] && break; sleep 0.1; done
[ -f "$game/latency.out" ] && latency=$(tr -d '\r\n' <"$game/latency.out")

cd "$repo"
echo "bench: keystrokes on the host..." >&2
build/bench/keystroke_bench --benchmark_format=csv 2>/dev/null >"$work/keys.csv" || true

size=$(stat -c %s build/win64/BrindlexLauncher.exe)
imports=$(x86_64-w64-mingw32-objdump -p build/win64/BrindlexLauncher.exe | awk '/DLL Name:/ { print $3 }' | paste -sd ' ')

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
echo
echo "| Measure | Launcher | Peer | Ratio |"
echo "|---|---|---|---|"
echo "| start to exit, empty piped input (median of $runs) | ${t_launcher} ms | empty .exe: ${t_empty} ms | $(ratio "$t_launcher" "$t_empty") |"
echo "| start to exit, empty piped input (median of $runs) | ${t_launcher} ms | batch file via cmd: ${t_batch} ms | $(ratio "$t_launcher" "$t_batch") |"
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
