// The refusals CopyFileA makes about an existing target, and the looks at a
// path that tell a copy written ahead whether its source or its target
// changed meanwhile.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/system_error.h"

namespace tw::win32 {

// Windows refuses to replace these (CreateFile with CREATE_ALWAYS on a
// hidden or system file, any write to a read-only one); Wine, and Wine as
// root, would replace them.
constexpr DWORD kRefusedTarget =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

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

// Every refusal CopyFileA makes about an existing target, in its order;
// *seen tells what the look found, and whether there is one to replace.
Win32Error CheckTarget(const std::wstring& target, HANDLE source,
                       bool fail_if_exists, PathLook* seen);

}  // namespace tw::win32
