# The packages CPack makes of the install components. Natively: Debian
# packages (one per component) and a tar.gz of everything; on Windows: the
# release zip and the zip of debug information, named win32 or win64 after
# the hosts they are for. Each package gets its
# SHA-256 checksum beside it.
set(TARNWICK_MAINTAINER "Tarnwick developers <tarnwick@example.org>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME Tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarnwick developers")
set(CPACK_PACKAGE_CONTACT ${TARNWICK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL library development tool)
# The same bytes from two builds of one commit: see SourceDate.cmake.
set(CPACK_TARNWICK_SOURCE_DATE_EPOCH ${TARNWICK_SOURCE_DATE_EPOCH})
set(CPACK_TARNWICK_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagesProject.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackagesStaged.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME ${TARNWICK_WINDOWS})
  # Two zips: what a host ships and builds against, and the debug
  # information of the DLL and the tool to unpack over it.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  foreach(component library development tool)
    string(TOUPPER ${component} upper)
    set(CPACK_COMPONENT_${upper}_GROUP release)
  endforeach()
  if(CMAKE_OBJCOPY)
    list(APPEND CPACK_COMPONENTS_ALL debug)
    set(CPACK_COMPONENT_DEBUG_GROUP debug)
  endif()
  set(CPACK_ARCHIVE_RELEASE_FILE_NAME Tarnwick-${PROJECT_VERSION}-${TARNWICK_WINDOWS})
  set(CPACK_ARCHIVE_DEBUG_FILE_NAME Tarnwick-${PROJECT_VERSION}-${TARNWICK_WINDOWS}-debug)
else()
  # Debian packages only from a build for /usr, where their files belong
  # and the tool needs no run path; the files only they need (each
  # package's copyright and changelog, the lintian override) stay out of
  # any other install.
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  list(APPEND CPACK_COMPONENTS_ALL python)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    list(APPEND CPACK_GENERATOR DEB)
    include(${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)
  endif()
endif()
include(CPack)
