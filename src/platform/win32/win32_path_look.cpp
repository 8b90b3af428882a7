/*
 * Queries a path by name for its attributes, size and times, and compares two such results, so
 * that a caller can tell whether the entry changed in between.
 */
#include "platform/win32/win32_path_look.h"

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
  // Two failed looks are equal whatever their errors were, as a look keeps none.
  if (!a.found) return true;
  return a.data.dwFileAttributes == b.data.dwFileAttributes &&
         a.data.nFileSizeHigh == b.data.nFileSizeHigh &&
         a.data.nFileSizeLow == b.data.nFileSizeLow &&
         SameTime(a.data.ftCreationTime, b.data.ftCreationTime) &&
         SameTime(a.data.ftLastWriteTime, b.data.ftLastWriteTime);
}

}  // namespace tw::win32
