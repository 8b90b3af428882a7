# What the two mingw-w64 cross builds share; the toolchain files named after
# their targets (i686-w64-mingw32.cmake, x86_64-w64-mingw32.cmake) set the
# target and the Wine prefix's kind and include this. The -posix compilers
# are the ones whose runtime has std::thread and std::mutex (GoogleTest
# needs them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TARNWICK_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNWICK_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNWICK_MINGW_TARGET}-windres)
# The target's libraries: the compilers' own, and those built for it here
# (GoogleTest, by scripts/bootstrap.sh).
set(CMAKE_FIND_ROOT_PATH /usr/${TARNWICK_MINGW_TARGET} /usr/local/${TARNWICK_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Test programs run under Wine through the project's wrapper, which gives
# them a private prefix of their kind, code page 936 and a display.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/run-under-wine.sh --arch ${TARNWICK_WINE_ARCH})
