// The looks at a path that tell a copy written ahead whether its source or
// its target changed meanwhile.
#pragma once

#include <windows.h>

#include <string>

namespace tw::win32 {

// What a look at a path finds of the file there: enough to tell, by a
// second look, that it was changed, replaced or removed in between. A copy
// written ahead of its naming compares its source and its target so.
struct PathLook {
  bool found = false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
};

// Leaves the look's error as the thread's last error when nothing is found.
PathLook LookAt(const std::wstring& path);

bool SameTime(const FILETIME& a, const FILETIME& b);
// A time as FILE_BASIC_INFO gives it, as the path looks give it.
inline FILETIME AsFileTime(const LARGE_INTEGER& time) {
  return {time.LowPart, static_cast<DWORD>(time.HighPart)};
}
bool SameLook(const PathLook& a, const PathLook& b);

}  // namespace tw::win32
