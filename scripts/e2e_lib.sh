# Shared by the two end-to-end runners (scripts/e2e.sh, Wine's terminal
# console; scripts/e2e_window.sh, Wine's windowed console). Sourced, not run.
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
# quiet and without the Mono or Gecko install prompts; the counters at 0.
begin_run() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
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

record() {  # record <PASS|FAIL> <name> <seconds>
    printf '%s %s (%.1f s)\n' "$1" "$2" "$3"
    if [ "$1" = PASS ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

verdict() {  # verdict <name> <start time> <why>: PASS when why is empty, else FAIL and why
    if [ -z "$3" ]; then
        record PASS "$1" "$(elapsed "$2")"
    else
        record FAIL "$1" "$(elapsed "$2")"
        echo "  $3"
    fi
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

# A fresh Wine prefix in $WINEPREFIX, with one wineserver kept for the whole
# run (each start is quicker then), and the stub browser registered as the
# program that opens http and https addresses: START goes through these keys.
prepare_prefix() {
    local boot_timeout=$1 start scheme command
    start=$(date +%s.%N)
    if ! timeout "$boot_timeout" wineboot -i >"$work/wineboot.log" 2>&1; then
        echo "e2e: wineboot failed or took over ${boot_timeout}s"; tail -5 "$work/wineboot.log"
        return 1
    fi
    timeout 20 wineserver -w
    wineserver -p
    command="\"$(winpath "$bin/stub_browser.exe")\" \"%1\""
    for scheme in http https; do
        timeout 60 wine reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "$command" /f \
            >>"$work/reg.log" 2>&1 || { echo "e2e: cannot register the stub browser"; return 1; }
    done
    echo "e2e: fresh prefix in $(elapsed "$start") s"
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
# its options and the file holding its lines.
run_cases() {
    local table=$1 runner=$2 name="" options="" lines=$work/lines.txt line
    : >"$lines"
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in
            "#"*) continue ;;
            "case "*)
                [ -n "$name" ] && "$runner" "$name" "$options" "$lines"
                read -r _ name options <<<"$line"
                : >"$lines"
                ;;
            *) [ -n "$name" ] && printf '%s\n' "$line" >>"$lines" ;;
        esac
    done <"$table"
    [ -n "$name" ] && "$runner" "$name" "$options" "$lines"
}
