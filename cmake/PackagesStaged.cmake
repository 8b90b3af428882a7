# Run by cpack on the files it has staged for a package, before packing
# them: each file dated by the source, so that two builds of one commit give
# the same archive; and the compiler's note (.comment, the compiler's name
# and version) taken out of each ELF binary, as Debian's own packages ship
# them.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(NOT IS_SYMLINK "${path}" AND NOT IS_DIRECTORY "${path}" AND CPACK_TARNWICK_OBJCOPY)
    file(READ "${path}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND ${CPACK_TARNWICK_OBJCOPY} --remove-section=.comment "${path}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
endforeach()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH}
                          "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" ${staged}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
