#!/usr/bin/env bash
# End-to-end run of BrindlexLauncher.exe in Wine's windowed console: the
# console window that a player gets, with a scrollback buffer, a close button
# and a sizing frame, on a virtual X display.
#
#   scripts/e2e/window.sh [folder of built .exe files, default build/win64]
#
# Needs wine, Xvfb, xdotool, xset and ImageMagick's import (scripts/setup.sh
# installs them) and the win64 build (see scripts/e2e/terminal.sh for the programs).
#
# A fresh Wine prefix whose console defaults are those of the Windows 10 and
# 11 console host (a 120x30 window over a buffer of 120 by 9001 rows; a case
# may ask for another size), and a virtual X display of its own. First the
# console contract checks run in a console window; then each case of
# tests/e2e/window_cases.txt gets a console window of its own on a Wine
# desktop at the display's origin. In that window e2e_driver.exe starts the
# launcher and reads the screen back, while every key, click and drag is a
# real input event typed through the X server with xdotool, never injected
# into the console: the driver asks for them (request files, answered by
# serve_request below). A picture of the window is taken at the end of each
# case and at its first failure; they stay in build/logs/window (or
# $PICTURES). Every wait is bounded, and a case that overruns is killed.
# Prints one PASS/FAIL line per case and ends with "N passed, N failed".
# KEEP=1 keeps the temporary folder; CASES=<regex> runs only the cases whose
# names match.
set -u
shopt -u patsub_replacement 2>/dev/null || true  # '&' in a replacement is literal

repo=$(cd "$(dirname "$0")/../.." && pwd)
exe_dir=${1:-$repo/build/win64}
exe_dir=$(cd "$exe_dir" 2>/dev/null && pwd) || { echo "e2e: no folder ${1:-build/win64}"; echo "0 passed, 1 failed"; exit 1; }
cases_file=${CASES_FILE:-$repo/tests/e2e/window_cases.txt}
pictures=${PICTURES:-$repo/build/logs/window}
# The limits catch a hang; they are no measure of speed. A case takes 5 to
# 30 seconds (Ctrl+C's fifty trials some 100), the whole run 2 to 3 minutes,
# and several times that on a machine busy with other work, which must not
# fail them.
case_timeout=150     # seconds for one case; a case may set limit=<seconds>
run_limit=1200       # seconds from the start; cases not begun by then fail unrun
boot_timeout=120     # seconds for wineboot of the fresh prefix

source "$repo/scripts/e2e/lib.sh"

need_tools wine wineboot wineserver Xvfb xdotool xset import
SECONDS=0
begin_run brindlex-window
unset WAYLAND_DISPLAY
xvfb_pid=""

# The processes of this run's Wine prefix whose command line matches the
# pattern; the machine may be running other Wine prefixes meanwhile.
prefix_pids() {
    local pid
    for pid in $(pgrep -f "$1"); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
}
# Those of a case's console: the launcher, the driver, the console and the
# desktop. The stub games are not among them; they end by themselves.
case_pids() { prefix_pids 'BrindlexLauncher\.exe|e2e_driver\.exe|conhost\.exe|wineconsole|explorer\.exe|start\.exe'; }

