#!/usr/bin/env bash
# Runs a cross-built program under Wine as the tests expect to find Windows:
# a private prefix, ANSI code page 936, GBK file names that work, and no
# Wine chatter. The program's output and exit code come through unchanged.
# The display is whatever DISPLAY names (xvfb-run -a gives one); without
# one, MessageBoxA returns at once without showing anything.
#
# --arch win32 or win64 picks the prefix, as for prepare.sh: a 64-bit
# program needs the 64-bit one. Without it the program's own kind decides
# (its PE header's machine: x86-64 takes win64, anything else win32).
# Environment: TARNWICK_WINEPREFIX and TARNWICK_LOCALES as for prepare.sh;
# TARNWICK_WINE_LOCALE, another UTF-8 locale for the program (C.UTF-8 gives
# code page 1252), where zh_CN.UTF-8 gives 936.
set -euo pipefail

arch=''
if [ "${1-}" = --arch ] && [ "$#" -ge 2 ]; then
  arch=$2
  shift 2
fi
if [ "$#" = 0 ]; then
  echo "usage: run-under-wine.sh [--arch win32|win64] PROGRAM [ARGUMENT...]" >&2
  exit 2
fi

# The machine field of a PE file, as hexadecimal digits (8664 for x86-64),
# or nothing when the file is not there or too short.
pe_machine() {
  local header
  header=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
  [ -n "$header" ] || return 0
  od -An -tx2 -j"$((header + 4))" -N2 "$1" 2>/dev/null | tr -d ' ' || true
}
if [ -z "$arch" ]; then
  arch=win32
  [ "$(pe_machine "$1")" = 8664 ] && arch=win64
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
prefix=${TARNWICK_WINEPREFIX:-$repo/build/$arch/wineprefix}
locales=${TARNWICK_LOCALES:-$repo/build/locales}

# Making the prefix takes seconds and is done once, by prepare.sh; when it
# is all there prepare.sh only looks and answers in milliseconds, so a lone
# ctest without a prepared tree still works.
TARNWICK_WINEPREFIX=$prefix TARNWICK_LOCALES=$locales "$here/prepare.sh" --arch "$arch" >&2

export WINEPREFIX=$prefix
export WINEDEBUG=-all
unset LANG LANGUAGE
. "$here/loader.sh"
wine=$(wine_loader "$arch")
# The programs a 64-bit one starts take the same loader.
[ "$wine" = wine ] || export WINELOADER=$wine

# Wine's own background processes (services.exe, explorer.exe, ...) start
# with the first program of a session and hold its stderr open until the
# session ends, seconds after that program; ctest waits for them, so every
# test would take about three seconds more. Starting the session here with
# nowhere to write leaves the test's output to the test alone. In a running
# session this costs a tenth of a second.
env LOCPATH="$locales" LC_ALL=zh_CN.UTF-8 "$wine" cmd.exe /c exit \
  </dev/null >/dev/null 2>&1 || true

exec env LOCPATH="$locales" LC_ALL="${TARNWICK_WINE_LOCALE:-zh_CN.UTF-8}" "$wine" "$@"
