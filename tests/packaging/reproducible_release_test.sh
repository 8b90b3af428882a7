#!/usr/bin/env bash
# Two release builds of one source tree, from two folders of different
# names and depths, give the same bytes: scripts/release.sh run in each
# copy, for the Linux tarball and the 32- and 64-bit Windows zips (the DLL,
# its import library, the tool and their debug files). The Debian packages
# have their own two builds in debian_packages_test.sh, and the wheel is
# the module's files as they are. Two builds of three targets without the
# tests: about 40 s on 6 jobs here.
#
#   reproducible_release_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
fail() {
  echo "reproducible_release_test: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work"
# One date for both, as release.sh takes it from the last commit.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}

# The tree as it stands (committed or not, without what git ignores),
# copied into a folder of its own.
copy_tree() {
  local into=$1
  mkdir -p "$into"
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && tar --no-recursion --null --files-from=- -cf -) |
    (cd "$into" && tar -xf -)
}

trees=("$work/a/Tarnwick" "$work/a-second-folder/deeper/tarnwick-source")
started=$SECONDS
for tree in "${trees[@]}"; do
  copy_tree "$tree"
  (cd "$tree" && SOURCE_DATE_EPOCH=$epoch TARNWICK_RELEASE_TARGETS="linux win32 win64" \
    TARNWICK_RELEASE_JOBS=6 scripts/release.sh >"$tree.log" 2>&1) ||
    fail "release.sh in $tree failed: $(tail -n 20 "$tree.log")"
done

first=${trees[0]}/build/packages second=${trees[1]}/build/packages
(cd "$first" && find . -type f | sort) >"$work/first.list"
(cd "$second" && find . -type f | sort) >"$work/second.list"
cmp -s "$work/first.list" "$work/second.list" ||
  fail "the two builds made other files: $(diff "$work/first.list" "$work/second.list" | tr '\n' ' ')"
[ "$(grep -c . "$work/first.list")" -ge 4 ] || fail "too few packages: $(cat "$work/first.list")"
status=0
while read -r package; do
  cmp -s "$first/$package" "$second/$package" || {
    echo "reproducible_release_test: two builds differ in $package" >&2
    status=1
  }
done <"$work/first.list"
echo "$(wc -l <"$work/first.list") files compared from two folders, in $((SECONDS - started)) s"
exit "$status"
