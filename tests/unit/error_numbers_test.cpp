// The Win32 number each runtime errno value stands for, as the Windows calls
// behind _mkdir, _unlink and _rmdir report it. Natively the numbers the map
// names are held to real calls with the POSIX backend's refusals; here are
// the map's rule for the numbers it does not name and, on Windows, both
// families against the system: its headers and what its calls say.
#include "platform/error_numbers.h"

#ifdef _WIN32
#include <direct.h>
#include <errno.h>
#include <io.h>
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform/platform.h"
#ifdef _WIN32
#include "support/scratch.h"
#endif

namespace tw {
namespace {

struct RuntimeRow {
  RuntimeError runtime;
  Win32Error win32;
};

const RuntimeRow kRuntimeRows[] = {
    {runtime_error::kNone, win32_error::kNone},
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

// What the map for deletions answers when the Win32 number is none, or one
// that no deletion's row names: msvcrt's EINVAL.
TEST(DeletionNumbers, NoneAndNumbersWithoutARow) {
  EXPECT_EQ(RuntimeFromWin32OfDeletion(win32_error::kNone),
            runtime_error::kNone);
  for (const Win32Error unnamed :
       {win32_error::kGeneralFailure, win32_error::kDiskFull,
        win32_error::kDirNotEmpty, Win32Error{100000}}) {
    EXPECT_EQ(RuntimeFromWin32OfDeletion(unnamed), runtime_error::kInvalid)
        << ErrorNumber(unnamed);
  }
}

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
      {win32_error::kRequestAborted, ERROR_REQUEST_ABORTED, "REQUEST_ABORTED"},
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

// A folder of a file, a read-only file, an empty and a non-empty folder,
// for calls to fail on.
class CallsThatFail : public ::testing::Test {
 protected:
  CallsThatFail() {
    tw_test::WriteFile(folder_ / "file", "x");
    tw_test::WriteFile(folder_ / "readonly", "x");
    tw_test::SetReadOnly(folder_ / "readonly", true);
    tw_test::MakeFolder(folder_ / "empty");
    tw_test::MakeFolder(folder_ / "full");
    tw_test::WriteFile(folder_ / "full\\inside", "x");
  }
  ~CallsThatFail() override {
    tw_test::SetReadOnly(folder_ / "readonly", false);
  }

  tw_test::ScratchFolder folder_;
};

// What msvcrt's own calls set errno to, against the runtime's numbers; the
// Win32 number the call behind each left, against the number the map gives
// for that errno where the errno stands for that cause; and, for a deletion
// or an attribute change, the runtime number the map for those gives for
// the Win32 number left.
TEST_F(CallsThatFail, RuntimeCallsSayTheRuntimeNumbers) {
  const std::string file = folder_ / "file";
  const std::string missing = folder_ / "missing";
  const std::string below_missing = folder_ / "none\\new";
  const std::string readonly = folder_ / "readonly";
  const std::string empty = folder_ / "empty";
  const std::string full = folder_ / "full";
  const std::string no_file_name = folder_ / "a<b";
  enum Checks { kErrnoOnly = 0, kWin32Behind = 1, kOfDeletion = 2 };
  const struct {
    const char* call;
    std::function<int()> fail;
    RuntimeError said;
    int checks;
  } rows[] = {
      {"_mkdir of an existing folder", [&] { return _mkdir(empty.c_str()); },
       runtime_error::kExists, kWin32Behind},
      {"_mkdir of an existing file", [&] { return _mkdir(file.c_str()); },
       runtime_error::kExists, kWin32Behind},
      {"_mkdir below a missing folder",
       [&] { return _mkdir(below_missing.c_str()); }, runtime_error::kNoEntry,
       kWin32Behind},
      {"_rmdir of a non-empty folder", [&] { return _rmdir(full.c_str()); },
       runtime_error::kNotEmpty, kWin32Behind},
      {"_rmdir of a missing folder", [&] { return _rmdir(missing.c_str()); },
       runtime_error::kNoEntry, kErrnoOnly},
      {"_unlink of a read-only file", [&] { return _unlink(readonly.c_str()); },
       runtime_error::kAccess, kWin32Behind | kOfDeletion},
      {"_unlink of a folder", [&] { return _unlink(empty.c_str()); },
       runtime_error::kAccess, kWin32Behind | kOfDeletion},
      {"_unlink of a missing file", [&] { return _unlink(missing.c_str()); },
       runtime_error::kNoEntry, kOfDeletion},
      {"_unlink below a missing folder",
       [&] { return _unlink(below_missing.c_str()); }, runtime_error::kNoEntry,
       kWin32Behind | kOfDeletion},
      {"_unlink of a name no file can have",
       [&] { return _unlink(no_file_name.c_str()); }, runtime_error::kInvalid,
       kErrnoOnly},
      {"_chmod of a missing file",
       [&] { return _chmod(missing.c_str(), _S_IREAD | _S_IWRITE); },
       runtime_error::kNoEntry, kOfDeletion},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    errno = 0;
    ::SetLastError(0);
    ASSERT_EQ(row.fail(), -1);
    const int said = errno;
    const DWORD left = ::GetLastError();
    EXPECT_EQ(said, ErrorNumber(row.said));
    if ((row.checks & kWin32Behind) != 0) {
      EXPECT_EQ(ErrorNumber(Win32FromRuntime(RuntimeError{said})), left);
    }
    if ((row.checks & kOfDeletion) != 0) {
      EXPECT_EQ(ErrorNumber(RuntimeFromWin32OfDeletion(Win32Error{left})), said)
          << "after " << left;
    }
  }
}

// What the Win32 calls leave as their last error, against the Win32
// numbers the library answers for the same causes.
TEST_F(CallsThatFail, Win32CallsSayTheWin32Numbers) {
  const std::string file = folder_ / "file";
  const std::string missing = folder_ / "missing";
  const std::string below_missing = folder_ / "none\\missing";
  const std::string empty = folder_ / "empty";
  const std::string full = folder_ / "full";
  const std::string too_long = folder_ / std::string(300, 'n');
  WIN32_FIND_DATAA found;
  const struct {
    const char* call;
    std::function<bool()> fail;  // true when the call failed
    Win32Error said;
  } rows[] = {
      {"RemoveFile of a missing file",
       [&] { return !::DeleteFileA(missing.c_str()); },
       win32_error::kFileNotFound},
      {"RemoveFile below a missing folder",
       [&] { return !::DeleteFileA(below_missing.c_str()); },
       win32_error::kPathNotFound},
      {"CreateDirectoryA of an existing folder",
       [&] { return !::CreateDirectoryA(empty.c_str(), nullptr); },
       win32_error::kAlreadyExists},
      {"Copy onto an existing file, refusing to replace it",
       [&] {
         return !::CopyFileA(file.c_str(), (full + "\\inside").c_str(), TRUE);
       },
       win32_error::kFileExists},
      {"Move onto an existing file",
       [&] { return !::MoveFileA(file.c_str(), (full + "\\inside").c_str()); },
       win32_error::kAlreadyExists},
      {"RemoveFolder of a non-empty folder",
       [&] { return !::RemoveDirectoryA(full.c_str()); },
       win32_error::kDirNotEmpty},
      {"CreateFileA of a name longer than MAX_PATH",
       [&] {
         const HANDLE opened =
             ::CreateFileA(too_long.c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         if (opened == INVALID_HANDLE_VALUE) return true;
         ::CloseHandle(opened);
         return false;
       },
       win32_error::kFilenameTooLong},
      {"FindFirstFileA of a pattern nothing matches",
       [&] {
         const HANDLE search =
             ::FindFirstFileA((empty + "\\*.none").c_str(), &found);
         if (search == INVALID_HANDLE_VALUE) return true;
         ::FindClose(search);
         return false;
       },
       win32_error::kFileNotFound},
      {"FindNextFileA past the last entry",
       [&] {
         const HANDLE search =
             ::FindFirstFileA((full + "\\inside").c_str(), &found);
         if (search == INVALID_HANDLE_VALUE) return false;
         const bool ended = !::FindNextFileA(search, &found);
         const DWORD error = ::GetLastError();
         ::FindClose(search);
         ::SetLastError(error);
         return ended;
       },
       win32_error::kNoMoreFiles},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    ::SetLastError(0);
    ASSERT_TRUE(row.fail());
    EXPECT_EQ(::GetLastError(), ErrorNumber(row.said));
  }
}
#endif

}  // namespace
}  // namespace tw
