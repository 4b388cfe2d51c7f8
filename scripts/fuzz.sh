#!/usr/bin/env bash
# Runs the line-entry fuzz target for a bounded time (seconds, default 60) from
# the corpus kept in tests/fuzz/corpus, on a scratch copy of it.
# Ends with "N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
fuzzer=$root/build/fuzz/line_entry_fuzzer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/tests/fuzz/corpus" "$work/corpus"
if (cd "$work" && "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 corpus) >"$work/log" 2>&1; then
  grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$work/log" | tail -n 2
  echo "PASS line entry fuzzing, ${seconds}s"
  echo "1 passed, 0 failed"
else
  tail -n 60 "$work/log"
  echo "FAIL line entry fuzzing"
  echo "0 passed, 1 failed"
  exit 1
fi
