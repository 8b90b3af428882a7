# What every target of the project shares: the warning flags, the version
# header the resource scripts read, and putting the DLL beside a program.

# Off by default so that a newer compiler's new warning does not stop
# someone else's build; the presets and CI turn it on.
option(TARNWICK_WERROR "Treat compiler warnings as errors" OFF)

# Named once, for the targets and for the checks that compile snippets.
set(TARNWICK_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow)
add_library(tarnwick_warnings INTERFACE)
# C and C++ only: the resource compiler takes no such flags.
target_compile_options(tarnwick_warnings INTERFACE
  "$<$<COMPILE_LANGUAGE:C,CXX>:${TARNWICK_WARNING_FLAGS}>"
  "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<BOOL:${TARNWICK_WERROR}>>:-Werror>")

# A build for /usr is a distribution's: what it ships (the library and the
# tool, which link tarnwick_distribution_flags) takes Debian's compiler and
# linker flags (dpkg-buildflags with every hardening feature: fortified
# functions, the stack protector, relocations read-only and bound at load),
# as the distribution's own packages carry them; the test programs keep
# the project's own. Paths are written relative to the source and the build
# folder, so that the binaries (and the build ids made from them) do not
# depend on where either lies.
find_program(TARNWICK_DPKG_BUILDFLAGS dpkg-buildflags)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND TARNWICK_DPKG_BUILDFLAGS AND NOT CMAKE_CROSSCOMPILING)
  set(tarnwick_distribution_flags_default ON)
else()
  set(tarnwick_distribution_flags_default OFF)
endif()
option(TARNWICK_DISTRIBUTION_FLAGS "Build with Debian's hardening flags (dpkg-buildflags)"
       ${tarnwick_distribution_flags_default})
add_library(tarnwick_distribution_flags INTERFACE)
if(TARNWICK_DISTRIBUTION_FLAGS)
  if(NOT TARNWICK_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "TARNWICK_DISTRIBUTION_FLAGS needs dpkg-buildflags (dpkg-dev)")
  endif()
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${TARNWICK_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(tarnwick_${kind} UNIX_COMMAND "${flags}")
  endforeach()
  # CMake has no preprocessor flags of its own: they go with each
  # language's. The build folder's own map comes last, so that it wins for
  # a build folder inside the source tree.
  target_compile_options(tarnwick_distribution_flags INTERFACE
    "$<$<COMPILE_LANGUAGE:C>:${tarnwick_CPPFLAGS};${tarnwick_CFLAGS}>"
    "$<$<COMPILE_LANGUAGE:CXX>:${tarnwick_CPPFLAGS};${tarnwick_CXXFLAGS}>"
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  target_link_options(tarnwick_distribution_flags INTERFACE ${tarnwick_LDFLAGS})
endif()

# The source and the build folder are named by fixed words in everything
# compiled (debug information, __FILE__, and so the build ids and the
# Windows debug links' checksums made from them), so that two builds of
# one commit give the same bytes from any two folders. The build folder's
# map comes last, so that it wins for a build folder inside the source
# tree.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")

# Run paths into the build tree relative to each program ($ORIGIN/...): a
# binary linked here does not hold the build folder's name, which the
# install takes out again but which its build id was made from.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

# Which Windows a cross build is for, in the names the packages and the
# Wine prefixes use: win32 (i686, where stdcall names are decorated) or
# win64 (x86-64, with one calling convention and no decoration).
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(TARNWICK_WINDOWS win64)
  else()
    set(TARNWICK_WINDOWS win32)
  endif()
endif()

# Every Windows binary imports calls that Windows Vista brought
# (SetFileInformationByHandle, the slim reader/writer locks,
# GetTickCount64): its PE header says so, 6.0, rather than the linker's
# default, which promises an older Windows the binary cannot load on.
if(WIN32)
  add_link_options(-Wl,--major-os-version,6 -Wl,--minor-os-version,0
                   -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0)
endif()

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
  # Linked again whenever one of the files changes, so that the copies beside
  # it do not go stale: a program that loads the DLL by name is not linked
  # against it, and its POST_BUILD step runs only when it is linked.
  set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${files})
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
