#!/usr/bin/env bash
# Builds the benchmark in release mode, in build folders of its own, and
# runs it: the native library against cp, mkdir -p and plain loops of system
# calls, and the DLL under Wine against a plain FindFirstFileA/CopyFileA
# loop. Prints one table; never fails on a time.
#
# Usage: scripts/bench.sh [--short]   (--short: small sizes, a few seconds)
# Environment: TARNWICK_BENCH_DIR is where the files are made (default
# build/bench-linux/scratch); its file system is part of what is measured.
set -euo pipefail
cd "$(dirname "$0")/.."

options=()
for argument in "$@"; do
  case $argument in
    --short) options+=(--short) ;;
    *) echo "usage: scripts/bench.sh [--short]" >&2; exit 2 ;;
  esac
done

jobs=$(nproc)
cmake -S bench -B build/bench-linux -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench-linux -j "$jobs" >/dev/null

if command -v i686-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  cmake -S bench -B build/bench-win32 -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i686-w64-mingw32.cmake" >/dev/null
  cmake --build build/bench-win32 -j "$jobs" >/dev/null
  options+=(--wine "$PWD/tests/wine/run-under-wine.sh"
            "$PWD/build/bench-win32/wine_copy_bench.exe")
else
  echo "bench: no mingw-w64 or Wine, so no Wine case" >&2
fi

exec build/bench-linux/tarnwick_bench --scratch \
  "${TARNWICK_BENCH_DIR:-$PWD/build/bench-linux/scratch}" "${options[@]}"
