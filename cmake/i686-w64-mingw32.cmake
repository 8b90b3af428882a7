# Cross-building for 32-bit Windows (Tarnwick.dll for 32-bit hosts).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TARNWICK_MINGW_TARGET i686-w64-mingw32)
set(TARNWICK_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
