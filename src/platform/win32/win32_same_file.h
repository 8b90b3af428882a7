// Whether a copy's target is its own source under another name.
#pragma once

#include <windows.h>

#include <string>

namespace tw::win32 {

// The same file under another name: CopyFileA refuses it (32) rather than
// truncate the source it reads. Size and time must agree as well, as two
// Unix file systems under one drive letter may share an index.
bool IsSameFile(const std::wstring& target, HANDLE source_file);

}  // namespace tw::win32
