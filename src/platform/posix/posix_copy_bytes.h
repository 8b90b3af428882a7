// The bytes of a copy: a clone of the extents, the kernel's own copy, or
// reading and writing, whichever works first between the two files, and
// what the kernel said it cannot do remembered for the copies that follow.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/copy_options.h"
#include "platform/posix/posix_system_calls.h"

namespace tw::posix {

// What the kernel has said it cannot do between one source device and one
// target folder, kept per thread for the copies that follow.
struct OffloadMemo {
  dev_t device = 0;
  std::string folder;
  int uses_left = 0;
  bool no_clone = false;
  bool no_range = false;
};

// The memo for a source device and target folder, fresh when the thread's
// one is of another pair or has been trusted long enough; each call is one
// copy's use of it.
OffloadMemo& MemoFor(dev_t device, const std::string& folder);

// Tells a watching host of the bytes copied, a piece at a time; ECANCELED
// once the host has asked the copy to stop, else 0.
struct Reporter {
  CopyProgress* progress;
  std::uint64_t total;
  std::uint64_t done = 0;
  std::uint64_t told = 0;

  int Add(std::uint64_t bytes);
};

// The fastest way that works, falling back only while out is still empty:
// a clone of the extents, then the kernel's own copy, then reading and
// writing. A size of 0 is not believed (files in /proc report it and still
// have content), nor is a first answer of 0 from the kernel's copy: only
// reading tells those files' end. A size above 0 is: once that much is
// copied the copy is done, as Windows copies the size it found at the open.
int CopyData(const SystemCalls& calls, int in, int out, off_t size,
             bool has_holes, OffloadMemo& memo, Reporter& reporter);

}  // namespace tw::posix
