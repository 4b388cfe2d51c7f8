#!/usr/bin/env bash
# Installs what is missing, then builds and tests, in one of two tiers:
#
#   bash scripts/test.sh           the full tier, CI's: everything below
#   bash scripts/test.sh --quick   what needs no Wine: the source layout and
#                                  the documents' links, the Windows build and
#                                  its checks, the host unit tests plain and
#                                  under ASan+UBSan, a short fuzzing run
#
# The full tier adds the host unit tests under ThreadSanitizer, the
# reproducible build, a second launcher built with another site address, the
# end-to-end runs under Wine (its terminal console, and its windowed console on
# a virtual display), the release tests, the check kit for Windows of the
# release they made, run under Wine with its report read back (which is also
# the differential check of the simulated console against Wine's), and a
# longer fuzzing run.
#
# Steps that need nothing of each other run side by side: in the full tier
# the Wine steps, which mostly wait for a console, run while the builds and
# their tests use the processors at a lower priority; in both the fuzzing run
# (one processor) runs beside the ASan build. Every step keeps its whole
# output in build/logs/<step>.log and prints, when it ends, its title, how
# long it took, when it started and ended (seconds from the tier's start) and
# what it found. Ends with one line: "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."

tier=full
case ${1:-} in
  "" | --full) ;;
  --quick) tier=quick ;;
  *) echo "usage: bash scripts/test.sh [--quick]"; exit 2 ;;
esac

started=$(date +%s.%N)
bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

