#!/usr/bin/env bash
# Builds BrindlexLauncher.exe and runs it under Wine in this terminal, in a game
# folder (default: game/ in the repository). The three game executables belong
# in that folder.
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
exec wine BrindlexLauncher.exe
