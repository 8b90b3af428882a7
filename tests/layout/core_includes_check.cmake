# Fails when a file of the core folder includes an OS header: the core
# reaches the system only through the platform seam. The list is what the
# two backends include (the Win32 and mingw headers, the POSIX and Linux
# ones), so a call taken straight from a backend is caught with its header.
#
#   cmake -DCORE_DIR=<folder> -P core_includes_check.cmake
if(NOT CORE_DIR)
  message(FATAL_ERROR "usage: cmake -DCORE_DIR=<folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
get_filename_component(CORE_DIR "${CORE_DIR}" ABSOLUTE)

set(os_headers
  "win[a-z0-9_]*\\.h" "ntdef\\.h" "ntstatus\\.h" "io\\.h" "direct\\.h"
  "process\\.h" "share\\.h" "unistd\\.h" "fcntl\\.h" "dirent\\.h"
  "pthread\\.h" "termios\\.h" "iconv\\.h" "langinfo\\.h" "poll\\.h"
  "sys/[^>\"]*" "linux/[^>\"]*" "asm/[^>\"]*")
list(JOIN os_headers "|" alternatives)
set(os_include "^[ \t]*#[ \t]*include[ \t]*[<\"](${alternatives})[>\"]")

file(GLOB_RECURSE core_files LIST_DIRECTORIES false "${CORE_DIR}/*")
if(NOT core_files)
  message(FATAL_ERROR "no files in ${CORE_DIR}")
endif()
set(offenders "")
foreach(core_file IN LISTS core_files)
  file(STRINGS "${core_file}" lines)
  foreach(line IN LISTS lines)
    string(TOLOWER "${line}" lowered)
    if(lowered MATCHES "${os_include}")
      file(RELATIVE_PATH shown "${CORE_DIR}" "${core_file}")
      list(APPEND offenders "${shown}: ${line}")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "OS headers included by the core:\n  ${listed}")
endif()
message(STATUS "no OS header in ${CORE_DIR}")
