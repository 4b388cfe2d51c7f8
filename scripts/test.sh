#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test: the host
# unit tests (plain, ASan+UBSan, ThreadSanitizer), the executable checks, the
# reproducible build, the console contract and the end-to-end runs under Wine
# (its terminal console, with a second launcher built with another site
# address, and its windowed console on a virtual display), and a bounded
# fuzzing run. Ends with one line: "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

werror=OFF
[ "${CI:-}" = true ] && werror=ON
passed=0
failed=0
log_dir=build/logs
mkdir -p "$log_dir"

note() { printf '== %s\n' "$*"; }
count() { passed=$((passed + $1)); failed=$((failed + $2)); }

# Builds one preset; a failed build counts as one failed test.
build() {
  local preset=$1; shift
  note "build $preset"
  if cmake --preset "$preset" -DBRINDLEX_WERROR=$werror "$@" >"$log_dir/configure-$preset.log" 2>&1 \
     && cmake --build --preset "$preset" -j2 >"$log_dir/build-$preset.log" 2>&1; then
    return 0
  fi
  tail -n 40 "$log_dir/configure-$preset.log" "$log_dir/build-$preset.log"
  count 0 1
  return 1
}

# Builds only the launcher in another folder, from a preset with more options.
build_launcher() {
  local dir=$1 preset=$2; shift 2
  local name=${dir##*/}
  note "build $name"
  if cmake --preset "$preset" -B "$dir" -DBRINDLEX_WERROR=$werror "$@" >"$log_dir/configure-$name.log" 2>&1 \
     && cmake --build "$dir" -j2 --target BrindlexLauncher >"$log_dir/build-$name.log" 2>&1; then
    return 0
  fi
  tail -n 40 "$log_dir/configure-$name.log" "$log_dir/build-$name.log"
  count 0 1
  return 1
}

# Runs ctest in a build folder and adds its counts.
run_ctest() {
  local dir=$1; shift
  local out
  out=$(cd "$dir" && ctest --output-on-failure --timeout 300 -j2 "$@" 2>&1)
  echo "$out" | grep -E '\*\*\*|Not Run|tests passed' || true
  local line total bad
  line=$(echo "$out" | grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' | tail -n 1)
  if [ -z "$line" ]; then
    echo "$out" | tail -n 30
    count 0 1
    return
  fi
  bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')
  count $((total - bad)) "$bad"
}

# Runs a script that ends with "N passed, N failed" and adds its counts.
run_counted() {
  local name=$1; shift
  note "$name"
  local out line rc p f
  out=$("$@" 2>&1)
  rc=$?
  echo "$out" | grep -vE '^PASS' | tail -n 40
  line=$(echo "$out" | grep -E '^[0-9]+ passed, [0-9]+ failed' | tail -n 1)
  if [ -n "$line" ]; then
    p=$(echo "$line" | cut -d' ' -f1)
    f=$(echo "$line" | cut -d' ' -f3)
  else
    # No summary line: count the PASS and FAIL lines instead.
    p=$(echo "$out" | grep -c '^PASS')
    f=$(echo "$out" | grep -c '^FAIL')
  fi
  # A script that failed without saying what counts as one failure.
  [ "$rc" -ne 0 ] && [ "$f" -eq 0 ] && f=1
  count "$p" "$f"
}

run_counted "source layout" bash scripts/check_format.sh
if build win64; then
  run_counted "executable checks" bash scripts/check_exe.sh build/win64/BrindlexLauncher.exe
  run_counted "reproducible build" bash scripts/check_reproducible.sh build/win64/BrindlexLauncher.exe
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
  run_ctest build/host
fi
if build host-asan; then
  note "host unit tests under ASan and UBSan"
  run_ctest build/host-asan
fi
if build host-tsan; then
  note "host unit tests under ThreadSanitizer"
  run_ctest build/host-tsan
fi
if [ -f tests/fuzz/line_entry_fuzzer.cpp ] && build fuzz; then
  run_counted "fuzzing (bounded)" bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi
if [ -x build/win64/BrindlexLauncher.exe ] && [ -f scripts/e2e.sh ]; then
  run_counted "end to end under Wine" env "${site_launcher[@]}" bash scripts/e2e.sh build/win64
fi
if [ -x build/win64/BrindlexLauncher.exe ] && [ -f scripts/e2e_window.sh ]; then
  run_counted "end to end in Wine's windowed console" bash scripts/e2e_window.sh build/win64
fi

run_counted "release package, signing and rebuild check" bash scripts/release_test.sh

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
