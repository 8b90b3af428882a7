#include "platform/win32/win32_target_refusals.h"

#include "platform/system_error.h"
#include "platform/win32/win32_last_error.h"
#include "platform/win32/win32_same_file.h"
#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

PathLook LookAt(const std::wstring& path) {
  PathLook look;
  look.found = ActiveSystemCalls().GetFileAttributesExW(
                   path.c_str(), GetFileExInfoStandard, &look.data) != 0;
  return look;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return ActiveSystemCalls().CompareFileTime(&a, &b) == 0;
}

bool SameLook(const PathLook& a, const PathLook& b) {
  if (a.found != b.found) return false;
  if (!a.found) return true;
  return a.data.dwFileAttributes == b.data.dwFileAttributes &&
         a.data.nFileSizeHigh == b.data.nFileSizeHigh &&
         a.data.nFileSizeLow == b.data.nFileSizeLow &&
         SameTime(a.data.ftCreationTime, b.data.ftCreationTime) &&
         SameTime(a.data.ftLastWriteTime, b.data.ftLastWriteTime);
}

Win32Error CheckTarget(const std::wstring& target, HANDLE source,
                       bool fail_if_exists, PathLook* seen) {
  *seen = LookAt(target);
  if (!seen->found) {
    if (ActiveSystemCalls().GetLastError() == ERROR_FILE_NOT_FOUND)
      return win32_error::kNone;
    return LastError();  // a missing folder (3), a name no file can have
  }
  if (fail_if_exists) return win32_error::kFileExists;
  if (MayBeSameFile(seen->data, source) && IsSameFile(target, source))
    return win32_error::kSharingViolation;
  if ((seen->data.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | kRefusedTarget)) != 0)
    return win32_error::kAccessDenied;
  return win32_error::kNone;
}

}  // namespace tw::win32