cleanup() {
    prefix_pids '\.exe' | xargs -r kill -9 2>/dev/null
    timeout 20 wineserver -k >/dev/null 2>&1
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    if [ "${KEEP:-0}" = 1 ]; then echo "e2e: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

bin=$work/bin
copy_programs || { echo "0 passed, 1 failed"; exit 1; }
mkdir -p "$pictures"
rm -f "$pictures"/*.png

# ---------------------------------------------------------------- display and prefix

# A virtual display of its own: Xvfb picks a free display number and tells it.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! wait_for 10 "[ -s '$work/display' ]"; then
    echo "e2e: Xvfb did not start"; tail -5 "$work/xvfb.log"; echo "0 passed, 1 failed"; exit 1
fi
export DISPLAY=:$(head -n 1 "$work/display")

prepare_prefix "$boot_timeout" || { echo "0 passed, 1 failed"; exit 1; }
# The caption buttons are drawn with the Marlett font, which Debian's
# fonts-wine has but a fresh prefix does not find by itself.
[ -f /usr/share/wine/fonts/marlett.ttf ] && cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

# The console's defaults, read when a console window opens: the buffer's and
# the window's size, each (rows << 16) | columns.
console_size() {  # console_size <buffer cols>x<rows> <window cols>x<rows>
    local b=$1 w=$2
    timeout 30 wine reg add 'HKCU\Console' /v ScreenBufferSize /t REG_DWORD \
        /d $(((${b#*x} << 16) | ${b%x*})) /f >>"$work/reg.log" 2>&1 &&
    timeout 30 wine reg add 'HKCU\Console' /v WindowSize /t REG_DWORD \
        /d $(((${w#*x} << 16) | ${w%x*})) /f >>"$work/reg.log" 2>&1
}
default_buffer=120x9001
default_window=120x30
console_size $default_buffer $default_window || { echo "e2e: cannot set the console size"; echo "0 passed, 1 failed"; exit 1; }

# NumLock starts off on the display; a case that turns it on may fail before
# it turns it off again.
numlock_off() { xset q 2>/dev/null | grep -q 'Num Lock: *on' && xdotool key 77; }

# ---------------------------------------------------------------- host actions

desktop=""  # the desktop of the running case

# Keyboard focus on the case's desktop window, with the pointer over the
# console window: in Wine's desktop keys reach the active window only while
# the pointer is over one of its windows, not over the bare desktop.
# The two windows are looked up once a case (a search of every window takes
# a while on a busy machine) and again when they have gone.
focus_ids=""  # "<desktop id> <console window id>" of the running case
find_focus_ids() {
    local id w best="" most=0 WIDTH HEIGHT X Y SCREEN WINDOW
    id=$(timeout 5 xdotool search --name "^$desktop - Wine desktop\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] || return 1
    # The console window is the largest of conhost's windows; the others are 1x1.
    for w in $(timeout 5 xdotool search --classname '^conhost\.exe$' 2>/dev/null); do
        eval "$(timeout 5 xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
        [ $((WIDTH * HEIGHT)) -gt $most ] && { most=$((WIDTH * HEIGHT)); best=$w; }
    done
    [ -n "$best" ] || return 1
    focus_ids="$id $best"
}
focus_desktop() {
    local WIDTH HEIGHT X Y SCREEN WINDOW
    [ -n "$focus_ids" ] || find_focus_ids || return 1
    set -- $focus_ids
    if ! eval "$(timeout 5 xdotool getwindowgeometry --shell "$2" 2>/dev/null)" || [ -z "${WIDTH:-}" ]; then
        find_focus_ids || return 1
        set -- $focus_ids
        eval "$(timeout 5 xdotool getwindowgeometry --shell "$2" 2>/dev/null)"
    fi
    timeout 5 xdotool mousemove --window "$2" $((WIDTH / 2)) $((HEIGHT / 2)) windowfocus --sync "$1" >/dev/null 2>&1
}

# The keypad by key code, as it is on a PC keyboard: the key sends whatever
# NumLock makes of it, a digit or a cursor key.
keypad_code() {
    case $1 in
        kp7) echo 79 ;; kp8) echo 80 ;; kp9) echo 81 ;; kp4) echo 83 ;; kp5) echo 84 ;;
        kp6) echo 85 ;; kp1) echo 87 ;; kp2) echo 88 ;; kp3) echo 89 ;; kp0) echo 90 ;;
        kpdot) echo 91 ;; numlock) echo 77 ;; *) echo "$1" ;;
    esac
}

# key <keys>: X key names (xdotool's, e.g. Home, shift+Left, ctrl+a), keypad
# keys as kp0..kp9, kpdot and numlock, and down:<key> / up:<key> to hold a
# key while others are typed. Keys go 40 ms apart, as a quick typist's.
key_action() {
    local args=() k
    for k in "$@"; do
        case $k in
            down:*) args+=(keydown "$(keypad_code "${k#down:}")") ;;
            up:*) args+=(keyup "$(keypad_code "${k#up:}")") ;;
            *) args+=(key "$(keypad_code "$k")") ;;
        esac
        args+=(sleep 0.04)
    done
    timeout 20 xdotool "${args[@]}"
}

# drag <x> <y> <x2> <y2>: the left button held from one point to the other,
# in a few steps, as a hand drags a window's corner.
drag_action() {
    local x=$1 y=$2 x2=$3 y2=$4 i args
    args=(mousemove "$x" "$y" sleep 0.1 mousedown 1 sleep 0.1)
    for i in 1 2 3 4; do
        args+=(mousemove $((x + (x2 - x) * i / 4)) $((y + (y2 - y) * i / 4)) sleep 0.1)
    done
    args+=(mouseup 1)
    timeout 20 xdotool "${args[@]}"
}

# Carries out one request of the driver and answers it (see the driver's
# "host side").
serve_request() {  # serve_request <request file> <case name>
    local request=$1 name=$2 action verb status=ok
    action=$(head -n 1 "$request")
    rm -f "$request"
    verb=${action%% *}
    # shellcheck disable=SC2086
    set -- ${action#"$verb"}
    case $verb in
        key) focus_desktop && key_action "$@" || status="fail xdotool key $*" ;;
        type) focus_desktop && timeout 20 xdotool type --delay 20 -- "${action#type }" || status="fail xdotool type" ;;
        click)
            timeout 10 xdotool mousemove "$1" "$2" sleep 0.1 click 1 || status="fail xdotool click"
            clicked=$(date +%s.%N) ;;
        drag) focus_desktop && drag_action "$@" || status="fail xdotool drag" ;;
        wheel)  # wheel <n>: n notches down, or up for a negative n
            focus_desktop && timeout 10 xdotool click --delay 60 --repeat "${1#-}" "$([ "${1:0:1}" = - ] && echo 4 || echo 5)" ||
                status="fail xdotool wheel" ;;
        picture)
            timeout 20 import -window root -crop "${4}x${5}+${2}+${3}" +repage "$pictures/$name-$1.png" \
                >/dev/null 2>&1 || status="fail import" ;;
        sleep) sleep "$(awk -v ms="$1" 'BEGIN { print ms / 1000 }')" ;;
        *) status="fail unknown action $verb" ;;
    esac
    printf '%s\n' "$status" >"${request%.req}.tmp" && mv "${request%.req}.tmp" "${request%.req}.done"
}

# ---------------------------------------------------------------- cases

url=""
case_number=0
clicked=""  # when the last click was made

# Runs a program (the driver with a case's script) in a console window of its
# own and serves the driver's requests until its result file is done, its
# console has gone, or the time is up. Sets `ended` (done, gone or timeout)
# and `wine_pid`.
run_in_window() {  # run_in_window <result> <seconds> <program> <arguments>...
    local result=$1 limit=$2 n=1 deadline
    shift 2
    desktop=brindlex-$$-$case_number
    focus_ids=""
    (cd "$work" && exec wine explorer "/desktop=$desktop,1100x620" wineconsole "$@") >"$dir/wine.log" 2>&1 &
    wine_pid=$!
    deadline=$((SECONDS + limit))
    while :; do
        if [ -f "$dir/host-$n.req" ]; then
            serve_request "$dir/host-$n.req" "$name"
            n=$((n + 1))
            continue
        fi
        if [ -f "$result" ] && tail -n 1 "$result" | grep -q '^done'; then ended=done; break; fi
        if ! kill -0 "$wine_pid" 2>/dev/null; then ended=gone; break; fi
        if [ $SECONDS -ge $deadline ]; then ended=timeout; break; fi
        sleep 0.02
    done
}

# After a case: the console window closes once the driver has ended; what
# still runs after a while is killed, so the next case starts clean. The
# stub games end by themselves within 8 s.
end_case_processes() {
    wait_for 10 "! kill -0 $wine_pid 2>/dev/null && [ -z \"\$(case_pids)\" ]" ||
        case_pids | xargs -r kill -9 2>/dev/null
    wait "$wine_pid" 2>/dev/null
}

# The window was closed with its close button: the launcher must be gone
# within 30 s, with nothing started and no process of the console left.
check_closed() {
    grep -q '^ok close_window' "$result" || { why="the close button was not clicked"; return; }
    grep -q '^FAIL' "$result" && { why="a step failed before the close"; return; }
    if ! wait_for 30 "[ -z \"\$(case_pids)\" ]"; then
        why="still running 30 s after the close: $(case_pids | xargs -r -I{} cat /proc/{}/comm | paste -sd ' ')"
        return
    fi
    [ -f "$game/runs.log" ] && { why="a game was started: $(head -n 1 "$game/runs.log")"; return; }
    echo "  every process of the console had ended $(elapsed "$clicked") s after the click"
}

run_window_case() {  # run_window_case <name> <options> <script lines file>
    local name=$1 options=$2 lines=$3 start=$(date +%s.%N)
    [[ $name =~ ${CASES:-.} ]] || return 0
    case_number=$((case_number + 1))
    if [ "$SECONDS" -ge "$run_limit" ]; then
        record FAIL "$name (not run: the run took over ${run_limit}s)" 0
        return
    fi
    local dir game limit=$case_timeout size="" option why="" ended wine_pid
    for option in $options; do
        case $option in
            limit=*) limit=${option#limit=} ;;
            size=*) size=${option#size=} ;;
        esac
    done
    make_case_folders "$name" "$options"
    local script=$dir/script.txt result=$dir/result.txt
    expand_script "$lines" "$script" "$dir" "$game"
    [ -n "$size" ] && { console_size "${size%/*}" "${size#*/}" || why="cannot set the console size"; }
    numlock_off
    if [ -z "$why" ]; then
        run_in_window "$result" "$limit" "$(winpath "$bin/e2e_driver.exe")" "$(winpath "$script")" \
            "$(winpath "$result")" --host
        case $ended in
            timeout) why="did not finish within ${limit}s" ;;
            gone) [[ " $options " == *" closes "* ]] || why="the console window went away" ;;
        esac
        if [ -z "$why" ] && [[ " $options " == *" closes "* ]]; then
            check_closed
        elif [ -z "$why" ] && ! grep -q '^done failures=0' "$result"; then
            why="failed"
        fi
        end_case_processes
    fi
    [ -n "$size" ] && console_size $default_buffer $default_window
    local seconds=$(elapsed "$start")
    if [ -z "$why" ]; then
        record PASS "$name" "$seconds"
    else
        [ "$why" = failed ] && why=""
        record FAIL "$name" "$seconds" "$(case_failure "$why" "$result")"
        case_details "$name" "$dir" "$result"
        for picture in "$pictures/$name"-*.png; do
            [ -f "$picture" ] && echo "  picture: $picture"
        done
    fi
    # Counts that a case reports whatever its outcome.
    [ -f "$dir/trials.txt" ] && sed 's/^/  /' "$dir/trials.txt"
    [ -z "$url" ] && [ -f "$work/url.txt" ] && url=$(cat "$work/url.txt")
}

