#!/usr/bin/env bash
# Checks that every C++ file of the repository is laid out as .clang-format
# says (tests/e2e and tests/contract have their own), with Debian's
# clang-format 14. Prints a PASS or FAIL line; on a difference it names the
# files and shows the first lines that clang-format would change.
#
#   scripts/check_format.sh          check
#   scripts/check_format.sh --fix    reformat the files in place
set -uo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "FAIL format: $format is not installed"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    "$format" -i "${files[@]}"
    exit 0
fi
bad=()
for f in "${files[@]}"; do
    "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -eq 0 ]; then
    echo "PASS format: ${#files[@]} files as .clang-format says ($("$format" --version | grep -o 'version [0-9.]*'))"
    exit 0
fi
echo "FAIL format: ${#bad[@]} of ${#files[@]} files differ (scripts/check_format.sh --fix reformats them):"
for f in "${bad[@]}"; do
    echo "  $f"
    "$format" "$f" | diff "$f" - | head -n 8 | sed 's/^/    /'
done
exit 1
