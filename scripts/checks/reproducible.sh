#!/usr/bin/env bash
# Checks that the Windows build is reproducible: BrindlexLauncher.exe built a
# second time, from a copy of the sources in another folder into another
# build folder, has the same bytes as the given one. Prints one PASS or FAIL
# line; on a difference it says where the first one is (file offset, and the
# PE header field or section there).
#
#   scripts/checks/reproducible.sh [path/to/BrindlexLauncher.exe] [cmake -D options...]
#
# The second build is configured with the win64 preset and the project's own
# settings (BRINDLEX_*) as the CMakeCache.txt beside the given executable has
# them, then the options given here. KEEP=1 keeps the temporary folder.
set -uo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
exe=${1:-$repo/build/win64/BrindlexLauncher.exe}
shift $(($# > 0 ? 1 : 0))
source "$repo/scripts/release/lib.sh"

fail() {
  echo "FAIL reproducible build: $*"
  exit 1
}

[ -f "$exe" ] || fail "$exe not found"
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

work=$(mktemp -d "${TMPDIR:-/tmp}/brindlex-repro.XXXXXX")
cleanup() {
  if [ "${KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The sources as the working tree has them (tracked files and new ones not
# ignored), so that uncommitted changes are compared too. Source and build
# folder names differ from the usual ones, also in length.
sources=$work/another/source-copy
build=$work/elsewhere/b
copy_work_tree "$repo" "$sources" || fail "cannot copy the sources"

# The settings the given executable was built with.
settings=()
if [ -f "$(dirname "$exe")/CMakeCache.txt" ]; then
  while IFS= read -r line; do
    settings+=("-D$line")
  done < <(grep -E '^BRINDLEX_[A-Z_]+:[A-Z]+=' "$(dirname "$exe")/CMakeCache.txt")
fi

log=$work/build.log
if ! (cd "$sources" && cmake --preset win64 -B "$build" "${settings[@]}" "$@" && \
      cmake --build "$build" -j2 --target BrindlexLauncher) >"$log" 2>&1; then
  tail -n 30 "$log"
  fail "the second build failed"
fi
second=$build/BrindlexLauncher.exe

if cmp -s "$exe" "$second"; then
  echo "PASS reproducible build: $(stat -c %s "$exe") bytes, the same from $sources into $build"
  exit 0
fi

# Where they differ: the first differing byte, how many differ, and what the
# first one belongs to.
describe_difference "$exe" "$second"
fail "$difference (KEEP=1 keeps the second build)"
