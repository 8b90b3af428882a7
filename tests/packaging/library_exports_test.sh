#!/usr/bin/env bash
# libtarnwick.so exports what its version script lists and nothing else,
# the six operations of Tarnwick.dll's export list among them, and names
# itself by its versioned SONAME.
#
#   library_exports_test.sh LIBRARY SONAME VERSION_SCRIPT DEF_FILE
set -euo pipefail
library=$1 soname=$2 version_script=$3 def_file=$4
status=0

# The names between "global:" and "local:", and the version nodes.
allowed=$(sed -n '/global:/,/local:/{/global:\|local:/d;s/[[:space:];]//g;/^$/d;p}' "$version_script")
nodes=$(sed -n 's/^\([A-Za-z_][A-Za-z0-9_.]*\)[[:space:]]*{.*/\1/p' "$version_script")
required=$(sed -n 's/^[[:space:]]\+\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]\+@[0-9]\+.*/\1/p' "$def_file")
[ -n "$allowed" ] && [ -n "$nodes" ] && [ -n "$required" ] || {
  echo "cannot read the lists from $version_script and $def_file" >&2
  exit 1
}

# Each defined dynamic symbol without its version suffix.
defined=$(nm -D --defined-only "$library" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
for name in $defined; do
  if ! grep -qxF "$name" <<<"$allowed"$'\n'"$nodes"; then
    echo "exported but not listed: $name" >&2
    status=1
  fi
done
for name in $required; do
  if ! grep -qxF "$name" <<<"$defined"; then
    echo "not exported: $name" >&2
    status=1
  fi
done

found_soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$found_soname" != "$soname" ] || [[ ! $soname =~ ^libtarnwick\.so\.[0-9]+$ ]]; then
  echo "SONAME is '$found_soname', expected '$soname' (libtarnwick.so.N)" >&2
  status=1
fi
echo "exported: $(tr '\n' ' ' <<<"$defined"); SONAME $found_soname"
exit "$status"