werror=OFF
[ "${CI:-}" = true ] && werror=ON
log_dir=build/logs
mkdir -p "$log_dir"
rm -f "$log_dir"/*.log "$log_dir"/*.report "$log_dir"/*.count "$log_dir"/*.cpu
rm -rf "$log_dir/prefix" "$log_dir/release-dist"
print_lock=$log_dir/.print

# Seconds since a `date +%s.%N` time, whole; and a time as seconds since the
# tier's start.
since() { awk -v s="$1" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f", e - s }'; }
since_start() { awk -v s="$started" -v e="$1" 'BEGIN { printf "%.0f", e - s }'; }

# The processor-bound steps run at a lower priority in the full tier, so that
# the Wine steps beside them, which wait for a console to show what a key
# did, get a processor as soon as they need one, as on an idle machine.
low=()

# Every step keeps its whole output in build/logs/<step>.log. For a step that
# failed, what a reader of this output alone needs comes first: each failed
# case or test with the lines under it (the failed command, what was expected
# and what the screen or file held), then the log's last lines and its path.
failure_report() {  # failure_report <log>
  awk '/^(FAIL|RETRY) |^\[  FAILED  \]|\*\*\*(Failed|Timeout|Exception)|: error: |: Failure$/ {
         if (++cases > 6) exit
         print; under = 0; open = 1; next }
       open && (/^  / || /^(Expected|  Actual|Value of|Which is|Google Test trace)/) {
         if (++under <= 60) print; else if (under == 61) print "  ..."; next }
       { open = 0 }' "$1"
  echo "-- last lines of the log:"
  tail -n 15 "$1" | sed 's/^/   /'
  echo "-- whole log: $1"
}

# step <name> <title> <kind> <command>...: runs the command with its output
# into build/logs/<name>.log; then prints its title, its time and its result
# in one piece (steps side by side do not mix their lines) and keeps its
# counts in build/logs/<name>.count. The kinds:
#   build    a failure counts as one failed test
#   ctest    ctest's own counts
#   counted  the command's last "N passed, N failed" line, or else its PASS
#            and FAIL lines; a failure without either counts as one
# Returns 0 when nothing failed.
step() {
  local name=$1 title=$2 kind=$3; shift 3
  local log=$log_dir/$name.log report=$log_dir/$name.report start rc p=0 f=0 line seconds cpu
  start=$(date +%s.%N)
  # times: the CPU time of the step's processes that ended, for the report.
  ( "$@"; rc=$?; times >"$log_dir/$name.cpu"; exit $rc ) >"$log" 2>&1
  rc=$?
  seconds=$(since "$start")
  cpu=$(awk 'NR == 2 { n = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); n += a[1] * 60 + a[2] }
                       printf "%.0f", n }' "$log_dir/$name.cpu" 2>/dev/null)
  {
    echo "== $title ($seconds s, CPU ${cpu:-?} s; from $(since_start "$start") s to $(since "$started") s)"
    case $kind in
      build)
        [ "$rc" -ne 0 ] && { failure_report "$log"; f=1; } ;;
      ctest)
        line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
        if [ -z "$line" ]; then
          failure_report "$log"
          f=1
        else
          echo "$line"
          f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
          p=$(($(echo "$line" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/') - f))
          [ "$f" -ne 0 ] && failure_report "$log"
        fi ;;
      counted)
        line=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
        if [ -n "$line" ]; then
          p=$(echo "$line" | cut -d' ' -f1)
          f=$(echo "$line" | cut -d' ' -f3)
        else
          p=$(grep -c '^PASS' "$log")
          f=$(grep -c '^FAIL' "$log")
        fi
        [ "$rc" -ne 0 ] && [ "$f" -eq 0 ] && f=1
        if [ "$f" -ne 0 ]; then
          failure_report "$log"
        else
          # The step's own notes (timings, counts), not its PASS lines.
          grep -vE '^PASS |^  |^[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 12
          grep -E '^  runs=' "$log"
          echo "-> $p passed"
        fi ;;
    esac
  } >"$report"
  echo "$p $f" >"$log_dir/$name.count"
  flock "$print_lock" cat "$report"
  [ "$f" -eq 0 ]
}

# cmake_build <preset> <folder> <targets, or all> [cmake options]...
cmake_build() {
  local preset=$1 dir=$2 targets=$3; shift 3
  local target_args=()
  [ "$targets" = all ] || target_args=(--target $targets)
  "${low[@]}" cmake --preset "$preset" -B "$dir" -DBRINDLEX_WERROR=$werror "$@" \
    && "${low[@]}" cmake --build "$dir" -j2 "${target_args[@]}"
}

# build <preset> [<folder> <targets>] [cmake options]: a build step.
build() {
  local preset=$1 dir=${2:-build/$1} targets=${3:-all}
  shift $(($# < 3 ? $# : 3))
  step "build-${dir#build/}" "build ${dir#build/}" build cmake_build "$preset" "$dir" "$targets" "$@"
}

# The sanitizer builds leave the benchmarks out: only what ctest runs.
no_bench=-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON

run_ctest() { (cd "$1" && "${low[@]}" ctest --output-on-failure --timeout 300 -j2); }

# The host build, its tests, and the same under ASan+UBSan: both tiers.
host_tests() {
  build host build/host all && step host-tests "host unit tests" ctest run_ctest build/host
}
asan_tests() {
  build host-asan build/host-asan all "$no_bench" \
    && step host-asan-tests "host unit tests under ASan and UBSan" ctest run_ctest build/host-asan
}
tsan_tests() {
  build host-tsan build/host-tsan all "$no_bench" \
    && step host-tsan-tests "host unit tests under ThreadSanitizer" ctest run_ctest build/host-tsan
}
fuzzing() {
  build fuzz build/fuzz "line_entry_fuzzer piped_line_fuzzer" \
    && step fuzz "fuzzing ($1 s)" counted "${low[@]}" bash scripts/checks/fuzz.sh "$1"
}

# One Wine prefix set up for the whole run; each Wine step starts from a copy
# of it instead of setting up its own.
export WINE_PREFIX_TEMPLATE=$PWD/$log_dir/prefix/template

# The launcher with another site address, for the end-to-end run: one with
# characters that a query string uses, which must reach the browser unchanged.
site_url='https://custom.brindlex.example/play?x=1;y=2,z=3#top'

step format "source layout" counted bash scripts/checks/format.sh
step docs "links and paths of the documents" counted python3 scripts/checks/docs.py

if [ "$tier" = quick ]; then
  # Of the Windows build, the launcher: its other programs are those the
  # Wine steps run.
  if build win64 build/win64 BrindlexLauncher; then
    step exe-checks "executable checks" counted bash scripts/checks/exe.sh build/win64/BrindlexLauncher.exe
  fi
  host_tests
  # The fuzzing run, on one processor, beside the ASan build and its tests.
  fuzzing "${FUZZ_SECONDS:-20}" &
  asan_tests
  wait
else
  # Side by side, after the builds they need: the Wine steps, which mostly
  # wait for a console, and the fuzzing run, which uses one processor; the
  # builds and their tests run meanwhile, one after another.
  pids=()
  low=(nice -n 10)
  step wine-prefix "Wine prefix for the Wine steps" build bash scripts/e2e/prefix.sh "$WINE_PREFIX_TEMPLATE" &
  prefix_pid=$!
  if build win64; then
    step exe-checks "executable checks" counted bash scripts/checks/exe.sh build/win64/BrindlexLauncher.exe
    wait "$prefix_pid"
    # The longest step, started first.
    step e2e-window "end to end in Wine's windowed console" counted bash scripts/e2e/window.sh build/win64 &
    pids+=($!)
  fi
  build win64 build/win64-site BrindlexLauncher "-DBRINDLEX_SITE_URL=$site_url"
  site_launcher=()
  [ -x build/win64-site/BrindlexLauncher.exe ] \
    && site_launcher=(SITE_LAUNCHER="$PWD/build/win64-site/BrindlexLauncher.exe" "SITE_URL=$site_url")
  host_tests
  wait "$prefix_pid" 2>/dev/null
  if [ -x build/win64/BrindlexLauncher.exe ]; then
    step e2e-terminal "end to end under Wine" counted env "${site_launcher[@]}" bash scripts/e2e/terminal.sh build/win64 &
    pids+=($!)
  fi
  # The release tests (builds at the lower priority), then the check kit for
  # Windows of the release they made, run under Wine and its report read back
  # against the simulation (the host build). That read-back is also the
  # differential check against Wine's console: the kit runs the differential
  # program over CI's seeds, scripts/checks/differential.sh's, so that script
  # is not run again here.
  {
    step release "release package, signing and rebuild check" counted \
      env RELEASE_DIST_OUT="$PWD/$log_dir/release-dist" "${low[@]}" bash scripts/release/test.sh
    [ -x build/host/differential_host ] \
      && step windows-kit "check kit for Windows, made by the release and run under Wine" counted \
           env KIT_DIST="$PWD/$log_dir/release-dist" bash scripts/checks/windows_kit.sh build/host
  } &
  pids+=($!)
  fuzzing "${FUZZ_SECONDS:-60}" &
  pids+=($!)
  asan_tests
  tsan_tests
  [ -x build/win64/BrindlexLauncher.exe ] \
    && step reproducible "reproducible build" counted "${low[@]}" bash scripts/checks/reproducible.sh build/win64/BrindlexLauncher.exe
  wait "${pids[@]}"
  # The prefix is some 700 MB; each Wine step has its own copy, gone too.
  rm -rf "$log_dir/prefix" "$log_dir/release-dist"
fi

passed=0
failed=0
for count in "$log_dir"/*.count; do
  read -r p f <"$count"
  passed=$((passed + p))
  failed=$((failed + f))
done
echo "== $tier tier: $(since "$started") s in all"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
