#include "platform/win32/win32_target_refusals.h"

#include "platform/system_error.h"
#include "platform/win32/win32_last_error.h"
#include "platform/win32/win32_same_file.h"
#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

Win32Error CheckTarget(const std::wstring& target, HANDLE source,
                       bool fail_if_exists, PathLook* seen) {
  *seen = LookAt(target);
  if (!seen->found) {
    if (ActiveSystemCalls().GetLastError() == ERROR_FILE_NOT_FOUND)
      return win32_error::kNone;
    return LastError();  // a missing folder (3), a name no file can have
  }
  if (fail_if_exists) return win32_error::kFileExists;
  if (IsSameFile(target, seen->data, source))
    return win32_error::kSharingViolation;
  if ((seen->data.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | kRefusedTarget)) != 0)
    return win32_error::kAccessDenied;
  return win32_error::kNone;
}

}  // namespace tw::win32
