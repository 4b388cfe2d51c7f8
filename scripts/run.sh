#!/usr/bin/env bash
# Builds BrindlexLauncher.exe and runs it under Wine in a game folder (default:
# game/ in the repository); the three game executables belong in that folder.
#
# With a display (DISPLAY set) the launcher opens in a console window of its
# own, as double-clicking it does. Without one it runs in this terminal, in
# Wine's terminal console, starting from a cleared screen: that console places
# its cursor as if its first row were the terminal's top row.
#
# On the first run Wine sets up its prefix (WINEPREFIX, default ~/.wine)
# quietly beforehand, so that its own messages do not land on the launcher's
# screen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
game_dir=${1:-$root/game}
bash "$root/scripts/setup.sh"
cmake --preset win64 -S "$root" >/dev/null
cmake --build "$root/build/win64" --target BrindlexLauncher >/dev/null
mkdir -p "$game_dir"
cp "$root/build/win64/BrindlexLauncher.exe" "$game_dir/"
cd "$game_dir"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

prefix=${WINEPREFIX:-$HOME/.wine}
if [ ! -f "$prefix/system.reg" ]; then
    echo "run: setting up Wine in $prefix for its first run (a few seconds)..."
    # wineboot returns before the set-up has finished; the server's end marks it.
    timeout 300 wineboot -i >/dev/null 2>&1 || true
    timeout 120 wineserver -w >/dev/null 2>&1 || true
fi

if [ -n "${DISPLAY:-}" ]; then
    exec wine wineconsole BrindlexLauncher.exe
fi
printf '\033[H\033[2J\033[3J'
exec wine BrindlexLauncher.exe
