#include "platform/error_numbers.h"

#include "platform/platform.h"

namespace tw {

std::uint32_t Win32FromRuntime(int runtime_error) {
  switch (runtime_error) {
    case runtime_error::kNone:
      return win32_error::kNone;
    // A folder missing on the way is what ENOENT means for these calls.
    case runtime_error::kNoEntry:
    case runtime_error::kNotFolder:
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
    case runtime_error::kNoMemory:
      return win32_error::kNotEnoughMemory;
    case runtime_error::kBusy:
      return win32_error::kSharingViolation;
    case runtime_error::kNoSpace:
      return win32_error::kDiskFull;
    case runtime_error::kReadOnly:
      return win32_error::kWriteProtect;
    default:
      return win32_error::kGeneralFailure;
  }
}

}  // namespace tw
