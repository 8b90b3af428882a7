#!/usr/bin/env bash
# Installs what building and testing every target needs; quick when it is all there.
set -euo pipefail
cd "$(dirname "$0")/.."

# The two mingw-w64 compilers: i686 for the 32-bit DLL, x86-64 for the
# 64-bit one. The sanitizer and libFuzzer runtimes are libclang-rt-dev's,
# the ones of whichever clang the distribution has.
want_commands=(i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix wine xvfb-run xauth localedef
               iconv cmake clang++ setfattr pkg-config import tmux fc-match lintian dpkg-shlibdeps
               help2man man pytest-3 strace)
want_packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools wine wine32:i386 wine64 xvfb
               xauth locales attr cmake clang libclang-rt-dev googletest libgtest-dev libgmock-dev
               libbenchmark-dev pkg-config imagemagick tmux fontconfig fonts-wqy-microhei fonts-wine
               python3-pytest lintian dpkg-dev help2man man-db bash-completion file strace
               python3-pip python3-setuptools python3-wheel python3-mypy python3-venv xfsprogs btrfs-progs)
# Packages without a command of their own to look for (or with one only on
# root's PATH: the mkfs tools of the loop-file xfs and btrfs that the tests
# and the benchmark mount).
want_installed=(wine32:i386 fonts-wqy-microhei fonts-wine libgtest-dev libgmock-dev
                libbenchmark-dev libclang-rt-dev googletest bash-completion
                python3-pip python3-setuptools python3-wheel python3-mypy python3-venv xfsprogs btrfs-progs)

sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)

missing=0
for command in "${want_commands[@]}"; do
  command -v "$command" >/dev/null 2>&1 || missing=1
done
for package in "${want_installed[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' || missing=1
done

if [ "$missing" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${want_packages[@]}"
fi

# GoogleTest for the cross-built tests: the distribution ships its sources
# only, so they are built with each mingw-w64 toolchain and installed, with
# their CMake package, under /usr/local/<target>, where the cross builds'
# find_package(GTest) looks (natively libgtest-dev's package is found).
# Built again when the distribution's version changes.
googletest_version=$(dpkg-query -W -f='${Version}' googletest)
googletest_version=${googletest_version#*:}
googletest_version=${googletest_version%%-*}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in i686-w64-mingw32 x86_64-w64-mingw32; do
  prefix=/usr/local/$target
  if grep -qsF "set(PACKAGE_VERSION \"$googletest_version\")" \
       "$prefix/lib/cmake/GTest/GTestConfigVersion.cmake"; then
    continue
  fi
  cmake -S /usr/src/googletest -B "$work/$target" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$target.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work/$target" -j "$(nproc)" >/dev/null
  "${sudo_cmd[@]}" cmake --install "$work/$target" >/dev/null
  echo "bootstrap: GoogleTest $googletest_version for $target in $prefix"
done

# The tests build their own zh_CN.UTF-8 and zh_CN.GBK locales under build/, so
# nothing on the system's locale set needs to change.
echo "bootstrap: all tools present"
