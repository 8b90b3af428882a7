/*
 * Decides whether a target path leads to the file already open as the source. The caller's earlier
 * look is first held against the source handle; only if size and time agree, or cannot be read, is
 * the target opened and its identity compared.
 */
#include "platform/win32/win32_same_file.h"

#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_path_look.h"
#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

namespace {

// Whether the look at the target found the source's size and last-write
// time, told without the volume.
bool MayBeSameFile(const WIN32_FILE_ATTRIBUTE_DATA& target,
                   HANDLE source_file) {
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
  // A failed query proves no difference, so it answers true and leaves the decision to the full
  // comparison.
  if (!ActiveSystemCalls().GetFileInformationByHandleEx(
          source_file, FileBasicInfo, &basic, sizeof basic) ||
      !ActiveSystemCalls().GetFileSizeEx(source_file, &size))
    return true;
  return target.nFileSizeLow == size.LowPart &&
         target.nFileSizeHigh == static_cast<DWORD>(size.HighPart) &&
         SameTime(target.ftLastWriteTime, AsFileTime(basic.LastWriteTime));
}

}  // namespace

bool IsSameFile(const std::wstring& target,
                const WIN32_FILE_ATTRIBUTE_DATA& looked, HANDLE source_file) {
  if (!MayBeSameFile(looked, source_file)) return false;
  BY_HANDLE_FILE_INFORMATION source;
  if (!ActiveSystemCalls().GetFileInformationByHandle(source_file, &source))
    return false;
  // Access 0 asks for metadata only, and backup semantics lets a folder open too. Without
  // FILE_FLAG_OPEN_REPARSE_POINT a link is followed to the file it names.
  const Handle file(ActiveSystemCalls().CreateFileW(
      target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION other;
  if (!file.valid() ||
      !ActiveSystemCalls().GetFileInformationByHandle(file.get(), &other))
    return false;
  // A file index is unique only within its volume, so the serial number must match as well.
  return other.dwVolumeSerialNumber == source.dwVolumeSerialNumber &&
         other.nFileIndexHigh == source.nFileIndexHigh &&
         other.nFileIndexLow == source.nFileIndexLow &&
         other.nFileSizeHigh == source.nFileSizeHigh &&
         other.nFileSizeLow == source.nFileSizeLow &&
         SameTime(other.ftLastWriteTime, source.ftLastWriteTime);
}

}  // namespace tw::win32
