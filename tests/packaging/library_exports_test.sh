#!/usr/bin/env bash
# libtarnwick.so exports what its version script lists and nothing else,
# the six operations of Tarnwick.dll's export list and every function the
# public header declares among them, and names itself by its versioned
# SONAME.
#
#   library_exports_test.sh LIBRARY SONAME VERSION_SCRIPT DEF_FILE HEADER
set -euo pipefail
library=$1 soname=$2 version_script=$3 def_file=$4 header=$5
status=0

# The names between "global:" and "local:", and the version nodes.
allowed=$(sed -n '/global:/,/local:/{/global:\|local:/d;s/[[:space:];]//g;/^$/d;p}' "$version_script")
nodes=$(sed -n 's/^\([A-Za-z_][A-Za-z0-9_.]*\)[[:space:]]*{.*/\1/p' "$version_script")
required=$(sed -n 's/^[[:space:]]\+\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]\+@[0-9]\+.*/\1/p' "$def_file")
# The functions the header marks TARNWICK_API (declarations may span lines;
# the macro's own definitions are left out).
declared=$(grep -v '^[[:space:]]*#' "$header" | tr '\n' ' ' |
  grep -oP 'TARNWICK_API\s[^;(]*?\b\K[A-Za-z_]\w*(?=\s*\()' | sort -u)
[ -n "$allowed" ] && [ -n "$nodes" ] && [ -n "$required" ] && [ -n "$declared" ] || {
  echo "cannot read the lists from $version_script, $def_file and $header" >&2
  exit 1
}
# The version script lists the header's functions, no more and no fewer.
listed_only=$(comm -23 <(sort -u <<<"$allowed") <(cat <<<"$declared"))
declared_only=$(comm -13 <(sort -u <<<"$allowed") <(cat <<<"$declared"))
if [ -n "$listed_only$declared_only" ]; then
  echo "the version script and the header differ: listed only: ${listed_only:-none};" \
    "declared only: ${declared_only:-none}" >&2
  status=1
fi
required=$(sort -u <<<"$required"$'\n'"$declared")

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
