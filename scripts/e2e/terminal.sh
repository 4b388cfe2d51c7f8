#!/usr/bin/env bash
# End-to-end run of BrindlexLauncher.exe under Wine, in a real (Wine) console.
#
#   scripts/e2e/terminal.sh [folder of built .exe files, default build/win64]
#
# Needs wine (wine64), tmux and the win64 build: BrindlexLauncher.exe,
# e2e_driver.exe, BrindlexWS.exe, BrindlexWL.exe, BrindlexFS.exe,
# stub_browser.exe and console_contract.exe, found in the folder or in its
# tests/e2e and tests/contract subfolders.
#
# Everything happens in a fresh Wine prefix under a temporary folder, with a
# tmux server of its own (Wine's console needs a tty; a detached 80x25 tmux
# session gives it one). First the console contract checks run against
# Wine's console, then one case types at the terminal as a user would, then
# each case of tests/e2e/cases.txt runs in its own session, driven by
# e2e_driver.exe. Every wait is bounded. Prints one PASS/FAIL line per case
# and ends with "N passed, N failed"; the exit status is 0 only when nothing
# failed. KEEP=1 keeps the temporary folder; CASES=<regex> runs only the
# cases whose names match; CASES_FILE=<file> takes another case table.
#
# SITE_LAUNCHER=<.exe> SITE_URL=<address>: a launcher built with
# -DBRINDLEX_SITE_URL=<address>; two more checks then run it with standard
# input and output redirected, for the address on line 5 and in the browser.
set -u
shopt -u patsub_replacement 2>/dev/null || true  # '&' in a replacement is literal

repo=$(cd "$(dirname "$0")/../.." && pwd)
exe_dir=${1:-$repo/build/win64}
exe_dir=$(cd "$exe_dir" 2>/dev/null && pwd) || { echo "e2e: no folder ${1:-build/win64}"; echo "0 passed, 1 failed"; exit 1; }
cases_file=${CASES_FILE:-$repo/tests/e2e/cases.txt}
# The limits catch a hang; they are no measure of speed. A case takes a few
# seconds, the whole run about 3 minutes, and both several times that on a
# machine busy with other work, which must not fail them.
case_timeout=120     # seconds for one case, driver included
run_limit=900        # seconds from the start; cases not begun by then fail unrun,
                     # so that the whole run ends within about 15 minutes
boot_timeout=120     # seconds for wineboot of the fresh prefix

source "$repo/scripts/e2e/lib.sh"

need_tools wine wineboot wineserver tmux
SECONDS=0  # the run's clock: run_limit counts from here
begin_run brindlex-e2e
unset DISPLAY WAYLAND_DISPLAY  # console only, no windows
tmux_socket=brindlex-e2e-$$