# The console contract checks, in a console window: what the simulated console
# does, checked against Wine's windowed console as the terminal tier checks
# it against the terminal console.
contract_case() {
    local name=console_contract start=$(date +%s.%N) why="" ended wine_pid
    [[ $name =~ ${CASES:-.} ]] || return 0
    case_number=$((case_number + 1))
    local dir=$work/cases/$name
    local result=$dir/result.txt
    mkdir -p "$dir"
    if [ ! -f "$bin/console_contract.exe" ]; then
        record FAIL "$name (console_contract.exe not built)" 0
        return
    fi
    run_in_window "$result" "$case_timeout" "$(winpath "$bin/console_contract.exe")" "$(winpath "$result")"
    [ "$ended" = timeout ] && why="did not finish within ${case_timeout}s"
    [ -z "$why" ] && ! grep -q '^done failures=0' "$result" &&
        why="$(grep -E '^FAIL' "$result" 2>/dev/null | head -n 5 | paste -sd ';')"
    [ -z "$why" ] && ! grep -q '^done' "$result" && why="no report"
    end_case_processes
    verdict "$name, $(grep -c '^PASS' "$result" 2>/dev/null) checks" "$start" "$why"
}

cases_start=$SECONDS
contract_case
run_cases "$cases_file" run_window_case
echo "e2e: windowed cases took $((SECONDS - cases_start)) s, whole run $SECONDS s; pictures in $pictures"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
