// Whether the copies a call makes are to survive a power cut: each new
// file's data on the disk before it takes the target's name, and every name
// a call gave on the disk before the call answers 1.
//
// Flushing costs a wait for the disk, which a host that prefers cp's speed
// (and cp's risk) may turn off: the process's choice (the native API) comes
// first, then TARNWICK_DURABLE ("0" off, "1" on), then the default, which
// is on wherever the files are kept on a disk at all.
#pragma once

#include <string>

namespace tw {

enum class Durability {
  kByDefault,  // TARNWICK_DURABLE, then on for a file system with a disk
  kOff,
  kOn,
};

// The process's own choice, over TARNWICK_DURABLE; kByDefault gives the
// choice back to it. Taken by the copies that begin after it.
void ChooseDurability(Durability choice);

// Whether copies onto a file system are flushed, for the process's choice,
// the TARNWICK_DURABLE setting (empty when unset) and whether that file
// system keeps its files on a disk (tmpfs and ramfs keep them in memory
// only, and a cut loses them whatever is flushed). A setting that is
// neither "0" nor "1" is the default's.
bool FlushesCopies(const std::string& setting, bool keeps_a_disk);

}  // namespace tw
