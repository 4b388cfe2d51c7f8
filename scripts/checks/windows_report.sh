#!/usr/bin/env bash
# Reads a report of the check kit for Windows (BrindlexLauncher-<version>-check-report-*.zip,
# made by check.cmd of the kit that the release writes) and holds the simulated console to
# it: each console's differential transcript against the simulation acting that console,
# call by call; each console contract outcome against the simulation's; the end-to-end
# results with the screen of any failure (scripts/checks/windows_report.py says how).
#
#   scripts/checks/windows_report.sh <report.zip> [--host <console>] [host build folder]
#
# The host build (default build/host) must hold differential_host and console_contract_host;
# they are built there when missing. The last lines say whether the simulation matched the
# machine; the exit status is 0 when it did, 1 when it did not, 2 when the report cannot be
# read.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
report="" host_build="" host=()
while [ $# -gt 0 ]; do
    case $1 in
        --host) host=(--host "$2"); shift 2 ;;
        -*) echo "windows_report: unknown option $1"; exit 2 ;;
        *) if [ -z "$report" ]; then report=$1; else host_build=$1; fi; shift ;;
    esac
done
[ -n "$report" ] || { echo "usage: scripts/checks/windows_report.sh <report.zip> [--host <console>] [host build folder]"; exit 2; }
[ -f "$report" ] || { echo "windows_report: no file $report"; exit 2; }
host_build=${host_build:-$repo/build/host}
if [ ! -x "$host_build/differential_host" ] || [ ! -x "$host_build/console_contract_host" ]; then
    echo "windows_report: building differential_host and console_contract_host in $host_build"
    { [ -f "$host_build/CMakeCache.txt" ] || (cd "$repo" && cmake --preset host -B "$host_build"); } >/dev/null \
        && cmake --build "$host_build" -j2 --target differential_host console_contract_host >/dev/null \
        || { echo "windows_report: cannot build them"; exit 2; }
fi
exec python3 "$repo/scripts/checks/windows_report.py" "$report" --host-build "$host_build" "${host[@]}"
