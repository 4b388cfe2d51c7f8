#!/usr/bin/env bash
# Sets up a Wine prefix as the Wine steps use them (64-bit, quiet, without
# the Mono or Gecko install prompts), for them to copy: scripts/test.sh makes
# one for the whole run and names it in WINE_PREFIX_TEMPLATE, so that each
# Wine step starts from a copy instead of setting up a prefix of its own.
#
#   scripts/e2e/prefix.sh <folder>
#
# Prints a PASS or FAIL line.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/scripts/e2e/lib.sh"
folder=${1:?usage: scripts/e2e/prefix.sh <folder>}
need_tools wine wineboot wineserver
start=$(date +%s.%N)
rm -rf "$folder"
mkdir -p "$(dirname "$folder")"
folder=$(cd "$(dirname "$folder")" && pwd)/$(basename "$folder")
work=$(mktemp -d "${TMPDIR:-/tmp}/brindlex-prefix.XXXXXX")
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=$folder WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
if boot_prefix 120 && [ -f "$folder/system.reg" ]; then
    echo "PASS Wine prefix set up in $(elapsed "$start") s: $folder ($(du -sh "$folder" | cut -f1))"
    exit 0
fi
rm -rf "$folder"
echo "FAIL Wine prefix: not set up (the Wine steps set up their own)"
exit 1
