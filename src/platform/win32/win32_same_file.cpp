#include "platform/win32/win32_same_file.h"

#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

bool IsSameFile(const std::wstring& target, HANDLE source_file) {
  BY_HANDLE_FILE_INFORMATION source;
  if (!ActiveSystemCalls().GetFileInformationByHandle(source_file, &source))
    return false;
  const Handle file(ActiveSystemCalls().CreateFileW(
      target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION other;
  if (!file.valid() ||
      !ActiveSystemCalls().GetFileInformationByHandle(file.get(), &other))
    return false;
  return other.dwVolumeSerialNumber == source.dwVolumeSerialNumber &&
         other.nFileIndexHigh == source.nFileIndexHigh &&
         other.nFileIndexLow == source.nFileIndexLow &&
         other.nFileSizeHigh == source.nFileSizeHigh &&
         other.nFileSizeLow == source.nFileSizeLow &&
         ActiveSystemCalls().CompareFileTime(&other.ftLastWriteTime,
                                             &source.ftLastWriteTime) == 0;
}

}  // namespace tw::win32
