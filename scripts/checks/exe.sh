#!/usr/bin/env bash
# Checks the Windows executable: it imports exactly KERNEL32 and msvcrt (USER32
# is loaded at run time only when a key needs it, so importing it, or anything
# else, fails), its PE header asks for Windows Vista (6.0, the oldest Windows
# with every function it imports), it is at most 64 KiB, and it carries its
# resources (version information, the application manifest, and the program's
# icon in the sizes 16, 32, 48 and 256 pixels). Prints a PASS line per check; exits non-zero with
# a message at the first failure. Needs wrestool (icoutils) for the icon.
#
#   scripts/checks/exe.sh [path/to/BrindlexLauncher.exe]
set -euo pipefail

exe=${1:-"$(dirname "$0")/../../build/win64/BrindlexLauncher.exe"}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
wrestool=${WRESTOOL:-wrestool}
max_size=65536
expected="KERNEL32.dll msvcrt.dll"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -f "$exe" ] || fail "$exe not found (build it with: cmake --preset win64 && cmake --build build/win64)"
command -v "$objdump" >/dev/null || fail "$objdump not found"
command -v "$wrestool" >/dev/null || fail "$wrestool not found (Debian package icoutils)"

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

# The OS and subsystem versions in the PE header: 6.0 each.
windows=$(printf '%s\n' "$headers" | awk '
  $1 == "MajorOSystemVersion" { os = $2 } $1 == "MinorOSystemVersion" { os = os "." $2 }
  $1 == "MajorSubsystemVersion" { sub_ = $2 } $1 == "MinorSubsystemVersion" { sub_ = sub_ "." $2 }
  END { print os, sub_ }')
[ "$windows" = "6.0 6.0" ] || fail "$exe asks for OS and subsystem versions $windows, not 6.0 6.0 (Windows Vista)"
echo "PASS Windows version: OS and subsystem 6.0 (Vista)"

size=$(stat -c %s "$exe")
[ "$size" -le $max_size ] || fail "$exe is $size bytes, more than $max_size"
echo "PASS size: $size bytes (at most $max_size)"

"$objdump" -h "$exe" | grep -q '\.rsrc' || fail "$exe has no .rsrc section (resources missing)"
# The resource directory, as objdump prints it: type entries (3 = icon image,
# 14 = icon group, 16 = version information, 24 = manifest) with the resource
# IDs below them. The manifest must have ID 1, the one the loader reads for a
# process.
resources=$(printf '%s\n' "$headers" | sed -n '/^The .rsrc Resource Directory section/,/^$/p' | awk '
  /^[0-9a-f]+   Entry: ID: / { type = $4; sub(/,$/, "", type); next }
  /^[0-9a-f]+     Entry: ID: / { id = $4; sub(/,$/, "", id); print type "/" id }')
printf '%s\n' "$resources" | grep -q '^0x000010/' || fail "$exe has no version information resource"
printf '%s\n' "$resources" | grep -qx '0x000018/0x000001' || fail "$exe has no application manifest with ID 1"
echo "PASS resources: version information and manifest"

# The icon: group 1 (the first group is the program's icon) lists exactly the
# sizes 16, 32, 48 and 256 at 32 bits per pixel, and each entry's image is
# there: the 256-pixel one PNG-compressed, the others 32-bit bitmaps of twice
# the height (colour, then the AND mask).
printf '%s\n' "$resources" | grep -qx '0x00000e/0x000001' || fail "$exe has no icon group with ID 1"
printf '%s\n' "$resources" | grep -q '^0x000003/' || fail "$exe has no icon images"
bytes() {  # bytes <file> <offset> <count>: unsigned little-endian value
  local v=0 i b
  local -a a=($(od -An -v -t u1 -j "$2" -N "$3" "$1"))
  [ ${#a[@]} -eq "$3" ] || { echo -1; return; }
  for ((i = $3 - 1; i >= 0; i--)); do v=$((v * 256 + a[i])); done
  echo $v
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$wrestool" -x --raw -t 14 -n 1 -o "$tmp/group" "$exe" 2>/dev/null && [ -s "$tmp/group" ] \
  || fail "cannot read the icon group of $exe"
count=$(bytes "$tmp/group" 4 2)
sizes=()
for ((i = 0; i < count; i++)); do
  at=$((6 + 14 * i))
  width=$(bytes "$tmp/group" $at 1)
  [ "$width" -eq 0 ] && width=256
  depth=$(bytes "$tmp/group" $((at + 6)) 2)
  length=$(bytes "$tmp/group" $((at + 8)) 4)
  id=$(bytes "$tmp/group" $((at + 12)) 2)
  [ "$depth" -eq 32 ] || fail "icon entry $width px has $depth bits per pixel, not 32"
  "$wrestool" -x --raw -t 3 -n "$id" -o "$tmp/image" "$exe" 2>/dev/null && [ -s "$tmp/image" ] \
    || fail "icon image $id ($width px) is missing"
  [ "$(stat -c %s "$tmp/image")" -eq "$length" ] || fail "icon image $id is not the $length bytes its group says"
  if [ "$width" -eq 256 ]; then
    [ "$(od -An -t x1 -N 8 "$tmp/image" | tr -d ' ')" = 89504e470d0a1a0a ] \
      || fail "the 256-pixel icon image is not PNG-compressed"
    [ "$(od -An -t u1 -j 16 -N 4 "$tmp/image" | tr -s ' ')" = " 0 0 1 0" ] \
      || fail "the PNG icon image is not 256 pixels wide"
  else
    [ "$(bytes "$tmp/image" 0 4)" -eq 40 ] && [ "$(bytes "$tmp/image" 4 4)" -eq "$width" ] \
      && [ "$(bytes "$tmp/image" 8 4)" -eq $((2 * width)) ] && [ "$(bytes "$tmp/image" 14 2)" -eq 32 ] \
      || fail "the $width-pixel icon image is not a 32-bit bitmap of $width x $((2 * width))"
  fi
  sizes+=("$width")
done
listed=$(printf '%s\n' "${sizes[@]}" | sort -n | tr '\n' ' ')
[ "$listed" = "16 32 48 256 " ] || fail "the icon group lists the sizes ${listed}not 16 32 48 256"
echo "PASS icon: group 1 with ${listed% } pixels, 32 bits, 256 as PNG"
