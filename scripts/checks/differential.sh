#!/usr/bin/env bash
# The differential check of the simulated console against Wine's console: the
# same seeded random console calls (tests/differential/differential.cpp) made
# by differential_host against the simulation and by differential.exe in
# Wine's terminal console, their transcripts compared call by call
# (tests/differential/compare.py).
#
#   scripts/checks/differential.sh [--seeds N] [--calls N] [--first N] [--explore]
#                           [host build folder, default build/host]
#                           [Windows build folder, default build/win64]
#
# Builds nothing: differential_host and differential.exe must be there.
# Everything on the Wine side happens in a fresh prefix under a temporary
# folder, on a pseudo terminal of its own (tests/differential/pty_run.py, no
# terminal emulator: nothing reads the screen) larger than any buffer a seed's
# shape makes (Wine cuts the maximum window to the terminal). Every wait is
# bounded: a side that stops writing its transcript
# for $quiet_limit seconds is ended. A side that ends before its last seed
# (a crash, a hang) leaves that seed failed and is started again from the next
# one. Prints one PASS line per run of passing seeds and one FAIL line, with
# the comparer's message, per failing seed; for the first failing seeds the
# seed is made once more on both sides with the whole buffer dumped at the
# failing call, and the cells that differ follow. Ends with "N passed,
# N failed", counting seeds. --explore lets the differences this check found
# but the notes on console hosts do not list yet pass too (to look past them
# for others) and names where each case first made a difference. KEEP=1 keeps
# the temporary folder. The calls of a failing seed up to its failure are kept
# in build/logs/differential-failed.
#
# The default run (12 seeds of 400 calls) takes about a minute on a two-core
# machine; `--seeds 1000 --calls 2000` is the long run.
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
first=1
explore=""
seeds=12
calls=400
folders=()
while [ $# -gt 0 ]; do
    case $1 in
        --seeds) seeds=$2; shift 2 ;;
        --calls) calls=$2; shift 2 ;;
        --first) first=$2; shift 2 ;;
        --explore) explore=--explore; shift ;;
        -*) echo "differential: unknown option $1"; echo "0 passed, 1 failed"; exit 1 ;;
        *) folders+=("$1"); shift ;;
    esac
done
host_dir=${folders[0]:-$repo/build/host}
exe_dir=${folders[1]:-$repo/build/win64}
quiet_limit=120      # seconds a side may go without a line before it counts as hung
boot_timeout=120     # seconds for wineboot of the fresh prefix
detailed_seeds=3     # failing seeds made again with the buffer dumped
terminal_width=250   # Wine's terminal: larger than the largest shape, 200 x 300
terminal_height=310

source "$repo/scripts/e2e/lib.sh"

fail_setup() { echo "differential: $1"; echo "0 passed, 1 failed"; exit 1; }

need_tools wine wineboot wineserver python3
host_program=$host_dir/differential_host
[ -x "$host_program" ] || fail_setup "no $host_program (build the host preset first)"
exe_dir=$(cd "$exe_dir" 2>/dev/null && pwd) || fail_setup "no folder ${folders[1]:-build/win64}"
exe=$(find_exe differential.exe) || fail_setup "differential.exe not found under $exe_dir"

