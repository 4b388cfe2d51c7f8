#!/usr/bin/env bash
# Runs one end-to-end tier several times in a row and counts, per case, how
# often it failed: the measure of how often a case fails by chance.
#
#   scripts/e2e/repeat.sh <terminal.sh|window.sh> [runs, default 10] [build folder]
#
# Every second run (the even ones) has the machine busy: BUSY CPU-bound
# processes (default 2, as many as this machine has cores) run beside the
# tier, as on a shared CI machine; each is bounded in time and stopped by its
# pid when the run ends. CASES is passed on. Each run's whole output is kept
# in build/logs/repeat/<tier>-<n>.log, the folders of its failed cases in
# <tier>-<n>-failed beside it (the windowed tier's pictures in
# <tier>-<n>-pictures). Prints one line per run, then a table of the cases
# that failed at least once: "<case> <failed>/<runs> (idle <n>, busy <n>)".
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
tier=${1:?usage: scripts/e2e/repeat.sh <terminal.sh|window.sh> [runs] [build folder]}
runs=${2:-10}
exe_dir=${3:-$repo/build/win64}
busy=${BUSY:-2}
logs=$repo/build/logs/repeat
name=${tier%.sh}
mkdir -p "$logs"
tally=$logs/$name.tally
: >"$tally"

burners=()
stop_burners() {
    local pid
    for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${burners[@]}"; do wait "$pid" 2>/dev/null; done
    burners=()
}
trap stop_burners EXIT

for ((run = 1; run <= runs; run++)); do
    load=idle
    if ((run % 2 == 0)); then
        load=busy
        for ((i = 0; i < busy; i++)); do
            timeout 900 sh -c 'while :; do :; done' &
            burners+=($!)
        done
    fi
    log=$logs/$name-$run.log
    start=$SECONDS
    FAILED_CASES=$logs/$name-$run-failed PICTURES=$logs/$name-$run-pictures \
        bash "$repo/scripts/e2e/$tier" "$exe_dir" >"$log" 2>&1
    stop_burners
    summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
    printf 'run %d (%s, %d s, load %s): %s\n' "$run" "$load" $((SECONDS - start)) \
        "$(cut -d' ' -f1 /proc/loadavg)" "${summary:-no summary}"
    grep -E '^(PASS|FAIL) ' "$log" | sed -E 's/^(PASS|FAIL) ([^ ,(]+).*/\1 \2/' |
        sed "s/\$/ $load/" >>"$tally"
    # A run that failed before its cases (no Wine prefix, no display) counts too.
    grep -qE '^(PASS|FAIL) ' "$log" || echo "FAIL (set-up) $load" >>"$tally"
    grep -E '^(FAIL|RETRY) ' "$log" | sed 's/^/  /'
done

echo "cases that failed at least once, of $runs runs:"
awk '{ runs[$2]++; if ($1 == "FAIL") { bad[$2]++; if ($3 == "busy") busy[$2]++; else idle[$2]++ } }
     END { n = 0
           for (c in bad) { printf "  %s %d/%d (idle %d, busy %d)\n", c, bad[c], runs[c], idle[c], busy[c]; n++ }
           if (n == 0) print "  none" }' "$tally"
