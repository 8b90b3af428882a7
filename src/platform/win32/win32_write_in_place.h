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

// A copy whose target a look before found held by a standing reader
// (StandingReaders): the `source` is read whole into the chunk, and with
// the reader found there again, the target is written in place from it at
// once (*made), as a temporary would have been written into it at its
// refused rename. Read before the first byte is written, a source that
// fails to read leaves the target as it was. A source longer than the
// chunk, or a reader gone, leaves the target unwritten and the source back
// at its start, for the copy to go on through its temporary.
Win32Error WriteToStandingReader(const std::wstring& target, HANDLE source,
                                 ChunkBuffer& chunk,
                                 const FILE_BASIC_INFO& marks, bool flush,
                                 StandingReaders& standing, bool* made);

}  // namespace tw::win32
