#!/usr/bin/env bash
# Builds every target, then has the `tarnwick` tool copy a small sample
# folder with copy-folder (DoCopyMultiFile): natively through
# libtarnwick.so, and under Wine through the real Tarnwick.dll. Only the
# visible files directly in the folder are copied: the dot-file (hidden to
# Wine and to the library) and the subfolder stay behind.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

scripts/bootstrap.sh
jobs=$(nproc)
cmake --preset linux >/dev/null && cmake --build --preset linux -j "$jobs"
cmake --preset win32 >/dev/null && cmake --build --preset win32 -j "$jobs"
tests/wine/prepare.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p sample/subfolder
echo "first" >sample/notes.txt
echo "second" >sample/report.csv
echo "hidden" >sample/.hidden
echo "inside" >sample/subfolder/inner.txt

listing() {
  (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | sed 's|^\./|  |')
}

echo "== the sample folder"
listing sample
echo "== natively: tarnwick --verbose copy-folder sample native-copy"
native_status=0
"$repo/build/linux/tarnwick" --verbose copy-folder sample native-copy 2>&1 || native_status=$?
echo "exit status $native_status; native-copy now holds:"
listing native-copy
echo "== under Wine: tarnwick.exe --verbose copy-folder sample wine-copy"
wine_status=0
"$repo/tests/wine/run-under-wine.sh" "$repo/build/win32/tarnwick.exe" \
  --verbose copy-folder sample wine-copy 2>&1 || wine_status=$?
echo "exit status $wine_status; wine-copy now holds:"
listing wine-copy
[ "$native_status" = 0 ] && [ "$wine_status" = 0 ]
