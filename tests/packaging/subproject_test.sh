#!/usr/bin/env bash
# Tarnwick as another project's part: fetched with FetchContent from a git
# repository on this machine (no network), configured and built without
# GoogleTest and without its own tests and examples, and linked into that
# project's program, which runs; that project's install takes in the
# library, the header and the CMake package, and Tarnwick's tool, man
# page, completion, Python module and guide only when it turns
# TARNWICK_INSTALL_TOOLS on.
#
#   subproject_test.sh SOURCE_DIR WORK_DIR CXX_COMPILER
set -euo pipefail
source_dir=$1 work=$2 cxx=$3

fail() {
  echo "subproject_test: $*" >&2
  exit 1
}
commit=$(git -C "$source_dir" rev-parse HEAD) || fail "$source_dir is not a git checkout"
rm -rf "$work"
mkdir -p "$work"
# What is committed is what a consumer fetches; changes not yet committed
# are not in it.
if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  echo "subproject_test: uncommitted changes are left out: the fetch takes $commit"
fi
cmake -S "$(dirname "$0")/subproject" -B "$work/build" -DCMAKE_CXX_COMPILER="$cxx" \
  -DTARNWICK_GIT="$source_dir" -DTARNWICK_COMMIT="$commit" \
  -DCONSUMER_SOURCE="$source_dir/tests/cli/consumer/consumer.cpp" \
  -DFETCHCONTENT_BASE_DIR="$work/fetched" >"$work/configure.log" 2>&1 ||
  fail "configuring the host failed: $(cat "$work/configure.log")"
cmake --build "$work/build" -j 4 >"$work/build.log" 2>&1 ||
  fail "building the host failed: $(tail -n 30 "$work/build.log")"
(cd "$work" && "$work/build/consumer") || fail "the host's program failed"

# What the host's install holds of Tarnwick's: always the library and what
# a build against it needs; the rest as the switch says.
always=(include/tarnwick.h lib/cmake/Tarnwick/TarnwickConfig.cmake lib/pkgconfig/tarnwick.pc)
tools=(bin/tarnwick share/man/man1/tarnwick.1.gz share/bash-completion/completions/tarnwick
       share/doc/tarnwick/guide.md)
check_install() {
  local prefix=$1 switch=$2 file
  cmake --install "$work/build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "installing the host failed: $(tail -n 20 "$work/install.log")"
  compgen -G "$prefix/lib/libtarnwick.so.*" >/dev/null || fail "the install has no libtarnwick.so"
  for file in "${always[@]}"; do
    [ -e "$prefix/$file" ] || fail "with TARNWICK_INSTALL_TOOLS $switch the install has no $file"
  done
  local module
  module=$(find "$prefix" -path '*/tarnwick/__init__.py' -print -quit)
  for file in "${tools[@]}" ${module:+"${module#"$prefix"/}"}; do
    if [ "$switch" = ON ]; then
      [ -e "$prefix/$file" ] || fail "with TARNWICK_INSTALL_TOOLS ON the install has no $file"
    else
      [ ! -e "$prefix/$file" ] || fail "by default the host's install takes in Tarnwick's $file"
    fi
  done
  if [ "$switch" = ON ] && [ -z "$module" ]; then
    fail "with TARNWICK_INSTALL_TOOLS ON the install has no Python module"
  fi
}
check_install "$work/installed-default" OFF
cmake "$work/build" -DTARNWICK_INSTALL_TOOLS=ON >>"$work/configure.log" 2>&1 ||
  fail "turning TARNWICK_INSTALL_TOOLS on failed: $(tail -n 20 "$work/configure.log")"
cmake --build "$work/build" -j 4 >>"$work/build.log" 2>&1 ||
  fail "building the host again failed: $(tail -n 30 "$work/build.log")"
check_install "$work/installed-tools" ON
echo "Tarnwick builds as a part of another project, without GoogleTest"