begin_run brindlex-differential
unset DISPLAY WAYLAND_DISPLAY  # console only, no windows
cleanup() {
    timeout 20 wineserver -k >/dev/null 2>&1
    if [ "${KEEP:-0}" = 1 ]; then echo "differential: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

bin=$work/bin
mkdir -p "$bin"
cp "$exe" "$bin/differential.exe"
start_time=$(date +%s.%N)

# Runs one side over seeds first..first+count-1 into
# $work/<tag><side>-<first seed>-<part>.txt, starting it again after the seed it
# stopped in, until every seed was begun: run_side <side> <first> <count>
# <calls> [<dump from call>]. Sets `files` to the transcripts written.
tag=""
run_side() {
    local side=$1 from=$2 count=$3 n=$4 dump=${5:-} part=0 last end
    end=$((from + count))
    files=()
    while [ "$from" -lt "$end" ]; do
        part=$((part + 1))
        local file=$work/$tag$side-$from-$part.txt
        files+=("$file")
        if [ "$side" = simulation ]; then
            run_host "$from" $((end - from)) "$n" "$file" "$dump"
        else
            run_console "$from" $((end - from)) "$n" "$file" "$dump"
        fi
        grep -q '^done' "$file" 2>/dev/null && return 0
        # It stopped: the seed it was in fails; go on after it.
        last=$(grep -o '^seed [0-9]*' "$file" 2>/dev/null | tail -n 1 | cut -d' ' -f2)
        if [ -z "$last" ]; then
            echo "differential: the $side side began no seed; the seeds from $from fail"
            return 0
        fi
        echo "differential: the $side side stopped in seed $last; going on from seed $((last + 1))"
        from=$((last + 1))
    done
}

# Waits while the program writes its transcript, at most $quiet_limit seconds
# without a new line: wait_quiet <file> <test that it ended>. Fails on a hang.
wait_quiet() {
    local file=$1 ended=$2 size=-1 now quiet_since=$SECONDS
    while ! eval "$ended"; do
        now=$(stat -c %s "$file" 2>/dev/null || echo 0)
        if [ "$now" != "$size" ]; then
            size=$now
            quiet_since=$SECONDS
        elif [ $((SECONDS - quiet_since)) -ge "$quiet_limit" ]; then
            return 1
        fi
        sleep 0.2
    done
}

run_host() {
    local from=$1 count=$2 n=$3 file=$4 dump=$5 status
    # In a process group of its own, under a shell that writes the status down
    # and reports a crash into the .err file.
    rm -f "$file.status"
    setsid bash -c 'status_file=$1; shift; "$@"; echo $? >"$status_file"' differential \
        "$file.status" "$host_program" "$from" "$count" "$n" "$file" $dump >"$file.err" 2>&1 &
    local pid=$!
    if ! wait_quiet "$file" "! kill -0 $pid 2>/dev/null"; then
        echo "differential: the simulation side wrote nothing for ${quiet_limit}s; ended"
        kill -- -"$pid" 2>/dev/null
    fi
    wait "$pid"
    status=$(cat "$file.status" 2>/dev/null)
    [ -n "$status" ] && [ "$status" != 0 ] && echo "differential: the simulation side ended with status $status"
    [ -s "$file.err" ] && sed 's/^/  simulation: /' "$file.err" | head -n 5
    return 0
}

run_console() {
    local from=$1 count=$2 n=$3 file=$4 dump=$5
    rm -f "$file.screen"
    (cd "$work" && exec python3 "$repo/tests/differential/pty_run.py" $terminal_width $terminal_height \
        "$file.screen" wine "$bin/differential.exe" "$from" "$count" "$n" "$(winpath "$file")" $dump) \
        >/dev/null 2>&1 &
    local pid=$!
    if ! wait_quiet "$file" "! kill -0 $pid 2>/dev/null"; then
        echo "differential: the console side wrote nothing for ${quiet_limit}s; ended. Its terminal:"
        kill "$pid" 2>/dev/null
    fi
    wait "$pid"
    local status=$?
    [ -s "$file.screen" ] && [ "$status" != 0 ] && tail -n 5 "$file.screen" | sed 's/^/  | /'
    [ "$status" != 0 ] && echo "differential: the console side ended with status $status"
    return 0
}

compare() {
    python3 "$repo/tests/differential/compare.py" "$@"
}

prepare_prefix "$boot_timeout" || { echo "0 passed, 1 failed"; exit 1; }

side_start=$(date +%s.%N)
run_side simulation "$first" "$seeds" "$calls"
simulation_files=("${files[@]}")
echo "differential: simulation side in $(elapsed "$side_start") s"
side_start=$(date +%s.%N)
run_side console "$first" "$seeds" "$calls"
console_files=("${files[@]}")
echo "differential: console side in $(elapsed "$side_start") s"

replay="scripts/checks/differential.sh --first {first} --seeds 1 --calls {calls}"
compare --simulation "${simulation_files[@]}" --console "${console_files[@]}" --first "$first" \
    --seeds "$seeds" --calls "$calls" --calls-dir "$failed_cases" --replay "$replay" $explore \
    >"$work/compare.txt"
status=$?

# The comparer's report, each failing seed (of the first few) followed by the
# cells that differ after its failing call, from a run of the seed with dumps.
detailed=0
pending_details=()
grep -v '^[0-9]* passed, [0-9]* failed$' "$work/compare.txt"
while IFS= read -r line; do
    if [[ $line =~ ^FAIL\ seed\ ([0-9]+)\ call\ ([0-9]+) ]] && [ $detailed -lt $detailed_seeds ]; then
        seed=${BASH_REMATCH[1]}
        call=${BASH_REMATCH[2]}
        detailed=$((detailed + 1))
        pending_details+=("$seed $call")
    fi
done <"$work/compare.txt"

tag=dump-
for item in "${pending_details[@]}"; do
    read -r seed call <<<"$item"
    run_side simulation "$seed" 1 "$call" "$call" >/dev/null
    dumped_simulation=("${files[@]}")
    run_side console "$seed" 1 "$call" "$call" >/dev/null
    dumped_console=("${files[@]}")
    echo "details of seed $seed, made again up to call $call with the buffer dumped:"
    compare --simulation "${dumped_simulation[@]}" --console "${dumped_console[@]}" --first "$seed" \
        --seeds 1 --calls "$call" --cells >"$work/cells.txt"
    if [ -s "$work/cells.txt" ]; then sed 's/^/  /' "$work/cells.txt"; else echo "    (the cells are alike)"; fi
done

echo "differential: $seeds seeds of $calls calls, whole run $(elapsed "$start_time") s"
tail -n 1 "$work/compare.txt" | grep -q '^[0-9]* passed, [0-9]* failed' \
    || { echo "0 passed, 1 failed"; exit 1; }
# The comparer's summary line last, for the counting in scripts/test.sh.
tail -n 1 "$work/compare.txt"
exit $status
