# The time the man page and the packages are dated by, so that two builds
# of one commit give the same bytes: SOURCE_DATE_EPOCH when the builder sets
# it (as Debian's tools do), else the time of the last commit. Read when the
# build is configured.
set(TARNWICK_SOURCE_DATE_EPOCH "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TARNWICK_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE TARNWICK_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT TARNWICK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(STATUS "Neither SOURCE_DATE_EPOCH nor a commit: the packages are dated by the build")
  set(TARNWICK_SOURCE_DATE_EPOCH "")
endif()
