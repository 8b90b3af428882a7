#!/usr/bin/env bash
# The Debian packages as a distribution's user gets them: configured for
# /usr and built afresh, with the distribution's hardening flags, packed by
# CPack (twice from two build folders, to the same bytes), checked by
# lintian, installed with
# dpkg into a throw-away root (its own package database, nothing on the
# machine touched), used there — the tool, its man page and completion, a
# consumer built with find_package and one with pkg-config, the Python
# module — and removed
# again, leaving nothing behind.
#
#   debian_packages_test.sh SOURCE_DIR WORK_DIR CONSUMER_DIR C_COMPILER CXX_COMPILER VERSION
set -euo pipefail
source_dir=$1 work=$2 consumer=$3 cc=$4 cxx=$5 version=$6

fail() {
  echo "debian_packages_test: $*" >&2
  exit 1
}
for tool in dpkg dpkg-deb dpkg-shlibdeps dpkg-gensymbols lintian man help2man pkg-config python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/bootstrap.sh installs it)"
done

rm -rf "$work"
mkdir -p "$work"
build=$work/build root=$work/root
# Configures and builds the project for /usr in a folder, and packs it.
build_packages() {
  local folder=$1
  cmake -S "$source_dir" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DTARNWICK_WERROR=ON \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
  cmake --build "$folder" -j 4 >/dev/null
  (cd "$folder" && cpack -G "DEB;TGZ" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
  rm -rf "$folder/packages/_CPack_Packages"
}
echo "== build for /usr"
build_packages "$build"
# The package's build tree runs its tool from beside the library, and from
# nowhere else: an empty entry would be the current folder.
run_path=$(readelf -d "$build/tarnwick" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
[ "$run_path" = '$ORIGIN' ] || fail "the build tree's tool has run path '$run_path'"
debs=("$build"/packages/*.deb)
[ "${#debs[@]}" = 4 ] || fail "expected four packages, got: ${debs[*]}"
for deb in "${debs[@]}"; do
  (cd "$(dirname "$deb")" && sha256sum -c --quiet "$(basename "$deb").sha256") ||
    fail "checksum of $deb does not match"
done

echo "== the same bytes from a second build elsewhere"
# Another folder, so that neither the build's path nor its time can reach
# the packages: the binaries, the man page and every archive's dates.
started=$SECONDS
build_packages "$work/build-again"
(cd "$build/packages" && find . -type f | sort) >"$work/packages.list"
(cd "$work/build-again/packages" && find . -type f | sort) | cmp -s - "$work/packages.list" ||
  fail "the second build made other packages: $(ls "$work/build-again/packages")"
while read -r package; do
  cmp "$build/packages/$package" "$work/build-again/packages/$package" ||
    fail "two builds of one commit differ in $package"
done <"$work/packages.list"
echo "$(wc -l <"$work/packages.list") files the same, in $((SECONDS - started)) s"
# Dated by the last commit (when there is one to read).
if epoch=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
  dated=$(dpkg-deb --fsys-tarfile "$build/packages/tarnwick_${version}_"*.deb |
    tar -t -v --full-time --utc | awk '$NF ~ /usr\/bin\/tarnwick$/ {print $4 " " $5}')
  want=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  [ "$dated" = "$want" ] || fail "usr/bin/tarnwick is dated '$dated', the last commit $want"
  page_date=$(gzip -dc "$build/man/tarnwick.1.gz" | sed -n 's/^\.TH [^"]*"[^"]*" "\([^"]*\)".*/\1/p')
  [ "$page_date" = "$(LC_ALL=C date -u -d "@$epoch" '+%B %Y')" ] ||
    fail "the man page is dated '$page_date', the last commit $want"
fi

# The packages built beside the library depend on it once, of their own
# version, whatever the builder has installed (dpkg-shlibdeps would add a
# second entry from an installed libtarnwick1).
for package in tarnwick python3-tarnwick libtarnwick-dev; do
  depends=$(dpkg-deb -f "$build/packages/${package}_${version}_"*.deb Depends)
  entries=$(tr ',' '\n' <<<"$depends" | grep -c 'libtarnwick1 ' || true)
  [ "$entries" = 1 ] && grep -qF "libtarnwick1 (= $version)" <<<"$depends" ||
    fail "$package depends on '$depends', not once on libtarnwick1 (= $version)"
done

echo "== lintian"
# Warnings and errors fail the test; what the distribution's hardening
# checks and the symbols check would tell stays away too.
lintian_status=0
report=$(lintian --info --fail-on warning "${debs[@]}" 2>&1) || lintian_status=$?
grep -v 'running with root privileges' <<<"$report" || true
[ "$lintian_status" = 0 ] || fail "lintian reports warnings or errors"
for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro \
  binary-has-unneeded-section no-symbols-control-file; do
  ! grep -q " $tag" <<<"$report" || fail "lintian tells $tag"
done
for package in libtarnwick1 libtarnwick-dev; do
  field=$(dpkg-deb -f "$build/packages/${package}_${version}_"*.deb Multi-Arch)
  [ "$field" = same ] || fail "$package is Multi-Arch: '$field', expected same"
done
# The module is pure Python: one package serves every architecture.
field=$(dpkg-deb -f "$build/packages/python3-tarnwick_${version}_"*.deb Architecture)
[ "$field" = all ] || fail "python3-tarnwick is Architecture: '$field', expected all"
# The symbols file lists what the library exports, no more and no fewer.
mkdir -p "$work/symbols"
dpkg-deb -R "$build/packages/libtarnwick1_${version}_"*.deb "$work/symbols/package"
(cd "$work/symbols" && dpkg-gensymbols -plibtarnwick1 -v"$version" -Ppackage \
  -Ipackage/DEBIAN/symbols -O/dev/null -c4) || fail "the symbols file does not match the library"

echo "== install into a throw-away root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The root has no libc6 and friends in its database: their absence is
# expected, so dpkg's notes about it go to a log shown only on failure.
dpkg_root=(dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless)
"${dpkg_root[@]}" -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg.log")"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
libdir=$root/usr/lib/$multiarch
for file in usr/bin/tarnwick "usr/lib/$multiarch/libtarnwick.so.1" "usr/lib/$multiarch/libtarnwick.so" \
  usr/include/tarnwick.h "usr/lib/$multiarch/cmake/Tarnwick/TarnwickTargets.cmake" \
  "usr/lib/$multiarch/pkgconfig/tarnwick.pc" usr/share/man/man1/tarnwick.1.gz \
  usr/share/bash-completion/completions/tarnwick usr/share/doc/tarnwick/guide.md \
  usr/lib/python3/dist-packages/tarnwick/__init__.py; do
  [ -e "$root/$file" ] || fail "nothing installed at /$file"
done
export LD_LIBRARY_PATH=$libdir

echo "== the tool, its man page and completion"
said=$("$root/usr/bin/tarnwick" --version | head -n 1)
[ "$said" = "tarnwick $version" ] || fail "tarnwick --version says '$said', expected '$version'"
page=$(MANPATH=$root/usr/share/man MANWIDTH=80 MAN_DISABLE_SECCOMP=1 man -P cat tarnwick 2>&1) ||
  fail "man tarnwick: $page"
for word in copy-folder --progress --notices=MODE TARNWICK_NOTICES; do
  grep -q -- "$word" <<<"$page" || fail "the man page does not show $word: $page"
done
completions() {
  # Completion words for a command line whose last word is being typed.
  PATH=$root/usr/bin:$PATH bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _tarnwick; printf "%s\n" "${COMPREPLY[@]}"' _ \
    "$root/usr/share/bash-completion/completions/tarnwick" "$@" | sort | tr '\n' ' '
}
[ "$(completions tarnwick copy-f)" = "copy-files copy-folder " ] ||
  fail "completing 'copy-f' gives '$(completions tarnwick copy-f)'"
[ "$(completions tarnwick --ver)" = "--verbose --version " ] ||
  fail "completing '--ver' gives '$(completions tarnwick --ver)'"

echo "== consumers"
cmake -S "$consumer" -B "$work/find-package" -DCMAKE_PREFIX_PATH="$root/usr" \
  -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$work/find-package" >/dev/null
"$work/find-package/consumer"
# Installed in /usr, the library needs no folder named: the flags are the
# library alone. Here the root stands for /, so its folders are added.
flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs tarnwick | sed "s/ *$//")
[ "$flags" = "-ltarnwick" ] || fail "pkg-config gives '$flags', expected -ltarnwick"
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=c++17 -Wall -Wextra -Werror "$consumer/consumer.cpp" -I"$root/usr/include" -L"$libdir" \
  $flags -o "$work/pkg-config-consumer"
"$work/pkg-config-consumer"

echo "== the Python module"
# Without LD_LIBRARY_PATH: the module finds the library from its own
# folder. Byte code is written as a user's import writes it, so that the
# removal below shows that it goes too.
unset LD_LIBRARY_PATH
mkdir -p "$work/made-by-python"
PYTHONPATH=$root/usr/lib/python3/dist-packages env -u PYTHONDONTWRITEBYTECODE python3 -c '
import os, sys, tarnwick
root, folder = sys.argv[1], sys.argv[2] + "/a/b"
loaded = os.path.realpath(tarnwick._lib._name)
assert loaded.startswith(os.path.realpath(root) + "/"), loaded
tarnwick.mkdir(folder)
assert tarnwick.check(folder), folder
assert os.path.isdir(folder), folder' "$root" "$work/made-by-python" ||
  fail "the installed Python module does not work"
[ -d "$root/usr/lib/python3/dist-packages/tarnwick/__pycache__" ] ||
  fail "importing the module wrote no byte code, so its removal is not checked"

echo "== remove"
"${dpkg_root[@]}" --purge python3-tarnwick tarnwick libtarnwick-dev libtarnwick1 >"$work/dpkg.log" 2>&1 ||
  fail "dpkg --purge: $(cat "$work/dpkg.log")"
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg*')
[ -z "$left" ] || fail "left behind after removal: $left"
echo "packages install, work and uninstall cleanly"
