# Fails unless the two families of error numbers are kept apart by the
# compiler. Each case is one statement twice: with a number of the right
# family, and with a number of the wrong family (or a bare number) in its
# place. Every right statement must compile, all together in one file, so
# that a wrong one fails for its number and not for a slip of the snippet;
# every wrong statement must fail to compile on its own.
#
#   cmake -DCOMPILER=<c++> "-DFLAGS=<flags>" -DSOURCE_DIR=<src> \
#         -DWORK_DIR=<folder> -P error_families.cmake
foreach(setting COMPILER SOURCE_DIR WORK_DIR)
  if(NOT ${setting})
    message(FATAL_ERROR "usage: cmake -DCOMPILER=<c++> \"-DFLAGS=<flags>\" "
                        "-DSOURCE_DIR=<src> -DWORK_DIR=<folder> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()
separate_arguments(flags UNIX_COMMAND "${FLAGS}")

# name, right statement, wrong statement. The statements see `files`
# (a FileSystem&), `win32` (a Win32Result), `runtime` (a RuntimeResult),
# `win32_number` (a Win32Error) and `runtime_number` (a RuntimeError).
set(cases
  "a Win32 answer against a runtime constant"
  "(void)(win32 == win32_error::kAccessDenied)"
  "(void)(win32 == runtime_error::kAccess)"

  "a runtime answer against a Win32 constant"
  "(void)(runtime == runtime_error::kAccess)"
  "(void)(runtime == win32_error::kAccessDenied)"

  "a Win32 answer against a bare unsigned number"
  "(void)(win32 != win32_error::kAccessDenied)"
  "(void)(win32 != 5u)"

  "a runtime answer against a bare int"
  "(void)(runtime != runtime_error::kAccess)"
  "(void)(runtime != 13)"

  "a Win32 number against a runtime one"
  "(void)(win32.error == win32_error::kNone)"
  "(void)(win32.error == runtime_error::kNone)"

  "a runtime number against a bare int"
  "(void)(runtime.error == runtime_error::kNone)"
  "(void)(runtime.error == 0)"

  "a Win32 number against a bare number"
  "(void)(win32_number < win32_error::kDiskFull)"
  "(void)(win32_number < 112u)"

  "a runtime constant where a Win32 one is asked for"
  "(void)files.Win32Refusal(win32_error::kAccessDenied)"
  "(void)files.Win32Refusal(runtime_error::kAccess)"

  "a Win32 constant where a runtime one is asked for"
  "(void)files.RuntimeRefusal(runtime_error::kAccess)"
  "(void)files.RuntimeRefusal(win32_error::kAccessDenied)"

  "a bare number where a Win32 one is asked for"
  "(void)files.Win32Refusal(win32_error::kDiskFull)"
  "(void)files.Win32Refusal(112u)"

  "a Win32 number into the map from the runtime family"
  "(void)Win32FromRuntime(runtime_number)"
  "(void)Win32FromRuntime(win32_number)"

  "a Win32 answer made of a runtime number"
  "(void)Win32Result{win32_error::kAccessDenied, 0}"
  "(void)Win32Result{runtime_error::kAccess, 0}"

  "a runtime answer made of a bare int"
  "(void)RuntimeResult{runtime_error::kAccess, 0}"
  "(void)RuntimeResult{13, 0}"

  "a cause whose Win32 number is a runtime one"
  "(void)SystemError{win32_error::kAccessDenied, 13}"
  "(void)SystemError{runtime_error::kAccess, 13}"

  "a Win32 number taken as a bare one without ErrorNumber"
  "(void)std::uint32_t{ErrorNumber(win32_number)}"
  "(void)std::uint32_t{win32_number}"

  "a runtime number taken as an int without ErrorNumber"
  "(void)(ErrorNumber(runtime_number) + 1)"
  "(void)(runtime_number + 1)"
)

function(write_snippet file statements)
  set(body "")
  foreach(statement IN LISTS statements)
    string(APPEND body "  ${statement};\n")
  endforeach()
  file(WRITE "${file}" "\
#include <cstdint>

#include \"platform/error_numbers.h\"
#include \"platform/platform.h\"

namespace tw {
void Snippet(FileSystem& files, const Win32Result& win32,
             const RuntimeResult& runtime, Win32Error win32_number,
             RuntimeError runtime_number);
void Snippet(FileSystem& files, const Win32Result& win32,
             const RuntimeResult& runtime, Win32Error win32_number,
             RuntimeError runtime_number) {
  (void)files;
  (void)win32;
  (void)runtime;
  (void)win32_number;
  (void)runtime_number;
${body}}
}  // namespace tw
")
endfunction()

function(compiles file result output)
  execute_process(
    COMMAND "${COMPILER}" -std=c++17 ${flags} -fsyntax-only
            "-I${SOURCE_DIR}" "${file}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${WORK_DIR}")
list(LENGTH cases count)
math(EXPR last "${count} - 1")
set(right_statements "")
foreach(first RANGE 0 ${last} 3)
  math(EXPR right_at "${first} + 1")
  list(GET cases ${right_at} right)
  list(APPEND right_statements "${right}")
endforeach()

write_snippet("${WORK_DIR}/right.cpp" "${right_statements}")
compiles("${WORK_DIR}/right.cpp" right_compiled output)
if(NOT right_compiled)
  message(FATAL_ERROR "the statements of the right families do not compile:\n${output}")
endif()

set(failures "")
set(index 0)
foreach(first RANGE 0 ${last} 3)
  math(EXPR wrong_at "${first} + 2")
  list(GET cases ${first} name)
  list(GET cases ${wrong_at} wrong)
  math(EXPR index "${index} + 1")
  write_snippet("${WORK_DIR}/wrong_${index}.cpp" "${wrong}")
  compiles("${WORK_DIR}/wrong_${index}.cpp" wrong_compiled output)
  if(wrong_compiled)
    list(APPEND failures "${name}: ${wrong}")
  else()
    message(STATUS "refused: ${name}")
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n  " listed)
  message(FATAL_ERROR "compiled, though the families are mixed:\n  ${listed}")
endif()
message(STATUS "all ${index} mixes of families refused")
