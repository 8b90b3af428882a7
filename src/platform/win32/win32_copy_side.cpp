// Which side a failed CopyFileA failed on, looked at after the fact:
// CopyFileA answers ERROR_PATH_NOT_FOUND for a missing source folder and a
// missing target folder alike, and ERROR_ACCESS_DENIED for a source that
// is a folder as for a target that cannot be written.
#include "platform/win32/win32_copy_side.h"

#include <windows.h>

#include <string>

#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_wide_path.h"

namespace tw::win32 {
namespace {

struct Identity {
  bool known = false;
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
};

// The file behind a path, and whether it can be opened with `access`. The
// paths are taken as the copy's own calls took them (wide, and prefixed past
// MAX_PATH), so that what is looked at is what the copy reached.
Identity IdentityOf(const std::wstring& path, DWORD access) {
  Identity identity;
  const HANDLE file = ActiveSystemCalls().CreateFileW(
      path.c_str(), access,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return identity;
  BY_HANDLE_FILE_INFORMATION information;
  if (ActiveSystemCalls().GetFileInformationByHandle(file, &information)) {
    identity = {true, information.dwVolumeSerialNumber,
                information.nFileIndexHigh, information.nFileIndexLow};
  }
  ActiveSystemCalls().CloseHandle(file);
  return identity;
}

}  // namespace

CopySide SideOfCopyFailure(const char* source, const char* target,
                           Win32Error cause) {
  switch (ErrorNumber(cause)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      break;
    default:
      return CopySide::kUnknown;
  }
  const DWORD saved = ActiveSystemCalls().GetLastError();
  CopySide side = CopySide::kTarget;
  const std::wstring from_path = WidePath(source);
  const DWORD attributes =
      ActiveSystemCalls().GetFileAttributesW(from_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    side = CopySide::kSourceMissing;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    side = CopySide::kSourceIsFolder;
  } else {
    const Identity from = IdentityOf(from_path, 0);
    const Identity to = IdentityOf(WidePath(target), 0);
    if (from.known && to.known && from.volume == to.volume &&
        from.high == to.high && from.low == to.low) {
      side = CopySide::kSameFile;
    } else if (!IdentityOf(from_path, GENERIC_READ).known) {
      side = CopySide::kSourceUnreadable;
    }
  }
  ActiveSystemCalls().SetLastError(saved);
  return side;
}

}  // namespace tw::win32
