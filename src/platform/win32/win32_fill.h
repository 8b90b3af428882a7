// How a copy's temporary gets the source's content (FillWay): made and
// filled beside the target, in the folder `folder_part` ("folder\"), into
// `made`; each answers 0 or the error.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_copy_data.h"
#include "platform/win32/win32_temporary.h"

namespace tw::win32 {

// FillWay::kLoop: a new hidden file, written from the open source through
// `chunk` (null: a buffer of the fill's own).
Win32Error FillByLoop(ChunkBuffer* chunk, CopyProgress* progress, HANDLE in,
                      const std::wstring& folder_part, Temporary* made);

// FillWay::kSystemCopy: the system's copy makes the temporary, which is then
// opened for this copy alone, to take its marks and its name. It has the
// source's attributes rather than the hidden mark while it is written.
Win32Error FillBySystemCopy(const std::wstring& existing,
                            const std::wstring& folder_part,
                            CopyProgress* progress, Temporary* made);

}  // namespace tw::win32
