#!/usr/bin/env bash
# Builds every target, then loads the library natively and the DLL under
# Wine and asks DoCheckFile about a few paths.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
jobs=$(nproc)
cmake --preset linux >/dev/null && cmake --build --preset linux -j "$jobs"
cmake --preset win32 >/dev/null && cmake --build --preset win32 -j "$jobs"
tests/wine/prepare.sh

echo "== natively, libtarnwick.so"
build/linux/examples/check_demo "$PWD/README.md" "$PWD/*.md" "$PWD/no-such-file"
echo "== under Wine, Tarnwick.dll"
tests/wine/run-under-wine.sh build/win32/examples/check_demo.exe \
  'Z:\'"${PWD//\//\\}\\README.md" 'Z:\'"${PWD//\//\\}\\*.md" 'C:\no-such-file'
