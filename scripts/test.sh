#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test: the host
# unit tests (plain, ASan+UBSan, ThreadSanitizer), the executable checks, the
# reproducible build, the console contract and the end-to-end runs under Wine
# (its terminal console, with a second launcher built with another site
# address, and its windowed console on a virtual display), the differential
# check of the simulated console against Wine's, and a bounded fuzzing run.
# Ends with one line: "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

werror=OFF
[ "${CI:-}" = true ] && werror=ON
passed=0
failed=0
log_dir=build/logs
rm -f "$log_dir"/*.log
mkdir -p "$log_dir"

note() { printf '== %s\n' "$*"; }
count() { passed=$((passed + $1)); failed=$((failed + $2)); }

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

# Builds one preset; a failed build counts as one failed test.
build() {
  local preset=$1; shift
  note "build $preset"
  local log=$log_dir/build-$preset.log
  if { cmake --preset "$preset" -DBRINDLEX_WERROR=$werror "$@" && cmake --build --preset "$preset" -j2; } >"$log" 2>&1; then
    return 0
  fi
  failure_report "$log"
  count 0 1
  return 1
}

# Builds only the launcher in another folder, from a preset with more options.
build_launcher() {
  local dir=$1 preset=$2; shift 2
  local name=${dir##*/}
  note "build $name"
  local log=$log_dir/build-$name.log
  if { cmake --preset "$preset" -B "$dir" -DBRINDLEX_WERROR=$werror "$@" \
       && cmake --build "$dir" -j2 --target BrindlexLauncher; } >"$log" 2>&1; then
    return 0
  fi
  failure_report "$log"
  count 0 1
  return 1
}

# Runs ctest in a build folder and adds its counts: run_ctest <step> <folder>.
run_ctest() {
  local step=$1 dir=$2; shift 2
  local log=$log_dir/$step.log line total bad
  (cd "$dir" && ctest --output-on-failure --timeout 300 -j2 "$@") >"$log" 2>&1
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    failure_report "$log"
    count 0 1
    return
  fi
  echo "$line"
  bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')
  [ "$bad" -ne 0 ] && failure_report "$log"
  count $((total - bad)) "$bad"
}

# Runs a script that ends with "N passed, N failed" and adds its counts:
# run_counted <title> <step> <command>...
run_counted() {
  local name=$1 step=$2; shift 2
  note "$name"
  local log=$log_dir/$step.log line rc p f
  "$@" >"$log" 2>&1
  rc=$?
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    p=$(echo "$line" | cut -d' ' -f1)
    f=$(echo "$line" | cut -d' ' -f3)
  else
    # No summary line: count the PASS and FAIL lines instead.
    p=$(grep -c '^PASS' "$log")
    f=$(grep -c '^FAIL' "$log")
  fi
  # A script that failed without saying what counts as one failure.
  [ "$rc" -ne 0 ] && [ "$f" -eq 0 ] && f=1
  if [ "$f" -ne 0 ]; then
    failure_report "$log"
  else
    # The step's own notes (timings, counts), not its PASS lines.
    grep -vE '^PASS |^  |^[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 12
    grep -E '^  runs=' "$log"
    echo "-> $p passed"
  fi
  count "$p" "$f"
}

run_counted "source layout" format bash scripts/check_format.sh
if build win64; then
  run_counted "executable checks" exe-checks bash scripts/check_exe.sh build/win64/BrindlexLauncher.exe
  run_counted "reproducible build" reproducible bash scripts/check_reproducible.sh build/win64/BrindlexLauncher.exe
fi
# The launcher with another site address, for the end-to-end run: one with
# characters that a query string uses, which must reach the browser unchanged.
site_url='https://custom.brindlex.example/play?x=1;y=2,z=3#top'
site_launcher=()
if build_launcher build/win64-site win64 "-DBRINDLEX_SITE_URL=$site_url"; then
  site_launcher=(SITE_LAUNCHER="$PWD/build/win64-site/BrindlexLauncher.exe" "SITE_URL=$site_url")
fi
if build host; then
  note "host unit tests"
  run_ctest host-tests build/host
fi
if build host-asan; then
  note "host unit tests under ASan and UBSan"
  run_ctest host-asan-tests build/host-asan
fi
if build host-tsan; then
  note "host unit tests under ThreadSanitizer"
  run_ctest host-tsan-tests build/host-tsan
fi
if [ -f tests/fuzz/line_entry_fuzzer.cpp ] && build fuzz; then
  run_counted "fuzzing (bounded)" fuzz bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi
if [ -x build/win64/BrindlexLauncher.exe ] && [ -f scripts/e2e.sh ]; then
  run_counted "end to end under Wine" e2e-terminal env "${site_launcher[@]}" bash scripts/e2e.sh build/win64
fi
if [ -x build/win64/differential.exe ] && [ -x build/host/differential_host ] && [ -f scripts/differential.sh ]; then
  run_counted "differential check against Wine's console" differential bash scripts/differential.sh build/host build/win64
fi
if [ -x build/win64/BrindlexLauncher.exe ] && [ -f scripts/e2e_window.sh ]; then
  run_counted "end to end in Wine's windowed console" e2e-window bash scripts/e2e_window.sh build/win64
fi

run_counted "release package, signing and rebuild check" release bash scripts/release_test.sh

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
