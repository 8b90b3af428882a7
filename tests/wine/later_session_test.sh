#!/usr/bin/env bash
# A copy killed in one Wine session leaves its temporary beside the target;
# a copy into the same folder in a later session (a fresh wineserver)
# removes it, although the first process of every session has the same
# process id as the killed one had. The sessions are those of a prefix of
# this test's own: ending them ends no other test's programs.
#
#   later_session_test.sh CHILD PREFIX [ARCH]
#     CHILD   win32_copy_child.exe
#     PREFIX  the Wine prefix to use (prepare.sh makes it once)
#     ARCH    the prefix's kind, win32 (the default) or win64 for a 64-bit
#             CHILD
set -euo pipefail

if [ "$#" != 2 ] && [ "$#" != 3 ]; then
  echo "usage: later_session_test.sh CHILD PREFIX [ARCH]" >&2
  exit 2
fi
child=$1
prefix=$2
arch=${3:-win32}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

TARNWICK_WINEPREFIX=$prefix "$here/prepare.sh" --arch "$arch" >&2
export WINEPREFIX=$prefix
# The child must be the first process of each session.
. "$here/loader.sh"
quiet_wine "$arch"

end_session() {
  wineserver -k 2>/dev/null || true
  timeout 60 wineserver -w
}

scratch=$(mktemp -d)
trap 'end_session; rm -rf "$scratch"' EXIT
folder=$scratch/folder
mkdir "$folder"
printf 'new content' >"$folder/s.txt"
printf 'old content' >"$folder/t.txt"
in_folder() { printf 'Z:%s\\%s' "${folder//\//\\}" "$1"; }
temporaries() { find "$folder" -maxdepth 1 -name '.tarnwick-*.tmp' -printf '%f\n'; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The first session: its first process is killed once its temporary is
# there. Wine's own processes of the session keep the output files open,
# not this script's.
end_session
code=0
"$wine" "$child" kill temporary-made "$(in_folder s.txt)" "$(in_folder t.txt)" \
  </dev/null >"$scratch/killed.out" 2>&1 || code=$?
[ "$code" = 77 ] || fail "the copy was not killed at its temporary (exit $code)"
leftover=$(temporaries)
[ -n "$leftover" ] && [ "$(wc -l <<<"$leftover")" = 1 ] ||
  fail "the killed copy left no single temporary: '$leftover'"
# .tarnwick-MACHINE-BOOT-PID-START-UNIQUE.tmp
IFS=- read -r _ _ _ maker _ <<<"$leftover"
[ "$(cat "$folder/t.txt")" = "old content" ] || fail "the old target changed"
end_session

# A later session: its first process copies into the same folder.
"$wine" "$child" copy "$(in_folder s.txt)" "$(in_folder u.txt)" \
  </dev/null >"$scratch/copy.out" 2>/dev/null || fail "the later copy failed"
copier=$(tr -d '\r' <"$scratch/copy.out" | sed -n 's/^pid=//p')
echo "the killed copy's process id: $maker; the later session's copy's: $copier"
[ "$copier" = "$maker" ] ||
  fail "the later copy's process id differs: the case of a reused id is not met"
[ -z "$(temporaries)" ] || fail "the leftover is still there: $(temporaries)"
[ "$(cat "$folder/u.txt")" = "new content" ] || fail "the later copy is wrong"
[ "$(cat "$folder/t.txt")" = "old content" ] || fail "the old target changed"
echo "the killed copy's temporary was removed by a copy in a later session"
