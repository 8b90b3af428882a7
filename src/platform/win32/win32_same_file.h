// Whether a copy's target is its own source under another name.
#pragma once

#include <windows.h>

#include <string>

namespace tw::win32 {

// The same file under another name: CopyFileA refuses it (32) rather than
// truncate the source it reads. Size and time must agree as well, as two
// Unix file systems under one drive letter may share an index. `looked` is
// what a look at the target found: where its size or time is not the
// source's, the answer is no without asking for the volume (under Wine a
// round trip to another process, more than the copy of a small file costs).
bool IsSameFile(const std::wstring& target,
                const WIN32_FILE_ATTRIBUTE_DATA& looked, HANDLE source_file);

}  // namespace tw::win32
