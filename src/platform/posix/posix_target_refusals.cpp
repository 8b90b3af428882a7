// What a batch's target file systems refused, remembered for the batch.
#include "platform/posix/posix_target_refusals.h"

#include <algorithm>
#include <mutex>

namespace tw::posix {

bool TargetRefusals::Refuses(dev_t device, Refusal refusal) const {
  if (!Any()) return false;
  const std::lock_guard<std::mutex> hold(mutex_);
  // Refusals are bits: a device noted for 1 and then 2 holds 3, and matches a question about
  // either.
  return std::any_of(refused_.begin(), refused_.end(), [&](const Refused& r) {
    return r.device == device && (r.refusals & refusal) != 0;
  });
}

void TargetRefusals::Note(dev_t device, Refusal refusal) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto known =
      std::find_if(refused_.begin(), refused_.end(),
                   [&](const Refused& r) { return r.device == device; });
  if (known != refused_.end())
    known->refusals |= refusal;
  else
    refused_.push_back({device, refusal});
  // Set only once the entry is in, so a thread that sees Any answer true finds that entry under
  // the lock.
  any_.store(true, std::memory_order_release);
}

}  // namespace tw::posix
