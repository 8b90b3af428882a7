#include "platform/error_numbers.h"

#include "platform/platform.h"

namespace tw {
namespace {
// msvcrt's numbers that the table below names and platform.h does not.
constexpr int kRuntimeNoMemory = 12;         // ENOMEM
constexpr int kRuntimeBusy = 16;             // EBUSY
constexpr int kRuntimeNoSpace = 28;          // ENOSPC
constexpr int kRuntimeReadOnly = 30;         // EROFS
constexpr int kRuntimeNotFolder = 20;        // ENOTDIR
constexpr std::uint32_t kWriteProtect = 19;  // ERROR_WRITE_PROTECT
}  // namespace

std::uint32_t Win32FromRuntime(int runtime_error) {
  switch (runtime_error) {
    case runtime_error::kNone:
      return win32_error::kNone;
    // A folder missing on the way is what ENOENT means for these calls.
    case runtime_error::kNoEntry:
    case kRuntimeNotFolder:
      return win32_error::kPathNotFound;
    case runtime_error::kAccess:
      return win32_error::kAccessDenied;
    case runtime_error::kExists:
      return win32_error::kAlreadyExists;
    case runtime_error::kInvalid:
      return win32_error::kInvalidName;
    case runtime_error::kNameTooLong:
      return win32_error::kFilenameTooLong;
    case runtime_error::kNotEmpty:
      return win32_error::kDirNotEmpty;
    case kRuntimeNoMemory:
      return win32_error::kNotEnoughMemory;
    case kRuntimeBusy:
      return win32_error::kSharingViolation;
    case kRuntimeNoSpace:
      return win32_error::kDiskFull;
    case kRuntimeReadOnly:
      return kWriteProtect;
    default:
      return win32_error::kGeneralFailure;
  }
}

}  // namespace tw
