// The one way a copy writes into its target itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/system_error.h"
#include "platform/win32/win32_copy_data.h"
#include "platform/win32/win32_target_holder.h"

namespace tw::win32 {

// The target is held open by another program that lets others write to it
// (a viewer, an indexer), and no rename can replace it while it is held.
// The system's CopyFileA writes into such a target, and so does this, from
// the whole temporary: the one case where a target can be left half-written
// (by a full disk or a kill meanwhile) and a reader sees the new bytes
// arrive. A holder that does not share writing refuses this open too, and
// the copy fails as CopyFileA fails (32). The temporary is read back
// through its own handle, which stays open, so that the copy can still take
// the target's name by a rename when the open of the target is refused
// after all. The temporary's time and attributes (`marks`) go with its
// bytes; with `flush`, all of it is on the disk before this answers.
Win32Error WriteInPlace(HANDLE temporary, const std::wstring& target,
                        const FILE_BASIC_INFO& marks, bool flush);

// At its turn, a batch's copy whose target a look ahead found held by a
// standing reader (StandingReaders): found so again, the target is written
// in place at once from the `source`, when its whole content fits the chunk
// (*made), as a temporary would have been written into it at its refused
// rename. The content is read whole before the first byte is written, so
// that a source that fails to read leaves the target as it was. Otherwise
// nothing is written, the source is back at its start, and the copy goes
// on through its temporary.
Win32Error WriteToStandingReader(const std::wstring& target, HANDLE source,
                                 ChunkBuffer& chunk,
                                 const FILE_BASIC_INFO& marks, bool flush,
                                 StandingReaders& standing, bool* made);

}  // namespace tw::win32
