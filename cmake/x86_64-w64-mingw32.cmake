# Cross-building for 64-bit Windows (Tarnwick.dll for 64-bit hosts).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARNWICK_MINGW_TARGET x86_64-w64-mingw32)
set(TARNWICK_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
