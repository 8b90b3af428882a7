# Installs the build into a scratch prefix, moves the prefix elsewhere (the
# package must not depend on where it was installed), runs the installed
# tool, and builds and runs a consumer two ways: with find_package and with
# the compiler flags pkg-config gives.
#
#   cmake -DBUILD_DIR=... -DWORK=... -DCONSUMER=... -DCXX=... -P this file
foreach(required BUILD_DIR WORK CONSUMER CXX)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "${required} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "${shown}\nfailed (${status}):\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/staged)
file(RENAME ${WORK}/staged ${WORK}/prefix)
set(prefix ${WORK}/prefix)

run(${prefix}/bin/tarnwick --version)
if(NOT last_output MATCHES "^tarnwick [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\n")
  message(FATAL_ERROR "the installed tool says \"${last_output}\"")
endif()
run(${prefix}/bin/tarnwick check ${prefix}/include/tarnwick.h)

run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/find-package
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX})
run(${CMAKE_COMMAND} --build ${WORK}/find-package)
run(${WORK}/find-package/consumer)
message(STATUS "find_package: ${last_output}")

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs tarnwick)
separate_arguments(flags UNIX_COMMAND "${last_output}")
run(pkg-config --variable=libdir tarnwick)
string(STRIP "${last_output}" libdir)
run(${CXX} -std=c++17 -Wall -Wextra -Werror ${CONSUMER}/consumer.cpp
    ${flags} -Wl,-rpath,${libdir} -o ${WORK}/pkg-config-consumer)
run(${WORK}/pkg-config-consumer)
message(STATUS "pkg-config: ${last_output}")
