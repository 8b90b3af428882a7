#!/usr/bin/env bash
# The man page as `man` shows it: a synopsis that names every option and
# subcommand of the tool's --help, and the sections --help has no room for
# (the exit status, the environment with each variable the library reads,
# examples).
#
#   man_page_test.sh TOOL MAN_PAGE
set -euo pipefail
tool=$1 page_file=$2

fail() {
  echo "man_page_test: $*" >&2
  exit 1
}
page=$(MANWIDTH=200 MAN_DISABLE_SECCOMP=1 man -l -P cat "$page_file" 2>/dev/null) ||
  fail "man cannot show $page_file"
synopsis=$(sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<<"$page")
help=$("$tool" --help)
options=$(grep -oE '^ +(-[a-z], )?--[a-z-]+(=[A-Z]+)?' <<<"$help" | grep -oE -- '--[a-z-]+(=[A-Z]+)?')
subcommands=$(sed -n '/^Subcommands:/,/^[^ ]/p' <<<"$help" | grep -oE '^  [a-z][a-z-]*' | tr -d ' ')
[ -n "$options" ] && [ -n "$subcommands" ] || fail "no options or subcommands in --help"
for word in $options $subcommands; do
  grep -qF -- "$word" <<<"$synopsis" || fail "the synopsis does not name $word: $synopsis"
done
for section in "EXIT STATUS" ENVIRONMENT EXAMPLES; do
  grep -qx "$section" <<<"$page" || fail "the page has no $section section"
done
environment=$(sed -n '/^ENVIRONMENT/,/^EXAMPLES/p' <<<"$page")
for variable in TARNWICK_NOTICES TARNWICK_LOG TARNWICK_THREADS TARNWICK_LIBRARY; do
  grep -qE "^ +$variable\$" <<<"$environment" || fail "ENVIRONMENT does not tell $variable"
done
echo "the man page names $(wc -w <<<"$options $subcommands") options and subcommands," \
  "the exit status, the environment and examples"
