#!/usr/bin/env bash
# Tarnwick.dll as a mingw user meets it: -lTarnwick finds the import library
# with the names the header asks for (stdcall-decorated on win32, plain on
# win64), in the build tree and in the unpacked release zip; a CMake host
# finds the zip's package, whose tarnwick_runtime_beside() puts the DLL
# beside it; the zip holds what a release ships (and no second import
# library), the debug zip the debug information that the stripped binaries
# link to, each with its checksum; the tool carries the project's version in
# its version resource.
#
#   mingw_hosts_test.sh BUILD_DIR WORK_DIR SOURCE_DIR CXX_COMPILER VERSION \
#                       TOOLCHAIN_FILE WINDOWS
# WINDOWS is win32 or win64, the kind of the build and of its zips.
set -euo pipefail
build=$1 work=$2 source_dir=$3 cxx=$4 version=$5 toolchain=$6 windows=$7
consumer=$source_dir/tests/cli/consumer
under_wine() { "$source_dir/tests/wine/run-under-wine.sh" --arch "$windows" "$@"; }

fail() {
  echo "mingw_hosts_test: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work"

# Links consumer.cpp with -lTarnwick from PREFIX/LIBDIR, puts the DLL beside
# it and runs it under Wine.
link_and_run() {
  local name=$1 include=$2 libdir=$3 dll=$4
  mkdir -p "$work/$name"
  "$cxx" -std=c++17 -Wall -Wextra -Werror -static -I"$include" \
    "$consumer/consumer.cpp" -L"$libdir" -lTarnwick -o "$work/$name/consumer.exe" ||
    fail "$name: linking with -lTarnwick failed"
  cp "$dll" "$work/$name/"
  (cd "$work/$name" && under_wine ./consumer.exe) || fail "$name: the host failed under Wine"
}

# The export list a host's own tool chain makes its import library from:
# with the stdcall decorations on win32, where the header's declarations ask
# for them; the plain names on win64, which has none. Symbols of i386 carry
# a leading underscore as well.
if [ "$windows" = win32 ]; then
  export_list=$source_dir/src/dll/tarnwick_import.def symbol_prefix=_
else
  export_list=$source_dir/src/dll/tarnwick.def symbol_prefix=
fi
tools=${cxx%g++*}

echo "== Tarnwick.lib imports the names of the export list, and only those"
wanted_imports=$(awk -v prefix="$symbol_prefix" '$2 ~ /^@/ { print "__imp_" prefix $1 }' \
  "$export_list" | sort)
found_imports=$("${tools}nm" "$build/Tarnwick.lib" | awk '$2 == "I" && $3 ~ /^__imp_/ { print $3 }' |
  sort)
[ "$found_imports" = "$wanted_imports" ] ||
  fail "Tarnwick.lib imports '$(echo $found_imports)', not '$(echo $wanted_imports)'"

echo "== -lTarnwick against the build tree"
link_and_run build-tree "$source_dir/include" "$build" "$build/Tarnwick.dll"

echo "== the release zips"
(cd "$build" && cpack -G ZIP -B "$work/packages" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$work/cpack.log")"
release=$work/packages/Tarnwick-$version-$windows.zip
debug=$work/packages/Tarnwick-$version-$windows-debug.zip
for archive in "$release" "$debug"; do
  [ -f "$archive" ] || fail "no $(basename "$archive")"
  (cd "$work/packages" && sha256sum -c --quiet "$(basename "$archive").sha256") ||
    fail "checksum of $(basename "$archive") does not match"
done
# Both unpack into one folder, the debug files beside their binaries; here
# each goes apart, to see which holds what.
mkdir -p "$work/release" "$work/debug"
(cd "$work/release" && cmake -E tar xf "$release")
(cd "$work/debug" && cmake -E tar xf "$debug")
top=$work/release/Tarnwick-$version-$windows
debug_top=$work/debug/Tarnwick-$version-$windows
for file in bin/Tarnwick.dll bin/tarnwick.exe lib/Tarnwick.lib lib/Tarnwick.def \
  include/tarnwick.h lib/cmake/Tarnwick/TarnwickConfig.cmake \
  lib/cmake/Tarnwick/TarnwickConfigVersion.cmake lib/cmake/Tarnwick/TarnwickTargets.cmake \
  lib/pkgconfig/tarnwick.pc guide.md CHANGELOG.md LICENSE; do
  [ -e "$top/$file" ] || fail "the release zip has no $file"
done
for file in README.md lib/libTarnwick.dll.a lib/libTarnwick.a lib/Tarnwick.dll.a; do
  [ ! -e "$top/$file" ] || fail "the release zip should not hold $file"
done
cmp -s "$top/lib/Tarnwick.def" "$export_list" ||
  fail "the release zip's Tarnwick.def is not $(basename "$export_list")"
objdump=${tools}objdump objcopy=${tools}objcopy
for binary in Tarnwick.dll tarnwick.exe; do
  [ -f "$debug_top/bin/$binary.debug" ] || fail "the debug zip has no bin/$binary.debug"
  "$objdump" -h "$debug_top/bin/$binary.debug" | grep -q '\.debug_info' ||
    fail "bin/$binary.debug holds no debug information"
  "$objdump" -h "$top/bin/$binary" | grep -q '\.debug_info' &&
    fail "the released $binary is not stripped"
  # The debug link: the file's name, NUL padding, and the CRC-32 of its
  # contents, which a debugger checks before it trusts the file.
  "$objcopy" --dump-section .gnu_debuglink="$work/$binary.link" "$top/bin/$binary" "$work/scratch" ||
    fail "the released $binary has no debug link"
  python3 - "$work/$binary.link" "$debug_top/bin/$binary.debug" <<'CHECK' ||
import sys, zlib
link = open(sys.argv[1], "rb").read()
name = link.split(b"\0", 1)[0].decode()
crc = int.from_bytes(link[-4:], "little")
debug = open(sys.argv[2], "rb").read()
ok = name == sys.argv[2].rsplit("/", 1)[1] and crc == zlib.crc32(debug)
print(f"debug link {name} crc {crc:08x}: {'matches' if ok else 'does not match'}")
sys.exit(0 if ok else 1)
CHECK
    fail "the released $binary does not link to its $binary.debug"
done

# The tool's version resource carries project()'s version, as the DLL's does,
# and says whose it is; the DLL keeps the original's empty CompanyName.
fields=${version//./, }
copyright='"LegalCopyright", "Copyright (C) 2026 Tarnwick developers. MIT License."'
resource=$("${tools}windres" -i "$top/bin/tarnwick.exe" -O rc) || fail "tarnwick.exe: no resources"
for line in "FILEVERSION $fields" "PRODUCTVERSION $fields" "FILETYPE 0x1" \
  "\"FileVersion\", \"$fields\"" "\"OriginalFilename\", \"tarnwick.exe\"" \
  '"CompanyName", "Tarnwick developers"' "$copyright"; do
  grep -qF "$line" <<<"$resource" || fail "tarnwick.exe's version resource lacks '$line'"
done
resource=$("${tools}windres" -i "$top/bin/Tarnwick.dll" -O rc) || fail "Tarnwick.dll: no resources"
grep -qF "$copyright" <<<"$resource" || fail "Tarnwick.dll's version resource lacks '$copyright'"

# The PE headers promise the Windows the binaries load on: Vista (6.0),
# whose calls they import.
for binary in bin/Tarnwick.dll bin/tarnwick.exe; do
  header=$("$objdump" -p "$top/$binary")
  for field in MajorOSystemVersion MajorSubsystemVersion; do
    grep -qE "^$field[[:space:]]+6\$" <<<"$header" ||
      fail "$binary: $(grep "^$field" <<<"$header") (Vista is 6)"
  done
done

# Each entry of the zip once: unzip keeps the last of two equal names, and
# some tools refuse such an archive.
duplicates=$(python3 -c 'import collections, sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
print(" ".join(n for n, c in collections.Counter(names).items() if c > 1))' "$release")
[ -z "$duplicates" ] || fail "the release zip holds twice: $duplicates"

echo "== an import library made from the zip's Tarnwick.def with dlltool -d, as the guide says"
mkdir -p "$work/own-import"
"${tools}dlltool" -d "$top/lib/Tarnwick.def" -l "$work/own-import/libTarnwick.a" ||
  fail "dlltool -d Tarnwick.def failed"
link_and_run own-import "$top/include" "$work/own-import" "$top/bin/Tarnwick.dll"

echo "== -lTarnwick against the unpacked zip"
link_and_run zip "$top/include" "$top/lib" "$top/bin/Tarnwick.dll"

echo "== find_package against the unpacked zip"
cmake -S "$consumer" -B "$work/find-package" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$top" -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null ||
  fail "the consumer does not configure against the zip"
cmake --build "$work/find-package" >/dev/null || fail "the consumer does not build"
# tarnwick_runtime_beside(), from the package, put the DLL there.
[ -f "$work/find-package/Tarnwick.dll" ] || fail "the find_package host has no Tarnwick.dll beside it"
(cd "$work/find-package" && under_wine ./consumer.exe) || fail "the find_package host failed"
echo "mingw hosts link with -lTarnwick and run"
