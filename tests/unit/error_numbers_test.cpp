// The Win32 number each runtime errno value stands for, as the Windows calls
// behind _mkdir, _unlink and _rmdir report it: one row for each value the
// map names, and values it does not name.
#include "platform/error_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "platform/platform.h"

namespace tw {
namespace {

struct RuntimeRow {
  int runtime;
  std::uint32_t win32;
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
    // Values without a row of their own: EIO, EMFILE, and one past them all.
    {5, win32_error::kGeneralFailure},
    {24, win32_error::kGeneralFailure},
    {-1, win32_error::kGeneralFailure},
    {1000, win32_error::kGeneralFailure},
};

void PrintTo(const RuntimeRow& row, std::ostream* out) {
  *out << "runtime " << row.runtime;
}

class RuntimeNumbers : public ::testing::TestWithParam<RuntimeRow> {};

TEST_P(RuntimeNumbers, StandForTheWindowsNumber) {
  EXPECT_EQ(Win32FromRuntime(GetParam().runtime), GetParam().win32)
      << "runtime " << GetParam().runtime;
}

INSTANTIATE_TEST_SUITE_P(Table, RuntimeNumbers,
                         ::testing::ValuesIn(kRuntimeRows));

}  // namespace
}  // namespace tw
