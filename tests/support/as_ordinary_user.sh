#!/usr/bin/env bash
# Runs a native test program as an ordinary user, for what a user meets and
# root never does: refused permissions, linkat refusing AT_EMPTY_PATH (so
# that unnamed files are named through /proc/self/fd), processes that may
# not be signalled. The suite runs as root in CI; there this copies the
# program, and the libraries of the build tree it loads, into a scratch
# folder that user can read, and runs it there with a TMPDIR of its own.
# Run by any other user it answers 77 (skipped): the suite itself ran as an
# ordinary user then.
#
#   as_ordinary_user.sh PROGRAM [ARGUMENT...]
# Environment: TARNWICK_TEST_USER, the user (nobody unless set).
set -euo pipefail

if [ "$#" = 0 ]; then
  echo "usage: as_ordinary_user.sh PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
program=$1
shift
if [ "$(id -u)" != 0 ]; then
  echo "as_ordinary_user.sh: not root, so the suite ran as an ordinary user"
  exit 77
fi
user=${TARNWICK_TEST_USER:-nobody}
if ! id -u "$user" >/dev/null 2>&1; then
  useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
fi
group=$(id -gn "$user")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-as-user-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir "$scratch/lib" "$scratch/tmp"
cp "$program" "$scratch/"
build_tree=$(cd "$(dirname "$program")/.." && pwd)
ldd "$program" | awk '$3 ~ /^\// { print $3 }' | while read -r library; do
  case $library in
    "$build_tree"/*) cp "$library" "$scratch/lib/" ;;
  esac
done
chown "$user:$group" "$scratch/tmp"

cd "$scratch/tmp"
exec setpriv --reuid="$user" --regid="$group" --clear-groups \
  env TMPDIR="$scratch/tmp" HOME="$scratch/tmp" \
  LD_LIBRARY_PATH="$scratch/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  "$scratch/$(basename "$program")" "$@"
