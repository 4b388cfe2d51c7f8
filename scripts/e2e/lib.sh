# Shared by the two end-to-end runners (scripts/e2e/terminal.sh, Wine's terminal
# console; scripts/e2e/window.sh, Wine's windowed console). Sourced, not run.
#
# The sourcing script sets `repo` and `exe_dir`; begin_run makes `work`, the
# run's temporary folder, and the counters `passed` and `failed`.

# Ends the run, with its summary line, unless every tool named is installed.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "e2e: $tool is not installed"; echo "0 passed, 1 failed"; exit 1; }
    done
}

# The run's temporary folder ($work, named after $1) and its own Wine prefix,
# quiet and without the Mono or Gecko install prompts; the counters at 0; the
# folder where failed cases are kept, build/logs/<$1 less "brindlex-">-failed
# (or $FAILED_CASES), emptied.
begin_run() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    failed_cases=${FAILED_CASES:-$repo/build/logs/${1#brindlex-}-failed}
    rm -rf "$failed_cases"
    export WINEPREFIX=$work/prefix
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
    passed=0
    failed=0
}

# Seconds since a `date +%s.%N` time, with one decimal.
elapsed() { awk -v s="$1" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }'; }

# Windows form of a path under Z:, which a fresh prefix maps to /.
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# The path of a built program, found in the build folder or in its
# tests/e2e and tests/contract subfolders.
find_exe() {
    local name=$1 d
    for d in "$exe_dir" "$exe_dir/tests/e2e" "$exe_dir/tests/contract"; do
        [ -f "$d/$name" ] && { echo "$d/$name"; return 0; }
    done
    return 1
}

# Copies the programs of the run into $bin, and console_contract.exe when it
# was built; fails naming the first program missing.
copy_programs() {
    local name path
    mkdir -p "$bin"
    for name in BrindlexLauncher.exe e2e_driver.exe BrindlexWS.exe BrindlexWL.exe BrindlexFS.exe \
        stub_browser.exe; do
        path=$(find_exe "$name") || { echo "e2e: $name not found under $exe_dir"; return 1; }
        cp "$path" "$bin/"
    done
    path=$(find_exe console_contract.exe) && cp "$path" "$bin/"
    return 0
}

# One line per case: "PASS <name> (<s> s)", or "FAIL <name> (<s> s): <why>",
# where why says what failed first and, for a scripted case, where in its
# table: "<table>:<line>: <command> : <what the screen or file held>".
record() {  # record <PASS|FAIL> <name> <seconds> [<why>]
    printf '%s %s (%.1f s)%s\n' "$1" "$2" "$3" "${4:+: $4}"
    if [ "$1" = PASS ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

verdict() {  # verdict <name> <start time> <why>: PASS when why is empty, else FAIL and why
    if [ -z "$3" ]; then
        record PASS "$1" "$(elapsed "$2")"
    else
        record FAIL "$1" "$(elapsed "$2")" "$3"
    fi
}

# The first failed command of a case's result file, placed in the case table:
# "<table>:<line>: <command> : <why>". Fails when the result has none.
first_failure() {  # first_failure <result file>
    local line
    line=$(grep -m 1 '^FAIL' "$1" 2>/dev/null) || return 1
    if [[ $line =~ ^FAIL\ line\ ([0-9]+):\ (.*)$ ]]; then
        echo "${table#"$repo"/}:$((case_line + BASH_REMATCH[1])): ${BASH_REMATCH[2]}"
    else
        echo "${line#FAIL }"
    fi
}

# Why a scripted case failed, for its FAIL line: the runner's own reason
# (a time-out, a window that went away), then the first failed command.
case_failure() {  # case_failure <runner's why, may be empty> <result file>
    local first
    first=$(first_failure "$2")
    if [ -n "$1" ] && [ -n "$first" ]; then echo "$1; first failed: $first"
    elif [ -n "$first" ]; then echo "$first"
    else echo "${1:-failed, no result}"
    fi
}

# The details of a failed case under its FAIL line: what its result file
# holds besides the passed commands (failed ones, screen dumps, notes), and
# its folder kept under $failed_cases (script, result, Wine's output, the
# game folder's logs; not the programs) for a reader after the run.
case_details() {  # case_details <name> <case folder> <result file>
    [ -f "$3" ] && grep -v '^ok ' "$3" | sed 's/^/  /'
    mkdir -p "$failed_cases"
    rm -rf "${failed_cases:?}/$1"
    cp -r "$2" "$failed_cases/$1" && find "$failed_cases/$1" -name '*.exe' -delete
    echo "  case folder kept: ${failed_cases#"$repo"/}/$1"
}

# wait_for <seconds> <shell test>: polls the test until it holds; fails after the time.
wait_for() {
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt $deadline ]; do
        eval "$2" && return 0
        sleep 0.2
    done
    return 1
}

# Sets up a fresh Wine prefix in $WINEPREFIX with wineboot and waits until
# Wine has finished with it: boot_prefix <seconds>.
boot_prefix() {
    local boot_timeout=$1
    if ! timeout "$boot_timeout" wineboot -i >"$work/wineboot.log" 2>&1; then
        echo "e2e: wineboot failed or took over ${boot_timeout}s"; tail -5 "$work/wineboot.log"
        # Seen once in twenty runs on a machine busy with other work, before
        # any program of the project had run: Wine's loader could not load
        # its own kernel32.dll in the new prefix ("could not load
        # kernel32.dll, status c0000135"); twelve fresh prefixes made right
        # after were all fine. Only that failure of Wine's own set-up is met
        # with a second fresh prefix.
        grep -q 'could not load kernel32.dll' "$work/wineboot.log" || return 1
        echo "e2e: Wine could not set up the prefix; a second fresh prefix"
        timeout 20 wineserver -k >/dev/null 2>&1
        rm -rf "$WINEPREFIX"
        timeout "$boot_timeout" wineboot -i >"$work/wineboot.log" 2>&1 || {
            echo "e2e: wineboot failed again"; tail -5 "$work/wineboot.log"; return 1; }
    fi
    timeout 20 wineserver -w
}

# A fresh prefix in $WINEPREFIX: a copy of $WINE_PREFIX_TEMPLATE when that is
# a prefix (scripts/test.sh sets one up for all its Wine steps, in place of
# one each), else one set up here: fresh_prefix <seconds for wineboot>.
fresh_prefix() {
    if [ -n "${WINE_PREFIX_TEMPLATE:-}" ] && [ -f "$WINE_PREFIX_TEMPLATE/system.reg" ]; then
        cp -a "$WINE_PREFIX_TEMPLATE" "$WINEPREFIX" && return 0
        echo "e2e: cannot copy the prefix $WINE_PREFIX_TEMPLATE; setting one up"
        rm -rf "$WINEPREFIX"
    fi
    boot_prefix "$1"
}

# A fresh Wine prefix in $WINEPREFIX, with one wineserver kept for the whole
# run (each start is quicker then), and the stub browser registered as the
# program that opens http and https addresses: START goes through these keys.
prepare_prefix() {
    local boot_timeout=$1 start scheme command
    start=$(date +%s.%N)
    fresh_prefix "$boot_timeout" || return 1
    wineserver -p
    command="\"$(winpath "$bin/stub_browser.exe")\" \"%1\""
    for scheme in http https; do
        timeout 60 wine reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "$command" /f \
            >>"$work/reg.log" 2>&1 || { echo "e2e: cannot register the stub browser"; return 1; }
    done
    echo "e2e: fresh prefix in $(elapsed "$start") s${WINE_PREFIX_TEMPLATE:+ (a copy of $WINE_PREFIX_TEMPLATE)}"
}

# Writes a case's script with the placeholders of the case tables filled in
# (see the top of tests/e2e/cases.txt): expand_script <lines> <script> <case
# folder> <game folder>.
expand_script() {
    local lines=$1 script=$2 dir=$3 game=$4 line
    : >"$script"
    while IFS= read -r line; do
        line=${line//@LAUNCHER@/$(winpath "$bin/BrindlexLauncher.exe")}
        line=${line//@GAME@/$(winpath "$game")}
        line=${line//@CASE@/$(winpath "$dir")}
        line=${line//@BIN@/$(winpath "$bin")}
        line=${line//@WORK@/$(winpath "$work")}
        line=${line//@URL@/${url:-}}
        printf '%s\n' "$line" >>"$script"
    done <"$lines"
}

# A case's folders: $dir for its files, $game for the game folder (holding
# the stub games unless the options say nogames; "my games" with blankdir).
make_case_folders() {
    local name=$1 options=$2
    dir=$work/cases/$name
    game=$dir/game
    case " $options " in *" blankdir "*) game="$dir/my games" ;; esac
    mkdir -p "$game"
    : >"$dir/empty.txt"
    case " $options " in *" nogames "*) ;; *) cp "$bin"/Brindlex{WS,WL,FS}.exe "$game/" ;; esac
}

# Splits a case table into one script per case and calls the runner function
# for each: run_cases <table> <function>; the function gets the case's name,
# its options and the file holding its lines. A case's lines are copied
# whole, comments and blank lines too, so that line n of its script is line
# case_line + n of the table (set for the function, with `table`).
run_cases() {
    table=$1
    local runner=$2 name="" options="" lines=$work/lines.txt line number=0 start=0
    : >"$lines"
    while IFS= read -r line || [ -n "$line" ]; do
        number=$((number + 1))
        case $line in
            "case "*)
                [ -n "$name" ] && { case_line=$start; "$runner" "$name" "$options" "$lines"; }
                read -r _ name options <<<"$line"
                start=$number
                : >"$lines"
                ;;
            *) [ -n "$name" ] && printf '%s\n' "$line" >>"$lines" ;;
        esac
    done <"$table"
    [ -n "$name" ] && { case_line=$start; "$runner" "$name" "$options" "$lines"; }
}
