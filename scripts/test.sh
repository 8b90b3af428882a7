#!/usr/bin/env bash
# Builds every target and runs every test: the native suite, the suite
# cross-built against Tarnwick.dll under Wine with real boxes under Xvfb,
# once for the 32-bit DLL in a 32-bit prefix and once for the 64-bit DLL in
# a 64-bit one.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
jobs=$(nproc)

cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
tests/wine/prepare.sh --arch win32
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
tests/wine/prepare.sh --arch win64

status=0
# Before the suites, so that their summaries close the log.
echo "== benchmark, short (checks that it runs; no time is judged)"
scripts/bench.sh --short || status=1
echo "== native suite (libtarnwick.so)"
ctest --preset linux -j "$jobs" || status=1
echo "== 32-bit Windows suite (Tarnwick.dll for i686 under 32-bit Wine)"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset win32 -j "$jobs" || status=1
echo "== 64-bit Windows suite (Tarnwick.dll for x86-64 under 64-bit Wine)"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset win64 -j "$jobs" || status=1

echo "== native suite under AddressSanitizer (leaks included) and UBSan"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs" -LE packaging || status=1
echo "== concurrency under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan || status=1
echo "== fuzz targets, 20 s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
tests/fuzz/run.sh build/fuzz 20 || status=1

echo "== reliability figures"
for suite in build/linux build/win32 build/win64; do
  grep -h -E 'fault points swept|bad inputs tried|calls from|copies of one|files (made|copied) in|levels deleted' \
    "$suite/Testing/Temporary/LastTest.log" | sed "s|^|${suite#build/}: |" || true
done
exit "$status"
