#!/usr/bin/env bash
# Builds the release packages from scratch and checks what is in them:
#   build/packages/Tarnwick-<version>-win32.zip         Tarnwick.dll, tarnwick.exe,
#       Tarnwick.lib, Tarnwick.def, tarnwick.h, the CMake and pkg-config
#       files, README.md, LICENSE
#   build/packages/Tarnwick-<version>-linux-<cpu>.tar.gz  the same for Linux,
#       with libtarnwick.so
# Release builds without the tests, stripped, in build/release-linux and
# build/release-win32.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
jobs=$(nproc)
out=$PWD/build/packages
rm -rf "$out"
mkdir -p "$out"

# What each package must hold, below its top folder.
common=(include/tarnwick.h lib/cmake/Tarnwick/TarnwickConfig.cmake
        lib/cmake/Tarnwick/TarnwickConfigVersion.cmake lib/pkgconfig/tarnwick.pc)
want_win32=("${common[@]}" bin/Tarnwick.dll bin/tarnwick.exe lib/Tarnwick.lib
            lib/Tarnwick.def README.md LICENSE)
want_linux=("${common[@]}" lib/libtarnwick.so bin/tarnwick
            share/doc/Tarnwick/README.md share/doc/Tarnwick/LICENSE)

package() {
  local target=$1
  shift
  local build=build/release-$target
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
  cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
}

check_contents() {
  local archive=$1
  shift
  local listing missing=0 wanted
  listing=$(cmake -E tar tf "$archive")
  for wanted in "$@"; do
    if ! grep -q "^[^/]*/$wanted\$" <<<"$listing"; then
      echo "release.sh: $(basename "$archive") has no $wanted" >&2
      missing=1
    fi
  done
  return "$missing"
}

package linux
package win32 --toolchain cmake/i686-w64-mingw32.cmake
rm -rf "$out/_CPack_Packages"

status=0
check_contents "$out"/Tarnwick-*-win32.zip "${want_win32[@]}" || status=1
check_contents "$out"/Tarnwick-*-linux-*.tar.gz "${want_linux[@]}" || status=1
echo "== release packages in build/packages"
ls -l "$out"
exit "$status"
