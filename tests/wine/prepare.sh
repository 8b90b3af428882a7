#!/usr/bin/env bash
# Makes what the Wine test runs need, once: private zh_CN locales (UTF-8 so
# that Wine has code page 936 and can spell GBK file names on the Unix side,
# GBK for the native tests of the double-byte rules) and a private Wine
# prefix whose X11 driver lets boxes close at once. When all of it is there
# this answers in a few milliseconds, so every test run may call it.
#
# Options: --arch win32 (the default) makes the 32-bit prefix, in which the
# i686 DLL's suite runs; --arch win64 the 64-bit one (WINEARCH=win64) for
# the x86-64 DLL's suite. --check runs the Wine probe even when nothing had
# to be made.
# Environment: TARNWICK_WINEPREFIX and TARNWICK_LOCALES override where the
# prefix and the locales go.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
arch=win32
check=0
while [ "$#" -gt 0 ]; do
  case $1 in
    --check) check=1 ;;
    --arch)
      [ "$#" -ge 2 ] || { echo "prepare.sh: --arch needs win32 or win64" >&2; exit 2; }
      arch=$2
      shift
      ;;
    *) echo "prepare.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
case $arch in
  win32) probe_compiler=i686-w64-mingw32-gcc ;;
  win64) probe_compiler=x86_64-w64-mingw32-gcc ;;
  *) echo "prepare.sh: --arch is win32 or win64, not $arch" >&2; exit 2 ;;
esac

prefix=${TARNWICK_WINEPREFIX:-$repo/build/$arch/wineprefix}
locales=${TARNWICK_LOCALES:-$repo/build/locales}
stamp=$prefix/.tarnwick-ready
# Raised whenever the prefix needs something new, so that prefixes made
# before get it on their next run.
stamp_version=1

locales_ready() {
  [ -f "$locales/zh_CN.UTF-8/LC_CTYPE" ] && [ -f "$locales/zh_CN.GBK/LC_CTYPE" ]
}

prefix_ready() {
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$stamp_version" ]
}

if [ "$check" = 0 ] && locales_ready && prefix_ready; then
  exit 0
fi

mkdir -p "$locales" "$(dirname "$prefix")"
# Test programs started side by side by ctest may all find the prefix
# missing; one makes it while the others wait for it.
exec 9>"$locales/.prepare.lock"
flock -w 600 9 || { echo "prepare.sh: another run holds $locales/.prepare.lock" >&2; exit 1; }

build_locale() {
  local name=$1 charmap=$2
  [ -f "$locales/$name/LC_CTYPE" ] && return 0
  local scratch
  scratch=$(mktemp -d "$locales/.build.XXXXXX")
  # localedef answers 1 for warnings about the charmap that do not keep the
  # locale from working; the files it wrote are what counts.
  localedef -i zh_CN -f "$charmap" "$scratch/$name" || true
  if [ ! -f "$scratch/$name/LC_CTYPE" ]; then
    rm -rf "$scratch"
    echo "prepare.sh: localedef could not make $name" >&2
    return 1
  fi
  rm -rf "${locales:?}/$name"
  mv "$scratch/$name" "$locales/$name"
  rmdir "$scratch"
}

build_locale zh_CN.UTF-8 UTF-8
build_locale zh_CN.GBK GBK

export WINEPREFIX=$prefix
export WINEARCH=$arch
export WINEDEBUG=-all
unset LANG LANGUAGE

# The locale reaches Wine's processes only: this shell cannot load it before
# LOCPATH is in its own environment, and would complain.
in_locale() {
  env LOCPATH="$locales" LC_ALL=zh_CN.UTF-8 "$@"
}

# Waits for every process of the prefix to end (the registry reaches its
# files only then), without hanging a test run on a stuck one.
wait_for_wineserver() {
  if ! timeout 120 wineserver -w; then
    echo "prepare.sh: the prefix's wineserver did not stop within 120 s" >&2
    return 1
  fi
}

if [ "$check" = 1 ] || ! prefix_ready; then
  started=$(date +%s%N)
  if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    # No display while the prefix is made, and neither the Mono nor the Gecko
    # installer: either would wait for a click that never comes.
    DISPLAY='' WINEDLLOVERRIDES='mscoree=;mshtml=;winemenubuilder.exe=' \
      in_locale timeout 300 wineboot -i
    wait_for_wineserver
  fi
  DISPLAY='' in_locale timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' \
    /v Managed /t REG_SZ /d N /f >/dev/null
  wait_for_wineserver

  # The probe proves what the tests rely on: code page 936, its lead bytes,
  # and a GBK file name that survives the trip to the Unix side and back.
  probe_dir=$prefix/drive_c/tarnwick-probe
  mkdir -p "$probe_dir"
  cat >"$probe_dir/probe.c" <<'EOF'
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  char name[MAX_PATH];
  WIN32_FIND_DATAA found;
  HANDLE file, search;
  int round_trip = 0;
  if (argc < 2) return 2;
  /* "\xb2\xe2\xca\xd4" is two GBK characters. */
  snprintf(name, sizeof name, "%s\\\xb2\xe2\xca\xd4.txt", argv[1]);
  file = CreateFileA(name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    search = FindFirstFileA(name, &found);
    if (search != INVALID_HANDLE_VALUE) {
      round_trip = strcmp(found.cFileName, "\xb2\xe2\xca\xd4.txt") == 0;
      FindClose(search);
    }
    DeleteFileA(name);
  }
  printf("acp=%u lead=%d gbk-name=%d\n", GetACP(), IsDBCSLeadByte(0x81) != 0,
         round_trip);
  return 0;
}
EOF
  "$probe_compiler" -O1 -o "$probe_dir/probe.exe" "$probe_dir/probe.c"
  unix_scratch=$(mktemp -d)
  answer=$(DISPLAY='' in_locale timeout 120 wine "$probe_dir/probe.exe" "Z:${unix_scratch//\//\\}" | tr -d '\r')
  rm -rf "$unix_scratch"
  wait_for_wineserver
  if [ "$answer" != "acp=936 lead=1 gbk-name=1" ]; then
    echo "prepare.sh: Wine is not set up as the tests need: $answer" >&2
    echo "prepare.sh: removing $prefix makes it again on the next run" >&2
    exit 1
  fi
  if ! grep -q '^"Managed"="N"' "$prefix/user.reg"; then
    echo "prepare.sh: the X11 driver setting did not reach $prefix/user.reg" >&2
    exit 1
  fi
  echo "$stamp_version" >"$stamp"
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))
  echo "prepare.sh: Wine prefix ready in ${elapsed_ms} ms ($answer)"
fi
