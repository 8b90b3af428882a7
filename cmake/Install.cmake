# What `cmake --install` puts in place, and the packages CPack makes of it:
# the header, the library (on Windows the DLL, its import library and its
# export list), the `tarnwick` tool, a CMake package (Tarnwick::tarnwick),
# a pkg-config file, and the README and LICENSE.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(TARNWICK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarnwick)
set(TARNWICK_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/include/tarnwick.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tarnwick_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
  # The DLL beside tarnwick.exe, where LoadLibraryA finds it first. The
  # import library is the one made from the decorated export list (the
  # linker's own would have undecorated symbols); the list goes with it so
  # that a host's tool chain can make its own.
  install(TARGETS Tarnwick
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
                  COMPONENT linker_import_library EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_BINARY_DIR}/Tarnwick.lib
          DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/src/dll/tarnwick_import.def
          DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME Tarnwick.def)
  set(TARNWICK_RUNTIME_FILE ${CMAKE_INSTALL_BINDIR}/Tarnwick.dll)
  set(TARNWICK_PC_LIBRARY Tarnwick)
  # A zip is unpacked anywhere, with nothing in it but this project.
  set(TARNWICK_DOC_DIR .)
else()
  install(TARGETS tarnwick LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(TARNWICK_RUNTIME_FILE ${CMAKE_INSTALL_LIBDIR}/libtarnwick.so)
  set(TARNWICK_PC_LIBRARY tarnwick)
  set(TARNWICK_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/TarnwickConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TarnwickConfig.cmake
  INSTALL_DESTINATION ${TARNWICK_CMAKE_DIR})
# The version check also refuses a consumer whose pointer size differs: the
# Windows package is 32-bit only.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/TarnwickConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TarnwickConfig.cmake
              ${PROJECT_BINARY_DIR}/package/TarnwickConfigVersion.cmake
        DESTINATION ${TARNWICK_CMAKE_DIR})

# Found relative to the .pc file, so that an unpacked archive works as it is.
file(RELATIVE_PATH TARNWICK_PC_TO_PREFIX /prefix/${TARNWICK_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" TARNWICK_PC_TO_PREFIX ${TARNWICK_PC_TO_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnwick.pc.in
               ${PROJECT_BINARY_DIR}/package/tarnwick.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tarnwick.pc
        DESTINATION ${TARNWICK_PC_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${TARNWICK_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images
        DESTINATION ${TARNWICK_DOC_DIR}/docs OPTIONAL)

set(CPACK_PACKAGE_NAME Tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarnwick developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "File and folder operations over narrow (code page 936) paths")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
include(CPack)
