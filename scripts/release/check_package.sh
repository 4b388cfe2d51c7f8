#!/usr/bin/env bash
# Checks that a release package holds what its source builds: reads the
# package's BUILDINFO.txt, builds the same commit with the same settings again
# (scripts/release/release.sh, unsigned, in a clone of this checkout in a temporary
# folder), removes the signature of the package's .exe if it has one, and
# compares. Says "same bytes", or where the files differ (for the .exe the
# offset and the PE header field or section, as scripts/checks/reproducible.sh does).
#
#   scripts/release/check_package.sh path/to/BrindlexLauncher-<version>-win64.zip [more.zip...]
#
# Several packages of one commit and settings (say the unsigned and the
# signed one) are checked against one rebuild. This checkout must be at the
# packages' commit, and the toolchain here must have the versions their
# BUILDINFO.txt names; otherwise it stops and says why. Exit status: 0 same
# bytes, 1 a difference, 2 nothing could be compared.
# KEEP=1 keeps the temporary folder.
set -uo pipefail
export LC_ALL=C TZ=UTC

repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/scripts/release/lib.sh"

stop() {
    echo "check_package: $*"
    exit 2
}

[ $# -ge 1 ] || stop "usage: scripts/release/check_package.sh path/to/BrindlexLauncher-<version>-win64.zip [more.zip...]"

work=$(mktemp -d "${TMPDIR:-/tmp}/brindlex-check-release.XXXXXX")
cleanup() {
    if [ "${KEEP:-0}" = 1 ]; then echo "check_package: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# ---------------------------------------------------------------- what the packages say

# The first package's commit and settings, which the others must share.
commit="" settings_text=""
n=0
for zip in "$@"; do
    n=$((n + 1))
    [ -f "$zip" ] || stop "$zip not found"
    package=$work/package-$n
    python3 -m zipfile -e "$zip" "$package" 2>"$work/unzip.log" || stop "cannot unpack $zip: $(tail -n 1 "$work/unzip.log")"
    for file in BrindlexLauncher.exe README.txt BUILDINFO.txt; do
        [ -f "$package/$file" ] || stop "$zip holds no $file"
    done
    info=$package/BUILDINFO.txt
    this_commit=$(buildinfo_value "$info" "source commit")
    tree=$(buildinfo_value "$info" "work tree")
    case $this_commit in
        [0-9a-f]*[0-9a-f]) ;;
        *) stop "$zip was not built from a git checkout (source commit: ${this_commit:-not stated}): there is no commit to build again" ;;
    esac
    [ "$tree" = clean ] || stop "$zip was not built from a clean work tree (work tree: ${tree:-not stated}): there is no commit that holds its sources"
    if [ $n -eq 1 ]; then
        commit=$this_commit first_info=$info
        settings_text=$(buildinfo_value "$info" setting)
    elif [ "$this_commit" != "$commit" ] || [ "$(buildinfo_value "$info" setting)" != "$settings_text" ]; then
        stop "$zip was built from another commit or with other settings than $1: check them one at a time"
    fi
done

head=$(git -C "$repo" rev-parse HEAD 2>/dev/null) || stop "$repo is not a git checkout"
[ "$head" = "$commit" ] || stop "this checkout is at $head, but the package was built from $commit: check that commit out first (git checkout $commit)"

differ=()
while IFS= read -r line; do
    name=${line%%: *}
    packaged=$(buildinfo_value "$first_info" "$name")
    [ "$packaged" = "${line#*: }" ] || differ+=("$name: the package's '$packaged', here '${line#*: }'")
