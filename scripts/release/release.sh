#!/usr/bin/env bash
# Builds the release package of the launcher into dist/ at the repository's
# root:
#   BrindlexLauncher-<version>-win64.zip  BrindlexLauncher.exe, README.txt (the
#                                         players' notes) and BUILDINFO.txt (how
#                                         the bytes were made), flat
#   BrindlexLauncher.exe                  the same .exe, on its own
#   BrindlexLauncher-<version>-windows-check.zip
#                                         the check kit, for a Windows machine:
#                                         check.cmd, README.txt, and in programs\
#                                         the same BrindlexLauncher.exe, the test
#                                         programs, the stub games and browser,
#                                         the end-to-end cases and BUILDINFO.txt
#                                         (tests/kit/runner.cpp says what it runs)
#   SHA256SUMS                            the .exe's and the two zips', for sha256sum -c
#
#   scripts/release/release.sh [cmake -D options...]
#
# The launcher is built with the win64 preset and the options given, in a
# clean folder of its own (build/release), with the kit's programs beside it.
# The zips are the same bytes for the same commit wherever and whenever they
# are made: their members are dated from SOURCE_DATE_EPOCH, else from the
# commit's time.
#
# Authenticode signing (SHA-256, osslsigncode), when asked for with either
#   BRINDLEX_SIGN_PKCS12         a PKCS#12 file holding the key and its chain, or
#   BRINDLEX_SIGN_PKCS11_MODULE  the PKCS#11 library of a token or cloud HSM,
#   BRINDLEX_SIGN_PKCS11_KEY     the pkcs11: URI of its private key, and
#   BRINDLEX_SIGN_CERT           the certificate chain (PEM), the signer's first;
# and with
#   BRINDLEX_SIGN_PASSWORD_FILE  the file holding the password or PIN (read
#                                from the file only: never on a command line);
#   BRINDLEX_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping authority (optional).
# The signed .exe must verify against its chain (and time stamp), give back
# the unsigned bytes when the signature is removed and stay within 64 KiB.
# Anything refused, missing or failing stops the release with a message, and
# no package is written. BRINDLEX_DIST=<folder> writes the package elsewhere;
# BRINDLEX_CHECK_KIT=0 leaves the check kit out (for the rebuild check,
# scripts/release/check_package.sh, which compares the players' package).
set -uo pipefail
shopt -u patsub_replacement 2>/dev/null || true # '&' in a replacement is literal
export LC_ALL=C TZ=UTC
umask 022

repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/scripts/release/lib.sh"
dist=${BRINDLEX_DIST:-$repo/dist}
work=$repo/build/release
build=$work/cmake
stage=$work/package
logs=$work/logs
max_size=65536

stop() {
    echo "release: $*" >&2
    echo "release: stopped; no package written" >&2
    exit 1
}

need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || stop "$tool is not installed (bash scripts/setup.sh installs it)"
    done
}

# A file named by a variable must be there and readable: readable_file <variable>.
readable_file() {
    local value=${!1}
    [ -f "$value" ] && [ -r "$value" ] || stop "$1 names '$value', which is not a readable file"
}

need cmake ninja x86_64-w64-mingw32-g++-win32 "$objdump" python3 sha256sum

# ---------------------------------------------------------------- what to sign with

sign_mode=none
pkcs11_set=()
for name in BRINDLEX_SIGN_PKCS11_MODULE BRINDLEX_SIGN_PKCS11_KEY BRINDLEX_SIGN_CERT; do
    [ -n "${!name:-}" ] && pkcs11_set+=("$name")
