#!/usr/bin/env bash
# Runs the fuzz targets for a bounded time (seconds, default 60, shared
# equally between them), each from its corpus kept in tests/fuzz, on a
# scratch copy of it:
#   line_entry_fuzzer   key records and keys through the key source and the line entry
#   piped_line_fuzzer   bytes as the piped line, through the line and token readers
# Ends with "N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
targets=("line_entry_fuzzer corpus" "piped_line_fuzzer piped_corpus")
share=$((seconds / ${#targets[@]}))
[ "$share" -lt 1 ] && share=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for target in "${targets[@]}"; do
  read -r name corpus <<<"$target"
  mkdir -p "$work/$name"
  cp -r "$root/tests/fuzz/$corpus" "$work/$name/corpus"
  if (cd "$work/$name" && "$root/build/fuzz/$name" -max_total_time="$share" -max_len=4096 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 corpus) >"$work/$name.log" 2>&1; then
    grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$work/$name.log" | tail -n 2
    echo "PASS $name, ${share}s"
    passed=$((passed + 1))
  else
    tail -n 60 "$work/$name.log"
    echo "FAIL $name"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
