// The Win32 number each runtime errno value stands for, as the Windows calls
// behind _mkdir, _unlink and _rmdir report it: one row for each value the
// map names, and values it does not name.
#include "platform/error_numbers.h"

#ifdef _WIN32
#include <errno.h>
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "platform/platform.h"

namespace tw {
namespace {

struct RuntimeRow {
  RuntimeError runtime;
  Win32Error win32;
};

const RuntimeRow kRuntimeRows[] = {
    {runtime_error::kNone, win32_error::kNone},
    {runtime_error::kNoEntry, win32_error::kPathNotFound},
    {runtime_error::kNotFolder, win32_error::kPathNotFound},
    {runtime_error::kAccess, win32_error::kAccessDenied},
    {runtime_error::kExists, win32_error::kAlreadyExists},
    {runtime_error::kInvalid, win32_error::kInvalidName},
    {runtime_error::kNameTooLong, win32_error::kFilenameTooLong},
    {runtime_error::kNotEmpty, win32_error::kDirNotEmpty},
    {runtime_error::kNoMemory, win32_error::kNotEnoughMemory},
    {runtime_error::kBusy, win32_error::kSharingViolation},
    {runtime_error::kNoSpace, win32_error::kDiskFull},
    {runtime_error::kReadOnly, win32_error::kWriteProtect},
    {runtime_error::kTooManyOpen, win32_error::kTooManyOpenFiles},
    // Values without a row of their own: EIO, EPIPE, and one past them all.
    {RuntimeError{5}, win32_error::kGeneralFailure},
    {RuntimeError{32}, win32_error::kGeneralFailure},
    {RuntimeError{-1}, win32_error::kGeneralFailure},
    {RuntimeError{1000}, win32_error::kGeneralFailure},
};

void PrintTo(const RuntimeRow& row, std::ostream* out) {
  *out << "runtime " << ErrorNumber(row.runtime);
}

class RuntimeNumbers : public ::testing::TestWithParam<RuntimeRow> {};

TEST_P(RuntimeNumbers, StandForTheWindowsNumber) {
  EXPECT_EQ(Win32FromRuntime(GetParam().runtime), GetParam().win32)
      << "runtime " << ErrorNumber(GetParam().runtime);
}

INSTANTIATE_TEST_SUITE_P(Table, RuntimeNumbers,
                         ::testing::ValuesIn(kRuntimeRows));

#ifdef _WIN32
// The library's numbers against the system's own headers: winerror.h for
// GetLastError's, the runtime's errno.h for msvcrt's.
TEST(SystemHeaders, NameTheSameNumbers) {
  const struct {
    Win32Error ours;
    DWORD system;
    const char* name;
  } win32_rows[] = {
      {win32_error::kFileNotFound, ERROR_FILE_NOT_FOUND, "FILE_NOT_FOUND"},
      {win32_error::kPathNotFound, ERROR_PATH_NOT_FOUND, "PATH_NOT_FOUND"},
      {win32_error::kTooManyOpenFiles, ERROR_TOO_MANY_OPEN_FILES,
       "TOO_MANY_OPEN_FILES"},
      {win32_error::kAccessDenied, ERROR_ACCESS_DENIED, "ACCESS_DENIED"},
      {win32_error::kNotEnoughMemory, ERROR_NOT_ENOUGH_MEMORY,
       "NOT_ENOUGH_MEMORY"},
      {win32_error::kNotSameDevice, ERROR_NOT_SAME_DEVICE, "NOT_SAME_DEVICE"},
      {win32_error::kWriteProtect, ERROR_WRITE_PROTECT, "WRITE_PROTECT"},
      {win32_error::kGeneralFailure, ERROR_GEN_FAILURE, "GEN_FAILURE"},
      {win32_error::kSharingViolation, ERROR_SHARING_VIOLATION,
       "SHARING_VIOLATION"},
      {win32_error::kNoMoreFiles, ERROR_NO_MORE_FILES, "NO_MORE_FILES"},
      {win32_error::kFileExists, ERROR_FILE_EXISTS, "FILE_EXISTS"},
      {win32_error::kInvalidParameter, ERROR_INVALID_PARAMETER,
       "INVALID_PARAMETER"},
      {win32_error::kDiskFull, ERROR_DISK_FULL, "DISK_FULL"},
      {win32_error::kInvalidName, ERROR_INVALID_NAME, "INVALID_NAME"},
      {win32_error::kDirNotEmpty, ERROR_DIR_NOT_EMPTY, "DIR_NOT_EMPTY"},
      {win32_error::kAlreadyExists, ERROR_ALREADY_EXISTS, "ALREADY_EXISTS"},
      {win32_error::kFilenameTooLong, ERROR_FILENAME_EXCED_RANGE,
       "FILENAME_EXCED_RANGE"},
      {win32_error::kNotADirectory, ERROR_DIRECTORY, "DIRECTORY"},
      {win32_error::kCantResolveFilename, ERROR_CANT_RESOLVE_FILENAME,
       "CANT_RESOLVE_FILENAME"},
  };
  for (const auto& row : win32_rows)
    EXPECT_EQ(ErrorNumber(row.ours), row.system) << "ERROR_" << row.name;
  const struct {
    RuntimeError ours;
    int system;
    const char* name;
  } runtime_rows[] = {
      {runtime_error::kNoEntry, ENOENT, "ENOENT"},
      {runtime_error::kNoMemory, ENOMEM, "ENOMEM"},
      {runtime_error::kAccess, EACCES, "EACCES"},
      {runtime_error::kBusy, EBUSY, "EBUSY"},
      {runtime_error::kExists, EEXIST, "EEXIST"},
      {runtime_error::kCrossDevice, EXDEV, "EXDEV"},
      {runtime_error::kNotFolder, ENOTDIR, "ENOTDIR"},
      {runtime_error::kInvalid, EINVAL, "EINVAL"},
      {runtime_error::kTooManyOpen, EMFILE, "EMFILE"},
      {runtime_error::kTooBig, EFBIG, "EFBIG"},
      {runtime_error::kNoSpace, ENOSPC, "ENOSPC"},
      {runtime_error::kReadOnly, EROFS, "EROFS"},
      {runtime_error::kNameTooLong, ENAMETOOLONG, "ENAMETOOLONG"},
      {runtime_error::kNotEmpty, ENOTEMPTY, "ENOTEMPTY"},
  };
  for (const auto& row : runtime_rows)
    EXPECT_EQ(ErrorNumber(row.ours), row.system) << row.name;
}
#endif

}  // namespace
}  // namespace tw