done < <(toolchain_versions)
if [ ${#differ[@]} -gt 0 ]; then
    printf '  %s\n' "${differ[@]}"
    stop "the toolchain here is not the one the package was built with, so the bytes may differ for that reason alone"
fi

# ---------------------------------------------------------------- the rebuild

settings=()
while IFS= read -r line; do
    settings+=("-D$line")
done <<<"$settings_text"
epoch=()
case $(buildinfo_value "$first_info" "source date") in
    *"SOURCE_DATE_EPOCH)") epoch=("SOURCE_DATE_EPOCH=$(buildinfo_value "$first_info" "source date" | cut -d' ' -f1)") ;;
esac
echo "check_package: building commit $commit again"
source=$work/source
if ! { git clone --quiet --no-checkout "$repo" "$source" && git -C "$source" checkout --quiet --detach "$commit"; } \
    >"$work/clone.log" 2>&1; then
    tail -n 5 "$work/clone.log"
    stop "cannot check commit $commit out into $source"
fi
if ! env -u SOURCE_DATE_EPOCH -u BRINDLEX_SIGN_PKCS12 -u BRINDLEX_SIGN_PKCS11_MODULE -u BRINDLEX_SIGN_PKCS11_KEY \
    -u BRINDLEX_SIGN_CERT -u BRINDLEX_SIGN_PASSWORD_FILE -u BRINDLEX_SIGN_TIMESTAMP_URL \
    "${epoch[@]}" BRINDLEX_DIST="$work/rebuilt" BRINDLEX_CHECK_KIT=0 bash "$source/scripts/release/release.sh" \
    "${settings[@]}" \
    >"$work/release.log" 2>&1; then
    tail -n 20 "$work/release.log"
    stop "the rebuild failed"
fi
rebuilt=$work/rebuilt
rebuilt_zip=$(echo "$rebuilt"/BrindlexLauncher-*-win64.zip)
python3 -m zipfile -e "$rebuilt_zip" "$rebuilt/package" || stop "cannot unpack the rebuilt package"

# ---------------------------------------------------------------- the comparison

# compare <zip> <its unpacked folder>: says what is the same and what
# differs; returns 1 on a difference.
compare() {
    local zip=$1 package=$2 exe=$2.exe what sha result=0 line
    local say="check_package: $zip:"
    if [ "$(signature_size "$package/BrindlexLauncher.exe")" -gt 0 ]; then
        command -v osslsigncode >/dev/null || stop "the .exe is signed and osslsigncode is not installed (bash scripts/setup.sh)"
        osslsigncode remove-signature -in "$package/BrindlexLauncher.exe" -out "$exe" >"$work/remove.log" 2>&1 \
            || stop "cannot remove the signature of the .exe in $zip: $(tail -n 1 "$work/remove.log")"
        what="BrindlexLauncher.exe, its signature removed,"
    else
        cp "$package/BrindlexLauncher.exe" "$exe"
        what="BrindlexLauncher.exe"
    fi
    sha=$(sha256sum "$exe" | cut -d' ' -f1)
    if [ "$sha" != "$(buildinfo_value "$package/BUILDINFO.txt" "unsigned exe SHA-256")" ]; then
        echo "$say $what has the SHA-256 $sha, not the one its BUILDINFO.txt states"
        result=1
    fi
    if cmp -s "$exe" "$rebuilt/BrindlexLauncher.exe"; then
        echo "$say same bytes: $what is what commit $commit builds here ($(stat -c %s "$exe") bytes, SHA-256 $sha)"
    else
        describe_difference "$exe" "$rebuilt/BrindlexLauncher.exe"
        echo "$say $what differs from the rebuilt one: $difference (KEEP=1 keeps both)"
        result=1
    fi
    if cmp -s "$package/README.txt" "$rebuilt/package/README.txt"; then
        echo "$say same bytes: README.txt"
    else
        line=$(cmp "$package/README.txt" "$rebuilt/package/README.txt" | sed -n 's/.* line \([0-9]*\).*/\1/p')
        echo "$say README.txt differs from the rebuilt one, from its line $line"
        result=1
    fi
    # Unsigned, the whole package must be the same.
    if [ "$what" = BrindlexLauncher.exe ]; then
        if cmp -s "$zip" "$rebuilt_zip"; then
            echo "$say same bytes: the whole zip"
        else
            diff "$package/BUILDINFO.txt" "$rebuilt/package/BUILDINFO.txt" | tr -d '\r' | sed 's/^/  /'
            echo "$say the zip differs from the rebuilt one"
            result=1
        fi
    fi
    return $result
}

status=0
n=0
for zip in "$@"; do
    n=$((n + 1))
    compare "$zip" "$work/package-$n" || status=1
done
exit $status
