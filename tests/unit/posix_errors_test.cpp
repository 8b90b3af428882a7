// The POSIX backend's errno values in the two Windows numberings, one row
// for each value each map names and values none names: errno to Win32
// (GetLastError), errno to msvcrt's errno, and back from both for an answer
// that no call's errno is behind.
#include "platform/posix/posix_errors.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/platform.h"
#include "support/scratch.h"

namespace tw::posix {
namespace {

struct ErrnoRow {
  int error;
  std::uint32_t win32;  // Win32FromErrno
  int runtime;          // RuntimeFromErrno
};

const ErrnoRow kErrnoRows[] = {
    {0, win32_error::kNone, 0},
    {EACCES, win32_error::kAccessDenied, runtime_error::kAccess},
    {EPERM, win32_error::kAccessDenied, runtime_error::kAccess},
    {EROFS, win32_error::kAccessDenied, runtime_error::kAccess},
    {EISDIR, win32_error::kAccessDenied, runtime_error::kAccess},
    {ENOENT, win32_error::kFileNotFound, runtime_error::kNoEntry},
    {ENOTDIR, win32_error::kPathNotFound, runtime_error::kNoEntry},
    {EEXIST, win32_error::kAlreadyExists, runtime_error::kExists},
    {ENOTEMPTY, win32_error::kDirNotEmpty, runtime_error::kNotEmpty},
    {ENAMETOOLONG, win32_error::kFilenameTooLong, runtime_error::kNameTooLong},
    {ENOMEM, win32_error::kNotEnoughMemory, runtime_error::kNoMemory},
    {EBUSY, win32_error::kSharingViolation, runtime_error::kAccess},
    {ETXTBSY, win32_error::kSharingViolation, runtime_error::kAccess},
    {EINVAL, win32_error::kInvalidParameter, runtime_error::kInvalid},
    {ENOSPC, win32_error::kDiskFull, runtime_error::kNoSpace},
    {EDQUOT, win32_error::kDiskFull, runtime_error::kNoSpace},
    {EFBIG, win32_error::kDiskFull, 27},       // EFBIG in both
    {EXDEV, win32_error::kNotSameDevice, 18},  // EXDEV in both
    // Shared from 1 to 34 in the runtime's numbering, else unnamed.
    {EIO, win32_error::kGeneralFailure, 5},
    {EMFILE, win32_error::kTooManyOpenFiles, runtime_error::kTooManyOpen},
    {EPIPE, win32_error::kGeneralFailure, 32},
    {ERANGE, win32_error::kGeneralFailure, 34},
    {ELOOP, win32_error::kCantResolveFilename, runtime_error::kInvalid},
    {ENOTSUP, win32_error::kGeneralFailure, runtime_error::kInvalid},
    {ENXIO, win32_error::kGeneralFailure, 6},
};

void PrintTo(const ErrnoRow& row, std::ostream* out) {
  *out << "errno " << row.error;
}

class ErrnoNumbers : public ::testing::TestWithParam<ErrnoRow> {};

TEST_P(ErrnoNumbers, InTheWin32Numbering) {
  const ErrnoRow& row = GetParam();
  const Win32Result answer = Win32FromErrno(row.error);
  EXPECT_EQ(answer, row.win32) << "errno " << row.error;
  // The errno behind the answer is what the cause names.
  const SystemError cause = answer.Cause();
  EXPECT_EQ(cause.win32, row.win32);
  if (row.error != 0) {
    EXPECT_EQ(cause.native, row.error);
  }
}

TEST_P(ErrnoNumbers, InTheRuntimeNumbering) {
  const ErrnoRow& row = GetParam();
  if (row.error == 0) return;  // a runtime call that failed has an errno
  const RuntimeResult answer = RuntimeFromErrno(row.error);
  EXPECT_EQ(answer.error, row.runtime) << "errno " << row.error;
  const SystemError cause = answer.Cause();
  EXPECT_EQ(cause.native, row.error);
}

INSTANTIATE_TEST_SUITE_P(Table, ErrnoNumbers, ::testing::ValuesIn(kErrnoRows));

// The errno that fits a Win32 answer that no call's errno is behind.
struct Win32Row {
  std::uint32_t win32;
  int error;
};

const Win32Row kWin32Rows[] = {
    {win32_error::kNone, 0},
    {win32_error::kFileNotFound, ENOENT},
    {win32_error::kPathNotFound, ENOENT},
    {win32_error::kAccessDenied, EACCES},
    {win32_error::kNotEnoughMemory, ENOMEM},
    {win32_error::kSharingViolation, EBUSY},
    {win32_error::kFileExists, EEXIST},
    {win32_error::kAlreadyExists, EEXIST},
    {win32_error::kInvalidParameter, EINVAL},
    {win32_error::kInvalidName, EINVAL},
    {win32_error::kDiskFull, ENOSPC},
    {win32_error::kDirNotEmpty, ENOTEMPTY},
    {win32_error::kFilenameTooLong, ENAMETOOLONG},
    {win32_error::kNotSameDevice, EXDEV},
    {win32_error::kTooManyOpenFiles, EMFILE},
    {win32_error::kCantResolveFilename, ELOOP},
    // Unnamed: a general failure, a write-protected disk, not a folder.
    {win32_error::kGeneralFailure, EIO},
    {win32_error::kWriteProtect, EIO},
    {win32_error::kNotADirectory, EIO},
};

void PrintTo(const Win32Row& row, std::ostream* out) {
  *out << "win32 " << row.win32;
}

class Win32Answers : public ::testing::TestWithParam<Win32Row> {};

TEST_P(Win32Answers, HaveAFittingErrno) {
  const Win32Row& row = GetParam();
  const SystemError cause = Win32Refusal(row.win32).Cause();
  EXPECT_EQ(cause.win32, row.win32);
  EXPECT_EQ(cause.native, row.error) << "win32 " << row.win32;
}

INSTANTIATE_TEST_SUITE_P(Table, Win32Answers, ::testing::ValuesIn(kWin32Rows));

// The errno that fits a runtime answer that no call's errno is behind, with
// the Win32 number beside it.
struct RuntimeRow {
  int runtime;
  int error;
  std::uint32_t win32;
};

const RuntimeRow kRuntimeRows[] = {
    {runtime_error::kNoEntry, ENOENT, win32_error::kPathNotFound},
    {runtime_error::kAccess, EACCES, win32_error::kAccessDenied},
    {runtime_error::kExists, EEXIST, win32_error::kAlreadyExists},
    {runtime_error::kNotFolder, ENOTDIR, win32_error::kPathNotFound},
    {runtime_error::kNoSpace, ENOSPC, win32_error::kDiskFull},
    {34, ERANGE, win32_error::kGeneralFailure},
    {runtime_error::kNameTooLong, ENAMETOOLONG, win32_error::kFilenameTooLong},
    {runtime_error::kNotEmpty, ENOTEMPTY, win32_error::kDirNotEmpty},
    // Past the shared range: no errno fits better than EINVAL.
    {35, EINVAL, win32_error::kGeneralFailure},
    {99, EINVAL, win32_error::kGeneralFailure},
};

void PrintTo(const RuntimeRow& row, std::ostream* out) {
  *out << "runtime " << row.runtime;
}

class RuntimeAnswers : public ::testing::TestWithParam<RuntimeRow> {};

TEST_P(RuntimeAnswers, HaveAFittingErrno) {
  const RuntimeRow& row = GetParam();
  const SystemError cause = RuntimeRefusal(row.runtime).Cause();
  EXPECT_EQ(cause.native, row.error) << "runtime " << row.runtime;
  EXPECT_EQ(cause.win32, row.win32) << "runtime " << row.runtime;
}

INSTANTIATE_TEST_SUITE_P(Table, RuntimeAnswers,
                         ::testing::ValuesIn(kRuntimeRows));

// The errno a call said travels with the answer it was said for and with
// no other: an answer made afterwards without a call has the errno that
// fits its own number.
TEST(SaidErrno, BelongsToItsOwnAnswerOnly) {
  EXPECT_EQ(Win32FromErrno(EDQUOT), win32_error::kDiskFull);
  EXPECT_EQ(Win32Refusal(win32_error::kAccessDenied).native, EACCES);
  EXPECT_EQ(Win32FromErrno(EDQUOT), win32_error::kDiskFull);
  EXPECT_EQ(Win32Refusal(win32_error::kDiskFull).native, ENOSPC);
  const Win32Result said = Win32FromErrno(EDQUOT);
  EXPECT_EQ(said, win32_error::kDiskFull);
  EXPECT_EQ(said.Cause().native, EDQUOT);
  EXPECT_EQ(Win32Refusal(win32_error::kDiskFull).native, ENOSPC);
}

// A search that found nothing, or could not open its folder.
struct SearchRow {
  int said;  // 0: nothing said
  std::uint32_t win32;
  int error;
};

const SearchRow kSearchRows[] = {
    {0, win32_error::kFileNotFound, ENOENT},
    {ENOENT, win32_error::kFileNotFound, ENOENT},
    {ENOTDIR, win32_error::kPathNotFound, ENOTDIR},
    {EACCES, win32_error::kAccessDenied, EACCES},
    {EMFILE, win32_error::kTooManyOpenFiles, EMFILE},
};

void PrintTo(const SearchRow& row, std::ostream* out) {
  *out << "errno " << row.said;
}

class SearchCauses : public ::testing::TestWithParam<SearchRow> {};

TEST_P(SearchCauses, NameWhatTheFolderSaid) {
  const SearchRow& row = GetParam();
  const SearchStart start = NothingFound(row.said);
  EXPECT_EQ(start.search, nullptr);
  const SystemError cause = start.cause;
  EXPECT_EQ(cause.win32, row.win32) << "errno " << row.said;
  EXPECT_EQ(cause.native, row.error) << "errno " << row.said;
}

INSTANTIATE_TEST_SUITE_P(Table, SearchCauses, ::testing::ValuesIn(kSearchRows));

// A missing entry against a missing folder on the way, which the host's
// ENOENT and ENOTDIR do not tell apart and Windows does.
TEST(MissingEntries, TellAMissingFileFromAMissingFolder) {
  tw_test::ScratchFolder scratch;
  const std::string root = scratch.path();
  tw_test::WriteFile(root + "/file", "x");
  struct Row {
    int error;
    std::string path;
    std::uint32_t win32;
  };
  const Row rows[] = {
      {ENOENT, root + "/missing", win32_error::kFileNotFound},
      {ENOENT, root + "/none/missing", win32_error::kPathNotFound},
      {ENOTDIR, root + "/file/missing", win32_error::kPathNotFound},
      {ENOENT, "", win32_error::kPathNotFound},
      {EACCES, root + "/missing", win32_error::kAccessDenied},
  };
  for (const Row& row : rows) {
    const Win32Result answer = Win32Failure(row.error, row.path);
    EXPECT_EQ(answer, row.win32) << row.path;
    EXPECT_EQ(answer.Cause().native, row.error);
  }
}

}  // namespace
}  // namespace tw::posix
