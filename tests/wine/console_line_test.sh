#!/usr/bin/env bash
# The Windows tool's failure line on a console, as a user sees it: Wine run
# from a terminal (tmux) gives the program a console, and the system's
# message, GBK in the ANSI code page 936, must show as its characters, not
# as the bytes read in another code page. And --progress there ends with
# its summary line and leaves no terminal sequence shown raw.
#
# usage: console_line_test.sh TOOL.exe
set -euo pipefail

tool=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v tmux >/dev/null || { echo "needs tmux" >&2; exit 77; }

work=$(mktemp -d)
session=tarnwick-console-$$
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir "$work/in"
printf alpha >"$work/in/a.txt"
printf beta >"$work/in/b.txt"
run="'$here/run-under-wine.sh' '$tool'"
tmux new-session -d -s "$session" -x 150 -y 20 -c "$work" \
  "$run --notices=none copy nope.txt t.txt; echo status=\$?; $run --progress copy-folder in out; echo exit=\$?; exec cat"

screen=""
for _ in $(seq 1 600); do  # up to a minute, for a Wine session to start
  screen=$(tmux capture-pane -p -t "$session")
  [[ $screen == *exit=* ]] && break
  sleep 0.1
done

expected="tarnwick: cannot stat 'nope.txt': 找不到文件"
if [[ $screen != *"$expected"* || $screen != *status=1* ]]; then
  printf 'expected a line starting %s and status=1; the screen:\n%s\n' \
    "$expected" "$screen" >&2
  exit 1
fi
if [[ $screen != *"tarnwick: copied 2 files, 9 B in "* ||
  $screen == *"[K"* || $screen != *exit=0* ]]; then
  printf 'expected the summary line alone and exit=0; the screen:\n%s\n' \
    "$screen" >&2
  exit 1
fi
echo "console line: ok"
