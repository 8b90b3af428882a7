// What holds an existing target open, as the holders' sharing tells it to
// opens that ask for that; a look at a target that a rename could not
// replace, or that a batch expects to find held.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/win32/win32_handle.h"

namespace tw::win32 {

enum class Holder {
  // Shares no writing: CopyFileA fails on it (32), and so does a copy once
  // the holder has been waited for.
  kKeeper,
  // Shares writing but not deletion, as most programs open what they read,
  // often for a moment; or no reader at all, a look that has ended. Waited
  // for, so that a brief read ends before the rename, and a reader never
  // sees a target half-written.
  kReader,
  // A reader that shares writing and deletion: it has let others replace
  // the file under it, and it stays (a viewer, a program following a log).
  // Windows renames over it; Wine refuses that rename whatever the holder
  // shares, and CopyFileA writes into the target at once. So does a copy.
  kStanding,
};

// Looks at the target's holders. For a standing reader, `writable` (when
// given) takes the look's own handle, open for writing and sharing
// everything, through which the target can be written in place at once.
Holder HolderOf(const std::wstring& target, Handle* writable = nullptr);

// Whether whatever holds the target open lets another write to it: then
// CopyFileA, and a copy, write it in place.
bool HolderSharesWriting(const std::wstring& target);

// What copies last found of a standing reader on a target: a batch's, for
// all of its threads, and the process's copies made alone. While the last
// look found one, a copy onto an existing target looks for one before it
// writes anything; found, and found again a moment later
// (WriteToStandingReader), the target is written in place from the source
// at once, with no temporary that no rename could give the target's name.
// A batch's copy written ahead is left to its turn for the second look.
// A batch begins as if the last look had found one, so that a batch onto
// targets that a program holds (a viewer of the whole folder) looks from
// its first copy on, and a batch onto targets nobody holds pays for one
// look; copies made alone begin expecting none, and start to look once one
// of them was written in place.
class StandingReaders {
 public:
  explicit StandingReaders(bool expected) : last_found_(expected) {}
  // Before a copy onto the existing target: whether a standing reader
  // holds it now, looked for only while one is expected.
  bool LookedFor(const std::wstring& target);
  void Found(bool found) {
    last_found_.store(found, std::memory_order_relaxed);
  }

 private:
  std::atomic<bool> last_found_;
};

}  // namespace tw::win32
