// The Win32 side of the sweep of the temporaries that killed copies left
// beside their targets (leftover_sweep.h): the folder's listing and the
// calls on its entries.
#pragma once

#include <string>

namespace tw::win32 {

// Removes the temporaries in the folder ("folder\", as FolderPartLength
// cuts it) whose makers have ended, unless this thread looked at the folder
// within the last second (DueForLeftoverLook).
void SweepLeftovers(const std::wstring& folder_part);

}  // namespace tw::win32
