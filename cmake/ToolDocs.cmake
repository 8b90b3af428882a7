# The `tarnwick` man page, made by help2man from the tool's own --help at
# build time so that it never drifts from it, and the bash completion.
# Natively only: the Windows tool has neither.
if(CMAKE_CROSSCOMPILING OR WIN32)
  return()
endif()

find_program(TARNWICK_HELP2MAN help2man)
find_program(TARNWICK_GZIP gzip)
if(TARNWICK_HELP2MAN AND TARNWICK_GZIP)
  set(man_page ${PROJECT_BINARY_DIR}/man/tarnwick.1)
  # The synopsis, from --help's options and subcommands; what --help does
  # not say: the exit status, the environment, examples, where the guide is.
  set(man_synopsis ${PROJECT_BINARY_DIR}/man/synopsis.h2m)
  set(tarnwick_man_sections ${PROJECT_SOURCE_DIR}/packaging/tarnwick.h2m)
  # Dated by the source, in the C locale's words, and gzip -n (no name or
  # time stamp): the page is the same on every build of one commit.
  if(TARNWICK_SOURCE_DATE_EPOCH)
    set(man_page_date SOURCE_DATE_EPOCH=${TARNWICK_SOURCE_DATE_EPOCH})
  endif()
  add_custom_command(OUTPUT ${man_page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:tarnwick_cli> -DOUTPUT=${man_synopsis}
            -P ${CMAKE_CURRENT_LIST_DIR}/ManSynopsis.cmake
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANGUAGE= ${man_page_date}
            ${TARNWICK_HELP2MAN} --no-info --section=1
            "--name=file and folder operations over narrow paths"
            --version-string=${PROJECT_VERSION}
            --include=${man_synopsis} --include=${tarnwick_man_sections}
            --output=${man_page} $<TARGET_FILE:tarnwick_cli>
    COMMAND ${TARNWICK_GZIP} -9nf ${man_page}
    DEPENDS tarnwick_cli ${tarnwick_man_sections} ${CMAKE_CURRENT_LIST_DIR}/ManSynopsis.cmake
    COMMENT "Man page tarnwick.1 from tarnwick --help"
    VERBATIM)
  add_custom_target(tarnwick_man_page ALL DEPENDS ${man_page}.gz)
  if(TARNWICK_INSTALL_TOOLS)
    install(FILES ${man_page}.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  endif()
else()
  message(STATUS "help2man or gzip not found: no man page for tarnwick")
endif()

# Where bash-completion looks for a command's completion under this
# prefix: its own pkg-config file says, with the prefix put in; without it,
# the folder it has always used.
set(TARNWICK_COMPLETIONS_DIR ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
find_program(TARNWICK_PKG_CONFIG pkg-config)
if(TARNWICK_PKG_CONFIG)
  execute_process(
    COMMAND ${TARNWICK_PKG_CONFIG} --define-variable=prefix=${CMAKE_INSTALL_PREFIX}
            --variable=completionsdir bash-completion
    OUTPUT_VARIABLE completions_dir OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE completions_status ERROR_QUIET)
  if(completions_status EQUAL 0 AND completions_dir MATCHES "^${CMAKE_INSTALL_PREFIX}/")
    file(RELATIVE_PATH TARNWICK_COMPLETIONS_DIR ${CMAKE_INSTALL_PREFIX} ${completions_dir})
  endif()
endif()
if(TARNWICK_INSTALL_TOOLS)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarnwick.bash-completion
          DESTINATION ${TARNWICK_COMPLETIONS_DIR} RENAME tarnwick COMPONENT tool)
endif()
