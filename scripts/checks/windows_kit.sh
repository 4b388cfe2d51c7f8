#!/usr/bin/env bash
# Tests the check kit for Windows as a person would use it, with Wine in
# place of Windows: the release (scripts/release/release.sh, into a
# temporary folder) writes the kit's zip; the kit is unzipped into a folder
# of a fresh Wine prefix and run from a console without a display, as
# `wine cmd /c check.cmd` in a terminal (a detached tmux session, large
# enough for the differential program's largest window, as
# scripts/checks/differential.sh gives it); its report is read back by
# scripts/checks/windows_report.sh, which must find that the simulation
# acting Wine's console matched; then three copies of the report, each with
# one difference planted (a line of the differential transcript, a console
# contract outcome, an end-to-end case failed), must each be found not to
# match, the difference named.
#
#   scripts/checks/windows_kit.sh [host build folder, default build/host]
#
# KIT_DIST=<folder> takes the kit from a release already made there (its
# dist/ folder) instead of making one.
#
# Wine's prefix is a copy of $WINE_PREFIX_TEMPLATE when scripts/test.sh
# set one up, else one set up here. As the end-to-end tier does, the test
# (not the kit) registers the stub browser there as the program for http and
# https addresses, so that the site cases run. Prints a PASS or FAIL line per
# check and ends with "N passed, N failed". KEEP=1 keeps the temporary folder.
set -u
shopt -u patsub_replacement 2>/dev/null || true

repo=$(cd "$(dirname "$0")/../.." && pwd)
host_build=$(cd "${1:-$repo/build/host}" 2>/dev/null && pwd) || { echo "windows_kit: no host build ${1:-build/host}"; echo "0 passed, 1 failed"; exit 1; }
# The kit's own limit is 5 minutes, for a person's machine; here the other
# steps of the full tier run beside it, so it is given more (it takes about
# 70 s on an idle machine).
kit_minutes=10
run_limit=660  # seconds for check.cmd under Wine, its limit and the report's writing
source "$repo/scripts/e2e/lib.sh"

