#!/usr/bin/env bash
# No binary the build makes or installs searches the current folder for its
# libraries: every entry of its run path (RUNPATH or RPATH) is a folder
# named from $ORIGIN or from the root. An empty entry, or a relative one,
# is read by the dynamic linker against the folder the program is run
# from, where anyone may have left a libtarnwick.so.1.
#
#   run_paths_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null

status=0 checked=0
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q $'^\x7fELF' || continue
  checked=$((checked + 1))
  paths=$(readelf -d "$file" | sed -n 's/.*(R\(UN\)\?PATH).*\[\(.*\)\]$/\2/p')
  [ -n "$paths" ] || continue
  IFS=: read -r -a entries <<<"$paths:"
  for entry in "${entries[@]}"; do
    case $entry in
      '$ORIGIN' | '$ORIGIN/'* | /*) ;;
      *)
        echo "run_paths_test: ${file#"$build"/} searches '$entry' (run path '$paths')" >&2
        status=1
        ;;
    esac
  done
# Other tests' work folders are theirs to check: they are being built while
# this runs.
done < <(find "$build" "$work/prefix" \( -path '*/CMakeFiles' -o -path "$build/tests/*-work" \) -prune \
  -o -type f -perm -u+x -print0)
if [ "$checked" -lt 3 ]; then
  echo "run_paths_test: only $checked binaries found in $build and its install" >&2
  exit 1
fi
exit "$status"
