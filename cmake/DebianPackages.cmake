# Debian packages, one per install component, as a distribution splits a
# library: libtarnwick1 (the shared library, named after its SONAME),
# libtarnwick-dev (what a build against it needs), tarnwick (the command
# line) and python3-tarnwick (the Python module). Made for a build
# configured with the prefix /usr.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARNWICK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool's own library is not installed yet when its package is made:
# dpkg-shlibdeps finds it in the build tree, and the dependency on its
# package is stated below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
# The library's package says which package provides libtarnwick.so.1 from
# which version on, so that packages built against it depend on it rightly.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(TARNWICK_SOVERSION ${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libtarnwick${TARNWICK_SOVERSION})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarnwick-dev)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tarnwick)
# The library and its -dev package install beside the same packages of
# other architectures (their files lie in the architecture's own folder, or
# are the same bytes on each). CPack has no variable for the field, so it
# follows the section on a line of its own.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION "libs\nMulti-Arch: same")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION "libdevel\nMulti-Arch: same")
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tarnwick)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The module is pure Python and leaves the library's multiarch folder for
# the interpreter to name: one package for every architecture.
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any")

set(tarnwick_about "Tarnwick copies files and folders, checks paths and wildcard patterns,
and creates folders with their missing parents, over narrow path strings
in the ANSI code page (GBK on a Chinese system). It is the Linux build of
a library whose Windows build, Tarnwick.dll, a legacy host loads
unchanged.")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "file and folder operations over narrow (code page 936) paths
${tarnwick_about}

This package holds the shared library.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "development files for the Tarnwick library
${tarnwick_about}

This package holds the header, the CMake package and the pkg-config
file needed to build against the library.")
set(CPACK_DEBIAN_TOOL_DESCRIPTION
    "command line for Tarnwick's file and folder operations
${tarnwick_about}

This package holds the tarnwick command, which runs one of the
library's operations per call, with its manual page and bash completion.")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "Python 3 module for Tarnwick's file and folder operations
${tarnwick_about}

This package holds the tarnwick module, which calls the library through
ctypes and raises OSError with the cause of each failure.")
# Loading the library needs the loader's cache brought up to date, which
# the ldconfig trigger does; the scripts CPack would write call ldconfig
# themselves, which Debian no longer does.
set(tarnwick_library_control ${PROJECT_SOURCE_DIR}/packaging/debian-library)
# The symbols file says in which version each exported symbol came, so that
# a package built against the library depends on the oldest one that has
# what it uses.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${tarnwick_library_control}/triggers ${tarnwick_library_control}/postinst
    ${tarnwick_library_control}/postrm ${tarnwick_library_control}/symbols)
# The empty scripts are said to be so, for lintian.
install(FILES ${tarnwick_library_control}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME ${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} COMPONENT library)
# Python writes byte code beside the module when it is imported; that is
# not in the package's list of files, so its prerm takes it away.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian-python/prerm.in
               ${PROJECT_BINARY_DIR}/debian/python/prerm @ONLY)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/python/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The -dev package, the tool and the module need the library of their own
# version.
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_TOOL_DEPENDS library)
set(CPACK_COMPONENT_PYTHON_DEPENDS library)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# That dependency only, whatever the builder has installed: dpkg-shlibdeps
# is run without the library's own package (PackagesProject.cmake).
set(CPACK_TARNWICK_SHLIBDEPS
    ${PROJECT_SOURCE_DIR}/packaging/shlibdeps-without-own-library.sh
    ${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME})

# Each package's copyright and changelog in its own doc folder, as Debian
# policy asks; the changelog compressed without a time stamp.
set(tarnwick_changelog ${PROJECT_BINARY_DIR}/debian/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian-changelog.in
               ${tarnwick_changelog} @ONLY)
find_program(TARNWICK_GZIP gzip)
if(TARNWICK_GZIP)
  execute_process(COMMAND ${TARNWICK_GZIP} -9nkf ${tarnwick_changelog})
endif()
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/debian/copyright
               COPYONLY)
foreach(component library development tool python)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${tarnwick_changelog}.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component})
endforeach()
