#!/usr/bin/env bash
# Builds every target and runs every test: the native suite, the suite
# cross-built against Tarnwick.dll under Wine with real boxes under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
jobs=$(nproc)

cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
tests/wine/prepare.sh

status=0
echo "== native suite (libtarnwick.so)"
ctest --preset linux -j "$jobs" || status=1
echo "== Windows suite (Tarnwick.dll under Wine)"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset win32 -j "$jobs" || status=1
exit "$status"
