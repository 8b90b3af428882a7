// What the file systems of a batch's targets have refused.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace tw::posix {

// What the file systems of a batch's targets have refused, by the device
// of the target's folder, kept for the rest of the batch: a target far
// away (a network share, a FUSE mount) pays a round trip for every call,
// so each refusal is asked once, not again for every file. Shared by the
// batch's threads.
class TargetRefusals {
 public:
  enum Refusal : unsigned {
    kUnnamedFiles = 1,     // open's O_TMPFILE
    kNoReplaceRename = 2,  // renameat2's RENAME_NOREPLACE
  };

  // Whether anything was refused at all, which costs no lock: only then
  // is a folder's device worth finding out.
  bool Any() const { return any_.load(std::memory_order_acquire); }
  bool Refuses(dev_t device, Refusal refusal) const;
  void Note(dev_t device, Refusal refusal);

 private:
  struct Refused {
    dev_t device;
    unsigned refusals;
  };
  mutable std::mutex mutex_;
  std::vector<Refused> refused_;
  std::atomic<bool> any_{false};
};

}  // namespace tw::posix
