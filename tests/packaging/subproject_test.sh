#!/usr/bin/env bash
# Tarnwick as another project's part: fetched with FetchContent from a git
# repository on this machine (no network), configured and built without
# GoogleTest and without its own tests and examples, and linked into that
# project's program, which runs.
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
echo "Tarnwick builds as a part of another project, without GoogleTest"
