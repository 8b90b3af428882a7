// The refusals CopyFileA makes about an existing target.
#pragma once

#include <windows.h>

#include <string>

#include "platform/system_error.h"
#include "platform/win32/win32_path_look.h"

namespace tw::win32 {

// Windows refuses to replace these (CreateFile with CREATE_ALWAYS on a
// hidden or system file, any write to a read-only one); Wine, and Wine as
// root, would replace them.
constexpr DWORD kRefusedTarget =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Every refusal CopyFileA makes about an existing target, in its order;
// *seen tells what the look found, and whether there is one to replace.
Win32Error CheckTarget(const std::wstring& target, HANDLE source,
                       bool fail_if_exists, PathLook* seen);

}  // namespace tw::win32