need_tools wine wineboot wineserver tmux python3 sha256sum
begin_run brindlex-kit
unset DISPLAY WAYLAND_DISPLAY  # a console without a display, as on a build machine
tmux_socket=brindlex-kit-$$
cleanup() {
    tmux -L "$tmux_socket" kill-server >/dev/null 2>&1
    timeout 20 wineserver -k >/dev/null 2>&1
    if [ "${KEEP:-0}" = 1 ]; then echo "windows_kit: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# check <why> <shell test>: appends why to $why unless the test holds.
check() { eval "$2" || why="${why:+$why; }$1"; }
buildinfo_version() { tr -d '\r' <"$kit/programs/BUILDINFO.txt" | sed -n 's/^version: //p'; }
zip_names() { python3 -c 'import sys, zipfile; print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$1"; }

# ---------------------------------------------------------------- the kit the release makes

start=$(date +%s.%N) why=""
if [ -n "${KIT_DIST:-}" ]; then
    # A release already made (the full tier's release tests keep their first
    # package's dist/ for this, so that the kit is built once, not twice).
    dist=$KIT_DIST
    if [ -f "$dist/SHA256SUMS" ]; then
        status=0
        echo "windows_kit: the kit of the release made in $dist"
    else
        status=1
        echo "no release in $dist: the release tests made none (their log says why)"
    fi >"$work/release.log"
else
    dist=$work/dist
    BRINDLEX_DIST=$dist nice -n 10 bash "$repo/scripts/release/release.sh" >"$work/release.log" 2>&1
    status=$?
fi
kit_zip=$(ls "$dist"/BrindlexLauncher-*-windows-check.zip 2>/dev/null | head -n 1)
players_zip=$(ls "$dist"/BrindlexLauncher-*-win64.zip 2>/dev/null | head -n 1)
check "release.sh status $status: $(tail -n 3 "$work/release.log" | paste -sd ' ')" '[ $status -eq 0 ]'
check "no kit in dist/" '[ -n "$kit_zip" ]'
if [ -n "$kit_zip" ]; then
    sums=$( (cd "$dist" && sha256sum -c SHA256SUMS) 2>&1)
    check "the kit is not listed in SHA256SUMS: $(cat "$dist/SHA256SUMS" | paste -sd ' ')" \
        'grep -q " $(basename "$kit_zip")\$" "$dist/SHA256SUMS"'
    check "sha256sum -c: $sums" '! echo "$sums" | grep -qv ": OK$"'
    members=$(zip_names "$kit_zip")
    expected="check.cmd README.txt programs/BrindlexLauncher.exe programs/check_runner.exe programs/e2e_driver.exe programs/console_contract.exe programs/differential.exe programs/BrindlexWS.exe programs/BrindlexWL.exe programs/BrindlexFS.exe programs/stub_browser.exe programs/cases.txt programs/BUILDINFO.txt"
    check "the kit holds [$members]" '[ "$members" = "$expected" ]'
    check "the players' zip holds [$(zip_names "$players_zip")]" \
        '[ "$(zip_names "$players_zip")" = "BrindlexLauncher.exe README.txt BUILDINFO.txt" ]'
    kit=$work/Downloads/BrindlexLauncher-check
    mkdir -p "$kit"
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$kit_zip" "$kit"
    check "the kit's launcher is not the release's BrindlexLauncher.exe" \
        'cmp -s "$kit/programs/BrindlexLauncher.exe" "$dist/BrindlexLauncher.exe"'
    readme=$kit/README.txt
    check "the kit's README.txt has non-ASCII bytes" '! LC_ALL=C grep -q "[^ -~"$'"'\r'"'"]" "$readme"'
    check "the kit's README.txt has lines not ending in CRLF" '[ "$(grep -c $'"'\r\$'"' "$readme")" -eq "$(wc -l <"$readme")" ]'
    check "the kit's README.txt has a line over 80 columns" '! tr -d "\r" <"$readme" | grep -q ".\{81\}"'
    check "the kit's README.txt does not name its version" 'head -n 1 "$readme" | grep -qF "Brindlex Launcher $(buildinfo_version):"'
    check "check.cmd does not end its lines with CRLF" '[ "$(grep -c $'"'\r\$'"' "$kit/check.cmd")" -eq "$(wc -l <"$kit/check.cmd")" ]'
    for program in "$kit"/programs/*.exe; do
        dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort | paste -sd ' ')
        check "$(basename "$program") imports [$dlls], not only the system's" \
            '! echo " $dlls " | grep -qvE "^( (ADVAPI32|GDI32|KERNEL32|MSVCRT|USER32|VERSION)\.DLL)+ \$"'
        # It reads the registry at most, and opens nothing through the shell.
        writes=$(x86_64-w64-mingw32-objdump -p "$program" | grep -oE '\b(Reg(Set|Create|Delete|Save|Replace|Restore)[A-Za-z]*|ShellExecute[A-Za-z]*)\b' | sort -u | paste -sd ' ')
        check "$(basename "$program") imports [$writes]" '[ -z "$writes" ]'
    done
    kit_bytes=$(stat -c %s "$kit_zip")
    echo "windows_kit: $(basename "$kit_zip"): $kit_bytes bytes, $(echo "$members" | wc -w) files"
fi
verdict kit_made_by_the_release "$start" "$why"
[ -n "$kit_zip" ] || { echo "$passed passed, $((failed + 1)) failed"; exit 1; }

# ---------------------------------------------------------------- run as a person runs it, under Wine

start=$(date +%s.%N) why=""
if ! fresh_prefix 120 >"$work/prefix.log" 2>&1; then
    why="no Wine prefix: $(tail -n 3 "$work/prefix.log" | paste -sd ' ')"
else
    wineserver -p
    browser="\"$(winpath "$kit/programs/stub_browser.exe")\" \"%1\""
    for scheme in http https; do
        timeout 60 wine reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "$browser" /f >>"$work/reg.log" 2>&1
    done
    # What lies beside the kit, and the files of the prefix, before the run:
    # the kit writes into its own folder only (the test's own files go to
    # $work/test).
    mkdir -p "$work/test"
    outside() {
        (cd "$work" && find . -path ./Downloads/BrindlexLauncher-check -prune -o -path ./prefix -prune \
            -o -path ./test -prune -o -print | sort)
        (cd "$WINEPREFIX" && find . -newer "$work/test/before" -type f ! -name '*.reg' | sort)
    }
    touch "$work/test/before"
    outside >"$work/test/outside-before.txt"
    run_start=$(date +%s.%N)
    tmux -L "$tmux_socket" -f /dev/null new-session -d -s kit -x 250 -y 310 \
        "cd '$kit' && wine cmd /c check.cmd --minutes $kit_minutes 2>'$work/test/wine.err'; echo \$? >'$work/test/status'; sleep 60"
    wait_for "$run_limit" "[ -s '$work/test/status' ]" || why="check.cmd still running after ${run_limit} s"
    run_seconds=$(elapsed "$run_start")
    screen=$(tmux -L "$tmux_socket" capture-pane -p -t kit 2>/dev/null | grep -v '^$' | tail -n 8)
    tmux -L "$tmux_socket" kill-session -t kit >/dev/null 2>&1
    status=$(cat "$work/test/status" 2>/dev/null)
    check "check.cmd ended with status ${status:-none}; its screen: $(echo "$screen" | paste -sd '|')" '[ "$status" = 0 ]'
    report_zip=$(ls "$kit"/BrindlexLauncher-*-check-report-*.zip 2>/dev/null | head -n 1)
    check "no report zip in the kit's folder" '[ -n "$report_zip" ]'
    check "no summary on the screen at the end: $(echo "$screen" | paste -sd '|')" \
        'echo "$screen" | grep -q "^  wine: end to end .* passed, 0 failed" && echo "$screen" | grep -q "report: .*check-report-.*\.zip"'
    outside >"$work/test/outside-after.txt"
    check "the kit wrote files outside its folder: $(diff "$work/test/outside-before.txt" "$work/test/outside-after.txt" | head -n 4 | paste -sd ' ')" \
        'cmp -s "$work/test/outside-before.txt" "$work/test/outside-after.txt"'
    echo "windows_kit: the kit's run under Wine took $run_seconds s ($(grep -h '^took: ' "$kit"/reports/*/machine.txt 2>/dev/null))"
