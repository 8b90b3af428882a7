// Whether copies are to survive a power cut (platform/durability.h), and the
// flush of a target's folder that makes their names last.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system_error.h"

namespace tw::win32 {

// Whether each temporary is flushed before its rename, and the target's
// folder after the last.
bool FlushesCopies();

// Puts the names of the folder that holds target on the disk, so that the
// renames made in it survive a power cut; answers 0 or the error.
Win32Error FlushFolderOf(const std::wstring& target);

}  // namespace tw::win32
