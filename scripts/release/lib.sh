# Shared by the release (scripts/release/release.sh), its rebuild check
# (scripts/release/check_package.sh), their test (scripts/release/test.sh) and the
# reproducible-build check (scripts/checks/reproducible.sh). Sourced, not run.

objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

# copy_work_tree <repo> <folder>: the sources as the working tree has them
# (tracked files and new ones not ignored, so that uncommitted changes are
# there too), copied into the folder, without .git.
copy_work_tree() {
    mkdir -p "$2" || return 1
    (cd "$1" && git ls-files -z --cached --others --exclude-standard \
        | xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh \
        | tar --null -T - -cf -) | tar -xf - -C "$2"
}

# The version of one Debian package, or nothing where dpkg does not know it.
package_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }

# The tools whose versions decide the launcher's bytes, one "name: version"
# line each, as BUILDINFO.txt states them: the compiler and binutils of the
# toolchain file, the mingw-w64 headers and runtime, CMake and Ninja.
toolchain_versions() {
    local gcc ld
    gcc=$(x86_64-w64-mingw32-g++-win32 --version 2>/dev/null | head -n 1)
    ld=$(x86_64-w64-mingw32-ld --version 2>/dev/null | head -n 1)
    echo "compiler: ${gcc:-missing}, package g++-mingw-w64-x86-64-win32 $(package_version g++-mingw-w64-x86-64-win32)"
    echo "binutils: ${ld:-missing}, package binutils-mingw-w64-x86-64 $(package_version binutils-mingw-w64-x86-64)"
    echo "mingw-w64 runtime: package mingw-w64-x86-64-dev $(package_version mingw-w64-x86-64-dev)"
    echo "cmake: $(cmake --version 2>/dev/null | head -n 1 | sed 's/^cmake version //')"
    echo "ninja: $(ninja --version 2>/dev/null)"
}

# The distribution, as os-release names it, with Debian's point release.
distribution_name() {
    local name
    name=$( (. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-}"))
    [ -f /etc/debian_version ] && name="$name, $(cat /etc/debian_version)"
    echo "${name:-unknown}"
}

# The project's settings (CMAKE_BUILD_TYPE and BRINDLEX_*) in a build
# folder's cache, one NAME:TYPE=value line each.
cache_settings() {
    grep -E '^(CMAKE_BUILD_TYPE|BRINDLEX_[A-Z_]+):[A-Z]+=' "$1/CMakeCache.txt"
}

# One value of BUILDINFO.txt: buildinfo_value <file> <name>; every line
# with that name when there are several (setting:).
buildinfo_value() {
    tr -d '\r' <"$1" | sed -n "s/^$2: //p"
}

# The size of an executable's certificate table (its Authenticode
# signature), 0 when it has none.
signature_size() {
    local size
    size=$("$objdump" -p "$1" 2>/dev/null | awk '/^Entry 4 / { print $3 }')
    echo $((16#${size:-0}))
}

# describe_difference <file> <other>: prints the first differing bytes and
# sets `difference` to where the two executables differ: how many bytes, the
# first offset, and the PE header field or the section holding it.
describe_difference() {
    local exe=$1 other=$2 first count sizes offset pe where=""
    first=$(cmp -l "$exe" "$other" 2>/dev/null | head -n 1 | awk '{ print $1 }')
    count=$(cmp -l "$exe" "$other" 2>/dev/null | wc -l)
    sizes="$(stat -c %s "$exe") and $(stat -c %s "$other") bytes"
    if [ -z "$first" ]; then
        # One is the start of the other.
        difference="$count bytes differ ($sizes); one file ends where the other goes on"
        return
    fi
    offset=$((first - 1))
    # The PE header starts at the offset stored at 0x3c; its time stamp is at
    # +8, the optional header's checksum at +88, the OS and subsystem versions
    # at +64 and +72, the certificate table's entry at +168.
    pe=$(od -An -t u4 -j 60 -N 4 "$exe" | tr -d ' ')
    case $((offset - pe)) in
        8 | 9 | 10 | 11) where="the PE header's time stamp" ;;
        88 | 89 | 90 | 91) where="the PE header's checksum" ;;
        64 | 65 | 66 | 67) where="the PE header's OS version" ;;
        72 | 73 | 74 | 75) where="the PE header's subsystem version" ;;
        168 | 169 | 170 | 171 | 172 | 173 | 174 | 175) where="the PE header's certificate table entry" ;;
    esac
    if [ -z "$where" ]; then
        # objdump -h: index, name, size, VMA, LMA, file offset (hexadecimal).
        local index name size start
        while read -r index name size _ _ start _; do
            [[ $index =~ ^[0-9]+$ ]] || continue
            if [ "$offset" -ge $((16#$start)) ] && [ "$offset" -lt $((16#$start + 16#$size)) ]; then
                where="section $name"
                break
            fi
        done < <("$objdump" -h "$exe")
        [ -n "$where" ] || where="the headers"
    fi
    cmp -l "$exe" "$other" 2>/dev/null | head -n 8 | sed "s/^/  cmp -l (offset from 1, bytes in octal): /"
    difference="$count bytes differ ($sizes); the first at offset $offset, in $where"
}
