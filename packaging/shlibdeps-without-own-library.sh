#!/bin/sh
# dpkg-shlibdeps for the packages built beside the library itself: the
# library's own package is left out of what it finds (-x), as each package
# that needs it already depends on the library of its own version. Without
# this, a builder that has libtarnwick1 installed gets a second
# "libtarnwick1 (>= ...)" in the tool's Depends, and a builder without it
# does not.
#
#   shlibdeps-without-own-library.sh PACKAGE ARGUMENT...
own=$1
shift
case $1 in
  --version | --help) exec dpkg-shlibdeps "$@" ;;
esac
exec dpkg-shlibdeps "-x$own" "$@"