done
if [ -n "${BRINDLEX_SIGN_PKCS12:-}" ]; then
    [ ${#pkcs11_set[@]} -eq 0 ] || stop "BRINDLEX_SIGN_PKCS12 and ${pkcs11_set[*]} are both set: sign either with a PKCS#12 file or through PKCS#11, not both"
    sign_mode=pkcs12
elif [ ${#pkcs11_set[@]} -eq 3 ]; then
    sign_mode=pkcs11
elif [ ${#pkcs11_set[@]} -gt 0 ]; then
    missing=()
    for name in BRINDLEX_SIGN_PKCS11_MODULE BRINDLEX_SIGN_PKCS11_KEY BRINDLEX_SIGN_CERT; do
        [ -z "${!name:-}" ] && missing+=("$name")
    done
    stop "signing through PKCS#11 needs BRINDLEX_SIGN_PKCS11_MODULE, BRINDLEX_SIGN_PKCS11_KEY and BRINDLEX_SIGN_CERT; ${missing[*]} not set"
fi
if [ "$sign_mode" = none ]; then
    for name in BRINDLEX_SIGN_PASSWORD_FILE BRINDLEX_SIGN_TIMESTAMP_URL; do
        [ -z "${!name:-}" ] || stop "$name is set, but nothing to sign with: set BRINDLEX_SIGN_PKCS12, or BRINDLEX_SIGN_PKCS11_MODULE, BRINDLEX_SIGN_PKCS11_KEY and BRINDLEX_SIGN_CERT"
    done
else
    need osslsigncode openssl
    [ -n "${BRINDLEX_SIGN_PASSWORD_FILE:-}" ] || stop "signing needs BRINDLEX_SIGN_PASSWORD_FILE, the file holding the password or PIN"
    readable_file BRINDLEX_SIGN_PASSWORD_FILE
    timestamp_url=${BRINDLEX_SIGN_TIMESTAMP_URL:-}
    case $timestamp_url in
        "" | http://* | https://*) ;;
        *) stop "BRINDLEX_SIGN_TIMESTAMP_URL must be an http:// or https:// address, not '$timestamp_url'" ;;
    esac
fi

rm -rf "$work"
mkdir -p "$stage" "$logs" "$work/keys"

# The signer's certificate and its chain, read before building, so that a
# wrong password or a file that is not what it should be stops at once.
if [ "$sign_mode" = pkcs12 ]; then
    readable_file BRINDLEX_SIGN_PKCS12
    if ! openssl pkcs12 -in "$BRINDLEX_SIGN_PKCS12" -passin "file:$BRINDLEX_SIGN_PASSWORD_FILE" -nokeys \
        -out "$work/keys/chain.pem" >"$logs/pkcs12.log" 2>&1 \
        || ! openssl pkcs12 -in "$BRINDLEX_SIGN_PKCS12" -passin "file:$BRINDLEX_SIGN_PASSWORD_FILE" -nokeys \
            -clcerts -out "$work/keys/signer.pem" >>"$logs/pkcs12.log" 2>&1; then
        stop "cannot open BRINDLEX_SIGN_PKCS12 ($BRINDLEX_SIGN_PKCS12) with the password in BRINDLEX_SIGN_PASSWORD_FILE: a wrong password, or not a PKCS#12 file"
    fi
elif [ "$sign_mode" = pkcs11 ]; then
    readable_file BRINDLEX_SIGN_PKCS11_MODULE
    readable_file BRINDLEX_SIGN_CERT
    case $BRINDLEX_SIGN_PKCS11_KEY in
        pkcs11:*) ;;
        *) stop "BRINDLEX_SIGN_PKCS11_KEY must be a pkcs11: URI, not '$BRINDLEX_SIGN_PKCS11_KEY'" ;;
    esac
    engine=$(openssl version -e | sed -n 's/^ENGINESDIR: "\(.*\)"$/\1/p')/pkcs11.so
    [ -f "$engine" ] || stop "OpenSSL's PKCS#11 engine $engine is not installed (package libengine-pkcs11-openssl)"
    openssl x509 -in "$BRINDLEX_SIGN_CERT" -out "$work/keys/signer.pem" >"$logs/cert.log" 2>&1 \
        || stop "BRINDLEX_SIGN_CERT ($BRINDLEX_SIGN_CERT) holds no PEM certificate"
    cp "$BRINDLEX_SIGN_CERT" "$work/keys/chain.pem"
fi

# ---------------------------------------------------------------- the build

# The check kit's programs, besides the launcher, and the stand-ins.
kit_programs="check_runner e2e_driver console_contract differential BrindlexWS BrindlexWL BrindlexFS stub_browser"
with_kit=1
[ "${BRINDLEX_CHECK_KIT:-1}" = 0 ] && with_kit=0 kit_programs=""
echo "release: building in $build"
if ! (cd "$repo" && cmake --preset win64 -B "$build" "$@") >"$logs/configure.log" 2>&1 \
    || ! cmake --build "$build" -j2 --target BrindlexLauncher $kit_programs >"$logs/build.log" 2>&1; then
    tail -n 30 "$logs/configure.log" "$logs/build.log" 2>/dev/null
    stop "the build failed (logs in $logs)"
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
site_url=$(sed -n 's/^BRINDLEX_SITE_URL:STRING=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || stop "no project version in $build/CMakeCache.txt"
unsigned=$work/BrindlexLauncher.unsigned.exe
cp "$build/BrindlexLauncher.exe" "$unsigned"
unsigned_sha=$(sha256sum "$unsigned" | cut -d' ' -f1)

# Where the sources come from (a checkout whose top is this folder, not one
# that merely holds it), and the time the package's files are dated.
commit="" tree=""
if [ "$(git -C "$repo" rev-parse --show-toplevel 2>/dev/null)" = "$repo" ]; then
    commit=$(git -C "$repo" rev-parse HEAD 2>/dev/null)
    changes=$(git -C "$repo" status --porcelain --untracked-files=normal | wc -l)
    if [ "$changes" -eq 0 ]; then
        tree=clean
    else
        tree="not clean: $changes files changed or not committed, so these bytes are not the commit's alone"
    fi
fi
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    epoch=$SOURCE_DATE_EPOCH date_from="SOURCE_DATE_EPOCH"
elif [ -n "$commit" ]; then
    epoch=$(git -C "$repo" log -1 --format=%ct HEAD) date_from="the commit's time"
else
    epoch=315532800 date_from="no commit: the earliest date a zip holds"
fi
[[ $epoch =~ ^[0-9]+$ ]] || stop "SOURCE_DATE_EPOCH must be whole seconds since 1970, not '$epoch'"

# ---------------------------------------------------------------- signing

exe=$stage/BrindlexLauncher.exe
signed_by=""
if [ "$sign_mode" = none ]; then
    cp "$unsigned" "$exe"
else
    echo "release: signing ($sign_mode${timestamp_url:+, time stamp from $timestamp_url})"
    how=()
    if [ "$sign_mode" = pkcs12 ]; then
        how=(-pkcs12 "$BRINDLEX_SIGN_PKCS12")
    else
        how=(-pkcs11engine "$engine" -pkcs11module "$BRINDLEX_SIGN_PKCS11_MODULE"
            -certs "$BRINDLEX_SIGN_CERT" -key "$BRINDLEX_SIGN_PKCS11_KEY")
    fi
    [ -n "$timestamp_url" ] && how+=(-ts "$timestamp_url")
    if ! osslsigncode sign "${how[@]}" -readpass "$BRINDLEX_SIGN_PASSWORD_FILE" -h sha256 \
        -n "Brindlex Launcher" -i "$site_url" -in "$unsigned" -out "$work/signed.exe" \
        >"$logs/sign.log" 2>&1; then
        tail -n 8 "$logs/sign.log" | sed 's/^/  osslsigncode: /' >&2
        stop "signing failed"
    fi
    # Verified against the given chain and the system's roots (a public time
    # stamping authority's root is among those).
    cat "$work/keys/chain.pem" >"$work/keys/trusted.pem"
    [ -f /etc/ssl/certs/ca-certificates.crt ] && cat /etc/ssl/certs/ca-certificates.crt >>"$work/keys/trusted.pem"
    check=(-CAfile "$work/keys/trusted.pem")
    [ -n "$timestamp_url" ] && check+=(-TSA-CAfile "$work/keys/trusted.pem")
    osslsigncode verify "${check[@]}" -in "$work/signed.exe" >"$logs/verify.log" 2>&1
    verified=$?
    if [ $verified -ne 0 ] || ! grep -q '^Signature verification: ok' "$logs/verify.log"; then
        tail -n 8 "$logs/verify.log" | sed 's/^/  osslsigncode: /' >&2
        stop "the signed .exe does not verify against its certificate chain"
    fi
    if [ -n "$timestamp_url" ] && ! grep -q '^Timestamp Server Signature verification: ok' "$logs/verify.log"; then
        stop "the signed .exe has no time stamp that verifies"
    fi
    osslsigncode remove-signature -in "$work/signed.exe" -out "$work/removed.exe" >"$logs/remove.log" 2>&1 \
        || stop "cannot remove the signature again (logs in $logs)"
    if ! cmp -s "$work/removed.exe" "$unsigned"; then
        describe_difference "$unsigned" "$work/removed.exe"
        stop "without its signature the signed .exe is not the unsigned one: $difference"
    fi
    size=$(stat -c %s "$work/signed.exe")
    [ "$size" -le $max_size ] || stop "the signed .exe is $size bytes, more than $max_size"
    cp "$work/signed.exe" "$exe"
    signed_by=$(openssl x509 -in "$work/keys/signer.pem" -noout -subject -issuer -fingerprint -sha256 -nameopt RFC2253 \
        | sed 's/^subject=/subject: /; s/^issuer=/issuer: /; s/^sha256 Fingerprint=/certificate SHA-256: /' | paste -sd ';' | sed 's/;/; /g')
fi

# ---------------------------------------------------------------- the players' notes

crlf() { sed 's/$/\r/'; }
while IFS= read -r line; do
    line=${line//@VERSION@/$version}
    line=${line//@SITE_URL@/$site_url}
    printf '%s\n' "$line"
done <"$repo/docs/README.txt.in" | crlf >"$stage/README.txt"

# ---------------------------------------------------------------- how the bytes were made

{
    echo "BrindlexLauncher $version for 64-bit Windows: how these bytes were made"
    echo "version: $version"
    if [ -n "$commit" ]; then
        echo "source commit: $commit"
        echo "work tree: $tree"
    else
        echo "source commit: none, not built from a git checkout"
        echo "work tree: unknown, not a git checkout"
    fi
    echo "source date: $epoch ($(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S UTC'), $date_from)"
    echo "site address: $site_url"
    echo "build: cmake --preset win64, target BrindlexLauncher, in a clean build folder"
    cache_settings "$build" | sed 's/^/setting: /'
    toolchain_versions
    echo "distribution: $(distribution_name)"
    echo "zip: Python $(python3 -c 'import platform; print(platform.python_version())') zipfile, members stored, dated from the source date"
    echo "unsigned exe SHA-256: $unsigned_sha"
    if [ "$sign_mode" = none ]; then
        echo "signed: no"
    else
        echo "signed: yes, Authenticode with SHA-256 ($(osslsigncode --version 2>/dev/null | head -n 1 | cut -d, -f1), $sign_mode)"
        echo "signer: $signed_by"
        echo "time stamp: ${timestamp_url:-none}"
    fi
} | crlf >"$stage/BUILDINFO.txt"

# ---------------------------------------------------------------- the package

zip_name=BrindlexLauncher-$version-win64.zip
python3 "$repo/scripts/release/tool.py" zip "$stage/$zip_name" "$epoch" \
    "$exe" "$stage/README.txt" "$stage/BUILDINFO.txt" || stop "cannot write the zip"
# ---------------------------------------------------------------- the check kit

# The launcher of this release, the very bytes of the package, with the
# programs that check it on a Windows machine; never inside the players' zip.
kit_name=""
if [ $with_kit = 1 ]; then
    kit=$work/kit
    mkdir -p "$kit/programs"
    cp "$exe" "$kit/programs/BrindlexLauncher.exe"
    for program in $kit_programs; do
        cp "$build/$program.exe" "$kit/programs/" || stop "no $program.exe in $build"
    done
    cp "$repo/tests/e2e/cases.txt" "$kit/programs/cases.txt"
    cp "$stage/BUILDINFO.txt" "$kit/programs/BUILDINFO.txt"
    crlf <"$repo/tests/kit/check.cmd" >"$kit/check.cmd"
    sed "s/@VERSION@/$version/g" "$repo/tests/kit/README.txt.in" | crlf >"$kit/README.txt"
    kit_name=BrindlexLauncher-$version-windows-check.zip
    kit_members=(check.cmd README.txt programs/BrindlexLauncher.exe)
    for program in $kit_programs; do kit_members+=("programs/$program.exe"); done
    kit_members+=(programs/cases.txt programs/BUILDINFO.txt)
    python3 "$repo/scripts/release/tool.py" zip-tree "$stage/$kit_name" "$epoch" "$kit" "${kit_members[@]}" \
        || stop "cannot write the check kit"
fi

(cd "$stage" && sha256sum BrindlexLauncher.exe "$zip_name" $kit_name >SHA256SUMS) || stop "cannot write SHA256SUMS"

mkdir -p "$dist" || stop "cannot make $dist"
rm -f "$dist"/BrindlexLauncher-*-win64.zip "$dist"/BrindlexLauncher-*-windows-check.zip "$dist/BrindlexLauncher.exe" \
    "$dist/SHA256SUMS"
for file in "$zip_name" $kit_name BrindlexLauncher.exe SHA256SUMS; do
    cp "$stage/$file" "$dist/$file.new" && mv "$dist/$file.new" "$dist/$file" || stop "cannot write $dist/$file"
done
echo "release: BrindlexLauncher $version, $(stat -c %s "$dist/BrindlexLauncher.exe") bytes, ${signed_by:+signed, }in $dist:"
sed 's/^/  /' "$dist/SHA256SUMS"
