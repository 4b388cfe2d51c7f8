#!/usr/bin/env bash
# Checks the Windows executable: it imports exactly KERNEL32 and msvcrt (USER32
# is loaded at run time only when a key needs it, so importing it, or anything
# else, fails), it is at most 64 KiB, and it carries its resources (version
# information and the application manifest). Prints a PASS line per check;
# exits non-zero with a message at the first failure.
#
#   scripts/check_exe.sh [path/to/BrindlexLauncher.exe]
set -euo pipefail

exe=${1:-"$(dirname "$0")/../build/win64/BrindlexLauncher.exe"}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
max_size=65536
expected="KERNEL32.dll msvcrt.dll"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -f "$exe" ] || fail "$exe not found (build it with: cmake --preset win64 && cmake --build build/win64)"
command -v "$objdump" >/dev/null || fail "$objdump not found"

headers=$("$objdump" -p "$exe") || fail "$objdump cannot read $exe"

imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
[ -n "$imports" ] || fail "no imported DLLs found in $exe"
# DLL names are not case-sensitive on Windows: compare them in lower case.
lower() { tr '[:upper:]' '[:lower:]' | tr ' ' '\n' | sed '/^$/d' | sort -u | paste -sd ' '; }
got=$(echo "$imports" | lower)
want=$(echo "$expected" | lower)
case " $got " in
  *" user32.dll "*) fail "$exe imports USER32.dll; it must be loaded at run time, not imported" ;;
esac
[ "$got" = "$want" ] || fail "$exe imports $(echo $imports); exactly $expected are expected"
echo "PASS imports: $(echo $imports)"

size=$(stat -c %s "$exe")
[ "$size" -le $max_size ] || fail "$exe is $size bytes, more than $max_size"
echo "PASS size: $size bytes (at most $max_size)"

"$objdump" -h "$exe" | grep -q '\.rsrc' || fail "$exe has no .rsrc section (resources missing)"
# The resource directory, as objdump prints it: type entries (16 = version
# information, 24 = manifest) with the resource IDs below them. The manifest
# must have ID 1, the one the loader reads for a process.
resources=$(printf '%s\n' "$headers" | sed -n '/^The .rsrc Resource Directory section/,/^$/p' | awk '
  /^[0-9a-f]+   Entry: ID: / { type = $4; sub(/,$/, "", type); next }
  /^[0-9a-f]+     Entry: ID: / { id = $4; sub(/,$/, "", id); print type "/" id }')
printf '%s\n' "$resources" | grep -q '^0x000010/' || fail "$exe has no version information resource"
printf '%s\n' "$resources" | grep -qx '0x000018/0x000001' || fail "$exe has no application manifest with ID 1"
echo "PASS resources: version information and manifest"
