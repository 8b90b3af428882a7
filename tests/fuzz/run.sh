#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, starting from
# its seeds in corpus/, and prints how many inputs each ran. New inputs go
# to a scratch corpus, so the seeds stay as committed; a failing input is
# kept under BUILD_DIR/fuzz-failures for replay (TARGET FILE).
#
# Usage: run.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail

if [ "$#" -lt 1 ]; then
  echo "usage: run.sh BUILD_DIR [SECONDS_PER_TARGET]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-20}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
failures=$build/fuzz-failures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for target in path_text_fuzzer pattern_match_fuzzer check_create_fuzzer \
    move_file_fuzzer move_multi_fuzzer copy_folder_fuzzer; do
  mkdir -p "$work/$target" "$failures"
  log=$work/$target.log
  # The file-system targets move into a scratch folder of their own, so
  # every path handed to them is absolute. Without a controlling terminal
  # no box could show even if one got past the test seam. Every call is
  # logged, so that the log's lines are made of fuzzed paths too (the
  # targets check the lines each call adds).
  if TMPDIR=$work TARNWICK_LOG=$work/$target-calls.log \
      setsid --wait "$build/tests/fuzz/$target" \
      -max_total_time="$seconds" -max_len=512 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$failures/$target-" \
      "$work/$target" "$here/corpus/$target" </dev/null >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target ran $runs inputs in $seconds s"
  else
    echo "fuzz: $target FAILED; its input is kept in $failures" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit "$status"
