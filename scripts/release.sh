#!/usr/bin/env bash
# Builds the release packages from scratch and checks what is in them, in
# build/packages, each with its SHA-256 checksum beside it (NAME.sha256):
#   Tarnwick-<version>-win32.zip        Tarnwick.dll, tarnwick.exe, Tarnwick.lib,
#       Tarnwick.def, tarnwick.h, the CMake and pkg-config files, the user
#       guide, CHANGELOG.md, LICENSE
#   Tarnwick-<version>-win32-debug.zip  the DLL's and the tool's debug
#       information, to unpack over the release
#   Tarnwick-<version>-win64.zip, Tarnwick-<version>-win64-debug.zip  the
#       same for 64-bit hosts (x86-64; Tarnwick.lib and Tarnwick.def with
#       the plain names, as x86-64 has no stdcall decoration)
#   Tarnwick-<version>-linux-<cpu>.tar.gz  the same for Linux, with
#       libtarnwick.so.1, the man page, the bash completion and the Python
#       module
#   libtarnwick1_*.deb, libtarnwick-dev_*.deb, tarnwick_*.deb,
#       python3-tarnwick_*.deb  for Debian and its derivatives, checked by
#       lintian
#   tarnwick-<version>-py3-none-any.whl  the Python module for pip, over
#       an installed libtarnwick1
# Everything is dated by the last commit (SOURCE_DATE_EPOCH), so that two
# runs on one commit give the same bytes.
# Release builds (optimised, with debug information to split off) without
# the tests, in build/release-linux, build/release-deb,
# build/release-win32 and build/release-win64; warnings are errors, as in
# CI. TARNWICK_RELEASE_TARGETS picks some of them (words of "linux deb
# win32 win64 wheel"; all by default), as the test of two builds from two
# folders does.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
jobs=${TARNWICK_RELEASE_JOBS:-$(nproc)}
out=$PWD/build/packages
rm -rf "$out"
mkdir -p "$out"
version=$(sed -n 's/^project(Tarnwick VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
targets=" ${TARNWICK_RELEASE_TARGETS:-linux deb win32 win64 wheel} "
making() { [[ $targets == *" $1 "* ]]; }

# What each package must hold, below its top folder.
common=(include/tarnwick.h lib/cmake/Tarnwick/TarnwickConfig.cmake
        lib/cmake/Tarnwick/TarnwickConfigVersion.cmake lib/cmake/Tarnwick/TarnwickTargets.cmake
        lib/pkgconfig/tarnwick.pc)
# The same for both Windows zips.
want_windows=("${common[@]}" bin/Tarnwick.dll bin/tarnwick.exe lib/Tarnwick.lib
              lib/Tarnwick.def guide.md images/wine-source-not-found.png CHANGELOG.md LICENSE)
want_windows_debug=(bin/Tarnwick.dll.debug bin/tarnwick.exe.debug)
want_linux=("${common[@]}" "lib/libtarnwick.so.$version" lib/libtarnwick.so.1 lib/libtarnwick.so
            bin/tarnwick share/man/man1/tarnwick.1.gz share/bash-completion/completions/tarnwick
            share/doc/tarnwick/guide.md share/doc/tarnwick/CHANGELOG.md share/doc/tarnwick/LICENSE
            # The interpreter's own folder name (a pattern).
            'lib/python3[^/]*/[a-z]*-packages/tarnwick/__init__.py')

package() {
  local target=$1 generator=$2
  shift 2
  local build=build/release-$target
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DTARNWICK_WERROR=ON "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
  cpack --config "$build/CPackConfig.cmake" -G "$generator" -B "$out" >/dev/null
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
  if grep -q 'README.md$' <<<"$listing"; then
    echo "release.sh: $(basename "$archive") holds the developers' README" >&2
    missing=1
  fi
  return "$missing"
}

# The wheel, by Debian's python3 and the tree's own build backend (the
# standard library alone), offline; from a copy, as pip builds in the
# folder it is given.
python_wheel() {
  local copy=build/release-python
  rm -rf "$copy"
  mkdir -p "$copy"
  cp -r python/pyproject.toml python/README.md python/backend python/tarnwick "$copy/"
  rm -rf "$copy/tarnwick/__pycache__" "$copy/backend/__pycache__"
  /usr/bin/python3 -m pip wheel --no-build-isolation --no-index --no-deps \
    --disable-pip-version-check -w "$out" "$copy" >/dev/null
  (cd "$out" && sha256sum "$wheel" >"$wheel.sha256")
}

# The hosts a zip's DLL is for, from the machine field of its PE header:
# 14c for i386, 8664 for x86-64.
check_machine() {
  local archive=$1 machine=$2
  python3 - "$archive" "$machine" <<'CHECK'
import struct, sys, zipfile
archive, wanted = sys.argv[1], int(sys.argv[2], 16)
with zipfile.ZipFile(archive) as package:
    name = next(n for n in package.namelist() if n.endswith("/bin/Tarnwick.dll"))
    image = package.read(name)
machine = struct.unpack_from("<H", image, struct.unpack_from("<I", image, 0x3C)[0] + 4)[0]
if machine != wanted:
    sys.exit(f"release.sh: {name} is for machine {machine:x}, not {wanted:x}")
CHECK
}

! making linux || package linux TGZ
! making deb || package deb DEB -DCMAKE_INSTALL_PREFIX=/usr
! making win32 || package win32 ZIP --toolchain cmake/i686-w64-mingw32.cmake
! making win64 || package win64 ZIP --toolchain cmake/x86_64-w64-mingw32.cmake
rm -rf "$out/_CPack_Packages"
wheel=tarnwick-$version-py3-none-any.whl
! making wheel || python_wheel

status=0
declare -A machine=([win32]=14c [win64]=8664)
for windows in win32 win64; do
  making "$windows" || continue
  check_contents "$out/Tarnwick-$version-$windows.zip" "${want_windows[@]}" || status=1
  check_contents "$out/Tarnwick-$version-$windows-debug.zip" "${want_windows_debug[@]}" || status=1
  check_machine "$out/Tarnwick-$version-$windows.zip" "${machine[$windows]}" || status=1
done
if making linux; then
  check_contents "$out"/Tarnwick-"$version"-linux-*.tar.gz "${want_linux[@]}" || status=1
fi
if making wheel; then
  wheel_listing=$(cmake -E tar tf "$out/$wheel")
  for wanted in tarnwick/__init__.py tarnwick/_library.py "tarnwick-$version.dist-info/METADATA"; do
    if ! grep -qxF "$wanted" <<<"$wheel_listing"; then
      echo "release.sh: $wheel has no $wanted" >&2
      status=1
    fi
  done
fi
(cd "$out" && sha256sum -c --quiet ./*.sha256) || status=1
if making deb; then
  lintian --fail-on warning "$out"/*.deb || status=1
fi
echo "== release packages in build/packages"
ls -l "$out"
exit "$status"