cleanup() {
    tmux -L "$tmux_socket" kill-server >/dev/null 2>&1
    timeout 20 wineserver -k >/dev/null 2>&1
    if [ "${KEEP:-0}" = 1 ]; then echo "e2e: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

bin=$work/bin
copy_programs || { echo "0 passed, 1 failed"; exit 1; }

# ---------------------------------------------------------------- prefix

prepare_prefix "$boot_timeout" || { echo "0 passed, 1 failed"; exit 1; }

# ---------------------------------------------------------------- one console session

# Runs a Windows program in a new detached 80x25 tmux session and waits, at
# most $3 seconds, until its result file ends with a line starting "done".
# Returns 0 when it did.
run_in_console() {
    local command=$1 result=$2 limit=$3 session=s$RANDOM
    rm -f "$result"
    tmux -L "$tmux_socket" -f /dev/null new-session -d -s "$session" -x 80 -y 25 \
        "cd '$work' && $command; sleep 1" || return 1
    local deadline=$((SECONDS + limit))
    while [ $SECONDS -lt $deadline ]; do
        if [ -f "$result" ] && tail -n 1 "$result" | grep -q '^done'; then
            tmux -L "$tmux_socket" kill-session -t "$session" >/dev/null 2>&1
            return 0
        fi
        sleep 0.2
    done
    echo "  timed out after ${limit}s; pane:"
    tmux -L "$tmux_socket" capture-pane -p -t "$session" 2>/dev/null | sed 's/^/  | /'
    tmux -L "$tmux_socket" kill-session -t "$session" >/dev/null 2>&1
    return 1
}

# ---------------------------------------------------------------- contract checks

contract_case() {
    local dir=$work/contract result=$work/contract/result.txt start=$(date +%s.%N)
    mkdir -p "$dir"
    if [ ! -f "$bin/console_contract.exe" ]; then
        record FAIL "console_contract (console_contract.exe not built)" 0
        return
    fi
    # The checks run in a console of their own and write their report to a file.
    local checks
    if run_in_console "wine '$bin/console_contract.exe' '$(winpath "$result")'" "$result" "$case_timeout" \
        && grep -q '^done failures=0' "$result"; then
        checks=$(grep -c '^PASS' "$result")
        record PASS "console_contract, $checks checks" "$(elapsed "$start")"
    else
        record FAIL console_contract "$(elapsed "$start")" \
            "$(grep -E '^FAIL' "$result" 2>/dev/null | head -n 3 | paste -sd ';' | grep . || echo "no report")"
        grep -E '^FAIL' "$result" 2>/dev/null | sed 's/^/  /'
    fi
}

# ---------------------------------------------------------------- typing at the terminal

# As a user runs it: wine starts the launcher in the terminal (here a tmux
# pane) and the keys come through the terminal, turned into console input
# events by Wine's console, not injected by the driver.
tty_case() {
    local name=typing_at_the_terminal start=$(date +%s.%N)
    [[ $name =~ ${CASES:-.} ]] || return 0
    local dir=$work/cases/$name game=$work/cases/$name/game session=tty$RANDOM why=""
    mkdir -p "$game"
    cp "$bin"/Brindlex{WS,WL,FS}.exe "$game/"
    tmux -L "$tmux_socket" -f /dev/null new-session -d -s "$session" -x 80 -y 25 \
        "cd '$game' && wine '$bin/BrindlexLauncher.exe'; echo \$? >'$dir/status'; sleep 30"
    wait_for 60 "tmux -L '$tmux_socket' capture-pane -p -t '$session' | grep -q 'Any other key to exit'" \
        || why="no menu"
    # 3, x, Backspace, Enter: the line "3" starts the full-screen game.
    [ -z "$why" ] && tmux -L "$tmux_socket" send-keys -t "$session" 3 x BSpace Enter
    [ -z "$why" ] && { wait_for 30 "[ -s '$dir/status' ]" || why="launcher still running"; }
    [ -z "$why" ] && [ "$(cat "$dir/status")" != 0 ] && why="launcher status $(cat "$dir/status")"
    [ -z "$why" ] && { wait_for 30 "grep -q 'start name=BrindlexFS.exe' '$game/runs.log' 2>/dev/null" \
        || why="BrindlexFS.exe not started"; }
    # The launcher has ended; the game runs on and ends by itself later.
    [ -z "$why" ] && grep -q '^end' "$game/runs.log" && why="the game had ended before the check"
    [ -z "$why" ] && { wait_for 30 "grep -q '^end name=BrindlexFS.exe' '$game/runs.log'" \
        || why="the game did not run on"; }
    local row12=$(tmux -L "$tmux_socket" capture-pane -p -t "$session" 2>/dev/null | sed -n 12p)
    [ -z "$why" ] && [ "${row12%% *}" != 3 ] && why="row 12 is [$row12]"
    tmux -L "$tmux_socket" kill-session -t "$session" >/dev/null 2>&1
    verdict "$name" "$start" "$why"
}

# ---------------------------------------------------------------- e2e cases

url=""

run_case() {  # run_case <name> <options> <script lines file>
    local name=$1 options=$2 lines=$3 start=$(date +%s.%N)
    [[ $name =~ ${CASES:-.} ]] || return 0
    if [ "$SECONDS" -ge "$run_limit" ]; then
        record FAIL "$name (not run: the run took over ${run_limit}s)" 0
        return
    fi
    local dir game
    make_case_folders "$name" "$options"
    local script=$dir/script.txt
    expand_script "$lines" "$script" "$dir" "$game"
    local result=$dir/result.txt ok=0
    if run_in_console "wine '$bin/e2e_driver.exe' '$(winpath "$script")' '$(winpath "$result")'" \
        "$result" "$case_timeout" && grep -q '^done failures=0' "$result"; then
        ok=1
    fi
    local seconds=$(elapsed "$start")
    if [ $ok = 0 ] && [[ " $options " == *" retry "* ]]; then
        # A case marked retry meets a known race of Wine's own (see its
        # comment in the table): its first failure is shown, then it runs
        # once more from scratch, and that second run decides.
        echo "RETRY $name ($seconds s), first try: $(case_failure "" "$result")"
        case_details "$name-first-try" "$dir" "$result"
        rm -rf "$dir"
        run_case "$name" "${options/retry/retried}" "$lines"
        return
    fi
    [[ " $options " == *" retried "* ]] && name="$name (second try)"
    if [ $ok = 1 ]; then
        record PASS "$name" "$seconds"
    else
        record FAIL "$name" "$seconds" "$(case_failure "" "$result")"
        case_details "${name%% *}" "$dir" "$result"
    fi
    [ -z "$url" ] && [ -f "$work/url.txt" ] && url=$(cat "$work/url.txt")
}

# ---------------------------------------------------------------- the site address setting

# A launcher built with another site address, run as a program run from a
# script is: standard input from a pipe, standard output to a file, no
# console. With empty input its output's line 5 is exactly the address; with
# "4" it hands exactly the address to the browser, through cmd's START.
site_cases() {
    [ -n "${SITE_LAUNCHER:-}" ] || return 0
    local dir=$work/cases/site_address
    if [ ! -f "$SITE_LAUNCHER" ]; then
        record FAIL "site_address (no $SITE_LAUNCHER)" 0
        return
    fi
    mkdir -p "$dir"
    cp "$SITE_LAUNCHER" "$dir/BrindlexLauncher.exe"
    if [[ site_address_on_line_5 =~ ${CASES:-.} ]]; then
        site_case site_address_on_line_5 "" site_line_5
    fi
    if [[ site_address_to_browser =~ ${CASES:-.} ]]; then
        rm -f "$bin/browser.log"
        site_case site_address_to_browser '4\r\n' site_in_browser
    fi
}

# site_case <name> <input, printf format> <check>: runs the launcher in
# $dir with that input, then the check, which sets why on a failure.
site_case() {
    local name=$1 input=$2 check=$3 start=$(date +%s.%N) why=""
    if [ "$SECONDS" -ge "$run_limit" ]; then
        record FAIL "$name (not run: the run took over ${run_limit}s)" 0
        return
    fi
    printf "$input" | (cd "$dir" && timeout 30 wine BrindlexLauncher.exe >"$dir/$name.out" 2>"$dir/$name.err")
    local status=$?
    [ $status -ne 0 ] && why="launcher status $status (124: timed out)"
    [ -z "$why" ] && $check "$dir/$name.out"
    verdict "$name" "$start" "$why"
}

site_line_5() {
    local line
    line=$(sed -n 5p "$1")
    [ "$line" = "$SITE_URL"$'\r' ] || why="line 5 is [${line%$'\r'}], not [$SITE_URL]"
    [ "$(sed -n 4p "$1")" = $'By [Quarbelnook] AKA Idro Banfrell\r' ] || why="${why:+$why; }line 4 is not the author's"
}

# START hands the address on and returns; the browser may still be starting.
site_in_browser() {
    local expected="open url=[$SITE_URL] "
    wait_for 30 'grep -qF -- "$expected" "$bin/browser.log" 2>/dev/null' \
        || why="the browser got $(head -n 1 "$bin/browser.log" 2>/dev/null || echo nothing), not [$SITE_URL]"
}

cases_start=$SECONDS
contract_case
tty_case
run_cases "$cases_file" run_case
site_cases
echo "e2e: cases took $((SECONDS - cases_start)) s, whole run $SECONDS s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
