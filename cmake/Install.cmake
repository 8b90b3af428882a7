# What `cmake --install` puts in place, in four components that the
# packages are made of:
#   library      the shared library (on Windows the DLL)
#   development  the header, the import library and export list (Windows),
#                the unversioned link (natively), the CMake package and the
#                pkg-config file
#   tool         the `tarnwick` command line (on Windows, beside the DLL in
#                library), its man page and completion, the user guide
#   debug        the DLL's and the tool's debug information (Windows), left
#                out of a plain install and packed into an archive of its own
# The tool, its documents and the Python module only with
# TARNWICK_INSTALL_TOOLS (on by default at the top level only).
include(CMakePackageConfigHelpers)

set(TARNWICK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarnwick)
set(TARNWICK_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(WIN32)
  # A zip is unpacked anywhere, with nothing in it but this project.
  set(TARNWICK_DOC_DIR .)
else()
  # Each Debian package keeps its notes in a folder named after it.
  set(TARNWICK_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnwick)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/include/tarnwick.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
# On Windows the tool goes with the DLL it loads: the release zip packs its
# components one after another, and a folder two of them fill (bin/) would
# be listed twice in it.
if(WIN32)
  set(tarnwick_tool_binary_component library)
else()
  set(tarnwick_tool_binary_component tool)
endif()
if(TARNWICK_INSTALL_TOOLS)
  install(TARGETS tarnwick_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${tarnwick_tool_binary_component})
  get_target_property(run_path_removed tarnwick_cli TARNWICK_RUN_PATH_REMOVED)
  if(run_path_removed)
    install(CODE "file(RPATH_REMOVE FILE
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tarnwick_cli>\")"
      COMPONENT ${tarnwick_tool_binary_component})
  endif()
endif()

if(WIN32)
  # The DLL beside tarnwick.exe, where LoadLibraryA finds it first; the
  # import library is the one hosts of this kind link with (on 32-bit
  # Windows the decorated one), and the export list goes with it so that a
  # host's tool chain can make its own.
  install(TARGETS Tarnwick EXPORT TarnwickTargets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  if(TARNWICK_WINDOWS STREQUAL win32)
    set(export_list ${PROJECT_SOURCE_DIR}/src/dll/tarnwick_import.def)
  else()
    set(export_list ${PROJECT_SOURCE_DIR}/src/dll/tarnwick.def)
  endif()
  install(FILES ${export_list}
          DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME Tarnwick.def
          COMPONENT development)
  if(CMAKE_OBJCOPY)
    install(FILES $<TARGET_FILE:Tarnwick>.debug $<TARGET_FILE:tarnwick_cli>.debug
            DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug EXCLUDE_FROM_ALL)
  endif()
  set(TARNWICK_PC_LIBRARY Tarnwick)
else()
  install(TARGETS tarnwick EXPORT TarnwickTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                  NAMELINK_COMPONENT development)
  set(TARNWICK_PC_LIBRARY tarnwick)
endif()

# The CMake package: Tarnwick::tarnwick with its include folder, found
# relative to the package's own folder wherever it was unpacked.
install(EXPORT TarnwickTargets NAMESPACE Tarnwick::
        DESTINATION ${TARNWICK_CMAKE_DIR} COMPONENT development)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/TarnwickConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TarnwickConfig.cmake
  INSTALL_DESTINATION ${TARNWICK_CMAKE_DIR})
# The version check also refuses a consumer whose pointer size differs: a
# 64-bit host takes the win64 package, a 32-bit one the win32 package.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/TarnwickConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TarnwickConfig.cmake
              ${PROJECT_BINARY_DIR}/package/TarnwickConfigVersion.cmake
        DESTINATION ${TARNWICK_CMAKE_DIR} COMPONENT development)

# Found relative to the .pc file, so that an unpacked archive works as it
# is. An install into /usr (a Debian package) names /usr itself: pkg-config
# leaves the system's own folders out of the flags only when it sees them
# so, and a build against it then gets `-ltarnwick` alone. Which one is
# chosen when the files are installed, as `cmake --install --prefix` and
# CPack's archives put them elsewhere than the build was configured for.
file(RELATIVE_PATH pc_to_prefix /prefix/${TARNWICK_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" pc_to_prefix ${pc_to_prefix})
set(TARNWICK_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnwick.pc.in
               ${PROJECT_BINARY_DIR}/package/relocatable/tarnwick.pc @ONLY)
set(TARNWICK_PC_PREFIX /usr)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnwick.pc.in
               ${PROJECT_BINARY_DIR}/package/system/tarnwick.pc @ONLY)
install(CODE "
  set(tarnwick_pc_kind relocatable)
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(tarnwick_pc_kind system)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${TARNWICK_PC_DIR}\" TYPE FILE
       FILES \"${PROJECT_BINARY_DIR}/package/\${tarnwick_pc_kind}/tarnwick.pc\")"
  COMPONENT development)

# For users: the guide with its pictures, the changes, the licence (which a
# Debian package carries as its copyright file instead).
if(TARNWICK_INSTALL_TOOLS)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          DESTINATION ${TARNWICK_DOC_DIR} COMPONENT tool)
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
            DESTINATION ${TARNWICK_DOC_DIR} COMPONENT tool)
  endif()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images
          DESTINATION ${TARNWICK_DOC_DIR} COMPONENT tool)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ToolDocs.cmake)
# The packages are this project's own; as another project's part it leaves
# that project's CPack settings alone.
if(PROJECT_IS_TOP_LEVEL)
  include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
endif()
