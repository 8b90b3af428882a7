#!/usr/bin/env bash
# The bash completion against the built tool: a table of command lines,
# each with the words bash is offered for its last word, and the lists the
# completion falls back on kept equal to what the tool's --help says.
#
#   completion_test.sh TOOL COMPLETION_FILE WORK_DIR
set -euo pipefail
tool=$1 completion=$2 work=$3

rm -rf "$work"
mkdir -p "$work/sub" "$work/second"
touch "$work/sfile"
bin=$work/bin
mkdir -p "$bin"
ln -s "$tool" "$bin/tarnwick"

# The words offered for the last of the given words, sorted, on one line.
completions() {
  PATH=$bin:$PATH bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _tarnwick; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@" |
    sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

status=0
expect() {
  local want=$1
  shift
  local got
  got=$(completions "$@")
  if [ "$got" != "$want" ]; then
    echo "completing '$*': got '$got', expected '$want'" >&2
    status=1
  fi
}

# Each row: what is offered | the command line, its last word being typed.
# A word "=" is bash's own split of "--notices=MODE".
while IFS='|' read -r want line; do
  [ -n "$line" ] || continue
  read -r -a words <<<"$line"
  [ "${line: -1}" = " " ] && words+=("")
  expect "$want" "${words[@]}"
done <<EOF
check copy copy-files copy-folder mkdir|tarnwick 
copy-files copy-folder|tarnwick copy-f
check copy copy-files copy-folder|tarnwick -v c
check|tarnwick --notices = none ch
--verbose --version|tarnwick --ver
--notices=|tarnwick --no
--progress|tarnwick copy-folder --pr
--help|tarnwick mkdir x --he
none prompt stderr|tarnwick --notices = 
stderr|tarnwick --notices = st
--notices=stderr|tarnwick --notices=st
|tarnwick --notices = x
$work/second $work/sub|tarnwick mkdir $work/s
$work/second $work/sub|tarnwick --progress copy-folder a $work/s
$work/second $work/sfile $work/sub|tarnwick copy $work/s
$work/second $work/sfile $work/sub|tarnwick -v copy-files -- $work/s
EOF

# The lists used when the tool cannot be run say what its --help says.
for typed in "" "-"; do
  from_help=$(completions tarnwick "$typed")
  fallback=$(completions "$work/no-such-tool" "$typed")
  if [ "$from_help" != "$fallback" ]; then
    echo "for '$typed' the tool offers '$from_help', the fallback list '$fallback'" >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo "completion offers what the tool takes"
exit "$status"