fi
verdict kit_runs_under_wine "$start" "$why"

# ---------------------------------------------------------------- read back

# read_report <name> <zip>: the reader's output into $work/<name>.txt, its status into $status.
read_report() {
    bash "$repo/scripts/checks/windows_report.sh" "$2" "$host_build" >"$work/$1.txt" 2>&1
    status=$?
}

start=$(date +%s.%N) why=""
if [ -n "${report_zip:-}" ]; then
    read_report read-back "$report_zip"
    check "the reader's status $status; its last lines: $(tail -n 4 "$work/read-back.txt" | paste -sd '|')" '[ $status -eq 0 ]'
    check "the reader does not say that the simulation matched" \
        'tail -n 1 "$work/read-back.txt" | grep -q "^the simulation matched this machine (Wine "'
    check "the reader did not hold the report to wine8" 'grep -q "^wine as wine8: matched" "$work/read-back.txt"'
    sed -n '/^== verdict/,$p' "$work/read-back.txt"
else
    why="no report to read"
fi
verdict report_matches_the_simulation_acting_wine8 "$start" "$why"

# plant <name> <python statement on `folder`, the unzipped report> <what the
# reader must say>: a copy of the report with one difference, read back.
plant() {
    local name=$1 change=$2 expected=$3 copy=$work/planted-$1
    start=$(date +%s.%N) why=""
    rm -rf "$copy"
    mkdir -p "$copy/report"
    python3 - "$report_zip" "$copy" <<EOF
import os, re, sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
folder = os.path.join(sys.argv[2], 'report')
archive.extractall(folder)
def edit(path, function):
    path = os.path.join(folder, path)
    text = open(path, encoding='latin-1', newline='').read()
    changed = function(text)
    assert changed != text, 'nothing planted in ' + path
    open(path, 'w', encoding='latin-1', newline='').write(changed)
$change
with zipfile.ZipFile(os.path.join(sys.argv[2], 'planted.zip'), 'w') as out:
    for name in archive.namelist():
        out.write(os.path.join(folder, name), name)
EOF
    if [ ! -f "$copy/planted.zip" ]; then
        why="the difference could not be planted"
    else
        read_report "planted-$name" "$copy/planted.zip"
        check "the reader's status $status, not 1" '[ $status -eq 1 ]'
        check "the reader does not say that the simulation did not match" \
            'tail -n 1 "$work/planted-$name.txt" | grep -q "^the simulation did NOT match this machine"'
        check "the reader does not say [$expected]; it says: $(grep -m 3 -E "FAIL|DIFFERENT|differ" "$work/planted-$name.txt" | paste -sd '|')" \
            'grep -qF -- "$expected" "$work/planted-$name.txt"'
        grep -m 2 -F -- "$expected" "$work/planted-$name.txt" | sed 's/^/  /'
    fi
    verdict "planted_$name" "$start" "$why"
}

if [ -n "${report_zip:-}" ]; then
    # Seed 5's call 100: the first field of its result, one more digit.
    plant transcript_line "edit('wine/differential.txt', lambda t: re.sub(r'(\nseed 5\n(?:.*\n)*?100 [^\n]*?=> \w+=)(\w+)', r'\g<1>\g<2>9', t, count=1))" \
        "FAIL seed 5 call 100"
    # The contract's sixth check fails, saying what it saw.
    plant contract_outcome "edit('wine/contract.txt', lambda t: t.replace('\nPASS ', '\nFAIL ', 5).replace('\nFAIL ', '\nPASS ', 4))" \
        'check 6 "'
    # A case that passed is reported failed, with the screen the driver read.
    plant failed_case "edit('wine/e2e.txt', lambda t: re.sub(r'PASS choice_abc_ends \(([0-9.]+ s)\)', r'FAIL choice_abc_ends (\1): cases.txt:118: expect_row 12 abc : row 12 was [abd] for 5000 ms', t))
edit('wine/cases/choice_abc_ends.txt', lambda t: t.replace('done failures=0', 'FAIL line 7: expect_row 12 abc : row 12 was [abd] for 5000 ms\r\n  row 12 [abd]\r\ndone failures=1'))" \
        "FAIL choice_abc_ends"
    grep -A 3 "FAIL choice_abc_ends" "$work/planted-failed_case.txt" | head -n 4 | sed 's/^/  /'
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
