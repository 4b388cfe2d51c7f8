#!/usr/bin/env bash
# Checks that every C++ file of the repository is laid out as .clang-format
# says (tests/e2e and tests/contract have their own), with Debian's
# clang-format 14. Prints a PASS or FAIL line; on a difference it names the
# files and shows the first lines that clang-format would change.
#
#   scripts/checks/format.sh          check
#   scripts/checks/format.sh --fix    reformat the files in place
set -uo pipefail
cd "$(dirname "$0")/../.."
format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "FAIL format: $format is not installed"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    "$format" -i "${files[@]}"
    exit 0
fi
# Two processes at a time, each given a share of the files.
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -P 2 -n 16 sh -c \
    'for f; do "$0" --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' "$format" | sort)
if [ ${#bad[@]} -eq 0 ]; then
    echo "PASS format: ${#files[@]} files as .clang-format says ($("$format" --version | grep -o 'version [0-9.]*'))"
    exit 0
fi
echo "FAIL format: ${#bad[@]} of ${#files[@]} files differ (scripts/checks/format.sh --fix reformats them):"
for f in "${bad[@]}"; do
    echo "  $f"
    "$format" "$f" | diff "$f" - | head -n 8 | sed 's/^/    /'
done
exit 1
