# What every target of the project shares: the warning flags, the version
# header the resource scripts read, and putting the DLL beside a program.

# Off by default so that a newer compiler's new warning does not stop
# someone else's build; the presets and CI turn it on.
option(TARNWICK_WERROR "Treat compiler warnings as errors" OFF)

add_library(tarnwick_warnings INTERFACE)
# C and C++ only: the resource compiler takes no such flags.
target_compile_options(tarnwick_warnings INTERFACE
  "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Wpedantic;-Wshadow>"
  "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<BOOL:${TARNWICK_WERROR}>>:-Werror>")

# project()'s version in the shapes a version resource wants, for the DLL's
# and the tool's resource scripts.
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnwick_version.h.in
               ${PROJECT_BINARY_DIR}/generated/tarnwick_version.h @ONLY)
set(TARNWICK_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

# A Windows program finds Tarnwick.dll beside itself, as a host ships it:
# copy the DLL (and any further targets' files named after the program)
# into the program's folder after each link. Natively the run path does
# this, so it does nothing there.
function(tarnwick_runtime_beside program)
  if(NOT WIN32)
    return()
  endif()
  set(files $<TARGET_FILE:Tarnwick>)
  foreach(other IN LISTS ARGN)
    list(APPEND files $<TARGET_FILE:${other}>)
  endforeach()
  add_dependencies(${program} Tarnwick ${ARGN})
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files}
            $<TARGET_FILE_DIR:${program}>)
endfunction()

# A Windows binary's debug information, copied into NAME.debug beside it
# and named from it by a debug link, so that the release ships it stripped
# and a crash in the field can still be read with the separate archive.
function(tarnwick_split_debug_info target)
  if(NOT WIN32 OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
            $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
            $<TARGET_FILE:${target}>
    COMMENT "Debug information of ${target}")
endfunction()
