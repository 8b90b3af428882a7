# Read by cpack for each generator. Debian packages take their synopsis
# from the first line of each component's own description (a library, its
# -dev and the tool each say what they hold), so the project's common
# summary is not put in front of it.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
