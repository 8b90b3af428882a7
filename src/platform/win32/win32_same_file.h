// Whether a copy's target is its own source under another name.
#pragma once

#include <windows.h>

#include <string>

namespace tw::win32 {

// The same file under another name: CopyFileA refuses it (32) rather than
// truncate the source it reads. Size and time must agree as well, as two
// Unix file systems under one drive letter may share an index.
bool IsSameFile(const std::wstring& target, HANDLE source_file);

// Whether the target, as a look at it found it, may be the open source at
// all: the same file has the source's size and last-write time. Both are
// told without the volume, which IsSameFile asks for (under Wine a round
// trip to another process, more than the copy of a small file costs).
bool MayBeSameFile(const WIN32_FILE_ATTRIBUTE_DATA& target, HANDLE source_file);

}  // namespace tw::win32
