# The Wine loader for a prefix's kind, for the scripts that start Wine
# programs (sourced). Debian's `wine` is the 32-bit loader: given a 64-bit
# program it first runs a 32-bit process that opens the session (services
# and their threads) and starts the program only after that, so the
# program's process id depends on how fast the services came up. The
# 64-bit loader starts a 64-bit program as the session's first process, as
# the 32-bit loader does a 32-bit one.
#
# wine_loader ARCH: the command for ARCH (win32 or win64), on stdout.
wine_loader() {
  local candidate
  if [ "$1" = win64 ]; then
    for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
      if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        echo "$candidate"
        return
      fi
    done
  fi
  echo wine
}

# quiet_wine ARCH: Wine for ARCH's programs, with no display and no
# messages of its own, in the environment of the programs that follow; the
# loader to start them with in $wine.
quiet_wine() {
  export WINEDEBUG=-all
  export DISPLAY=
  unset LANG LANGUAGE
  wine=$(wine_loader "$1")
  [ "$wine" = wine ] || export WINELOADER=$wine
}
