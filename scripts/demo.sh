#!/usr/bin/env bash
# Builds every target, then runs the example host that loads the library
# by name, natively and under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
jobs=$(nproc)
cmake --preset linux >/dev/null && cmake --build --preset linux -j "$jobs"
cmake --preset win32 >/dev/null && cmake --build --preset win32 -j "$jobs"
tests/wine/prepare.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "== natively, libtarnwick.so"
(cd "$work" && "$OLDPWD/build/linux/examples/load_by_name" native)
echo "== under Wine, Tarnwick.dll"
(cd "$work" && "$OLDPWD/tests/wine/run-under-wine.sh" "$OLDPWD/build/win32/examples/load_by_name.exe" wine)
