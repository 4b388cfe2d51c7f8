#!/usr/bin/env bash
# Tests the release: scripts/release/release.sh, scripts/release/check_package.sh and the
# version and players' notes they write. Everything happens in a temporary
# folder, on a snapshot of the working tree committed into a repository of
# its own (so the tests do not depend on this checkout's state):
#
# - the package made twice, in another folder, time zone, locale and umask,
#   has the same bytes, and so has the check kit; sha256sum -c passes;
#   README.txt is ASCII with CRLF line ends and at most 80 columns;
#   BUILDINFO.txt states the commit;
# - signing with throwaway keys made for the run: a test CA, a code-signing
#   and a time-stamping certificate (openssl), a time-stamping authority on
#   127.0.0.1 (tool.py tsa); signed once with a PKCS#12 file and once
#   through PKCS#11 with the key on a SoftHSM2 token; both verify with their
#   time stamps; the PKCS#12-signed .exe runs under Wine (banner, then choice 9 ends it with status 0); the
#   password and PIN appear in no output, log or BUILDINFO;
# - the token-signed package comes from a clone with another version in
#   project(), not committed: the version resource (fixed and string
#   values), the manifest, the package's name and its notes carry it, and its
#   record says the tree was not clean (the rebuild check then refuses it);
# - the rebuild check, over the unsigned, the PKCS#12-signed and an altered
#   package at once (one rebuild), says "same bytes" for the first two and
#   names the offset and section of the byte altered in .text;
# - a wrong password, a missing file, a half-set token, other refused
#   combinations and a wrong PIN (found only when signing, after the build)
#   each stop with a clear message and leave no package.
#
# Prints a PASS or FAIL line per case and ends with "N passed, N failed".
# Every wait is bounded. KEEP=1 keeps the temporary folder;
# RELEASE_DIST_OUT=<folder> keeps a copy of the unsigned package's dist/.
set -u
shopt -u patsub_replacement 2>/dev/null || true

repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/scripts/e2e/lib.sh"
source "$repo/scripts/release/lib.sh"

