# Read by cpack for each generator.

# Every package dated by the source (see SourceDate.cmake): CPack's Debian
# generator reads the variable itself, and the files staged for any archive
# get that time (PackagesStaged.cmake).
if(CPACK_TARNWICK_SOURCE_DATE_EPOCH AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TARNWICK_SOURCE_DATE_EPOCH})
endif()

# Debian packages take their synopsis from the first line of each
# component's own description (a library, its -dev and the tool each say
# what they hold), so the project's common summary is not put in front of
# it.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
  # CPack's Debian generator runs this command and its argument, the list
  # expanded where it runs it (find_program keeps a value already set).
  if(CPACK_TARNWICK_SHLIBDEPS)
    set(SHLIBDEPS_EXECUTABLE ${CPACK_TARNWICK_SHLIBDEPS})
  endif()
endif()
