#!/usr/bin/env bash
# Two Wine prefixes are two machines to Windows programs (two wineservers:
# process ids, share modes and MachineGuids of their own), as two hosts
# sharing a network folder are. A copy in one waits with its temporary
# beside the target; a copy in the other into the same folder must leave
# that temporary alone, whatever process id its name gives, and the waiting
# copy then ends as it would alone. A temporary the other machine's killed
# copy left is kept too; one of this machine's is removed.
#
#   other_machine_test.sh CHILD PREFIX OTHER_PREFIX [ARCH]
#     CHILD         win32_copy_child.exe
#     PREFIX        this machine's Wine prefix (prepare.sh makes it once)
#     OTHER_PREFIX  the other machine's
#     ARCH          the prefixes' kind, win32 (the default) or win64
set -euo pipefail

if [ "$#" != 3 ] && [ "$#" != 4 ]; then
  echo "usage: other_machine_test.sh CHILD PREFIX OTHER_PREFIX [ARCH]" >&2
  exit 2
fi
child=$1
here_prefix=$2
other_prefix=$3
arch=${4:-win32}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

TARNWICK_WINEPREFIX=$here_prefix "$here/prepare.sh" --arch "$arch" >&2
TARNWICK_WINEPREFIX=$other_prefix "$here/prepare.sh" --arch "$arch" >&2
. "$here/loader.sh"
quiet_wine "$arch"

scratch=$(mktemp -d)
waiting=''
cleanup() {
  [ -z "$waiting" ] || kill "$waiting" 2>/dev/null || true
  WINEPREFIX=$other_prefix wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
folder=$scratch/folder
mkdir "$folder"
printf 'new content' >"$folder/s.txt"
printf 'old content' >"$folder/t.txt"
printf 'other' >"$folder/o.txt"
in_folder() { printf 'Z:%s\\%s' "${folder//\//\\}" "$1"; }
temporaries() { find "$folder" -maxdepth 1 -name '.tarnwick-*.tmp' -printf '%f\n'; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
on() {
  local prefix=$1
  shift
  WINEPREFIX=$prefix "$wine" "$child" "$@" </dev/null
}
# Bounded wait for a temporary to appear.
wait_for_temporary() {
  for _ in $(seq 1 600); do
    [ -z "$(temporaries)" ] || return 0
    sleep 0.1
  done
  fail "no temporary appeared"
}

# The other machine's copy waits at its temporary, alive.
on "$other_prefix" wait-at temporary-made "$(in_folder s.txt)" \
  "$(in_folder t.txt)" "$(in_folder go)" >"$scratch/waiting.out" 2>&1 &
waiting=$!
wait_for_temporary
live=$(temporaries)
# This machine's copy into the same folder.
on "$here_prefix" copy "$(in_folder o.txt)" "$(in_folder u.txt)" \
  >/dev/null 2>&1 || fail "this machine's copy failed"
[ "$(temporaries)" = "$live" ] ||
  fail "the other machine's live temporary went: '$(temporaries)'"
: >"$folder/go"
code=0
wait "$waiting" || code=$?
waiting=''
[ "$code" = 0 ] || fail "the other machine's copy failed (exit $code)"
[ "$(cat "$folder/t.txt")" = "new content" ] || fail "its target is wrong"
rm -f "$folder/go"

# The other machine's killed copy leaves a temporary, kept here; a copy on
# that machine removes it.
code=0
on "$other_prefix" kill temporary-made "$(in_folder s.txt)" \
  "$(in_folder v.txt)" >/dev/null 2>&1 || code=$?
[ "$code" = 77 ] || fail "the copy was not killed at its temporary (exit $code)"
leftover=$(temporaries)
[ -n "$leftover" ] || fail "the killed copy left no temporary"
rm -f "$folder/u.txt"
on "$here_prefix" copy "$(in_folder o.txt)" "$(in_folder u.txt)" \
  >/dev/null 2>&1 || fail "this machine's second copy failed"
[ "$(temporaries)" = "$leftover" ] || fail "the other machine's leftover went"
on "$other_prefix" copy "$(in_folder o.txt)" "$(in_folder w.txt)" \
  >/dev/null 2>&1 || fail "the other machine's second copy failed"
[ -z "$(temporaries)" ] || fail "its own machine kept the leftover"
echo "each machine's temporaries were left to that machine"