need_tools git python3 openssl osslsigncode softhsm2-util wrestool wine wineboot wineserver timeout
begin_run brindlex-release
unset DISPLAY WAYLAND_DISPLAY # the launcher runs in Wine's terminal console, no windows
tsa_pid=""
cleanup() {
    [ -n "$tsa_pid" ] && kill "$tsa_pid" 2>/dev/null
    [ -d "$WINEPREFIX" ] && timeout 20 wineserver -k >/dev/null 2>&1
    if [ "${KEEP:-0}" = 1 ]; then echo "release_test: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

out=$work/out # every output of the scripts under test, for the password check
keys=$work/keys
mkdir -p "$out" "$keys"
password="pkcs12-pass-$RANDOM$RANDOM"
pin="token-pin-$RANDOM$RANDOM"

# check <why> <shell test>: appends why to $why unless the test holds.
check() { eval "$2" || why="${why:+$why; }$1"; }

# A zip's member into a file: member <zip> <name> <file>.
member() {
    python3 -c 'import sys, zipfile; open(sys.argv[3], "wb").write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' "$@"
}

# release <name> <source folder> [env assignments...] [-- cmake options]:
# runs release.sh there with the package into $work/<name>, its output into
# $out/<name>.txt and its status into $status.
release() {
    local name=$1 src=$2 assignments=() options=()
    shift 2
    while [ $# -gt 0 ] && [ "$1" != -- ]; do assignments+=("$1"); shift; done
    [ "${1:-}" = -- ] && { shift; options=("$@"); }
    (cd "$src" && timeout 300 env "${assignments[@]}" BRINDLEX_DIST="$work/$name" \
        bash scripts/release/release.sh "${options[@]}") >"$out/$name.txt" 2>&1
    status=$?
    [ -d "$src/build/release/logs" ] && cp -r "$src/build/release/logs" "$out/$name-logs"
}

# check_release <name> <source folder> <zip>...: the rebuild check's output
# into $out/<name>.txt and its status into $status.
check_release() {
    local name=$1 src=$2
    shift 2
    (cd "$src" && timeout 300 bash scripts/release/check_package.sh "$@") >"$out/$name.txt" 2>&1
    status=$?
}

# ---------------------------------------------------------------- the sources

# The working tree committed into a repository of its own, at a fixed time.
src=$work/a/src
copy_work_tree "$repo" "$src" || { echo "release_test: cannot copy the sources"; echo "0 passed, 1 failed"; exit 1; }
(cd "$src" && git init -q && git add -A \
    && GIT_AUTHOR_DATE=@1765584000 GIT_COMMITTER_DATE=@1765584000 \
        git -c user.name="Release test" -c user.email=release-test@invalid commit -q -m snapshot) \
    || { echo "release_test: cannot commit the snapshot"; echo "0 passed, 1 failed"; exit 1; }
commit=$(git -C "$src" rev-parse HEAD)
version=$(sed -n 's/^project(BrindlexLauncher VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
zip_name=BrindlexLauncher-$version-win64.zip

# ---------------------------------------------------------------- the unsigned package

start=$(date +%s.%N) why=""
release unsigned "$src"
check "release.sh status $status: $(tail -n 3 "$out/unsigned.txt")" '[ $status -eq 0 ]'
a=$work/unsigned
check "no $zip_name" '[ -f "$a/$zip_name" ]'
# Again from a clone elsewhere, with other settings of the builder's machine.
other=$work/somewhere/else/entirely/src
git clone -q "$src" "$other"
umask_was=$(umask)
umask 077
release unsigned-again "$other" TZ=Asia/Kathmandu LC_ALL=C.UTF-8 LANG=C.UTF-8
umask "$umask_was"
check "the second release.sh status $status" '[ $status -eq 0 ]'
b=$work/unsigned-again
check "the second package's zip differs: $(cmp "$a/$zip_name" "$b/$zip_name" 2>&1)" 'cmp -s "$a/$zip_name" "$b/$zip_name"'
check "the SHA256SUMS differ" 'cmp -s "$a/SHA256SUMS" "$b/SHA256SUMS"'
kit_name=BrindlexLauncher-$version-windows-check.zip
check "the second check kit differs: $(cmp "$a/$kit_name" "$b/$kit_name" 2>&1)" 'cmp -s "$a/$kit_name" "$b/$kit_name"'
verdict "package_reproducible" "$start" "$why"
# RELEASE_DIST_OUT=<folder>: the first package's dist/ copied there, for the
# check kit's run (the full tier makes the release once).
if [ -n "${RELEASE_DIST_OUT:-}" ] && [ -f "$a/SHA256SUMS" ]; then
    rm -rf "$RELEASE_DIST_OUT" && cp -r "$a" "$RELEASE_DIST_OUT"
fi

start=$(date +%s.%N) why=""
sums=$( (cd "$a" && sha256sum -c SHA256SUMS) 2>&1)
check "sha256sum -c: $sums" '[ "$sums" = "BrindlexLauncher.exe: OK"$'"'\n'"'"$zip_name: OK"$'"'\n'"'"$kit_name: OK" ]'
member "$a/$zip_name" BrindlexLauncher.exe "$work/from_zip.exe"
check "the zip's .exe is not dist's" 'cmp -s "$work/from_zip.exe" "$a/BrindlexLauncher.exe"'
listed=$(python3 -c 'import sys, zipfile; print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$a/$zip_name")
check "the zip holds [$listed]" '[ "$listed" = "BrindlexLauncher.exe README.txt BUILDINFO.txt" ]'
verdict "checksums" "$start" "$why"

start=$(date +%s.%N) why=""
member "$a/$zip_name" README.txt "$work/README.txt"
readme=$work/README.txt
check "README.txt has non-ASCII bytes" '! LC_ALL=C grep -q "[^ -~"$'"'\r'"'"]" "$readme"'
check "README.txt has lines not ending in CRLF" '[ "$(grep -c $'"'\r\$'"' "$readme")" -eq "$(wc -l <"$readme")" ]'
check "README.txt has a line over 80 columns" '! tr -d "\r" <"$readme" | grep -q ".\{81\}"'
for text in "Brindlex Launcher $version" "https://www.brindlex.example/" "BrindlexWS.exe" "Vista" \
    "certutil -hashfile BrindlexLauncher.exe SHA256" "Get-FileHash" "Digital Signatures" "SmartScreen" \
    "Do not turn your protection off"; do
    check "README.txt does not say [$text]" 'grep -qF -- "$text" "$readme"'
done
check "README.txt advises turning protection off" '! grep -iE "turn .*off|switch .*off|disable" "$readme" | grep -qv "^Do not"'
check "README.txt keeps a placeholder" '! grep -q "@[A-Z_]*@" "$readme"'
verdict "players_notes_format" "$start" "$why"

start=$(date +%s.%N) why=""
member "$a/$zip_name" BUILDINFO.txt "$work/BUILDINFO.txt"
info=$work/BUILDINFO.txt
check "BUILDINFO names commit [$(buildinfo_value "$info" "source commit")], not $commit" '[ "$(buildinfo_value "$info" "source commit")" = "$commit" ]'
check "BUILDINFO's work tree is not clean" '[ "$(buildinfo_value "$info" "work tree")" = clean ]'
check "BUILDINFO's unsigned hash is not the .exe's" '[ "$(buildinfo_value "$info" "unsigned exe SHA-256")" = "$(sha256sum <"$a/BrindlexLauncher.exe" | cut -d" " -f1)" ]'
check "BUILDINFO's source date is not the commit's" '[ "$(buildinfo_value "$info" "source date" | cut -d" " -f1)" = 1765584000 ]'
for name in version "site address" compiler binutils cmake ninja distribution signed; do
    check "BUILDINFO has no $name" '[ -n "$(buildinfo_value "$info" "$name")" ]'
done
verdict "build_record" "$start" "$why"

# ---------------------------------------------------------------- throwaway keys and a time-stamping authority

start=$(date +%s.%N) why=""
cat >"$keys/extensions.cnf" <<EOF
[signer]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
[tsa]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
EOF
cat >"$keys/tsa.cnf" <<EOF
[tsa]
default_tsa = test_tsa
[test_tsa]
serial = $keys/tsa_serial
signer_cert = $keys/tsa.pem
signer_key = $keys/tsa.key
certs = $keys/ca.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
echo 01 >"$keys/tsa_serial"
printf '%s' "$password" >"$keys/password"
printf '%s' "$pin" >"$keys/pin"
printf '%s' "not-the-$password" >"$keys/wrong-password"
# certificate <name> <common name> <extensions section> <serial>: a key and a
# certificate of the test CA.
certificate() {
    openssl req -newkey rsa:2048 -nodes -keyout "$keys/$1.key" -out "$keys/$1.csr" -subj "/CN=$2" \
        && openssl x509 -req -in "$keys/$1.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -set_serial "$4" \
            -days 30 -out "$keys/$1.pem" -extfile "$keys/extensions.cnf" -extensions "$3"
}
export SOFTHSM2_CONF=$keys/softhsm2.conf
mkdir -p "$keys/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$keys/tokens" >"$SOFTHSM2_CONF"
if {
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/ca.key" -out "$keys/ca.pem" -days 30 \
        -subj "/CN=Brindlex Test CA" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" \
        && certificate signer "Brindlex Test Signer" signer 2 \
        && certificate token "Brindlex Token Signer" signer 3 \
        && certificate tsa "Brindlex Test Time Stamps" tsa 4 \
        && cat "$keys/signer.pem" "$keys/ca.pem" >"$keys/signer-chain.pem" \
        && cat "$keys/token.pem" "$keys/ca.pem" >"$keys/token-chain.pem" \
        && openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" -certfile "$keys/ca.pem" \
            -passout "file:$keys/password" -out "$keys/signer.p12" \
        && openssl pkcs8 -topk8 -nocrypt -in "$keys/token.key" -out "$keys/token.pk8" \
        && softhsm2-util --init-token --free --label brindlex-test --so-pin "so-$pin" --pin "$pin" \
        && softhsm2-util --import "$keys/token.pk8" --token brindlex-test --label signer-key --id 01 --pin "$pin"
} >"$work/keys.log" 2>&1; then
    keys_ok=1
else
    keys_ok=0
    why="cannot make the keys: $(tail -n 3 "$work/keys.log")"
fi
# (The set-up's own log holds the PIN given to softhsm2-util; it is no
# output of the release.)
python3 "$repo/scripts/release/tool.py" tsa "$keys/tsa_port" "$keys/tsa.cnf" >"$work/tsa.log" 2>&1 &
tsa_pid=$!
wait_for 20 '[ -s "$keys/tsa_port" ]' || why="${why:+$why; }the time-stamping authority did not start: $(tail -n 3 "$work/tsa.log")"
tsa_url="http://127.0.0.1:$(cat "$keys/tsa_port" 2>/dev/null)/"
verdict "test_keys_and_time_stamps" "$start" "$why"

pkcs12_signing=(BRINDLEX_SIGN_PKCS12="$keys/signer.p12" BRINDLEX_SIGN_PASSWORD_FILE="$keys/password")
token_signing=(BRINDLEX_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so
    "BRINDLEX_SIGN_PKCS11_KEY=pkcs11:token=brindlex-test;object=signer-key;type=private"
    BRINDLEX_SIGN_CERT="$keys/token-chain.pem" BRINDLEX_SIGN_PASSWORD_FILE="$keys/pin")

# signed_case <name> <signer's common name>: the checks of the signed
# package in $work/<name>.
signed_case() {
    local name=$1 signer=$2 dist=$work/$1 exe=$work/$1/BrindlexLauncher.exe zip
    zip=$(echo "$dist"/BrindlexLauncher-*-win64.zip)
    check "release.sh status $status: $(tail -n 3 "$out/$name.txt")" '[ $status -eq 0 ]'
    check "no package" '[ -f "$zip" ]'
    osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/ca.pem" -in "$exe" >"$out/$name-verify.txt" 2>&1
    check "the signature does not verify: $(grep -i -m 2 'fail\|error' "$out/$name-verify.txt")" \
        'grep -q "^Signature verification: ok" "$out/$name-verify.txt"'
    check "the time stamp does not verify" 'grep -q "^Timestamp Server Signature verification: ok" "$out/$name-verify.txt"'
    check "signed .exe of $(stat -c %s "$exe") bytes, over 64 KiB" '[ "$(stat -c %s "$exe")" -le 65536 ]'
    check "sha256sum -c fails" '(cd "$dist" && sha256sum -c --quiet SHA256SUMS) >/dev/null 2>&1'
    member "$zip" BrindlexLauncher.exe "$work/$name.exe"
    check "the zip holds another .exe" 'cmp -s "$work/$name.exe" "$exe"'
    osslsigncode remove-signature -in "$exe" -out "$work/$name-unsigned.exe" >/dev/null 2>&1
    member "$zip" BUILDINFO.txt "$work/$name-BUILDINFO.txt"
    check "BUILDINFO keeps [$(buildinfo_value "$work/$name-BUILDINFO.txt" "unsigned exe SHA-256")], not the unsigned .exe's hash" \
        '[ "$(buildinfo_value "$work/$name-BUILDINFO.txt" "unsigned exe SHA-256")" = "$(sha256sum <"$work/$name-unsigned.exe" | cut -d" " -f1)" ]'
    check "BUILDINFO does not name the signer $signer" 'buildinfo_value "$work/$name-BUILDINFO.txt" signer | grep -qF "subject: CN=$signer"'
    check "BUILDINFO does not name the time stamp" '[ "$(buildinfo_value "$work/$name-BUILDINFO.txt" "time stamp")" = "$tsa_url" ]'
}

# ---------------------------------------------------------------- signed with a PKCS#12 file

start=$(date +%s.%N) why=""
release signed-pkcs12 "$src" "${pkcs12_signing[@]}" BRINDLEX_SIGN_TIMESTAMP_URL="$tsa_url" BRINDLEX_CHECK_KIT=0
signed_case signed-pkcs12 "Brindlex Test Signer"
verdict "signed_pkcs12_with_time_stamp" "$start" "$why"

# ---------------------------------------------------------------- another version, signed through PKCS#11

# A clone whose project() has another version, not committed: the package
# must carry that version everywhere, and its record must say that the tree
# was not clean. Signed with the key on the token.
start=$(date +%s.%N) why=""
new_version=4.3.21
[ "$version" = $new_version ] && new_version=4.3.22
changed=$work/b/changed-copy
git clone -q "$src" "$changed"
sed -i "s/^project(BrindlexLauncher VERSION [0-9.]*/project(BrindlexLauncher VERSION $new_version/" "$changed/CMakeLists.txt"
release signed-pkcs11 "$changed" "${token_signing[@]}" BRINDLEX_SIGN_TIMESTAMP_URL="$tsa_url" BRINDLEX_CHECK_KIT=0
signed_case signed-pkcs11 "Brindlex Token Signer"
verdict "signed_pkcs11_token_with_time_stamp" "$start" "$why"

start=$(date +%s.%N) why=""
v=$work/signed-pkcs11
v_zip=$v/BrindlexLauncher-$new_version-win64.zip
wrestool -x --raw -t 16 "$v/BrindlexLauncher.exe" >"$work/version.res" 2>/dev/null
python3 "$repo/scripts/release/tool.py" version-info "$work/version.res" >"$work/version.txt" 2>&1
q=$new_version.0
check "fixed versions [$(grep '^fixed' "$work/version.txt")], not $q $q" 'grep -qx "fixed $q $q" "$work/version.txt"'
for name in FileVersion ProductVersion; do
    check "string $name is [$(sed -n "s/^string $name //p" "$work/version.txt")], not $q" 'grep -qx "string $name $q" "$work/version.txt"'
done
manifest=$(wrestool -x --raw -t 24 "$v/BrindlexLauncher.exe" 2>/dev/null | grep -o '<assemblyIdentity [^>]*')
check "the manifest's identity is [$manifest]" '[[ $manifest == *"version=\"$q\""* ]]'
check "no BrindlexLauncher-$new_version-win64.zip" '[ -f "$v_zip" ]'
member "$v_zip" README.txt "$work/README-other.txt" 2>/dev/null
check "README.txt is not of $new_version" 'head -n 1 "$work/README-other.txt" | grep -qF "Brindlex Launcher $new_version,"'
info=$work/signed-pkcs11-BUILDINFO.txt
check "BUILDINFO's version is not $new_version" '[ "$(buildinfo_value "$info" version)" = $new_version ]'
check "BUILDINFO does not say that the tree was not clean" \
    'buildinfo_value "$info" "work tree" | grep -q "^not clean: 1 files changed"'
check_release not-clean "$changed" "$v_zip"
check "check_release on a package of a tree that was not clean: status $status, $(tail -n 1 "$out/not-clean.txt")" \
    '[ $status -eq 2 ] && grep -q "not built from a clean work tree" "$out/not-clean.txt"'
verdict "version_from_project" "$start" "$why"

# ---------------------------------------------------------------- the signed .exe under Wine

start=$(date +%s.%N) why=""
mkdir -p "$work/wine-run"
cp "$work/signed-pkcs12/BrindlexLauncher.exe" "$work/wine-run/"
if ! fresh_prefix 120 >"$work/prefix.log" 2>&1; then
    why="no Wine prefix: $(tail -n 3 "$work/prefix.log" | paste -sd ' ')"
else
    printf '9\r\n' | (cd "$work/wine-run" && timeout 60 wine BrindlexLauncher.exe >"$out/wine.txt" 2>"$work/wine.err")
    status=$?
    check "status $status (124: timed out)" '[ $status -eq 0 ]'
    check "no banner: $(head -c 200 "$out/wine.txt" | tr '\r\n' '  ')" \
        '[ "$(sed -n 2p "$out/wine.txt")" = " Brindlex Launcher..."$'"'\r'"' ]'
fi
verdict "signed_runs_under_wine" "$start" "$why"

# ---------------------------------------------------------------- the rebuild check

# One byte of the code changed, the package made again around it.
altered=$work/altered
mkdir -p "$altered"
for file in BrindlexLauncher.exe README.txt BUILDINFO.txt; do member "$a/$zip_name" "$file" "$altered/$file"; done
read -r text_size text_at < <("$objdump" -h "$altered/BrindlexLauncher.exe" | awk '$2 == ".text" { print $3, $6 }')
offset=$((16#$text_at + 16#$text_size / 2))
byte=$(od -An -t u1 -j "$offset" -N 1 "$altered/BrindlexLauncher.exe" | tr -d ' ')
printf "\\$(printf '%03o' $(((byte + 1) % 256)))" | dd of="$altered/BrindlexLauncher.exe" bs=1 seek="$offset" conv=notrunc 2>/dev/null
python3 "$repo/scripts/release/tool.py" zip "$altered/$zip_name" 1765584000 \
    "$altered/BrindlexLauncher.exe" "$altered/README.txt" "$altered/BUILDINFO.txt"

# The unsigned, the signed and the altered package against one rebuild.
start=$(date +%s.%N) why=""
check_release check "$src" "$a/$zip_name" "$work/signed-pkcs12/$zip_name" "$altered/$zip_name"
checked=$out/check.txt
check "status $status, not 1 (the altered package differs)" '[ $status -eq 1 ]'
check "no \"same bytes\" for the .exe" 'grep -qF "$a/$zip_name: same bytes: BrindlexLauncher.exe is what commit $commit builds" "$checked"'
check "no \"same bytes\" for the zip" 'grep -qF "$a/$zip_name: same bytes: the whole zip" "$checked"'
verdict "rebuild_check_unsigned" "$start" "$why"

why=""
check "no \"same bytes\" for the .exe" \
    'grep -qF "signed-pkcs12/$zip_name: same bytes: BrindlexLauncher.exe, its signature removed, is what commit $commit builds" "$checked"'
check "no \"same bytes\" for README.txt" 'grep -qF "signed-pkcs12/$zip_name: same bytes: README.txt" "$checked"'
verdict "rebuild_check_signed" "$start" "$why"

why=""
check "the difference is not named: $(grep differs "$checked" | head -n 1)" \
    'grep -q "altered/$zip_name: BrindlexLauncher.exe differs from the rebuilt one: 1 bytes differ .*the first at offset $offset, in section .text" "$checked"'
check "the altered hash is not noticed" 'grep -q "altered/$zip_name: .* not the one its BUILDINFO.txt states" "$checked"'
verdict "rebuild_check_altered" "$start" "$why"

# The rebuild check stops, building nothing, when this checkout is at another
# commit or the toolchain is not the package's (a compiler line changed).
start=$(date +%s.%N) why=""
git -C "$other" -c user.name="Release test" -c user.email=release-test@invalid commit -q --allow-empty -m later
check_release other-commit "$other" "$a/$zip_name"
check "at another commit: status $status, $(tail -n 1 "$out/other-commit.txt")" \
    '[ $status -eq 2 ] && grep -q "this checkout is at $(git -C "$other" rev-parse HEAD), but the package was built from $commit" "$out/other-commit.txt"'
toolchain=$work/other-toolchain
mkdir -p "$toolchain"
for file in BrindlexLauncher.exe README.txt BUILDINFO.txt; do member "$a/$zip_name" "$file" "$toolchain/$file"; done
sed -i 's/^compiler: .*/compiler: x86_64-w64-mingw32-g++-win32 (GCC) 99-win32\r/' "$toolchain/BUILDINFO.txt"
python3 "$repo/scripts/release/tool.py" zip "$toolchain/$zip_name" 1765584000 \
    "$toolchain/BrindlexLauncher.exe" "$toolchain/README.txt" "$toolchain/BUILDINFO.txt"
check_release other-toolchain "$src" "$toolchain/$zip_name"
check "another toolchain: status $status, $(tail -n 1 "$out/other-toolchain.txt")" \
    '[ $status -eq 2 ] && grep -q "compiler: the package.s .*99-win32" "$out/other-toolchain.txt" && grep -q "the toolchain here is not the one" "$out/other-toolchain.txt"'
verdict "rebuild_check_refuses" "$start" "$why"

# ---------------------------------------------------------------- refused

# name | message expected | variables (| between them)
refused_cases=(
    "wrong_password|cannot open BRINDLEX_SIGN_PKCS12 .* wrong password|BRINDLEX_SIGN_PKCS12=$keys/signer.p12|BRINDLEX_SIGN_PASSWORD_FILE=$keys/wrong-password"
    "missing_file|BRINDLEX_SIGN_PKCS12 names '$keys/missing.p12', which is not a readable file|BRINDLEX_SIGN_PKCS12=$keys/missing.p12|BRINDLEX_SIGN_PASSWORD_FILE=$keys/password"
    "half_set_token|BRINDLEX_SIGN_CERT not set|BRINDLEX_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so|BRINDLEX_SIGN_PKCS11_KEY=pkcs11:token=brindlex-test;object=signer-key;type=private|BRINDLEX_SIGN_PASSWORD_FILE=$keys/pin"
    "file_and_token|BRINDLEX_SIGN_PKCS12 and BRINDLEX_SIGN_CERT are both set|BRINDLEX_SIGN_PKCS12=$keys/signer.p12|BRINDLEX_SIGN_CERT=$keys/token-chain.pem|BRINDLEX_SIGN_PASSWORD_FILE=$keys/password"
    "password_alone|BRINDLEX_SIGN_PASSWORD_FILE is set, but nothing to sign with|BRINDLEX_SIGN_PASSWORD_FILE=$keys/password"
    # Found only by signing, after the build: the .exe built must not be packaged unsigned.
    "wrong_pin|signing failed|${token_signing[0]}|${token_signing[1]}|${token_signing[2]}|BRINDLEX_SIGN_PASSWORD_FILE=$keys/wrong-password"
)
for row in "${refused_cases[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    start=$(date +%s.%N) why=""
    release "refused-${fields[0]}" "$src" "${fields[@]:2}" BRINDLEX_CHECK_KIT=0
    check "status $status, not 1" '[ $status -eq 1 ]'
    check "expected [${fields[1]}], saw: $(head -n 2 "$out/refused-${fields[0]}.txt" | tr '\n' ' ')" \
        'grep -q -- "${fields[1]}" "$out/refused-${fields[0]}.txt" && grep -q "no package written" "$out/refused-${fields[0]}.txt"'
    check "a package was left" '! ls "$work/refused-${fields[0]}"/*.zip >/dev/null 2>&1'
    verdict "refused_${fields[0]}" "$start" "$why"
done

# ---------------------------------------------------------------- the password and PIN

start=$(date +%s.%N) why=""
for secret in "$password" "$pin"; do
    found=$(grep -rlaF -- "$secret" "$out" "$work"/signed-* "$work"/refused-* "$src/build/release" "$changed/build/release" "$work"/*BUILDINFO*.txt 2>/dev/null)
    check "the ${secret%%-*} password appears in: $(echo $found)" '[ -z "$found" ]'
done
verdict "password_and_pin_not_shown" "$start" "$why"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
